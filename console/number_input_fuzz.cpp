// Any line typed at a number prompt is a number, not a number, or too large; never a crash,
// and never a number the programs could not compute with.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/number_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const trimbench::TypedNumber typed = trimbench::read_typed_number(line);
  using Status = trimbench::TypedNumber::Status;
  if (typed.status == Status::number && !std::isfinite(typed.value)) {
    std::abort();
  }
  if (typed.status != Status::number && typed.value != 0) {
    std::abort();
  }
  return 0;
}
