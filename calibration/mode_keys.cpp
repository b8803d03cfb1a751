/*
 * Looks a key up in a constant table whose actions write through references into the caller's
 * output kind and polarity, then corrects the pair so that the current loop never stays bipolar.
 */
#include "calibration/mode_keys.h"

#include <array>

#include "calibration/key_table.h"

namespace trimbench {

namespace {

struct ModeKeyTarget {
  Console& console;
  PortIo& io;
  const DioPorts& ports;
  OutputKind& output_kind;
  Polarity& polarity;
};

constexpr std::array<KeyBinding<ModeKeyTarget>, 5> mode_keys{{
    {"V", [](ModeKeyTarget& target) { target.output_kind = OutputKind::voltage; }},
    {"A", [](ModeKeyTarget& target) { target.output_kind = OutputKind::current_loop; }},
    {"U", [](ModeKeyTarget& target) { target.polarity = Polarity::unipolar; }},
    {"B", [](ModeKeyTarget& target) { target.polarity = Polarity::bipolar; }},
    {"T",
     [](ModeKeyTarget& target) { dio_loopback_test(target.console, target.io, target.ports); }},
}};

// Has static storage, so the span that mode_key_texts returns stays valid.
constexpr auto mode_keys_named = keys_of(mode_keys);

}  // namespace

void apply_mode_keys(Console& console, PortIo& io, const DioPorts& ports, std::string_view key,
                     OutputKind& output_kind, Polarity& polarity) {
  ModeKeyTarget target{console, io, ports, output_kind, polarity};
  run_key_table<ModeKeyTarget>(mode_keys, key, target);
  // Must follow the table: on the current loop, B first sets bipolar and this puts unipolar back,
  // so a later V starts out unipolar.
  if (output_kind == OutputKind::current_loop) {
    polarity = Polarity::unipolar;
  }
}

std::span<const std::string_view> mode_key_texts() {
  return mode_keys_named;
}

}  // namespace trimbench
