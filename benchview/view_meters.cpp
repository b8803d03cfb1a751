/*
 * Keeps the newest and the settled reading of the DVM and DAM roles, from SCPI meters that run on
 * their own. The constructor decides each role's source and opens the meters; follow must be told
 * what the program asks for, so that settling starts again when the output changes, and take moves
 * waiting samples into the roles. The arrays roles_ and settles_ go by the same index, the DVM at
 * 0 and the DAM at 1.
 */
#include "benchview/view_meters.h"

#include <utility>
#include <variant>

namespace trimbench {

namespace {

Quantity quantity_of(Meter meter) {
  return meter == Meter::dam ? Quantity::dc_current : Quantity::dc_voltage;
}

Meter role_of(Quantity quantity) {
  return quantity == Quantity::dc_current ? Meter::dam : Meter::dvm;
}

bool same_role_reading(const RoleReading& a, const RoleReading& b) {
  return a.reading == b.reading && a.settled == b.settled && a.fault == b.fault &&
         a.identity == b.identity && a.measuring_other == b.measuring_other;
}

}  // namespace

// A simulated role gives none here. After a switch, a shared meter's late sample of the old
// quantity still goes to that quantity's role, and measuring_other keeps it from being judged.
std::optional<Digits> RoleReading::settled_reading() const {
  if (source != Source::scpi || !fault.empty() || measuring_other) {
    return std::nullopt;
  }
  return settled;
}

ViewMeters::ViewMeters(const MeterChoice& choice, const Open& open) {
  const std::optional<MeterAddress>* chosen[] = {&choice.dvm, &choice.dam};
  for (const Meter meter : {Meter::dvm, Meter::dam}) {
    const std::optional<MeterAddress>& address = *chosen[index(meter)];
    RoleReading& role = roles_[index(meter)];
    if (!address) {
      role.source = RoleReading::Source::none;
    } else if (std::holds_alternative<SimulatedAddress>(*address)) {
      role.source = RoleReading::Source::simulated;
    } else {
      role.source = RoleReading::Source::scpi;
      role.address = address_text(*address);
    }
  }
  const bool dvm_scpi = roles_[0].source == RoleReading::Source::scpi;
  const bool dam_scpi = roles_[1].source == RoleReading::Source::scpi;
  // One address for both roles is opened once, so this returns before the separate opens below. A
  // source without a role sorts its samples by their quantity.
  if (dvm_scpi && dam_scpi && *choice.dvm == *choice.dam) {
    // It measures voltage until the jig routes the current meter.
    sources_.push_back({open(*choice.dvm, Quantity::dc_voltage), std::nullopt});
    roles_[1].measuring_other = true;
    return;
  }
  if (dvm_scpi) {
    sources_.push_back({open(*choice.dvm, Quantity::dc_voltage), Meter::dvm});
  }
  if (dam_scpi) {
    sources_.push_back({open(*choice.dam, Quantity::dc_current), Meter::dam});
  }
}

std::vector<int> ViewMeters::descriptors() const {
  std::vector<int> descriptors;
  for (const Source& source : sources_) {
    if (const int descriptor = source.meter->descriptor(); descriptor >= 0) {
      descriptors.push_back(descriptor);
    }
  }
  return descriptors;
}

// The newest reading stays on show; only the settling is dropped.
void ViewMeters::restart(Meter meter) {
  settles_[index(meter)].restart();
  roles_[index(meter)].settled.reset();
}

void ViewMeters::follow(const std::optional<ProgramAsks>& asks) {
  std::optional<std::array<int, 4>> asked;
  if (asks) {
    asked = {asks->channel, static_cast<int>(asks->state), asks->code,
             static_cast<int>(asks->meter)};
  }
  // The same asks again must not restart anything, or a caller that follows often would never see
  // a reading settle.
  if (asked == asked_) {
    return;
  }
  asked_ = asked;
  restart(Meter::dvm);
  restart(Meter::dam);
  // A meter stops waking the view once its reading has repeated enough; counting afresh lets the
  // same value wake it again while it settles.
  for (Source& source : sources_) {
    source.meter->count_again();
  }
  if (!asks) {
    return;
  }
  for (Source& source : sources_) {
    if (!source.role) {
      source.meter->measure(quantity_of(asks->meter));
      roles_[index(asks->meter)].measuring_other = false;
      roles_[index(asks->meter == Meter::dvm ? Meter::dam : Meter::dvm)].measuring_other = true;
    }
  }
}

bool ViewMeters::take_sample(Meter meter, const MeterSample& sample) {
  RoleReading& role = roles_[index(meter)];
  ReadingSettle& settle = settles_[index(meter)];
  // The copy is compared at the end, so a repeated reading reports a change only when it settles:
  // with 49988 three times from the start, the first and third calls return true.
  const RoleReading before = role;
  if (sample.kind == MeterSample::Kind::reading) {
    const Digits reading = digits_of(sample.value);
    settle.add(reading);
    role.reading = reading;
    role.settled = settle.settled();
    role.fault.clear();
    role.identity = sample.identity;
  } else {
    settle.restart();
    role.reading.reset();
    role.settled.reset();
    role.fault = std::string(meter_name(meter)) + ": " + sample.fault + ", trying again";
  }
  return !same_role_reading(before, role);
}

bool ViewMeters::take() {
  bool changed = false;
  for (Source& source : sources_) {
    if (const std::optional<MeterSample> sample = source.meter->take()) {
      // take_sample stands before the || so that it runs even when an earlier source has already
      // changed a role.
      changed = take_sample(source.role.value_or(role_of(sample->quantity)), *sample) || changed;
    }
  }
  return changed;
}

std::unique_ptr<MeterSource> open_scpi_meter(const MeterAddress& address, Quantity quantity) {
  // A reading the settle has had in a row enough times wakes the view no more.
  return std::make_unique<ScpiMeterSource>(
      address, quantity, MeterSettings{.repeats_that_wake = ReadingSettle::readings_in_a_row});
}

}  // namespace trimbench
