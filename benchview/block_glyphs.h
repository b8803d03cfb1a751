#pragma once

namespace trimbench {

// What is drawn large is made of: half blocks, or whole cells only where the terminal would
// show the half blocks as stand-ins of either half or as whole blocks (outside UTF-8).
enum class BlockGlyphs { halves, whole_cells };

}  // namespace trimbench
