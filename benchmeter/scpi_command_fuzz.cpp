#include <cstddef>
#include <cstdint>
#include <string_view>

#include "benchmeter/scpi_instrument.h"

// Each line the fuzzer makes goes to one meter, whose queue and setup carry over, as a client's
// lines do.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace trimbench;
  static ScpiInstrument instrument(std::string(default_identity), [](Quantity quantity) {
    return MeterInput{MeterStatus::reading, quantity == Quantity::dc_current ? 20.0 : -10.0};
  });
  instrument.answer(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
