#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/jig.h"
#include "bench/program_asks.h"
#include "benchview/reading_settle.h"
#include "meters/meter_address.h"
#include "meters/meter_source.h"

namespace trimbench {

// The meters a live view reads, by role: the voltmeter's (DVM) and the current meter's (DAM).
// None, the simulated bench's own, or a SCPI meter at its address; one address for both is one
// meter that measures each in turn.
struct MeterChoice {
  std::optional<MeterAddress> dvm;
  std::optional<MeterAddress> dam;
};

// What the view has of one role.
struct RoleReading {
  enum class Source : std::uint8_t { none, simulated, scpi };

  Source source = Source::simulated;
  std::string address;                   // as it is written, for a SCPI meter
  std::optional<Digits> reading;         // the newest of the role's quantity, none after a fault
  std::optional<Digits> settled;         // the newest, once three in a row agree
  std::string fault;                     // while the meter fails, the line that says so
  std::optional<ScpiIdentity> identity;  // of the SCPI meter, once it has answered
  bool measuring_other = false;          // one meter for both roles, set to the other's now

  // The reading a panel may judge and a record keep: settled, of this role, from a meter that
  // does not fail.
  std::optional<Digits> settled_reading() const;
};

// The view's SCPI meters, each on a thread of its own: nothing here waits on a meter.
class ViewMeters {
 public:
  using Open = std::function<std::unique_ptr<MeterSource>(const MeterAddress&, Quantity)>;

  // The SCPI meters of the choice, opened by open; the simulated bench's and none need nothing.
  explicit ViewMeters(const MeterChoice& choice, const Open& open);

  // Readable once a meter has a sample to take.
  std::vector<int> descriptors() const;
  // What the program asks for now: a meter of both roles is set to the quantity of the meter
  // that the jig routes, and a role starts settling again once it reads another output.
  void follow(const std::optional<ProgramAsks>& asks);
  // Takes what the meters have given; true when a role changed.
  bool take();

  const RoleReading& role(Meter meter) const { return roles_[index(meter)]; }
  const std::array<RoleReading, 2>& roles() const { return roles_; }

 private:
  struct Source {
    std::unique_ptr<MeterSource> meter;
    std::optional<Meter> role;  // none: both, by the quantity of each sample
  };

  static std::size_t index(Meter meter) { return meter == Meter::dam ? 1 : 0; }
  void restart(Meter meter);
  bool take_sample(Meter role, const MeterSample& sample);

  std::array<RoleReading, 2> roles_;
  std::array<ReadingSettle, 2> settles_;
  std::vector<Source> sources_;
  // What the last asks were, so that the next are told apart: channel, state, code, meter.
  std::optional<std::array<int, 4>> asked_;
};

// A SCPI meter of the view's, as open_meter opens one.
std::unique_ptr<MeterSource> open_scpi_meter(const MeterAddress& address, Quantity quantity);

}  // namespace trimbench
