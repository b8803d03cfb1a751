#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "meters/scpi_link.h"

namespace trimbench::testing {

// A meter that answers each query from a script, and keeps every line it was sent. A query the
// script has no answer for goes unanswered, as a MeterError.
class ScriptedLink : public ScpiLink {
 public:
  struct Record {
    std::map<std::string, std::string> replies;
    // Answers given once each, in turn, before those of replies.
    std::map<std::string, std::deque<std::string>> first_replies;
    std::vector<std::string> sent;
    // Told of each query as it is asked, before it is answered.
    std::function<void(const std::string&)> asked;
  };

  explicit ScriptedLink(std::shared_ptr<Record> record) : record_(std::move(record)) {}

  void command(std::string_view command) override;
  std::string query(std::string_view query) override;

 private:
  std::shared_ptr<Record> record_;
};

// The replies of a sound meter of the 34401A's kind that reads reading.
std::map<std::string, std::string> sound_meter_replies(const std::string& reading);

}  // namespace trimbench::testing
