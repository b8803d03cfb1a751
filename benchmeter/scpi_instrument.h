#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/jig.h"
#include "benchmeter/meter_faults.h"
#include "meters/meter_function.h"

namespace trimbench {

// What the bench's jig brings to a meter's input: its status, and with a reading the value in
// the bench's unit (volts, milliamperes).
struct MeterInput {
  MeterStatus status = MeterStatus::nothing_connected;
  double value = 0;
};

// The identity that Debian's sigrok-cli knows a meter by.
inline constexpr std::string_view default_identity = "HP,34401A,0,11-5-2";

// A DC meter of the 34401A's kind, as its SCPI commands see it: it measures DC voltage or DC
// current on a range at a resolution, and keeps an error queue. Its voltage function reads the
// jig's voltmeter input, its current function the current meter's. An input with nothing
// connected reads 0; one with several outputs together, or beyond 120 % of the range, reads
// overload, 9.9E+37. A reading on a trigger (READ?, INIT) waits for the trigger delay first,
// which TRIG:DEL sets and every setup sets back to none.
class ScpiInstrument {
 public:
  using Measure = std::function<MeterInput(Quantity)>;
  ScpiInstrument(std::string identity, Measure measure);

  // Carries out one line of commands, separated by ';', each from the top of the tree, and
  // gives the answers of the queries among them joined by ';', or nothing when none asked.
  // An unknown command puts -113,"Undefined header" in the error queue.
  std::optional<std::string> answer(std::string_view line);
  // How long the meter waits before it answers the line: the trigger delay as it stands, when
  // a command of the line takes a reading on a trigger; none otherwise.
  std::chrono::microseconds delay_before(std::string_view line) const;
  // Adds the error to the queue, which holds 20; past that, the last becomes -350.
  void add_error(int code, std::string_view text);
  // From now on every setup of a function adds this error too, as a meter that cannot do what
  // was asked; none for a meter that can.
  void fail_setups(std::optional<MeterErrorEntry> error) { setup_error_ = std::move(error); }

  // One command's handler, given the parameters after its header.
  using Parameters = std::vector<std::string_view>;
  using Handler = std::optional<std::string> (ScpiInstrument::*)(const Parameters&);

 private:
  struct Setup {
    Quantity quantity = Quantity::dc_voltage;
    double range = 0;
    double resolution = 0;
  };

  std::optional<std::string> run(std::string_view command);
  // False, with the error queued, when the parameters do not set the quantity up.
  bool configure(Quantity quantity, const Parameters& parameters);
  std::string take_reading();

  std::optional<std::string> identify(const Parameters&);
  std::optional<std::string> reset(const Parameters&);
  std::optional<std::string> clear_status(const Parameters&);
  std::optional<std::string> operation_complete(const Parameters&);
  std::optional<std::string> configure_voltage(const Parameters& parameters);
  std::optional<std::string> configure_current(const Parameters& parameters);
  std::optional<std::string> configuration(const Parameters&);
  std::optional<std::string> initiate(const Parameters&);
  std::optional<std::string> fetch(const Parameters&);
  std::optional<std::string> read(const Parameters&);
  std::optional<std::string> measure_voltage(const Parameters& parameters);
  std::optional<std::string> measure_current(const Parameters& parameters);
  std::optional<std::string> next_error(const Parameters&);
  std::optional<std::string> abort(const Parameters&);
  std::optional<std::string> set_trigger_delay(const Parameters& parameters);
  std::optional<std::string> trigger_delay(const Parameters&);

  friend struct CommandTable;

  std::string identity_;
  Measure measure_;
  Setup setup_;
  std::chrono::microseconds trigger_delay_{0};
  std::optional<std::string> taken_;  // by INIT, for FETC?
  std::deque<std::string> errors_;
  std::optional<MeterErrorEntry> setup_error_;
};

// The SCPI form of a reading, as a 34401A writes it: "+4.99880000E+00".
std::string reading_text_of(double value);

}  // namespace trimbench
