/*
 * Places blocks greedily in one pass, carrying the current page and the next free height from
 * block to block.
 */
#include "certificate/page_flow.h"

namespace trimbench {

std::vector<BlockPlace> flow_blocks(const std::vector<FlowBlock>& blocks, double top, double bottom,
                                    double gap) {
  std::vector<BlockPlace> places;
  int page = 1;
  double y = top;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const bool kept = blocks[i].keep_with_next && i + 1 < blocks.size();
    const double needed = blocks[i].height + (kept ? gap + blocks[i + 1].height : 0);
    // At the top a block is placed even if too tall, since a new page would give no more room.
    if (y > top && y + needed > bottom) {
      ++page;
      y = top;
    }
    places.push_back({page, y});
    y += blocks[i].height + gap;
  }
  return places;
}

}  // namespace trimbench
