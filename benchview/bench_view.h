#pragma once

#include <array>
#include <optional>
#include <string>

#include "bench/bench_file.h"
#include "bench/jig.h"
#include "bench/shared_bench.h"
#include "benchview/block_glyphs.h"
#include "benchview/meter_trend.h"
#include "benchview/view_meters.h"
#include "console/screen.h"

namespace trimbench {

// What the operator has picked in the view.
struct ViewSelection {
  bool following = true;  // the channel and trimmer are those the program asks for
  int channel = 0;
  Trimmer trimmer = Trimmer::unipolar_full_scale;
  int input_line = 0;           // 0 to 15: the first input byte's bits 0 to 7, then the second's
  bool as_found_asked = false;  // A was pressed once and waits to be pressed again
};

// How the view shows the records, at the right of its notice row.
struct RecordsLine {
  std::string text;  // "NOT RECORDED (S)", "RECORDING 517-0042: 12 kept"
  bool warning = false;

  friend bool operator==(const RecordsLine&, const RecordsLine&) = default;
};

// What benchview keeps besides the bench itself.
struct BenchView {
  ViewSelection selection;
  std::array<MeterTrend, 2> trends;          // the DVM's, then the DAM's
  std::array<RoleReading, 2> meters;         // what the view reads of each, as the trends
  std::string notice;                        // the last thing a key did, or what went wrong
  BlockGlyphs blocks = BlockGlyphs::halves;  // what the meters are drawn large in
  bool ended = false;                        // what stays once the view has ended: no keys' rows
  std::optional<std::string> serial_field;   // the serial number typed so far, while S has it open
  RecordsLine records;                       // nothing drawn while it is empty
};

MeterTrend& trend_of(BenchView& view, Meter meter);
const MeterTrend& trend_of(const BenchView& view, Meter meter);
const RoleReading& meter_of(const BenchView& view, Meter meter);

// The whole 80 x 25 view of the bench, drawn anew: every channel's code, jumper, outputs and
// trimmers, each trimmer with the turn that brings its state onto target; the relay and
// meter-select lines; both meters large with their trends; the digital I/O and its faults; what
// the program asks for; the last port writes; the notice and the keys. Of a real board, what the
// program wrote, with the real meters' readings, identities and faults.
void draw_bench_view(const SharedBench& state, const BenchView& view,
                     const std::optional<BenchHolder>& holder, Screen& screen);

}  // namespace trimbench
