#include "calibration/step_screen.h"

#include <array>
#include <cstddef>

#include "calibration_points/calibration_points.h"
#include "console/placed_text.h"

namespace trimbench {

namespace {

// What the operator is to do in each calibration state, in the screens' words; the two boards
// are trimmed alike. The trimmer is VR<channel + 1>-<its group>, the calibration point's.
struct MeterTarget {
  std::string_view target_text;
  std::string_view jumper_text;
};

// By calibration state. The texts of each alternative have one length, so a redraw covers the
// previous one.
constexpr std::array<MeterTarget, calibration_state_count> meter_targets{{
    {" UNTILL DVM = 4.9988 V ", " JP9 - JP24 SHOULD BE SET TO 2-3 "},
    {" UNTILL DVM = 0.0000 V ", " JP9 - JP24 SHOULD BE SET TO 1-2 "},
    {" UNTILL DAM = 4.0000 mA", " JP9 - JP24 SHOULD BE SET TO 2-3 "},
}};

// Code page 437: └ and ┘ close the frame, ─ runs between them.
constexpr std::string_view output_frame =
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "VOLTAGE OUT"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9"
    "   "
    "\xC0\xC4"
    "CURRENT OUT"
    "\xC4\xD9";
constexpr std::string_view meter_hint = "      USE VOLTAGE METER (DVM)         USE DAM ";

}  // namespace

void print_step_texts(Console& console, int channel, CalibrationState state,
                      const StepTitles& titles) {
  const MeterTarget& target = meter_targets[static_cast<std::size_t>(state)];
  print_at(console, 17, 10, titles.kind_title);

  console.move_cursor(18, 10);
  console.print_text(titles.mode_title, LineEnd::no);
  console.print_text("   ", LineEnd::no);
  console.print_text(target.jumper_text, LineEnd::yes);

  console.move_cursor(9, 10);
  console.print_text(" D/A CH = ", LineEnd::no);
  console.print_number(static_cast<float>(channel), LineEnd::no);
  console.print_text("  ", LineEnd::no);
  console.print_text("Trim  VR", LineEnd::no);
  console.print_number(static_cast<float>(channel + 1), LineEnd::no);
  console.print_text("-", LineEnd::no);
  console.print_number(static_cast<float>(trimmer_group(calibration_point(state).trimmer)),
                       LineEnd::no);
  console.print_text(" ", LineEnd::no);
  console.print_text(target.target_text, LineEnd::yes);

  print_at(console, 13, 8, output_frame);
  print_at(console, 14, 8, meter_hint);
}

}  // namespace trimbench
