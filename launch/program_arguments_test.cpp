/*
 * Runs the argument handling in-process against memory streams, so that the exit status, the
 * output and the error line can each be compared exactly. A helper makes both streams, calls the
 * code and gathers the three results for most of the tests. The test of a failed write calls the
 * code directly, since it needs a real device as its output.
 */
#include "launch/program_arguments.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace trimbench {
namespace {

const ProgramDescription m517trim{"m517trim", "calibrates an M-517", "m517"};

// A stream whose text can be read back once it is closed.
class TextStream {
 public:
  // The stream member is declared last, so it is initialised after the buffer and size; otherwise
  // their own initialisers would overwrite what open_memstream had stored through the pointers.
  TextStream() : stream_(::open_memstream(&buffer_, &size_)) {}
  // The stream is closed before the buffer is freed, as closing may still write to it or move it.
  // The buffer belongs to the caller of open_memstream, hence the free.
  ~TextStream() {
    close();
    std::free(buffer_);
  }
  // A copy would close the same stream and free the same buffer a second time.
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  std::FILE* get() const { return stream_; }
  // Closing flushes the stream and brings the buffer and size up to date. Nothing can be written
  // afterwards, as get() then returns null.
  std::string text() {
    close();
    return {buffer_, size_};
  }

 private:
  void close() {
    // Both text() and the destructor come here, so a second call must do nothing.
    if (stream_ != nullptr) {
      std::fclose(stream_);
      stream_ = nullptr;
    }
  }

  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_;
};

struct Answer {
  std::optional<int> status;
  std::string out;
  std::string errors;
};

// The texts are read only after the call has returned, since reading closes the streams.
Answer answer(std::vector<const char*> arguments) {
  TextStream out;
  TextStream errors;
  Answer result;
  result.status = answer_arguments(m517trim, arguments, out.get(), errors.get());
  result.out = out.text();
  result.errors = errors.text();
  return result;
}

TEST(ProgramArguments, WithoutArgumentsTheProgramRuns) {
  const Answer none = answer({});
  // An empty optional means go on and run, which differs from a status of 0, an answer already
  // given.
  EXPECT_FALSE(none.status);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.errors, "");
}

TEST(ProgramArguments, HelpSaysWhatTheProgramIsItsSettingsAndItsManual) {
  const Answer help = answer({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.errors, "");
  EXPECT_TRUE(
      help.out.starts_with("m517trim calibrates an M-517.\n"
                           "Usage: m517trim [--help | --version]\n"))
      << help.out;
  for (const char* part : {"TRIMBENCH_PORTS=sim|hw", "TRIMBENCH_PACE=F", "TRIMBENCH_TRACE=FILE",
                           "trimbench/m517.bench"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  EXPECT_TRUE(help.out.ends_with("\nThe manual: man m517trim\n")) << help.out;
}

TEST(ProgramArguments, VersionIsTheProjects) {
  const Answer version = answer({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "m517trim (trimbench) " + std::string(trimbench_version()) + "\n");
  // Only the shape is checked, three numbers with dots between, so a new version number needs no
  // change here.
  EXPECT_TRUE(std::regex_match(std::string(trimbench_version()), std::regex(R"(\d+\.\d+\.\d+)")));
  EXPECT_EQ(version.errors, "");
  // Both: the first one asked is answered.
  EXPECT_EQ(answer({"--version", "--help"}).out, version.out);
}

TEST(ProgramArguments, AnyOtherArgumentIsRefusedInOneLineAndNothingIsPrinted) {
  // Near misses show that the match is exact: no short form, other case or attached value. In
  // {"--help", "0"} the valid first argument must print nothing, because the second is refused.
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
  // This device opens normally but fails each write for lack of space, so the error appears only
  // when the buffered text is flushed.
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
