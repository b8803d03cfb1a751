#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "meters/meter_function.h"
#include "meters/scpi_link.h"
#include "meters/scpi_replies.h"

namespace trimbench {

// A SCPI bench meter over its link, spoken to as a bench program speaks to it. Every failure is
// a MeterError with one line that names the meter.
class ScpiMeter {
 public:
  ScpiMeter(std::unique_ptr<ScpiLink> link, std::string name);

  // *IDN?, four fields.
  ScpiIdentity identify();
  // *CLS, the function's CONF with its range and resolution, then SYST:ERR?: an error there is
  // refused with its text. Then TRIG:DEL with the pause, so that each READ? is answered that much
  // later and the meter itself keeps the pace while its reader sleeps; SYST:ERR? again takes
  // what a meter without the command says, as its reader keeps the pace all the same.
  void configure(Quantity quantity, std::chrono::milliseconds pause);
  // READ?, in the bench's unit of the function last configured: volts or milliamperes.
  double read();

 private:
  std::unique_ptr<ScpiLink> link_;
  std::string name_;
  Quantity quantity_ = Quantity::dc_voltage;
};

// "TRIG:DEL 0.1": the pause in seconds, in the fewest digits.
std::string trigger_delay_command(std::chrono::milliseconds pause);

// Connects to the meter at the address within the settings' limit and asks who it is.
struct ConnectedMeter {
  ScpiMeter meter;
  ScpiIdentity identity;
};
ConnectedMeter connect_meter(const MeterAddress& address, const LinkSettings& settings);

}  // namespace trimbench
