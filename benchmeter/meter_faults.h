#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace trimbench {

// An error of the meter's queue: -330,"Self-test failed".
struct MeterErrorEntry {
  int code;
  std::string text;

  friend bool operator==(const MeterErrorEntry&, const MeterErrorEntry&) = default;
};

// What the simulated meter does wrong, switched while it runs.
struct MeterFaults {
  std::chrono::milliseconds slow{0};  // each reply this much later
  bool silent = false;                // it takes commands and answers none
  bool drop = false;                  // a command ends its connection
  bool garbage = false;               // each reply is bytes that mean nothing
  bool split = false;                 // each reply goes out in pieces, a little apart
  bool endless = false;               // a reply is a line that never ends
  // put in the queue at once, and again by every setup of a function
  std::optional<MeterErrorEntry> error;

  friend bool operator==(const MeterFaults&, const MeterFaults&) = default;
};

// A line of the meter's control, as a test or a trainee types it:
//   slow MS | silent | drop | garbage | split | endless    that fault too, from now on
//   error [CODE TEXT]                                      an error in the queue, now and
//                                                          after every setup
//   normal                                                 no faults
//   help                                                   these lines
struct ControlLine {
  MeterFaults faults;  // from now on
  bool help = false;
};

// What the line asks of faults as they are. Throws a Failure for a line that asks
// nothing this knows.
ControlLine parse_control_line(std::string_view line, const MeterFaults& faults);

// The faults in words: "none", "answers 300 ms late, replies in pieces".
std::string faults_text(const MeterFaults& faults);

inline constexpr std::string_view control_help =
    "slow MS (replies MS ms late, 1 to 60000), silent (no answers), drop (a command ends its "
    "connection), garbage (replies that mean nothing), split (replies in pieces), endless (a "
    "reply that never ends), error [CODE TEXT] (an error in the queue now and after every setup, "
    "-330 Self-test failed unless given), normal (no faults), help";

}  // namespace trimbench
