#pragma once

#include <array>
#include <span>
#include <string_view>

#include "calibration/calibration_mode.h"
#include "console/console.h"
#include "dio_test/loopback.h"
#include "ports/port_io.h"
#include "text/help_table.h"

namespace trimbench {

// The keys of the calibration step that both programs know: V and A choose voltage output or
// the current loop, U and B unipolar or bipolar, and T runs the digital I/O test to its end
// before the step goes on. The current loop is always unipolar, whatever the keys.
void apply_mode_keys(Console& console, PortIo& io, const DioPorts& ports, std::string_view key,
                     OutputKind& output_kind, Polarity& polarity);

// The keys that apply_mode_keys acts on, in its table's order.
std::span<const std::string_view> mode_key_texts();
// As --help lists them.
inline constexpr std::array<HelpRow, 3> mode_key_help{{
    {"U, B", "unipolar or bipolar voltage output"},
    {"V, A", "voltage output or the current loop"},
    {"T", "the digital I/O loopback test, with the loopback plug fitted"},
}};

}  // namespace trimbench
