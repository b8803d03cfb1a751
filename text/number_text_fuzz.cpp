// A value and a template: the first four bytes are the value's bits, the rest the template.
// Every value has a free-format text, and every template either gives its whole text or is
// the fatal error the console reports.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "text/fatal_error.h"
#include "text/number_text.h"

namespace {

// Sign, seven digits, a point and a four-character exponent at the most.
constexpr std::size_t longest_free_text = 14;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint32_t bits = 0;
  const std::size_t value_bytes = size < sizeof bits ? size : sizeof bits;
  std::memcpy(&bits, data, value_bytes);
  const auto value = std::bit_cast<float>(bits);
  const std::string_view tmpl(reinterpret_cast<const char*>(data) + value_bytes,
                              size - value_bytes);

  if (trimbench::format_free(value).size() > longest_free_text) {
    std::abort();
  }
  try {
    // Literal characters are copied and the field never narrows, whatever the value.
    if (trimbench::format_template(tmpl, value).size() < tmpl.size()) {
      std::abort();
    }
  } catch (const trimbench::FatalError& error) {
    if (error.operation != trimbench::Operation::print_formatted) {
      std::abort();
    }
  }
  return 0;
}
