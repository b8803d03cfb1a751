#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "bench/testing/bench_recording_bus.h"
#include "console/console.h"
#include "console/screen.h"
#include "console/testing/screen_text.h"
#include "console/testing/scripted_terminal.h"
#include "launch/launch.h"
#include "ports/port_io.h"
#include "ports/testing/recording_bus.h"

namespace trimbench::testing {

// A screen's cells and its cursor at one moment.
struct ScreenView {
  std::array<std::uint8_t, screen_bytes> bytes;
  int row;
  int column;

  bool operator==(const ScreenView&) const = default;
};

inline ScreenView view_of(const Screen& screen) {
  return {screen.bytes(), screen.row(), screen.column()};
}

// Every screen that a run offered its terminal, and the screen at every wait of the console:
// at each poll, the one the pass before it left.
class ShowRecordingTerminal : public ScriptedTerminal {
 public:
  void show(const Screen& screen, CursorShape cursor) override {
    ScriptedTerminal::show(screen, cursor);
    shown.push_back(view_of(screen));
  }

  std::vector<ScreenView> shown;
};

struct PassRecord {
  std::vector<ScreenView> at_waits;
  std::vector<ScreenView> shown;
  std::vector<PortAccess> accesses;
};

enum class Drawing { as_the_program_runs, afresh_on_every_pass };

// A calibration program at the bench PC's pace on a terminal whose every sleep ends a quarter
// second late, as the real one's does while the screen stands still: so most passes catch up on
// a gathered sleep, a key scripted after a gap comes in the middle of one, and each wake-up
// offers the screen as at a blink edge. Afresh, a cell is written and written back before every
// wait, which leaves what it shows as it was but lets no step find the screen as it drew it.
inline PassRecord record_passes(Board board, ProgramIdentity identity, const ProgramBody& body,
                                const std::function<void(ScriptedTerminal&)>& script,
                                Drawing drawing) {
  ShowRecordingTerminal terminal;
  terminal.late_by = std::chrono::milliseconds(250);
  script(terminal);
  Console console(terminal, identity, 1);
  BenchRecordingBus bus(board);
  PortIo io(bus);
  PassRecord record;
  console.set_wait_hook([&] {
    record.at_waits.push_back(view_of(console.screen()));
    if (drawing == Drawing::afresh_on_every_pass) {
      constexpr auto offset = static_cast<std::uint16_t>(cell_offset(screen_rows, screen_columns));
      const std::uint8_t held = console.screen().bytes()[offset];
      console.write_cell_byte(offset, static_cast<std::uint8_t>(held ^ 1));
      console.write_cell_byte(offset, held);
    }
  });
  EXPECT_EQ(run_to_end(console, io, body).status, 0);
  record.shown = std::move(terminal.shown);
  record.accesses = bus.accesses();
  return record;
}

inline Screen screen_of(const ScreenView& view) {
  Screen screen;
  for (std::size_t i = 0; i < view.bytes.size(); ++i) {
    screen.set_byte(static_cast<int>(i), view.bytes[i]);
  }
  return screen;
}

// The first screen that differs, shown whole, with its cursor.
inline void expect_same_screens(const std::vector<ScreenView>& run,
                                const std::vector<ScreenView>& afresh, const char* which) {
  SCOPED_TRACE(which);
  ASSERT_EQ(run.size(), afresh.size());
  for (std::size_t i = 0; i < run.size(); ++i) {
    if (run[i] != afresh[i]) {
      ADD_FAILURE() << "screen " << i << " of " << run.size() << " differs";
      EXPECT_EQ(full_screen_text(screen_of(run[i])), full_screen_text(screen_of(afresh[i])));
      constexpr std::size_t row_bytes = 2 * screen_columns;
      for (std::size_t byte = 0; byte < run[i].bytes.size(); ++byte) {
        EXPECT_EQ(run[i].bytes[byte], afresh[i].bytes[byte])
            << "row " << byte / row_bytes + 1 << ", column " << byte % row_bytes / 2 + 1
            << (byte % 2 == 0 ? ", the glyph" : ", the attribute");
      }
      EXPECT_EQ(std::pair(run[i].row, run[i].column), std::pair(afresh[i].row, afresh[i].column))
          << "the cursor";
      return;
    }
  }
}

// The passes that find their screen drawn already leave it as a drawing afresh would: at every
// wait, in every screen the terminal is offered, and with the same port writes in their order.
inline PassRecord expect_passes_as_drawn_afresh(
    Board board, ProgramIdentity identity, const ProgramBody& body,
    const std::function<void(ScriptedTerminal&)>& script) {
  PassRecord run = record_passes(board, identity, body, script, Drawing::as_the_program_runs);
  const PassRecord afresh =
      record_passes(board, identity, body, script, Drawing::afresh_on_every_pass);
  expect_same_screens(run.at_waits, afresh.at_waits, "at every wait");
  expect_same_screens(run.shown, afresh.shown, "offered to the terminal");
  EXPECT_TRUE(run.accesses == afresh.accesses);
  return run;
}

}  // namespace trimbench::testing
