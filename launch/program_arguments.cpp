/*
 * Answers --help and --version for a program, refuses any other argument, and finds a program's
 * manual page in its build folder. answer_arguments checks the whole command line, builds one text
 * from the ProgramDescription and hands it to print, which turns a failed write into a line on the
 * error stream and an exit status. Of the two built_manual_page overloads, the short one asks the
 * system for the running executable and the working folder, and the long one derives the page's
 * path from them.
 */
#include "launch/program_arguments.h"

#include <cerrno>
#include <string>
#include <system_error>

#include "launch/exit_status.h"
#include "text/setting_text.h"

namespace trimbench {

namespace {

std::string help_text(const ProgramDescription& program) {
  const std::string name(program.name);
  const std::string bench(program.bench);
  const std::string bench_place = "where the simulated bench lies: trimbench/" + bench + ".bench";
  const HelpRow settings[] = {
      {"TRIMBENCH_PORTS=sim|hw",
       "sim (or unset): the simulated bench; hw: the real board and jig on this PC's I/O bus"},
      {"TRIMBENCH_PACE=F",
       "how fast the counted waits run, 0 to 100: 1 keeps the bench PC's pace, 0.5 runs twice "
       "as fast, 0 without pacing"},
      {"TRIMBENCH_TRACE=FILE", "appends every port access to FILE, one line each"},
      {"XDG_RUNTIME_DIR", bench_place},
  };
  std::string text = name + " " + std::string(program.summary) + ".\n" + "Usage: " + name +
                     " [--help | --version]\n"
                     "It runs in a terminal, an 80x25 text screen, and takes no other arguments.\n";
  // An optional part brings its own line breaks, so leaving out the keys or the built page leaves
  // no gap in the text.
  if (!program.keys.empty()) {
    text += "\nKeys, letters in either case:\n" + help_table(program.keys);
  }
  text += "\nIn a terminal beside it, benchview --board " + bench +
          " shows the simulated bench live.\n"
          "\nSettings, from the environment:\n" +
          help_table(settings) + "\nThe manual: man " + name + "\n";
  if (!program.built_manual.empty()) {
    text += "Before it is installed: man -l " + std::string(program.built_manual) + "\n";
  }
  return text;
}

std::string version_text(const ProgramDescription& program) {
  return std::string(program.name) + " (trimbench) " + std::string(trimbench_version()) + "\n";
}

void tell(std::FILE* errors, const ProgramDescription& program, const std::string& what) {
  // The name is a string_view and need not end in a null, so its length is passed along, as the
  // int that %.*s takes.
  std::fprintf(errors, "%.*s: %s\n", static_cast<int>(program.name.size()), program.name.data(),
               what.c_str());
}

int print(const ProgramDescription& program, const std::string& text, std::FILE* out,
          std::FILE* errors) {
  // Cleared so that an error left by an earlier call is not told as the reason for this one.
  errno = 0;
  // fputs may only fill the stream's buffer; the flush brings out an error such as a full disk
  // while it can still be told.
  if (std::fputs(text.c_str(), out) >= 0 && std::fflush(out) == 0) {
    return exit_status::normal_end;
  }
  const int error = errno;
  tell(errors, program,
       "cannot write to standard output" +
           (error != 0 ? ": " + std::generic_category().message(error) : std::string()));
  return exit_status::fatal_error;
}

}  // namespace

std::optional<std::string> built_manual_page(std::string_view name,
                                             const std::filesystem::path& executable,
                                             const std::filesystem::path& working_folder) {
  const std::filesystem::path page =
      executable.parent_path().parent_path() / "man" / "man1" / (std::string(name) + ".1");
  std::error_code error;
  // With the error_code a path that cannot be examined counts as no page instead of throwing.
  if (!std::filesystem::is_regular_file(page, error)) {
    return std::nullopt;
  }
  const std::filesystem::path within = page.lexically_relative(working_folder);
  // Only the text of the paths is compared. A page outside the working folder gives a path that
  // starts with .., and an absolute page against an empty folder gives an empty one; both are
  // named whole instead.
  if (!within.empty() && *within.begin() != "..") {
    return within.string();
  }
  return page.string();
}

std::optional<std::string> built_manual_page(std::string_view name) {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return std::nullopt;
  }
  const std::filesystem::path working_folder = std::filesystem::current_path(error);
  return built_manual_page(name, executable, error ? std::filesystem::path() : working_folder);
}

std::string_view trimbench_version() {
  return TRIMBENCH_VERSION;
}

std::optional<int> answer_arguments(const ProgramDescription& program,
                                    std::span<const char* const> arguments, std::FILE* out,
                                    std::FILE* errors) {
  if (arguments.empty()) {
    return std::nullopt;
  }
  // Every argument is looked at before any is answered, so that nothing is printed for a
  // command line that is refused.
  for (const char* argument : arguments) {
    // A null argument reads as an empty one and is refused, so front() below is known to be a
    // string.
    const std::string_view text = argument != nullptr ? argument : "";
    if (text != "--help" && text != "--version") {
      tell(errors, program,
           "unknown argument \"" + printable(text) + "\"; it takes only --help or --version");
      return exit_status::cannot_start;
    }
  }
  const std::string_view first = arguments.front();
  return print(program, first == "--help" ? help_text(program) : version_text(program), out,
               errors);
}

}  // namespace trimbench
