// The tests' writer: records sessions as a bench does, one committed change at a time, and
// writes a line to standard output after each commit, so that whoever reads it knows what the
// store holds at least.
//
//   records_writer LOCATION WRITER SESSIONS STATES
#include <unistd.h>

#include <cstdio>
#include <string>

#include "records/record_store.h"
#include "records/records_error.h"
#include "records/testing/calibration_script.h"

namespace {

void say(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(1, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    ::_exit(3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace trimbench;
  if (argc != 5) {
    std::fprintf(stderr, "usage: records_writer LOCATION WRITER SESSIONS STATES\n");
    return 2;
  }
  const int writer = std::stoi(argv[2]);
  const int sessions = std::stoi(argv[3]);
  const int states = std::stoi(argv[4]);
  try {
    RecordStore store = RecordStore::open(argv[1]);
    say("open");
    for (int s = 0; s < sessions; ++s) {
      const SessionId id = store.begin_session(
          testing::scripted_start("writer " + std::to_string(writer), states), new_session_key());
      say("session " + std::to_string(id));
      for (const testing::ScriptedChange& change : testing::scripted_changes(writer, states)) {
        if (change.as_found) {
          store.record_as_found(id, change.channel, change.state, change.observation);
        } else {
          store.record_as_left(id, change.channel, change.state, change.observation);
        }
        say("change");
      }
      store.end_session(id, 1'769'868'400'000);
      say("end");
    }
  } catch (const RecordsError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
