#pragma once

#include <optional>
#include <string>

#include "bench/bench_file.h"
#include "benchview/block_glyphs.h"
#include "benchview/view_meters.h"
#include "benchview/view_records.h"
#include "console/terminal_edge.h"

namespace trimbench {

class WakeSources;

// How a live view is set up besides its bench.
struct LiveViewSetup {
  BlockGlyphs blocks = BlockGlyphs::halves;
  MeterChoice meters{SimulatedAddress{}, SimulatedAddress{}};
  ViewMeters::Open open_meter = open_scpi_meter;
};

// Shows the bench on the terminal until Q, Esc, Ctrl+C or the end of the input, and acts on the
// operator's keys. It draws only when something has changed: a key, a port write or a setting
// of another process, a meter's reading, a trend sample, or the program that has the bench. In
// between it sleeps until the bench changes, a meter gives a sample or a key comes, or for a
// second at most; after a change it draws at most one frame in each frame's time. A bench file
// removed, replaced or cut short, or one found holding what no bench holds, is opened again,
// with a notice that says what was found. On a real board, each settled reading of a SCPI meter
// for a state that the program asks for goes into the board's record, which the records follow.
// The bench's and the meters' changes wake it through the sources the terminal was given. It
// records the board's calibration from the moment its serial number is given (--serial, or S),
// the line of the records at the right of the notice; at its end it ends the session, and gives
// the line to tell when the session could not be written whole.
std::optional<std::string> show_bench_live(Terminal& terminal, WakeSources& wakes, BenchFile bench,
                                           const BenchPlace& place, const LiveViewSetup& setup,
                                           ViewRecords& records);

}  // namespace trimbench
