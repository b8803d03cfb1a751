#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "text/help_table.h"

namespace trimbench {

// What a program says of itself when asked.
struct ProgramDescription {
  std::string_view name;
  std::string_view summary;         // what it is, after its name: "calibrates an M-517 ..."
  std::string_view bench;           // the board key of its simulated bench: "m517"
  std::span<const HelpRow> keys{};  // as its main screen lists them; none for a program without
  std::string_view built_manual{};  // where its page lies before it is installed, or empty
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

// The page of the program named in the build that made it, for a program run from the build
// folder it was made in, such as build-run/m517_calibration/m517trim, whose page is
// build-run/man/man1/m517trim.1: relative to the working folder when it lies within, and none
// when there is no such page, as for an installed program.
std::optional<std::string> built_manual_page(std::string_view name,
                                             const std::filesystem::path& executable,
                                             const std::filesystem::path& working_folder);
// The same for the program that runs, and the folder it runs in.
std::optional<std::string> built_manual_page(std::string_view name);

}  // namespace trimbench
