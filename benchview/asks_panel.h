#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bench/program_asks.h"
#include "bench/shared_bench.h"
#include "benchview/view_meters.h"

namespace trimbench {

enum class PanelLook { plain, dim, on_target, warning };

// A piece of the panel's row in code page 437, with its look.
struct PanelPiece {
  std::string text;
  PanelLook look = PanelLook::plain;

  friend bool operator==(const PanelPiece&, const PanelPiece&) = default;
};

// The row that tells what the program under test asks for: the channel and state that the jig
// routes, its trimmer and target, the meter's reading, and how far it is off, in the meter's
// last digit and in the fine steps to turn, or ON TARGET. In words instead, when the jumper is
// not the one the state needs, and when the writes cannot tell the target: what the code reads
// on each reference. Never wider than the screen.
// With a SCPI meter, or none, for the routed state's meter: the meter's reading in place of the
// bench's, SETTLING until it has settled and judged only then, or what keeps it from giving
// one; on a real board, which way the reading must go ("TURN VR1-2 UP") in place of the steps,
// which no real trimmer tells.
std::vector<PanelPiece> asks_panel(const SharedBench& state, const std::optional<ProgramAsks>& asks,
                                   const RoleReading& meter = {});

// The fewest keys that bring a trimmer to the middle of the band that reads its target: coarse
// steps of 100 (PgUp, PgDn) and fine ones (up, down), each up when positive. Past the target with
// a coarse step and back a few fine ones is often fewer.
struct TurnKeys {
  int coarse = 0;
  int fine = 0;

  friend bool operator==(const TurnKeys&, const TurnKeys&) = default;
};

TurnKeys keys_to_target(const StateStatus& status);

// A turn of a trimmer as the view shows it: "\x18" 55 up, "\x19" 1268 down, "OK" on target.
std::string turn_text(const StateStatus& status);

// The panel's last piece off target: the turn, with its keys where they are not the fine steps
// themselves, or that no position within the travel reads the target.
PanelPiece turn_piece(const StateStatus& status);

}  // namespace trimbench
