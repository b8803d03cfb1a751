#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "benchview/block_glyphs.h"

namespace trimbench {

// A meter reading drawn large in code page 437 blocks, from a font five dots high: each digit
// and the minus sign three columns wide and a column apart, the point one column. In half
// blocks three rows, two dots a cell; in whole cells five rows. Characters without a shape of
// their own come out blank.
std::vector<std::string> big_text(std::string_view text, BlockGlyphs blocks);

}  // namespace trimbench
