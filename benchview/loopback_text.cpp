/*
 * Turns a loopback verdict into one row of text. A test not yet seen, one still running and one
 * without failures each get a fixed sentence. Otherwise the failing lines are spelled out in
 * words, and a map with one mark per line replaces them when the words exceed the width. Both
 * forms count inputs from 1 and bits from 0.
 */
#include "benchview/loopback_text.h"

#include <array>
#include <string_view>

namespace trimbench {

namespace {

constexpr int inputs = 2;
constexpr int lines_per_input = 8;

// By LineFailure.
constexpr auto failure_words =
    std::to_array<std::string_view>({"stuck at 1", "stuck at 0", "wrong both ways"});
// Indexed by LineFailure like failure_words, so both tables must follow that enum's order.
constexpr auto failure_marks = std::to_array({'1', '0', 'x'});

std::string lines_failed(std::size_t count) {
  return "D/I/O: " + std::to_string(count) + (count == 1 ? " line failed" : " lines failed");
}

std::string in_words(const LoopbackVerdict& verdict) {
  std::string text = lines_failed(verdict.failed_count) + ":";
  // An input is named again whenever it differs from the entry before, so its entries should lie
  // together.
  for (std::size_t i = 0; i < verdict.failed_count; ++i) {
    const FailedLine& line = verdict.failed[i];
    text += i == 0 ? " " : ", ";
    // The input once, before its first line.
    if (i == 0 || line.input != verdict.failed[i - 1].input) {
      text += "input " + std::to_string(line.input + 1) + " ";
    }
    text += "bit " + std::to_string(line.bit) + " " +
            std::string(failure_words[static_cast<std::size_t>(line.failure)]);
  }
  return text;
}

std::string as_map(const LoopbackVerdict& verdict) {
  std::array<std::string, inputs> marks{};
  marks.fill(std::string(lines_per_input, '-'));
  for (std::size_t i = 0; i < verdict.failed_count; ++i) {
    const FailedLine& line = verdict.failed[i];
    marks[static_cast<std::size_t>(line.input)][static_cast<std::size_t>(line.bit)] =
        failure_marks[static_cast<std::size_t>(line.failure)];
  }
  return lines_failed(verdict.failed_count) + ", bit 0 first, - good: input 1 " + marks[0] +
         ", input 2 " + marks[1];
}

}  // namespace

std::string loopback_text(const LoopbackVerdict& verdict, std::size_t width) {
  switch (verdict.stage) {
    case LoopbackStage::none:
      return "D/I/O: no loopback test seen yet";
    case LoopbackStage::running:
      return "D/I/O: the loopback test runs";
    case LoopbackStage::done:
      break;
  }
  if (verdict.failed_count == 0) {
    return "D/I/O: all " + std::to_string(inputs * lines_per_input) + " lines good";
  }
  std::string words = in_words(verdict);
  // At width 78, bits 3 and 5 of input 1 take 65 characters and stay words.
  return words.size() <= width ? words : as_map(verdict);
}

}  // namespace trimbench
