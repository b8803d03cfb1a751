/*
 * Keeps, for each channel and calibration state, the first reading seen (as found) and the latest
 * (as left), with their times and meters. note_reading enters what a simulated board shows,
 * record_real_reading what a real meter read, and state_history gives both back. A sighting's seen
 * flag decides whether its time and name count at all. restamped_states and restamp_notice report
 * a clock that went back, and unfit_history looks through the whole record for values no bench
 * writes.
 */
#include "bench/board_record.h"

#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>

#include "bench/board_model.h"

namespace trimbench {

namespace {

// One template serves const and writable records, as auto& keeps the constness. The remainders
// wrap an index that is too large back into the array, so a bad channel lands on another channel's
// entry and not outside the record.
template <typename State>
auto& record_of(State& state, int channel, CalibrationState calibration_state) {
  return state.record[static_cast<std::size_t>(channel) % state.record.size()]
                     [static_cast<std::size_t>(calibration_state) % calibration_state_count];
}

std::string name_of(const MeterNameField& stored) {
  std::string name;
  // Ends at the first zero or at the end of the field, so a record without a terminator is still
  // read within bounds.
  for (const char& c : stored) {
    const char letter = load(c);
    if (letter == '\0') {
      break;
    }
    name += letter;
  }
  return name;
}

void store_name(MeterNameField& stored, const std::string& name) {
  for (std::size_t i = 0; i < stored.size(); ++i) {
    // The last byte is kept for the zero, so a name that fills the field loses its tail. The rest
    // is zeroed as well, which leaves nothing of a longer earlier name behind.
    store(stored[i], i + 1 < stored.size() && i < name.size() ? name[i] : '\0');
  }
}

std::optional<SeenReading> seen(const Sighting& stored, const std::uint64_t& at,
                                const MeterNameField& meter) {
  // Loaded as one value, so that the reading, trimmer position and flags checked here are the ones
  // returned.
  const Sighting sighting = load(stored);
  if (sighting.seen == 0) {
    return std::nullopt;
  }
  const std::uint64_t time = load(at);
  return SeenReading{sighting.reading, sighting.trimmer_position,
                     time == no_time ? std::nullopt : std::optional(time), sighting.restamped != 0,
                     name_of(meter)};
}

// A time written in words: as ISO 8601 where it can be, else as the number it is.
std::string time_words(std::uint64_t milliseconds) {
  return utc_text(milliseconds).value_or(std::to_string(milliseconds) + " ms after 1970");
}

// What one sighting holds that no bench writes.
std::optional<std::string> unfit_sighting(const Sighting& sighting, std::uint64_t at,
                                          CalibrationState state, const DigitsRange& readings,
                                          std::uint64_t made_at, std::uint64_t now) {
  // The flags come before the test for an unseen sighting, so a bad restamped flag is told even
  // where nothing was seen.
  if (sighting.seen > 1 || sighting.restamped > 1) {
    return "with a flag at " +
           std::to_string(sighting.seen > 1 ? sighting.seen : sighting.restamped);
  }
  if (sighting.seen == 0) {
    return std::nullopt;
  }
  if (sighting.trimmer_position < -trimmer_travel || sighting.trimmer_position > trimmer_travel) {
    return "with its trimmer at " + std::to_string(sighting.trimmer_position) + " fine steps";
  }
  if (sighting.reading < readings.lowest || sighting.reading > readings.highest) {
    return "reading " + reading_text(state, sighting.reading) + ", which the board cannot give";
  }
  // A missing time is fit: both recording functions write no_time when the clock gave a time they
  // could not accept.
  if (at == no_time) {
    return std::nullopt;
  }
  if (at < made_at) {
    return "at " + time_words(at) + ", before the bench was made at " + time_words(made_at);
  }
  // Where the present time is unknown, latest_time is the one upper bound. Otherwise a time may
  // run ahead of now by up to clock_slack.
  if (at > latest_time || (now != no_time && at > now + clock_slack)) {
    return "at " + time_words(at) + ", far in the future";
  }
  return std::nullopt;
}

}  // namespace

std::uint64_t record_time(std::chrono::sys_time<std::chrono::milliseconds> time) {
  const auto since_1970 = time.time_since_epoch().count();
  // The sign is tested before the cast, which would turn a time before 1970 into a huge positive
  // number.
  if (since_1970 <= 0 || static_cast<std::uint64_t>(since_1970) > latest_time) {
    return no_time;
  }
  return static_cast<std::uint64_t>(since_1970);
}

std::uint64_t wall_clock_milliseconds() {
  return record_time(
      std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()));
}

std::optional<std::string> utc_text(std::uint64_t milliseconds) {
  if (milliseconds == no_time || milliseconds > latest_time) {
    return std::nullopt;
  }
  const auto seconds = static_cast<std::time_t>(milliseconds / 1000);
  std::tm parts{};
  char text[32];
  // gmtime_r fills the caller's own parts, so threads do not share a buffer; strftime gives 0 when
  // the text does not fit.
  if (::gmtime_r(&seconds, &parts) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts) == 0) {
    return std::nullopt;
  }
  char with_fraction[40];
  // The milliseconds are padded to three digits: 1005 becomes 1970-01-01T00:00:01.005Z.
  std::snprintf(with_fraction, sizeof with_fraction, "%s.%03uZ", text,
                static_cast<unsigned>(milliseconds % 1000));
  return with_fraction;
}

bool note_reading(SharedBench& state, MillisecondClock clock) {
  // A real board's readings are a real meter's, which a view takes into the record itself.
  if (load(state.header.kind) == BenchKind::real_board) {
    return false;
  }
  const std::optional<ProgramAsks> asks = program_asks(state);
  if (!asks || !asks->target || !asks->jumper_fits) {
    return false;
  }
  const Sighting now{asks->reading, static_cast<std::int16_t>(asks->trimmer_position), 1, 0};
  StateRecord& record = record_of(state, asks->channel, asks->state);
  // Looking again at an unchanged reading and trimmer leaves the record as it is, so left_at keeps
  // the time that value was first reached and no change is noted.
  const Sighting left = load(record.as_left);
  if (left.seen != 0 && left.reading == now.reading &&
      left.trimmer_position == now.trimmer_position) {
    return false;
  }
  // Refused where it is made: no time rather than a false one.
  std::uint64_t at = clock();
  if (at > latest_time || at < load(state.header.made_at)) {
    at = no_time;
  }
  // The exchange succeeds only against an all-zero sighting, which is what a fresh or reset record
  // holds. On failure as_found stays as it was and at most its time is looked at again.
  Sighting unseen{};
  // Another process may take the first reading at the same moment; one of them is as found.
  if (shared(record.as_found).compare_exchange_strong(unseen, now, std::memory_order_relaxed)) {
    store(record.found_at, at);
  } else if (const std::uint64_t found_at = load(record.found_at);
             at != no_time && found_at != no_time && at < found_at) {
    // As found must not appear later than as left. If it was stamped at 5000 and the clock now
    // says 4000, found_at becomes 4000 and the flag tells that this is not its own time.
    store(record.found_at, at);
    update(record.as_found, [](Sighting found) {
      found.restamped = 1;
      return found;
    });
  }
  store(record.as_left, now);
  store(record.left_at, at);
  note_change(state);
  return true;
}

RecordedReading record_real_reading(SharedBench& state, const RealReading& reading) {
  StateRecord& record = record_of(state, reading.channel, reading.state);
  // The 0 stands in the trimmer's place, since a real reading comes without a position; it also
  // passes the travel check in unfit_sighting.
  const Sighting now{reading.reading, 0, 1, 0};
  // Refused where it is made, as for the simulated bench: no time rather than a false one.
  const std::uint64_t at =
      reading.at > latest_time || reading.at < load(state.header.made_at) ? no_time : reading.at;
  RecordedReading recorded;
  // The name and the time stand before the sighting that shows them.
  if (load(record.as_found).seen == 0) {
    store_name(record.found_by, reading.meter);
    store(record.found_at, at);
    store(record.as_found, now);
    recorded.as_found = true;
  }
  // A new reading or another meter makes a new as left. The name is cut to the length store_name
  // keeps before it is compared, or a long name would differ from its stored form each time and
  // the same reading would be entered again.
  const Sighting left = load(record.as_left);
  if (left.seen == 0 || left.reading != now.reading ||
      name_of(record.left_by) != reading.meter.substr(0, record.left_by.size() - 1)) {
    store_name(record.left_by, reading.meter);
    store(record.left_at, at);
    store(record.as_left, now);
    recorded.as_left = true;
  }
  if (recorded.as_left) {
    note_change(state);
  }
  return recorded;
}

StateHistory state_history(const SharedBench& state, int channel,
                           CalibrationState calibration_state) {
  const StateRecord& record = record_of(state, channel, calibration_state);
  return {seen(record.as_found, record.found_at, record.found_by),
          seen(record.as_left, record.left_at, record.left_by)};
}

std::uint32_t restamped_states(const SharedBench& state) {
  std::uint32_t states = 0;
  for (int channel = 0; channel < most_channels; ++channel) {
    for (const CalibrationState calibration : calibration_states) {
      if (load(record_of(state, channel, calibration).as_found).restamped != 0) {
        // Each state has its own bit: channel 2, state 1 sets bit 2 * calibration_state_count + 1.
        // All channels' states together must fit into 32 bits.
        states |= 1U << (channel * calibration_state_count + static_cast<int>(calibration));
      }
    }
  }
  return states;
}

std::optional<std::string> restamp_notice(std::uint32_t before, std::uint32_t now) {
  // Keeps the bits set since the last look: before 0011 and now 0111 leave 0100. Zero has to
  // return early, as countr_zero would give 32 for it, which is no state's bit.
  const std::uint32_t fresh = now & ~before;
  if (fresh == 0) {
    return std::nullopt;
  }
  // Only the lowest new bit is named, even where several states were stamped again. The division
  // and remainder undo the numbering in restamped_states.
  const int first = std::countr_zero(fresh);
  const int channel = first / calibration_state_count;
  const auto calibration = static_cast<CalibrationState>(first % calibration_state_count);
  return "the clock went back: " + trimmer_name(channel, calibration_point(calibration).trimmer) +
         "'s as found is stamped again with its as left's time";
}

std::optional<std::string> unfit_history(const SharedBench& state, std::uint64_t now) {
  const Board board = load(state.header.board);
  const std::uint64_t made_at = load(state.header.made_at);
  // A real meter reads whatever the real board gives; only the model bounds a simulated one.
  const bool real = load(state.header.kind) == BenchKind::real_board;
  // The ranges depend on board and state but not on the channel, so they are worked out once
  // before the loop.
  std::array<DigitsRange, calibration_state_count> ranges{};
  for (const CalibrationState calibration : calibration_states) {
    // The full range of Digits lets every real reading pass, while the flags and times are still
    // checked.
    ranges[static_cast<std::size_t>(calibration)] =
        real ? DigitsRange{std::numeric_limits<Digits>::min(), std::numeric_limits<Digits>::max()}
             : calibration_readings(board, calibration);
  }
  for (int channel = 0; channel < most_channels; ++channel) {
    for (const CalibrationState calibration : calibration_states) {
      const StateRecord& record = record_of(state, channel, calibration);
      const DigitsRange& readings = ranges[static_cast<std::size_t>(calibration)];
      const std::string trimmer = trimmer_name(channel, calibration_point(calibration).trimmer);
      // The first fault found ends the search, as found before as left. The words from
      // unfit_sighting carry on the sentence begun here.
      if (auto unfit = unfit_sighting(load(record.as_found), load(record.found_at), calibration,
                                      readings, made_at, now)) {
        return "held " + trimmer + "'s as found " + *unfit;
      }
      if (auto unfit = unfit_sighting(load(record.as_left), load(record.left_at), calibration,
                                      readings, made_at, now)) {
        return "held " + trimmer + "'s as left " + *unfit;
      }
    }
  }
  return std::nullopt;
}

}  // namespace trimbench
