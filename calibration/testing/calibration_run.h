#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.h"
#include "console/screen.h"
#include "console/testing/screen_text.h"
#include "console/testing/scripted_terminal.h"
#include "dio_test/dio_loopback_test.h"
#include "launch/testing/headless_run.h"
#include "ports/port_map.h"
#include "ports/testing/port_texts.h"

namespace trimbench::testing {

// What the tests of a calibration program compare its screens and port writes by.
struct CalibrationLayout {
  int channel_count;
  std::uint16_t select_base;  // the jig's meter select
  const DioPorts& dio_ports;
  // Rows 1 to 8 of every screen after start-up: the title and the menu.
  std::string_view main_menu_rows;
};

// The holds of a test-all sequence at whose last poll a test has a key caught: the first hold,
// and the last hold of each pass.
enum class CaughtAt { first_hold, end_of_unipolar_pass, end_of_bipolar_pass, end_of_loop_pass };

// What a model of a test-all sequence keeps of both programs' passes: each starts on channel 0,
// the second bipolar and the third on the current loop, unipolar, on top of what the keys left;
// the mode keys act as in the key loop, and the current loop is never bipolar.
struct ModelledPasses {
  void start_pass(int pass) {
    channel = 0;
    if (pass == 1) {
      bipolar = true;
    }
    if (pass == 2) {
      current_loop = true;
      bipolar = false;
    }
  }
  void mode_key(std::string_view key) {
    const auto is = [key](std::string_view letter) {
      return key.size() == 1 && (key[0] == letter[0] || key[0] == letter[0] - 'A' + 'a');
    };
    current_loop = is("A") || (!is("V") && current_loop);
    bipolar = (is("B") || (!is("U") && bipolar)) && !current_loop;
  }

  int channel = 0;
  bool bipolar = false;
  bool current_loop = false;
};

// The headless run of a calibration program, with the texts its tests expect.
template <const ProgramIdentity& identity, auto body, const CalibrationLayout& layout>
struct CalibrationRun : ProgramRun<identity, body> {
  // The board's code registers and the jig's meter select.
  static bool code_or_select_port(std::uint16_t port) {
    static const PortFilter filter = code_or_select_ports(layout.channel_count, layout.select_base);
    return filter(port);
  }

  // A channel's code parts, then its meter select, as writes_text shows them.
  static std::string code_and_select(int channel, int high_part, int low_part, bool current_loop) {
    return testing::code_and_select(channel, high_part, low_part, layout.select_base, current_loop);
  }

  // The same for a whole code.
  static std::string whole_code_and_select(int channel, int code, bool current_loop) {
    return code_and_select(channel, code / 256, code % 256, current_loop);
  }

  // A whole screen of the program as full_screen_text shows it, given from row 9 on; a golden
  // may start on the line after its opening quote.
  static std::string screen_below_menu(std::string_view rows_9_to_25) {
    return stacked_rows(layout.main_menu_rows, rows_9_to_25);
  }

  // The board's digital outputs and inputs, which only the digital I/O test uses.
  static bool digital_io_port(const PortAccess& access) {
    const DioPorts& ports = layout.dio_ports;
    return access.port == ports.output_first || access.port == ports.output_second ||
           access.port == ports.input_first || access.port == ports.input_second;
  }

  // The keys of a whole test-all sequence: L, every hold of a pass idle, Enter at each of the
  // two prompts, and one poll after the last hold.
  static void type_whole_test_all(ScriptedTerminal& terminal) {
    const std::size_t pass_polls = static_cast<std::size_t>(layout.channel_count) * 5000;
    terminal.type("L").idle(pass_polls).type("\n").idle(pass_polls).type("\n").idle(pass_polls + 1);
  }

  // The keys of a test-all sequence up to the last poll of a hold, the key caught there, then
  // what lets the next step run: Enter at the prompt after a pass, and after the last pass a
  // poll of the key loop without a key. With no key the input ends before that last poll, and so
  // does the run, whose holds write nothing.
  static void type_test_all_to(ScriptedTerminal& terminal, CaughtAt hold,
                               const std::optional<Key>& key) {
    const std::size_t hold_polls = 5000;
    const std::size_t pass_polls = static_cast<std::size_t>(layout.channel_count) * hold_polls;
    terminal.type("L");
    if (hold == CaughtAt::first_hold) {
      terminal.idle(hold_polls - 1);
    } else {
      for (auto pass = CaughtAt::end_of_unipolar_pass; pass != hold;
           pass = static_cast<CaughtAt>(static_cast<int>(pass) + 1)) {
        terminal.idle(pass_polls).type("\n");
      }
      terminal.idle(pass_polls - 1);
    }
    if (!key) {
      return;
    }
    terminal.press(*key);
    if (hold == CaughtAt::end_of_unipolar_pass || hold == CaughtAt::end_of_bipolar_pass) {
      terminal.type("\n");
    }
    if (hold == CaughtAt::end_of_loop_pass) {
      // The poll that finds the input ended ends the run, so it is the second.
      terminal.idle(2);
    }
  }

  // The port accesses after the hold whose last poll caught the key: those of the next step,
  // after the last pass the digital I/O test's and then the key loop's next step.
  static std::vector<PortAccess> accesses_after(CaughtAt hold, const Key& key) {
    // What comes before the key is the same for every key, so it is run once for each hold.
    static std::array<std::optional<std::vector<PortAccess>>, 4> to_hold;
    std::optional<std::vector<PortAccess>>& before_key = to_hold[static_cast<std::size_t>(hold)];
    if (!before_key) {
      CalibrationRun run;
      type_test_all_to(run.terminal, hold, std::nullopt);
      run.run();
      before_key = run.bus.accesses();
    }
    CalibrationRun caught;
    type_test_all_to(caught.terminal, hold, key);
    caught.run();
    const std::vector<PortAccess>& before = *before_key;
    const std::vector<PortAccess>& all = caught.bus.accesses();
    const bool same_start =
        all.size() >= before.size() && std::equal(before.begin(), before.end(), all.begin());
    EXPECT_TRUE(same_start) << "a key at a hold's last poll changed what came before it";
    return same_start ? std::vector<PortAccess>(
                            all.begin() + static_cast<std::ptrdiff_t>(before.size()), all.end())
                      : all;
  }

  // What follows the hold whose last poll caught the key: the next step's writes, after the
  // digital I/O test's 256 patterns of six accesses if one runs first.
  static void expect_next_step_after(CaughtAt hold, const Key& key, bool digital_io_test,
                                     std::string_view step_writes) {
    std::vector<PortAccess> after = accesses_after(hold, key);
    if (digital_io_test) {
      constexpr std::ptrdiff_t test_accesses = 256 * 6;
      ASSERT_GE(after.size(), static_cast<std::size_t>(test_accesses));
      EXPECT_EQ(after.front(), (PortAccess{'w', layout.dio_ports.output_first, 0}));
      after.erase(after.begin(), after.begin() + test_accesses);
    }
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), digital_io_port));
    EXPECT_EQ(writes_text(after), step_writes);
  }

  // A test-all sequence in which a hold's polls now and then catch a key drawn from keys, which
  // the next step acts on when it is the hold's last poll, and compared with a model of it:
  // model.first_writes() gives the code and meter-select writes of the start-up and of the step
  // that read L, model.start_pass(pass) sets the state that a pass starts in on channel 0,
  // model.step(key) acts on the key and gives that step's writes, and model.next_channel() says
  // whether the pass goes on.
  template <typename Model>
  static void expect_sequence_as_modelled(std::uint32_t seed, std::span<const std::string> keys,
                                          Model model) {
    std::mt19937 random(seed);
    const auto any_key = [&] { return keys[random() % keys.size()]; };
    CalibrationRun run;
    std::string expected = model.first_writes();
    std::string caught = "L";
    run.terminal.type(caught);
    for (int pass = 0; pass < 3; ++pass) {
      model.start_pass(pass);
      do {
        append_word(expected, model.step(caught));
        constexpr std::size_t hold_polls = 5000;
        std::size_t polls = hold_polls;
        if (random() % 4 == 0) {
          const std::size_t before = random() % (hold_polls - 1);
          run.terminal.idle(before).press(Key{any_key()});
          polls -= before + 1;
        }
        // The last hold of a pass always catches one, where the passes meet.
        Model next = model;
        const bool last_hold = !next.next_channel();
        caught = last_hold || random() % 2 == 0 ? any_key() : "";
        run.terminal.idle(caught.empty() ? polls : polls - 1);
        if (!caught.empty()) {
          run.terminal.press(Key{caught});
        }
      } while (model.next_channel());
      if (pass < 2) {
        run.terminal.type("\n");
      }
    }
    run.run();
    EXPECT_EQ(writes_text(run.bus.accesses(), code_or_select_port), expected) << "seed " << seed;
  }

  // A screen of the program, given from row 9 on, with the scale's marker alone blinking.
  static void expect_screen_with_marker(const Screen& screen, std::string_view rows_9_to_25,
                                        int marker_column) {
    EXPECT_EQ(full_screen_text(screen), screen_below_menu(rows_9_to_25));
    EXPECT_EQ(highlighted_columns(screen, 10), std::to_string(marker_column));
    EXPECT_EQ(screen.attribute_at(10, marker_column), 248);
  }

  // The end of a whole test-all sequence: the digital I/O test's verdict on row 22, the prompts'
  // highlight gone, and the test the last thing on the bus, its 256 patterns of six accesses.
  static void expect_sequence_end(const Screen& last, std::string_view verdict_row,
                                  const std::vector<PortAccess>& accesses) {
    EXPECT_EQ(row_text(last, 22), verdict_row);
    EXPECT_EQ(highlighted_columns(last, 9), "");
    const auto first = std::find_if(accesses.begin(), accesses.end(), digital_io_port);
    EXPECT_EQ(accesses.end() - first, 256 * 6);
  }

  // The digital I/O test from its first write, then a step's eight writes of code and routing.
  static void expect_digital_io_test_then(const std::vector<PortAccess>& accesses,
                                          std::string_view step_writes) {
    ASSERT_EQ(accesses.size(), 256 * 6 + 8);
    EXPECT_EQ(accesses.front(), (PortAccess{'w', layout.dio_ports.output_first, 0}));
    EXPECT_EQ(writes_text({accesses.end() - 8, accesses.end()}), step_writes);
  }

  // The two prompts of a test-all sequence, each with columns 10 to 59 of row 9 blinking.
  static void expect_two_highlighted_prompts(const std::vector<Screen>& prompt_screens) {
    ASSERT_EQ(prompt_screens.size(), 2U);
    for (const Screen& screen : prompt_screens) {
      EXPECT_EQ(highlighted_columns(screen, 9), "10-59");
      EXPECT_EQ(screen.attribute_at(9, 10), 248);
    }
  }
};

}  // namespace trimbench::testing
