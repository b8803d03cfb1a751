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
#include "console/testing/scripted_terminal.h"
#include "ports/testing/port_texts.h"

// Keys caught by the holds of a test-all sequence, in a calibration program's headless run
// (a CalibrationRun): what the next step writes, and whole sequences against a model of them.
namespace trimbench::testing {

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

// The keys of a test-all sequence up to the last poll of a hold, the key caught there, then
// what lets the next step run: Enter at the prompt after a pass, and after the last pass a
// poll of the key loop without a key. With no key the input ends before that last poll, and so
// does the run, whose holds write nothing.
template <typename Run>
void type_test_all_to(ScriptedTerminal& terminal, CaughtAt hold, const std::optional<Key>& key) {
  const std::size_t hold_polls = 5000;
  const std::size_t pass_polls =
      static_cast<std::size_t>(Run::calibration_layout.channel_count) * hold_polls;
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
template <typename Run>
std::vector<PortAccess> accesses_after(CaughtAt hold, const Key& key) {
  // What comes before the key is the same for every key, so it is run once for each hold.
  static std::array<std::optional<std::vector<PortAccess>>, 4> to_hold;
  std::optional<std::vector<PortAccess>>& before_key = to_hold[static_cast<std::size_t>(hold)];
  if (!before_key) {
    Run run;
    type_test_all_to<Run>(run.terminal, hold, std::nullopt);
    run.run();
    before_key = run.bus.accesses();
  }
  Run caught;
  type_test_all_to<Run>(caught.terminal, hold, key);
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
template <typename Run>
void expect_next_step_after(CaughtAt hold, const Key& key, bool digital_io_test,
                            std::string_view step_writes) {
  std::vector<PortAccess> after = accesses_after<Run>(hold, key);
  if (digital_io_test) {
    constexpr std::ptrdiff_t test_accesses = 256 * 6;
    ASSERT_GE(after.size(), static_cast<std::size_t>(test_accesses));
    EXPECT_EQ(after.front(), (PortAccess{'w', Run::calibration_layout.dio_ports.output_first, 0}));
    after.erase(after.begin(), after.begin() + test_accesses);
  }
  EXPECT_TRUE(std::none_of(after.begin(), after.end(), Run::digital_io_port));
  EXPECT_EQ(writes_text(after), step_writes);
}

// A test-all sequence in which a hold's polls now and then catch a key drawn from keys, which
// the next step acts on when it is the hold's last poll, and compared with a model of it:
// model.first_writes() gives the code and meter-select writes of the start-up and of the step
// that read L, model.start_pass(pass) sets the state that a pass starts in on channel 0,
// model.step(key) acts on the key and gives that step's writes, and model.next_channel() says
// whether the pass goes on.
template <typename Run, typename Model>
void expect_sequence_as_modelled(std::uint32_t seed, std::span<const std::string> keys,
                                 Model model) {
  std::mt19937 random(seed);
  const auto any_key = [&] { return keys[random() % keys.size()]; };
  Run run;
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
  EXPECT_EQ(writes_text(run.bus.accesses(), Run::code_or_select_port), expected) << "seed " << seed;
}

}  // namespace trimbench::testing
