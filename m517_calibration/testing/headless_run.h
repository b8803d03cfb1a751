#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/testing/scripted_terminal.h"
#include "ports/port_io.h"
#include "ports/testing/recording_bus.h"

namespace trimbench::m517::testing {

using trimbench::testing::PortAccess;
using trimbench::testing::RecordingBus;

// A scripted terminal that also notes where the port trace stood at each bell, keeps the
// screen shown while a number prompt waits, and the stack depth of every keyboard poll.
class BenchTerminal : public trimbench::testing::ScriptedTerminal {
 public:
  explicit BenchTerminal(const RecordingBus& bus) : bus_(bus) {}

  std::optional<Key> read_key() override;
  void show(const Screen& screen, CursorShape cursor) override;
  void bell() override;

  std::vector<std::size_t> bells_at;  // number of port accesses before each bell
  std::vector<Screen> prompt_screens;
  std::vector<std::uintptr_t> poll_frames;

 private:
  const RecordingBus& bus_;
};

// m517trim without a terminal or a port: scripted keys, a recording bus, no pace.
struct HeadlessRun {
  RecordingBus bus;
  BenchTerminal terminal{bus};
  Console console{terminal, {"m517trim", DisplayAdapter::colour}, 0};
  PortIo io{bus};

  // Runs the program until Q or until the script is used up.
  void run();
};

// Port writes as "PORT=VALUE" words; with a run, its bells stand among them as "beep".
// Only writes to ports the filter accepts are shown.
using PortFilter = std::function<bool(std::uint16_t)>;
std::string writes_text(const std::vector<PortAccess>& accesses, const PortFilter& filter = {});
std::string events_text(const HeadlessRun& run, const PortFilter& filter);

// The board's code registers and the meter select: which code went to which channel, and
// where the meter looks.
bool code_or_select_port(std::uint16_t port);
// A channel's code, high part first, then its meter select, as writes_text shows them.
std::string code_and_select(int channel, int code, bool current_loop);

// All 25 rows of the screen as UTF-8 text, each without its trailing spaces and ending in "\n",
// so a golden shows the whole screen.
std::string full_screen_text(const Screen& screen);
std::string row_text(const Screen& screen, int row);

}  // namespace trimbench::m517::testing
