#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/terminal_edge.h"

namespace {

using namespace trimbench;

// A terminal that shows nothing and, at a prompt, types the same line over and over.
class TypingTerminal : public Terminal {
 public:
  explicit TypingTerminal(std::string_view line = {}) {
    for (const char c : line) {
      keys_.push_back(character_key(static_cast<std::uint8_t>(c)));
    }
    keys_.push_back(character_key(key_code::enter));
  }

  std::optional<Key> read_key() override { return std::nullopt; }
  bool key_waiting() override { return false; }
  std::optional<Key> wait_key() override {
    const Key& key = keys_[next_];
    next_ = (next_ + 1) % keys_.size();
    return key;
  }
  bool input_ended() override { return false; }
  void discard_typeahead() override {}
  void show(const Screen& screen, CursorShape) override { benchmark::DoNotOptimize(&screen); }
  void bell() override {}
  Clock::time_point now() override { return {}; }
  void wait_until(Clock::time_point) override {}
  void wait_for_input(Clock::time_point) override {}
  void finish(const Screen&) override {}
  bool is_interactive() const override { return true; }

 private:
  std::vector<Key> keys_;
  std::size_t next_ = 0;
};

constexpr ProgramIdentity identity{"m517trim", DisplayAdapter::colour};

// Rows of a main screen, as the programs print them: placed, each ending within its row.
constexpr std::array<std::string_view, 4> menu_rows = {
    " 1. PRESS < + > , < - > TO CHANGE CHANNEL.",
    " 2. PRESS < U > , < B > TO CHANGE UNIBOLAR OR BIPOLAR.",
    " 3. PRESS < A > , < V > TO CHANGE VOLTAGE OUT OR CURRENT LOOP.",
    " 4. PRESS < T > TO TESTING D/I/O . < L > TO TEST ALL.  ",
};

void BM_PrintPlacedRows(benchmark::State& state) {
  TypingTerminal terminal;
  Console console(terminal, identity);
  std::size_t characters = 0;
  for (auto _ : state) {
    for (int row = 1; row <= text_area_rows; ++row) {
      const std::string_view text = menu_rows[static_cast<std::size_t>(row) % menu_rows.size()];
      console.move_cursor(row, 10);
      console.print_text(text, LineEnd::no);
      characters += text.size();
    }
  }
  benchmark::DoNotOptimize(console.screen().version());
  state.SetItemsProcessed(static_cast<std::int64_t>(characters));
  state.counters["screens"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrintPlacedRows);

// Each line ends on row 24, so each scrolls the text area a row.
void BM_PrintLinesScrolling(benchmark::State& state) {
  TypingTerminal terminal;
  Console console(terminal, identity);
  console.move_cursor(text_area_rows, 1);
  std::size_t line = 0;
  for (auto _ : state) {
    console.print_text(menu_rows[line % menu_rows.size()], LineEnd::yes);
    ++line;
  }
  benchmark::DoNotOptimize(console.screen().version());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrintLinesScrolling);

// Free-form numbers one after another, wrapping at the row's end and scrolling at the last.
void BM_PrintNumbersAcrossTheScreen(benchmark::State& state) {
  constexpr std::array<float, 8> values = {4.9988f, -10, 0.0025f, 4095, 12.5f, -0.5f, 1e-7f, 3};
  TypingTerminal terminal;
  Console console(terminal, identity);
  std::size_t next = 0;
  for (auto _ : state) {
    console.print_number(values[next], LineEnd::no);
    next = (next + 1) % values.size();
  }
  benchmark::DoNotOptimize(console.screen().version());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrintNumbersAcrossTheScreen);

// A readout as the key loops print it on every pass: in place, from a template.
void BM_PrintFormattedReadout(benchmark::State& state) {
  TypingTerminal terminal;
  Console console(terminal, identity);
  float voltage = -5;
  for (auto _ : state) {
    console.move_cursor(20, 10);
    console.print_formatted(" OUT Voltage : ##.####", voltage, LineEnd::no);
    voltage = voltage < 5 ? voltage + 0.5f : -5;
  }
  benchmark::DoNotOptimize(console.screen().version());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrintFormattedReadout);

// A number typed at a prompt and taken, the line drawn again on every key; the longest line
// the editor keeps shows what that redrawing costs. Each prompt's line end scrolls.
void typed_line(benchmark::State& state, std::string line) {
  TypingTerminal terminal(line);
  Console console(terminal, identity);
  console.move_cursor(text_area_rows, 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(console.input_number(" Output Voltage (0-5V)"));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(line.size() + 1));
}
BENCHMARK_CAPTURE(typed_line, reading, std::string("4.9988"));
BENCHMARK_CAPTURE(typed_line, longest_line, std::string(254, '0') + "5");

}  // namespace
