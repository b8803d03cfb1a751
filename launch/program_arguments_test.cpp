/*
 * Checks answer_arguments and built_manual_page by their results: the exit status, the text on
 * both streams, and the path of the page. TextStream catches a stream's text in memory, and answer
 * runs one command line against the m517trim description with two of them and returns the status
 * and both texts as an Answer. The manual page tests lay out a build folder inside a temporary one
 * and ask for pages from different working folders.
 */
#include "launch/program_arguments.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "ports/testing/temp_dir.h"

namespace trimbench {
namespace {

constexpr std::array<HelpRow, 2> m517trim_keys{{
    {"+ or =, -", "the next or the previous channel, 0 to 5 round"},
    {"Q", "quit"},
}};
const ProgramDescription m517trim{"m517trim", "calibrates an M-517", "m517", m517trim_keys,
                                  "build-run/man/man1/m517trim.1"};

// A stream whose text can be read back once it is closed.
class TextStream {
 public:
  TextStream() : stream_(::open_memstream(&buffer_, &size_)) {}
  // Closing still writes to the buffer, so it must come before the free. The buffer that
  // open_memstream allocates is the caller's to free.
  ~TextStream() {
    close();
    std::free(buffer_);
  }
  // The stream holds the addresses of buffer_ and size_, so a copy would not receive its text, and
  // both objects would free one buffer.
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  std::FILE* get() const { return stream_; }
  // Closing first flushes the text and settles buffer_ and size_. Nothing can be written
  // afterwards, as get() then returns null, but the text can be read again.
  std::string text() {
    close();
    return {buffer_, size_};
  }

 private:
  void close() {
    // Both text() and the destructor come here; the null pointer keeps the stream from being
    // closed twice.
    if (stream_ != nullptr) {
      std::fclose(stream_);
      stream_ = nullptr;
    }
  }

  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  // Declared last because members are initialised in this order: the initialisers of buffer_ and
  // size_ would otherwise run after open_memstream and could wipe what it stored there.
  std::FILE* stream_;
};

struct Answer {
  std::optional<int> status;
  std::string out;
  std::string errors;
};

Answer answer(std::vector<const char*> arguments) {
  TextStream out;
  TextStream errors;
  Answer result;
  result.status = answer_arguments(m517trim, arguments, out.get(), errors.get());
  // The texts are read only after the call, since reading closes the streams it writes to.
  result.out = out.text();
  result.errors = errors.text();
  return result;
}

TEST(ProgramArguments, WithoutArgumentsTheProgramRuns) {
  const Answer none = answer({});
  EXPECT_FALSE(none.status);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.errors, "");
}

TEST(ProgramArguments, HelpSaysWhatTheProgramIsItsKeysTheViewBesideItsSettingsAndItsManual) {
  const Answer help = answer({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.errors, "");
  // The second column starts two spaces after the longest entry of its own table, so the keys'
  // text begins after 13 characters (2 + 9 + 2) and the settings' after 26 (2 + 22 + 2), where
  // wrapped lines continue.
  EXPECT_EQ(help.out,
            "m517trim calibrates an M-517.\n"
            "Usage: m517trim [--help | --version]\n"
            "It runs in a terminal, an 80x25 text screen, and takes no other arguments.\n"
            "\n"
            "Keys, letters in either case:\n"
            "  + or =, -  the next or the previous channel, 0 to 5 round\n"
            "  Q          quit\n"
            "\n"
            "In a terminal beside it, benchview --board m517 shows the simulated bench live.\n"
            "\n"
            "Settings, from the environment:\n"
            "  TRIMBENCH_PORTS=sim|hw  sim (or unset): the simulated bench; hw: the real\n"
            "                          board and jig on this PC's I/O bus\n"
            "  TRIMBENCH_PACE=F        how fast the counted waits run, 0 to 100: 1 keeps the\n"
            "                          bench PC's pace, 0.5 runs twice as fast, 0 without\n"
            "                          pacing\n"
            "  TRIMBENCH_TRACE=FILE    appends every port access to FILE, one line each\n"
            "  XDG_RUNTIME_DIR         where the simulated bench lies: trimbench/m517.bench\n"
            "\n"
            "The manual: man m517trim\n"
            "Before it is installed: man -l build-run/man/man1/m517trim.1\n");
}

TEST(ProgramArguments, HelpOfAProgramWithoutKeysOrBuiltPageLeavesThemOut) {
  // The keys and the built page keep their empty defaults, which is what makes help_text skip both
  // parts.
  const ProgramDescription m539ex1{"m539ex1", "sets M-539 channel 0 to 3.5 V", "m539"};
  TextStream out;
  TextStream errors;
  const std::vector<const char*> arguments{"--help"};
  EXPECT_EQ(answer_arguments(m539ex1, arguments, out.get(), errors.get()), 0);
  const std::string help = out.text();
  EXPECT_TRUE(help.starts_with("m539ex1 sets M-539 channel 0 to 3.5 V.\n")) << help;
  EXPECT_EQ(help.find("Keys"), std::string::npos) << help;
  EXPECT_NE(help.find("benchview --board m539 shows"), std::string::npos) << help;
  EXPECT_NE(help.find("trimbench/m539.bench"), std::string::npos) << help;
  EXPECT_TRUE(help.ends_with("\nThe manual: man m539ex1\n")) << help;
}

// A build folder with the page of m517trim made, as configuring it makes every page.
class BuiltManualPage : public ::testing::Test {
 protected:
  BuiltManualPage() {
    std::filesystem::create_directories(build_ / "man" / "man1");
    std::ofstream(build_ / "man" / "man1" / "m517trim.1") << ".TH M517TRIM 1\n";
  }

  // The order of these members matters: build_ is made from the path of top_, and program_ from
  // build_.
  const testing::TempDir top_;
  const std::filesystem::path build_ = std::filesystem::path(top_.path()) / "build-run";
  const std::filesystem::path program_ = build_ / "m517_calibration" / "m517trim";
};

TEST_F(BuiltManualPage, IsNamedFromTheWorkingFolderWhenItLiesWithin) {
  EXPECT_EQ(built_manual_page("m517trim", program_, top_.path()), "build-run/man/man1/m517trim.1");
  // From the page's own folder nothing but the file name is left.
  EXPECT_EQ(built_manual_page("m517trim", program_, build_ / "man" / "man1"), "m517trim.1");
}

TEST_F(BuiltManualPage, IsNamedWholeFromElsewhere) {
  // This folder is never created and need not be, as only the path text counts. From there the
  // page would be ../../man/man1/m517trim.1, so it is named whole.
  EXPECT_EQ(built_manual_page("m517trim", program_, build_ / "m517_calibration" / "elsewhere"),
            (build_ / "man" / "man1" / "m517trim.1").string());
  // An empty working folder is what the short overload passes when the current folder cannot be
  // read.
  EXPECT_EQ(built_manual_page("m517trim", program_, ""),
            (build_ / "man" / "man1" / "m517trim.1").string());
}

TEST_F(BuiltManualPage, IsNoneWithoutTheProgramsOwnPage) {
  // Installed, the program's folder has no man/man1 beside it; the page is compressed anyway.
  EXPECT_EQ(built_manual_page("m517trim", "/usr/bin/m517trim", "/"), std::nullopt);
  // The build folder does hold a page, but under another program's name, which must not be taken.
  EXPECT_EQ(built_manual_page("M-539", build_ / "m539_calibration" / "M-539", top_.path()),
            std::nullopt);
  // A folder that bears the page's name is not a regular file, so it does not count as a page.
  std::filesystem::create_directories(build_ / "man" / "man1" / "m517ex1.1");
  EXPECT_EQ(built_manual_page("m517ex1", build_ / "demos" / "m517ex1", top_.path()), std::nullopt);
}

TEST(ProgramArguments, VersionIsTheProjects) {
  const Answer version = answer({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "m517trim (trimbench) " + std::string(trimbench_version()) + "\n");
  // regex_match has to fit the whole text, so a version with anything before or after its three
  // numbers fails.
  EXPECT_TRUE(std::regex_match(std::string(trimbench_version()), std::regex(R"(\d+\.\d+\.\d+)")));
  EXPECT_EQ(version.errors, "");
  // Both: the first one asked is answered.
  EXPECT_EQ(answer({"--version", "--help"}).out, version.out);
}

TEST(ProgramArguments, AnyOtherArgumentIsRefusedInOneLineAndNothingIsPrinted) {
  // With --help before 0 the line names the 0 and no help appears, which shows that arguments are
  // checked before they are answered. The escape byte comes back spelt out as the four characters
  // \x1b.
  const struct {
    std::vector<const char*> arguments;
    std::string line;
  } refusals[] = {
      {{"-h"}, "m517trim: unknown argument \"-h\"; it takes only --help or --version\n"},
      {{"help"}, "m517trim: unknown argument \"help\"; it takes only --help or --version\n"},
      {{"--HELP"}, "m517trim: unknown argument \"--HELP\"; it takes only --help or --version\n"},
      {{""}, "m517trim: unknown argument \"\"; it takes only --help or --version\n"},
      {{"--help", "0"}, "m517trim: unknown argument \"0\"; it takes only --help or --version\n"},
      {{"--help=1"},
       "m517trim: unknown argument \"--help=1\"; it takes only --help or --version\n"},
      {{"\x1b[2J"}, "m517trim: unknown argument \"\\x1b[2J\"; it takes only --help or --version\n"},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.line);
    const Answer refused = answer(refusal.arguments);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.errors, refusal.line);
  }
}

TEST(ProgramArguments, AnAnswerThatCannotBeWrittenIsTold) {
  // /dev/full can be opened but fails writes for lack of space. The short version text may sit in
  // the stream's buffer until print flushes it, so this also covers an error that shows only at
  // the flush.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  TextStream errors;
  const std::vector<const char*> arguments{"--version"};
  EXPECT_EQ(answer_arguments(m517trim, arguments, full, errors.get()), 1);
  std::fclose(full);
  EXPECT_EQ(errors.text(), "m517trim: cannot write to standard output: No space left on device\n");
}

}  // namespace
}  // namespace trimbench
