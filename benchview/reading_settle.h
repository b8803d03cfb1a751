#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "bench/program_asks.h"

namespace trimbench {

// Whether a real meter's readings have settled: three in a row that agree within one digit.
// Until then a reading may still be moving, with the trimmer just turned or the meter just
// switched, and is neither judged on target nor recorded.
class ReadingSettle {
 public:
  static constexpr std::size_t readings_in_a_row = 3;
  static constexpr Digits agreement = 1;  // in the meter's last digit

  void add(Digits reading);
  // What is read from now on is another output, or comes after a fault.
  void restart() { count_ = 0; }
  // The newest reading, once it and the two before it agree.
  std::optional<Digits> settled() const;

 private:
  std::array<Digits, readings_in_a_row> last_{};  // newest at next_ - 1
  std::size_t next_ = 0;
  std::size_t count_ = 0;  // of the readings in a row, up to readings_in_a_row
};

}  // namespace trimbench
