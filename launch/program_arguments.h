#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

namespace trimbench {

// What a program says of itself when asked.
struct ProgramDescription {
  std::string_view name;
  std::string_view summary;  // what it is, after its name: "calibrates an M-517 ..."
  std::string_view bench;    // the board key of its simulated bench: "m517"
};

// The project's version, as --version tells it: "0.1.0".
std::string_view trimbench_version();

// The programs take no arguments of their own but --help and --version, which print and end
// before anything is opened. The arguments follow the program's name. Returns none when the
// program is to run; otherwise its exit status: 0 once it has printed to out what was asked, 2
// after one line to errors for any other argument, 1 when out cannot be written.
std::optional<int> answer_arguments(const ProgramDescription& program,
                                    std::span<const char* const> arguments, std::FILE* out,
                                    std::FILE* errors);

}  // namespace trimbench
