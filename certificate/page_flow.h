#pragma once

#include <vector>

namespace trimbench {

// The certificate's pieces flow down its pages, each kept whole on one page.
struct FlowBlock {
  double height;
  bool keep_with_next;  // a heading stays with what it heads
};
struct BlockPlace {
  int page;  // 1, 2, ...
  double y;  // of the block's top
  friend bool operator==(const BlockPlace&, const BlockPlace&) = default;
};

// One block under another, `gap` apart, from `top`; a block that would pass `bottom` starts
// the next page, and so does a heading whose block would. A block taller than a page takes a
// page of its own, and leaves none empty.
std::vector<BlockPlace> flow_blocks(const std::vector<FlowBlock>& blocks, double top, double bottom,
                                    double gap);

}  // namespace trimbench
