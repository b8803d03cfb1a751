/*
 * Runs flow_blocks over a table of block lists on one page size and compares each page and height
 * exactly.
 */
#include "certificate/page_flow.h"

#include <gtest/gtest.h>

namespace trimbench {
namespace {

// The cases sit on both sides of the limit: a heading of 20 at 270 needs 20 + 10 + 100 and ends
// exactly at 400, so it stays, while one at 280 moves on with its block.
TEST(PageFlow, KeepsEachBlockWholeAndEachHeadingWithItsBlock) {
  struct Case {
    const char* what;
    std::vector<FlowBlock> blocks;
    std::vector<BlockPlace> places;
  };
  // Pages from 100 to 400, blocks 10 apart.
  const Case cases[] = {
      {"one under another, then a new page",
       {{100, false}, {100, false}, {100, false}},
       {{1, 100}, {1, 210}, {2, 100}}},
      {"to the bottom exactly", {{140, false}, {150, false}}, {{1, 100}, {1, 250}}},
      {"a heading whose block would not fit",
       {{170, false}, {20, true}, {100, false}},
       {{1, 100}, {2, 100}, {2, 130}}},
      {"a heading whose block fits",
       {{160, false}, {20, true}, {100, false}},
       {{1, 100}, {1, 270}, {1, 300}}},
      {"a heading last", {{270, false}, {20, true}}, {{1, 100}, {1, 380}}},
      {"a block taller than a page",
       {{50, false}, {400, false}, {50, false}},
       {{1, 100}, {2, 100}, {3, 100}}},
      {"a block taller than a page first", {{400, false}}, {{1, 100}}},
      {"a heading over a block taller than a page",
       {{20, true}, {400, false}},
       {{1, 100}, {2, 100}}},
      {"none", {}, {}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    // Exact comparison is sound here, as these heights are whole numbers.
    EXPECT_EQ(flow_blocks(each.blocks, 100, 400, 10), each.places);
  }
}

}  // namespace
}  // namespace trimbench
