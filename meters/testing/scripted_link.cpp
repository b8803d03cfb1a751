/*
 * Answers queries from a script held in a record shared with the test. A query is logged,
 * announced to the asked hook, and then answered from its one-time replies, or from the lasting
 * ones when those have run out.
 */
#include "meters/testing/scripted_link.h"

#include "meters/meter_error.h"

namespace trimbench::testing {

void ScriptedLink::command(std::string_view command) {
  record_->sent.emplace_back(command);
}

std::string ScriptedLink::query(std::string_view query) {
  // Logged before any lookup, so a query that ends in a MeterError still appears in sent.
  record_->sent.emplace_back(query);
  if (record_->asked) {
    record_->asked(record_->sent.back());
  }
  if (const auto first = record_->first_replies.find(std::string(query));
      first != record_->first_replies.end() && !first->second.empty()) {
    std::string reply = std::move(first->second.front());
    first->second.pop_front();
    return reply;
  }
  const auto found = record_->replies.find(std::string(query));
  if (found == record_->replies.end()) {
    throw MeterError("no answer to " + std::string(query));
  }
  return found->second;
}

std::map<std::string, std::string> sound_meter_replies(const std::string& reading) {
  return {{"*IDN?", "HP,34401A,0,11-5-2"}, {"SYST:ERR?", "+0,\"No error\""}, {"READ?", reading}};
}

}  // namespace trimbench::testing
