/*
 * Turns calls into SCPI commands on a link and replies into values. configure goes before read,
 * which scales by the quantity stored last.
 */
#include "meters/scpi_meter.h"

#include <optional>
#include <utility>

#include "meters/meter_error.h"

namespace trimbench {

ScpiMeter::ScpiMeter(std::unique_ptr<ScpiLink> link, std::string name)
    : link_(std::move(link)), name_(std::move(name)) {}

ScpiIdentity ScpiMeter::identify() {
  return parse_identity(name_, link_->query("*IDN?"));
}

void ScpiMeter::configure(Quantity quantity, std::chrono::milliseconds pause) {
  // Clears old errors first, so that the report below speaks of the CONF alone.
  link_->command("*CLS");
  link_->command(function_of(quantity).configure);
  if (const std::optional<std::string> error =
          parse_error_report(name_, link_->query("SYST:ERR?"))) {
    throw MeterError(name_ + " reports error " + *error + " after " +
                     std::string(function_of(quantity).configure));
  }
  link_->command(trigger_delay_command(pause));
  link_->query("SYST:ERR?");
  // Stored only once the meter has accepted the function; after a refusal read keeps the former
  // scale.
  quantity_ = quantity;
}

double ScpiMeter::read() {
  return parse_reading(name_, link_->query("READ?")) *
         function_of(quantity_).bench_units_per_reading;
}

std::string trigger_delay_command(std::chrono::milliseconds pause) {
  std::string command = "TRIG:DEL " + std::to_string(pause.count() / 1000);
  if (const auto thousandths = pause.count() % 1000; thousandths != 0) {
    // Adding 1000 keeps the leading zeros: for 1050 ms, 50 becomes "1050", then "050", then "05",
    // giving "TRIG:DEL 1.05".
    std::string fraction = std::to_string(1000 + thousandths).substr(1);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    command += "." + fraction;
  }
  return command;
}

ConnectedMeter connect_meter(const MeterAddress& address, const LinkSettings& settings) {
  ScpiMeter meter(open_link(address, settings), settings.name);
  ScpiIdentity identity = meter.identify();
  return {std::move(meter), std::move(identity)};
}

}  // namespace trimbench
