#include "bench/bench_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/board_model.h"
#include "bench/board_record.h"
#include "bench/program_asks.h"
#include "bench/simulated_bench.h"
#include "ports/testing/temp_dir.h"
#include "text/failure.h"

namespace trimbench {
namespace {

class BenchFileTest : public ::testing::Test {
 protected:
  // Uses the default lock wait, so an open that meets a held check byte takes a second and a half
  // to be refused. The holder's name is the one that refusals and holder() are expected to show.
  BenchFile open(BenchUse use = BenchUse::view, Board board = Board::m517) {
    return BenchFile::open(board, place_, use, "m517trim");
  }

  // The one line a refused open gives.
  std::string refusal(BenchUse use = BenchUse::view) {
    // A bench that does open is a temporary, closed at the end of its statement, so a probe as a
    // program doesn't keep the program byte. Exceptions other than std::runtime_error pass through
    // and fail the test.
    try {
      open(use);
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return "no refusal";
  }

  // The file as it lies on disk, changed by hand and written back.
  void edit_file(const std::function<void(SharedBench&)>& edit) {
    SharedBench state{};
    {
      std::ifstream in(file_, std::ios::binary);
      in.read(reinterpret_cast<char*>(&state), sizeof state);
    }
    edit(state);
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&state), sizeof state);
  }

  // Must stay ahead of the three members below, whose initializers use it: members are initialized
  // in the order of their declaration.
  testing::TempDir runtime_;
  BenchPlace place_{runtime_.path(), "trimbench"};
  std::string folder_ = runtime_.file("trimbench");
  std::string file_ = folder_ + "/m517.bench";
};

mode_t mode_of(const std::string& path) {
  // Stays all zero if lstat fails, so a missing path gives mode 0, which none of the expectations
  // accept. As lstat does not follow links, a symbolic link would give its own mode and not its
  // target's.
  struct stat status {};
  lstat(path.c_str(), &status);
  return status.st_mode & 07777;
}

// The user's number enters the name only under the shared /tmp. An empty variable counts as unset,
// but a relative one is refused rather than replaced by the fallback.
TEST(BenchPlaceTest, TheRuntimeFolderElseOneOfTheUsersOwnInTmp) {
  EXPECT_EQ(bench_place("/run/user/1000", 1000).directory(), "/run/user/1000/trimbench");
  EXPECT_EQ(bench_place(nullptr, 1000).directory(), "/tmp/trimbench-1000");
  EXPECT_EQ(bench_place("", 42).directory(), "/tmp/trimbench-42");
  EXPECT_THROW(bench_place("run/user", 1000), std::runtime_error);
}

TEST_F(BenchFileTest, AFreshBenchIsMadePrivateAndKeptForTheNextProgram) {
  {
    BenchFile bench = open(BenchUse::program);
    EXPECT_EQ(bench.notice(), std::nullopt);
    EXPECT_EQ(bench.path(), file_);
    EXPECT_EQ(bench.state().header.board, Board::m517);
    SimulatedBench bus(std::move(bench));
    bus.write(704, 15);
    bus.write(705, 255);
  }
  EXPECT_EQ(mode_of(folder_), 0700U);
  EXPECT_EQ(mode_of(file_), 0600U);
  struct stat status {};
  ASSERT_EQ(stat(file_.c_str(), &status), 0);
  EXPECT_EQ(status.st_size, static_cast<off_t>(sizeof(SharedBench)));

  BenchFile again = open(BenchUse::program);
  EXPECT_EQ(again.notice(), std::nullopt);
  EXPECT_EQ(again.state().channels[0].code, 4095) << "the bench outlives the program";
  EXPECT_EQ(again.record_fault(), std::nullopt);
  EXPECT_EQ(again.file_fault(), std::nullopt);
}

TEST_F(BenchFileTest, EachBoardHasABenchOfItsOwn) {
  // Both are held as programs at once in one process, which works because the program byte is
  // locked in two separate files.
  BenchFile m517 = open(BenchUse::program, Board::m517);
  BenchFile m539 = open(BenchUse::program, Board::m539);
  EXPECT_EQ(m539.state().header.board, Board::m539);
  EXPECT_NE(&m517.state(), &m539.state());
}

TEST_F(BenchFileTest, AnUnfitFileIsSetBackToAFreshBenchWithANotice) {
  struct Case {
    const char* name;
    std::function<void(SharedBench&)> edit;
    std::string notice;
  };
  const std::string fresh = "; set back to a fresh M-517 bench";
  const Case cases[] = {
      {"older version", [](SharedBench& s) { s.header.version = 0; },
       " was of an older version (0)" + fresh},
      {"the version that jumpered the loop",
       [](SharedBench& s) {
         s.header.version = 1;
         s.channels[2].jumper = static_cast<Jumper>(2);
       },
       " was of an older version (1)" + fresh},
      {"not a bench", [](SharedBench& s) { s.header.magic[0] = 'x'; }, " was not a bench" + fresh},
      // Only a bench's version is one: a foreign file's number there is neither newer nor older.
      {"not a bench, with a large number where the version stands",
       [](SharedBench& s) {
         s.header.magic[0] = 'x';
         s.header.version = bench_version + 1000;
       },
       " was not a bench" + fresh},
      {"not a bench, with 0 where the version stands",
       [](SharedBench& s) {
         s.header.magic[0] = 'x';
         s.header.version = 0;
       },
       " was not a bench" + fresh},
      {"another board's", [](SharedBench& s) { s.header.board = Board::m539; },
       " was the M-539's bench" + fresh},
      {"no board's", [](SharedBench& s) { s.header.board = static_cast<Board>(7); },
       " held board byte 7, of no board" + fresh},
      {"a header of another size", [](SharedBench& s) { s.header.size = 12; },
       " was torn (its header gives 12 bytes)" + fresh},
      {"the first jumper past the last",
       [](SharedBench& s) { s.channels[1].jumper = static_cast<Jumper>(jumper_count); },
       " held channel 1's jumper at " + std::to_string(jumper_count) + fresh},
      {"a code past full scale", [](SharedBench& s) { s.channels[4].code = 4096; },
       " held channel 4's code 4096" + fresh},
      {"a trimmer past its travel",
       [](SharedBench& s) { s.channels[5].trimmer_positions[2] = 5001; },
       " held VR6-3 at 5001 fine steps" + fresh},
      {"a trimmer as far as it goes",
       [](SharedBench& s) {
         s.channels[0].trimmer_positions[0] = std::numeric_limits<std::int32_t>::min();
       },
       " held VR1-1 at -2147483648 fine steps" + fresh},
      {"an error that is no number",
       [](SharedBench& s) {
         s.channels[7].component_errors[1] = std::numeric_limits<float>::quiet_NaN();
       },
       " held VR8-2's component error at nan" + fresh},
      {"a reference of 7 V", [](SharedBench& s) { s.reference_volts = 7; },
       " held a reference of 7 V" + fresh},
      // The record: what no board reads, no trimmer reaches, no clock gave.
      {"a reading that the board cannot give",
       [](SharedBench& s) {
         s.record[0][0].as_found = {928'587'060, 0, 1, 0};
       },
       " held VR1-2's as found reading 92858.7060 V, which the board cannot give" + fresh},
      {"a reading just past the most the board gives",
       [](SharedBench& s) {
         s.record[5][2].as_left = {41'601, 0, 1, 0};
       },
       " held VR6-3's as left reading 4.1601 mA, which the board cannot give" + fresh},
      {"a trimmer past its travel",
       [](SharedBench& s) {
         s.record[1][1].as_left = {0, -30'000, 1, 0};
       },
       " held VR2-1's as left with its trimmer at -30000 fine steps" + fresh},
      {"a flag that is neither 0 nor 1",
       [](SharedBench& s) {
         s.record[7][0].as_found = {49'988, 0, 2, 0};
       },
       " held VR8-2's as found with a flag at 2" + fresh},
      {"a restamp flag that is neither 0 nor 1",
       [](SharedBench& s) {
         s.record[0][0].as_found = {49'988, 0, 1, 2};
       },
       " held VR1-2's as found with a flag at 2" + fresh},
      {"the year 73071226",
       [](SharedBench& s) {
         s.record[0][2].as_found = {40'000, 0, 1, 0};
         s.record[0][2].found_at = 2'305'843'009'213'693'952;
       },
       " held VR1-3's as found at 2305843009213693952 ms after 1970, far in the future" + fresh},
      {"a loopback test at no stage",
       [](SharedBench& s) { s.loopback.stage = LoopbackStage{loopback_stage_count}; },
       " held a loopback test at stage 3" + fresh},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    { open(); }
    edit_file([](SharedBench& s) { s.channels[0].code = 1234; });
    edit_file(c.edit);
    BenchFile bench = open();
    EXPECT_EQ(bench.notice(), "bench file " + file_ + c.notice);
    EXPECT_EQ(bench.state().channels[0].code, 0);
    EXPECT_EQ(open().notice(), std::nullopt) << "fresh now";
    EXPECT_EQ(mode_of(file_), 0600U);
  }
}

// A record's time lies within the bench's life: not before it was made, not far past the clock.
TEST_F(BenchFileTest, ARecordTimeOutsideTheBenchsLifeIsUnfit) {
  const struct {
    const char* name;
    std::int64_t from_made;  // the time, from when the bench was made; or else
    std::int64_t from_now;   // from the clock now
    std::string said;
  } cases[] = {
      {"before the bench was made", -1, 0, ", before the bench was made at "},
      {"two days ahead of the clock", 0, 2 * static_cast<std::int64_t>(clock_slack),
       ", far in the future; set back to a fresh M-517 bench"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder_);
    { open(); }
    std::uint64_t at = 0;
    edit_file([&](SharedBench& s) {
      at = c.from_now != 0 ? static_cast<std::uint64_t>(
                                 static_cast<std::int64_t>(wall_clock_milliseconds()) + c.from_now)
                           : static_cast<std::uint64_t>(
                                 static_cast<std::int64_t>(s.header.made_at) + c.from_made);
      s.record[0][1].as_left = {0, 0, 1, 0};
      s.record[0][1].left_at = at;
    });
    const std::optional<std::string> notice = open().notice();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->starts_with("bench file " + file_ + " held VR1-1's as left at " +
                                    *utc_text(at) + c.said))
        << *notice;
  }
}

TEST_F(BenchFileTest, ValuesAtTheEdgesOfTheirRangesAreKept) {
  const struct {
    const char* name;
    std::function<void(SharedBench&)> edit;
  } cases[] = {
      {"full scale", [](SharedBench& s) { s.channels[4].code = 4095; }},
      {"a trimmer at the end of its travel",
       [](SharedBench& s) { s.channels[5].trimmer_positions[2] = 5000; }},
      {"a trimmer at the other end",
       [](SharedBench& s) { s.channels[0].trimmer_positions[0] = -5000; }},
      {"the last jumper",
       [](SharedBench& s) { s.channels[1].jumper = static_cast<Jumper>(jumper_count - 1); }},
      {"the most and the least that the board reads",
       [](SharedBench& s) {
         const DigitsRange loop = calibration_readings(Board::m517, CalibrationState::current_loop);
         s.record[5][2].as_left = {loop.highest, trimmer_travel, 1, 0};
         s.record[5][2].as_found = {loop.lowest, -trimmer_travel, 1, 1};
       }},
      {"a reading with no time, and one an hour ahead of the clock",
       [](SharedBench& s) {
         s.record[2][0].as_found = {49'988, 0, 1, 0};
         s.record[2][0].found_at = no_time;
         s.record[2][0].as_left = {49'988, 0, 1, 0};
         s.record[2][0].left_at = wall_clock_milliseconds() + 60 * 60 * 1000;
       }},
      {"a reading the moment the bench was made",
       [](SharedBench& s) {
         s.record[3][1].as_found = {0, 0, 1, 0};
         s.record[3][1].found_at = s.header.made_at;
       }},
      {"a loopback test done", [](SharedBench& s) { s.loopback.stage = LoopbackStage::done; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    { open(); }
    edit_file(c.edit);
    auto expected = std::make_unique<SharedBench>();
    {
      std::ifstream in(file_, std::ios::binary);
      in.read(reinterpret_cast<char*>(expected.get()), sizeof *expected);
    }
    BenchFile bench = open();
    EXPECT_EQ(bench.notice(), std::nullopt);
    EXPECT_EQ(std::memcmp(&bench.state().channels, &expected->channels, sizeof expected->channels),
              0);
    EXPECT_EQ(std::memcmp(&bench.state().record, &expected->record, sizeof expected->record), 0);
  }
}

// The refusal of a program's open under the umask, as an ordinary user meets it: root may open
// a folder whatever its mode, so as root the open is made by a child that has become one.
std::string refusal_under_umask(const std::string& runtime, const BenchPlace& place, mode_t mask) {
  const auto refusal_of_open = [&] {
    // The umask belongs to the whole process, so it is put back on both ways out, refused or not;
    // otherwise the files that later tests make would lose mode bits.
    const mode_t before = ::umask(mask);
    std::string refused = "no refusal";
    try {
      BenchFile::open(Board::m517, place, BenchUse::program, "m517trim");
    } catch (const std::runtime_error& error) {
      refused = error.what();
    }
    ::umask(before);
    return refused;
  };
  if (::geteuid() != 0) {
    return refusal_of_open();
  }
  constexpr uid_t nobody = 65534;
  std::array<int, 2> ends{};
  // The child must be able to make the bench folder in here once it has given up root, so the
  // runtime folder is handed to its user first. Root can still inspect and remove what the child
  // makes.
  if (::chown(runtime.c_str(), nobody, nobody) != 0 || ::pipe(ends.data()) != 0) {
    return "cannot prepare the ordinary user";
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    // The group goes first: after setuid the process is no longer root and could not change its
    // group any more.
    const std::string refused = ::setgid(nobody) == 0 && ::setuid(nobody) == 0
                                    ? refusal_of_open()
                                    : "cannot become an ordinary user";
    // The child passes its result back through the pipe and leaves by _exit, which runs neither
    // destructors nor exit handlers. An ordinary return would carry on the test in the child and
    // remove the temporary folder that the parent still uses.
    const bool written =
        ::write(ends[1], refused.data(), refused.size()) == static_cast<ssize_t>(refused.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(ends[1]);
  std::string refused;
  std::array<char, 256> bytes{};
  // Reading ends when no write end is left open, which is why the parent closes its own copy
  // before this loop; with it open, the loop would wait forever after the child's exit.
  for (ssize_t n; (n = ::read(ends[0], bytes.data(), bytes.size())) > 0;) {
    refused.append(bytes.data(), static_cast<std::size_t>(n));
  }
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Empty if the child ended without writing anything, which is not "no refusal" and so fails the
  // expectation.
  return refused;
}

// The folder and the file are made private whatever the umask would leave of their modes.
TEST_F(BenchFileTest, TheFolderAndFileAreMadePrivateUnderAnyUmask) {
  // The two extremes: 0777 takes away all permissions from what is made, so an ordinary user could
  // not even open the new folder until its mode is set, and 0000 takes away none.
  for (const mode_t mask : {mode_t{0777}, mode_t{0000}}) {
    SCOPED_TRACE(mask);
    // The modes are set only on a folder and a file that an open makes itself, so what the
    // previous round made has to go.
    std::filesystem::remove_all(folder_);
    EXPECT_EQ(refusal_under_umask(runtime_.path(), place_, mask), "no refusal");
    EXPECT_EQ(mode_of(folder_), 0700U);
    EXPECT_EQ(mode_of(file_), 0600U);
  }
}

TEST_F(BenchFileTest, AFileOfTheWrongSizeIsSetBack) {
  for (const off_t size : {off_t{0}, off_t{100}, static_cast<off_t>(sizeof(SharedBench) + 1)}) {
    SCOPED_TRACE(size);
    { open(); }
    ASSERT_EQ(truncate(file_.c_str(), size), 0);
    EXPECT_EQ(open().notice(), "bench file " + file_ + " was of the wrong size (" +
                                   std::to_string(size) + " bytes, not " +
                                   std::to_string(sizeof(SharedBench)) +
                                   "); set back to a fresh M-517 bench");
  }
}

TEST_F(BenchFileTest, RefusesWhatIsNotPrivateOrNotItsOwn) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::string refusal;
  };
  const std::string elsewhere = runtime_.file("elsewhere");
  const Case cases[] = {
      {"folder open to others", [&] { chmod(folder_.c_str(), 0755); },
       "bench folder " + folder_ + " has mode 0755, not 0700"},
      {"file open to others", [&] { chmod(file_.c_str(), 0644); },
       "bench file " + file_ + " has mode 0644, not 0600"},
      {"file linked elsewhere",
       [&] {
         rename(file_.c_str(), elsewhere.c_str());
         ASSERT_EQ(symlink(elsewhere.c_str(), file_.c_str()), 0);
       },
       "bench file " + file_ + " is a symbolic link"},
      {"folder linked elsewhere",
       [&] {
         std::filesystem::rename(folder_, elsewhere);
         ASSERT_EQ(symlink(elsewhere.c_str(), folder_.c_str()), 0);
       },
       "bench folder " + folder_ + " is a symbolic link"},
      {"file is a folder",
       [&] {
         unlink(file_.c_str());
         mkdir(file_.c_str(), 0700);
       },
       "bench file " + file_ + " is not a regular file"},
      {"folder is a file",
       [&] {
         std::filesystem::remove_all(folder_);
         std::ofstream(folder_.c_str()) << "x";
       },
       "bench folder " + folder_ + " is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder_);
    std::filesystem::remove_all(elsewhere);
    { open(); }
    c.spoil();
    EXPECT_EQ(refusal(), c.refusal);
  }
}

// A runtime folder that is not there is told as such, whether the bench is to be made or looked
// at.
TEST_F(BenchFileTest, ARuntimeFolderThatIsNotThereIsToldSo) {
  const BenchPlace gone{runtime_.file("gone"), "trimbench"};
  for (const BenchUse use : {BenchUse::program, BenchUse::view}) {
    std::string refused = "no refusal";
    try {
      BenchFile::open(Board::m517, gone, use, "m517trim");
    } catch (const std::runtime_error& error) {
      refused = error.what();
    }
    EXPECT_EQ(refused,
              "cannot reach bench folder " + gone.directory() + ": No such file or directory");
  }
}

TEST_F(BenchFileTest, RefusesAFileOfAnotherUser) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "only root can give a file away";
  }
  { open(); }
  // The file is given away before the folder because an open checks the folder first: with both
  // given away, the file's refusal would not be reached.
  ASSERT_EQ(chown(file_.c_str(), 4242, 4242), 0);
  EXPECT_EQ(refusal(), "bench file " + file_ + " belongs to user 4242, not to user 0");
  ASSERT_EQ(chown(folder_.c_str(), 4242, 4242), 0);
  EXPECT_EQ(refusal(), "bench folder " + folder_ + " belongs to user 4242, not to user 0");
}

// A newer version belongs to a newer program: it is refused and kept, whatever its size.
TEST_F(BenchFileTest, ABenchOfANewerVersionIsRefusedAndKeptWhateverItsSize) {
  const std::uint32_t newer = bench_version + 1;
  const std::string refused = "bench file " + file_ + " is of a newer version (" +
                              std::to_string(newer) + ") than this program's (" +
                              std::to_string(bench_version) + ")";
  for (const off_t size : {static_cast<off_t>(sizeof(SharedBench)),
                           static_cast<off_t>(sizeof(SharedBench) + 4096), off_t{100}}) {
    SCOPED_TRACE(size);
    std::filesystem::remove_all(folder_);
    { open(); }
    edit_file([](SharedBench& s) { s.header.version = bench_version + 1; });
    ASSERT_EQ(truncate(file_.c_str(), size), 0);
    const std::string before = testing::file_text(file_);
    EXPECT_EQ(refusal(), refused);
    EXPECT_EQ(refusal(BenchUse::program), refused);
    EXPECT_TRUE(testing::file_text(file_) == before) << "the newer bench is kept as it was";
  }
}

// A record changed in place under its users is told by what it holds, on any check.
TEST_F(BenchFileTest, ARecordChangedInPlaceIsToldByWhatItHolds) {
  struct Case {
    const char* name;
    std::function<void(SharedBench&)> edit;
    std::string found;
  };
  const Case cases[] = {
      {"garbage over the channels, the header whole",
       [](SharedBench& s) { std::memset(&s.channels, 0x41, sizeof s.channels); },
       "held channel 0's code 16705"},
      {"the board byte", [](SharedBench& s) { s.header.board = Board::m539; },
       "was the M-539's bench"},
      {"a newer version", [](SharedBench& s) { s.header.version = bench_version + 1; },
       "was of a newer version (" + std::to_string(bench_version + 1) + ")"},
      {"no bench at all", [](SharedBench& s) { std::memset(&s, 0, sizeof s); }, "was not a bench"},
      {"one trimmer", [](SharedBench& s) { s.channels[2].trimmer_positions[1] = -9999; },
       "held VR3-2 at -9999 fine steps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder_);
    const BenchFile view = open();
    BenchFile other = open();
    EXPECT_EQ(view.record_fault(), std::nullopt);
    c.edit(other.state());
    EXPECT_EQ(view.record_fault(), c.found);
    EXPECT_EQ(view.file_fault(), std::nullopt) << "the file itself is still the one";
  }
}

// What becomes of the file is told by its identity, whatever other names it has.
TEST_F(BenchFileTest, AFileRemovedOrReplacedUnderAViewIsToldSo) {
  const std::string other = runtime_.file("other.bench");
  struct Case {
    const char* name;
    std::function<void()> change;
    std::optional<std::string> fault;
  };
  const Case cases[] = {
      {"a second name", [&] { ASSERT_EQ(link(file_.c_str(), other.c_str()), 0); }, std::nullopt},
      {"removed with a second name",
       [&] {
         ASSERT_EQ(link(file_.c_str(), other.c_str()), 0);
         unlink(file_.c_str());
       },
       "was removed"},
      {"moved away", [&] { rename(file_.c_str(), other.c_str()); }, "was removed"},
      {"renamed over",
       [&] {
         std::filesystem::copy_file(file_, other);
         rename(other.c_str(), file_.c_str());
       },
       "was replaced"},
      {"cut short", [&] { ASSERT_EQ(truncate(file_.c_str(), 100), 0); }, "was cut short"},
      {"made longer",
       [&] { ASSERT_EQ(truncate(file_.c_str(), static_cast<off_t>(sizeof(SharedBench) + 1)), 0); },
       "was made longer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder_);
    std::filesystem::remove(other);
    const BenchFile view = open();
    c.change();
    EXPECT_EQ(view.file_fault(), c.fault);
  }
}

TEST_F(BenchFileTest, OneProgramAtATimeButAnyNumberOfViews) {
  BenchFile program = open(BenchUse::program);
  // One process can play both programs because the locks belong to the open file and not to the
  // process: the second open conflicts with the first as another program's would.
  EXPECT_EQ(refusal(BenchUse::program),
            "the M-517 bench is in use by m517trim (process " + std::to_string(getpid()) + ")");
  BenchFile view = open(BenchUse::view);
  BenchFile other_view = open(BenchUse::view);
  EXPECT_EQ(view.holder(), (BenchHolder{"m517trim", getpid()}));
  EXPECT_EQ(view.holder()->text(), "m517trim (process " + std::to_string(getpid()) + ")");
  EXPECT_EQ(program.holder(), std::nullopt) << "it is its own";
  { BenchFile moved = std::move(program); }
  // Destroying the moved bench closed the descriptor and so dropped its lock. The name and process
  // still stand in the header, but holder() asks the lock first and does not read them when the
  // byte is free.
  EXPECT_EQ(view.holder(), std::nullopt);
  EXPECT_NO_THROW(open(BenchUse::program));
}

// A real board's file lies beside the simulated bench's, each held by its own program; a second
// program on the real board is refused as on the simulated one.
TEST_F(BenchFileTest, ARealBoardHasAFileOfItsOwnKindAndOneProgramAtATime) {
  const BenchName real{Board::m517, BenchKind::real_board};
  BenchFile simulated = open(BenchUse::program);
  BenchFile board = BenchFile::open(real, place_, BenchUse::program, "m517trim");
  EXPECT_EQ(board.path(), folder_ + "/m517-real.bench");
  EXPECT_EQ(board.state().header.kind, BenchKind::real_board);
  EXPECT_EQ(simulated.state().header.kind, BenchKind::simulated);
  EXPECT_EQ(mode_of(board.path()), 0600U);
  const std::string in_use =
      "the real M-517 board is in use by m517trim (process " + std::to_string(getpid()) + ")";
  EXPECT_EQ(BenchFile::in_use_refusal(real, place_), in_use);
  try {
    BenchFile::open(real, place_, BenchUse::program, "M-539");
    ADD_FAILURE() << "a second program was let in";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), in_use);
  }
  EXPECT_NO_THROW(BenchFile::open(real, place_, BenchUse::view, "benchview"));
}

// A real board's file holds no model of the board, and a file of the other kind at its name is
// no real board's: either is set back to a fresh file.
TEST_F(BenchFileTest, ARealBoardsFileHoldingAModelIsSetBack) {
  struct Case {
    const char* name;
    std::function<void(SharedBench&)> edit;
    std::string notice;
  };
  const std::string fresh = "; set back to a fresh file of the real M-517 board";
  const std::string no_model = ", which no real board's file holds" + fresh;
  const Case cases[] = {
      {"the simulated kind", [](SharedBench& s) { s.header.kind = BenchKind::simulated; },
       " was a simulated bench" + fresh},
      {"no kind", [](SharedBench& s) { s.header.kind = static_cast<BenchKind>(9); },
       " held kind byte 9" + fresh},
      {"a reference", [](SharedBench& s) { s.reference_volts = 5; },
       " held a reference of 5 V" + no_model},
      {"a trimmer", [](SharedBench& s) { s.channels[3].trimmer_positions[1] = 1; },
       " held a model of channel 3" + no_model},
      {"a jumper", [](SharedBench& s) { s.channels[2].jumper = Jumper::bipolar; },
       " held a model of channel 2" + no_model},
      {"a component error", [](SharedBench& s) { s.channels[5].component_errors[0] = 1; },
       " held a model of channel 5" + no_model},
      {"a stuck line", [](SharedBench& s) { s.input_faults[1].stuck_high = 4; },
       " held a stuck input line" + no_model},
      {"a meter's name without its end", [](SharedBench& s) { s.record[1][0].left_by.fill('A'); },
       " held channel 1's record with a meter's name of no meter" + fresh},
      {"a meter's name with a control character",
       [](SharedBench& s) { s.record[0][2].found_by[3] = '\x1b'; },
       " held channel 0's record with a meter's name of no meter" + fresh},
      {"a meter's name with bytes after its end",
       [](SharedBench& s) { s.record[4][1].found_by[10] = 'x'; },
       " held channel 4's record with a meter's name of no meter" + fresh},
  };
  const BenchName real{Board::m517, BenchKind::real_board};
  file_ = folder_ + "/m517-real.bench";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    { BenchFile::open(real, place_, BenchUse::view, "benchview"); }
    edit_file([](SharedBench& s) {
      s.channels[0].code = 1234;
      const std::string meter = "HP,34401A,0";
      std::copy(meter.begin(), meter.end(), s.record[0][0].found_by.begin());
    });
    {
      EXPECT_EQ(BenchFile::open(real, place_, BenchUse::view, "benchview").notice(), std::nullopt);
    }
    edit_file(c.edit);
    BenchFile bench = BenchFile::open(real, place_, BenchUse::view, "benchview");
    EXPECT_EQ(bench.notice(), "bench file " + file_ + c.notice);
    EXPECT_EQ(bench.state().channels[0].code, 0);
    EXPECT_EQ(bench.state().header.kind, BenchKind::real_board);
  }
}

// The simulated bench's own meters have no name to keep.
TEST_F(BenchFileTest, ASimulatedRecordNamingAMeterIsSetBack) {
  { open(); }
  edit_file(
      [](SharedBench& s) { s.record[2][1].as_left.seen = 1, s.record[2][1].left_by[0] = 'H'; });
  EXPECT_EQ(open().notice(), "bench file " + file_ +
                                 " held channel 2's record with a meter's name of no meter; set "
                                 "back to a fresh M-517 bench");
}

// The holder's name is any process's to write: read within its field and shown as ASCII, so
// that neither a refusal nor a dump can be driven or broken by it.
TEST_F(BenchFileTest, AHolderNameOfAnyBytesIsShownEscaped) {
  BenchFile program = open(BenchUse::program);
  // Sixteen bytes, the whole field. A program's own claim copies at most 15 and leaves a zero at
  // the end, so this name is written straight into the mapping.
  const std::string hostile = "m517\xff\x9b\x1b[2J\xc3\xa9zzzz";
  ASSERT_EQ(hostile.size(), program.state().header.holder_name.size()) << "no zero to end it";
  std::copy(hostile.begin(), hostile.end(), program.state().header.holder_name.begin());
  const std::string shown =
      "m517\\xff\\x9b\\x1b[2J\\xc3\\xa9zzzz (process " + std::to_string(getpid()) + ")";
  EXPECT_EQ(open().holder()->text(), shown);
  EXPECT_EQ(refusal(BenchUse::program), "the M-517 bench is in use by " + shown);
  EXPECT_EQ(BenchFile::in_use_refusal(Board::m517, place_),
            "the M-517 bench is in use by " + shown);
}

// A program that has a bench goes on with it: set back under it, the program would go on alone
// with a file no one else sees, and a second program could start beside it. Whatever opens the
// bench then, it is refused with the holder named, and the file stays as it is.
TEST_F(BenchFileTest, ABenchThatAProgramHasIsNeverSetBack) {
  struct Case {
    const char* name;
    std::function<void(SharedBench&)> spoil;
    std::string found;
  };
  const Case cases[] = {
      {"one bad byte in the record", [](SharedBench& s) { s.channels[3].code = 4096; },
       "held channel 3's code 4096"},
      {"an older version", [](SharedBench& s) { s.header.version = bench_version - 1; },
       "was of an older version (" + std::to_string(bench_version - 1) + ")"},
  };
  const std::string holder = "m517trim (process " + std::to_string(getpid()) + ")";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder_);
    BenchFile program = open(BenchUse::program);
    c.spoil(program.state());
    struct stat before {};
    ASSERT_EQ(stat(file_.c_str(), &before), 0);
    const std::string bytes = testing::file_text(file_);
    const std::string refused =
        "bench file " + file_ + " " + c.found + "; not set back while " + holder + " has the bench";
    EXPECT_EQ(refusal(BenchUse::view), refused);
    EXPECT_EQ(refusal(BenchUse::look), refused);
    EXPECT_EQ(refusal(BenchUse::program), refused);
    struct stat after {};
    ASSERT_EQ(stat(file_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
    EXPECT_TRUE(testing::file_text(file_) == bytes) << "as it was";
    { BenchFile ended = std::move(program); }
    EXPECT_EQ(open().notice(),
              "bench file " + file_ + " " + c.found + "; set back to a fresh M-517 bench")
        << "once the program has ended";
  }
}

// --dump and --report only look: no folder or file is made, and one that must be set back is
// refused and kept.
TEST_F(BenchFileTest, ALookWritesNothing) {
  {
    const BenchFile looked = open(BenchUse::look);
    EXPECT_EQ(looked.notice(), std::nullopt);
    EXPECT_EQ(looked.state().header.board, Board::m517);
    EXPECT_EQ(looked.state().channels[0].component_errors,
              SimulatedBench(Board::m517).state().channels[0].component_errors)
        << "the board as the first program will find it";
    EXPECT_EQ(looked.holder(), std::nullopt);
  }
  EXPECT_FALSE(std::filesystem::exists(folder_));
  ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
  { open(BenchUse::look); }
  EXPECT_TRUE(std::filesystem::is_empty(folder_));

  { open(BenchUse::view); }
  edit_file([](SharedBench& s) { s.reference_volts = 7; });
  const std::string bytes = testing::file_text(file_);
  EXPECT_EQ(refusal(BenchUse::look),
            "bench file " + file_ +
                " held a reference of 7 V; not set back by a look, which writes nothing");
  EXPECT_TRUE(testing::file_text(file_) == bytes);

  edit_file([](SharedBench& s) { s.reference_volts = 10; });
  {
    BenchFile program = open(BenchUse::program);
    const BenchFile looked = open(BenchUse::look);
    EXPECT_EQ(looked.state().reference_volts, 10);
    EXPECT_EQ(looked.holder(), (BenchHolder{"m517trim", getpid()}));
  }

  // A folder there that fails the checks is refused, not taken for none.
  const std::string elsewhere = runtime_.file("elsewhere");
  std::filesystem::rename(folder_, elsewhere);
  ASSERT_EQ(symlink(elsewhere.c_str(), folder_.c_str()), 0);
  EXPECT_EQ(refusal(BenchUse::look), "bench folder " + folder_ + " is a symbolic link");
}

// Looked at before the terminal opens: the same line as open() gives, and nothing made or
// changed, whether there is a bench yet or not.
TEST_F(BenchFileTest, ABenchInUseIsToldByLookingOnly) {
  EXPECT_EQ(BenchFile::in_use_refusal(Board::m517, place_), std::nullopt);
  // An open would have made the folder by now, so its absence shows that the look went without
  // one.
  EXPECT_FALSE(std::filesystem::exists(folder_));
  { BenchFile made = open(BenchUse::program); }
  EXPECT_EQ(BenchFile::in_use_refusal(Board::m517, place_), std::nullopt) << "no one has it";
  BenchFile program = open(BenchUse::program);
  // Taken before looking and compared before refusal() runs, so that a difference could come from
  // the look alone.
  const std::string before = testing::file_text(file_);
  const std::optional<std::string> looked = BenchFile::in_use_refusal(Board::m517, place_);
  EXPECT_EQ(testing::file_text(file_), before);
  EXPECT_EQ(looked, refusal(BenchUse::program));
  ASSERT_EQ(::chmod(folder_.c_str(), 0750), 0);
  EXPECT_EQ(BenchFile::in_use_refusal(Board::m517, place_), std::nullopt)
      << "a folder that fails the checks is left for open() to tell";
}

TEST_F(BenchFileTest, ABenchCutShortOrRemovedUnderItsUsersHarmsNone) {
  BenchFile bench = open(BenchUse::program);
  SimulatedBench bus(bench.state());
  ASSERT_EQ(truncate(file_.c_str(), 0), 0);
  // The mapping's pages are gone: the guard answers the fault with memory of its own.
  bus.write(704, 15);
  bus.write(705, 255);
  EXPECT_EQ(bus.state().channels[0].code, 4095);
  EXPECT_EQ(bench.record_fault(), "was cut short");
  EXPECT_EQ(bench.file_fault(), "was cut short");
  // The program keeps its lock: set back now, the file would be no one's, and a second program
  // could start beside it.
  EXPECT_EQ(refusal(), "bench file " + file_ + " was of the wrong size (0 bytes, not " +
                           std::to_string(sizeof(SharedBench)) +
                           "); not set back while another process has the bench");
  { BenchFile ended = std::move(bench); }
  EXPECT_EQ(open().notice(), "bench file " + file_ + " was of the wrong size (0 bytes, not " +
                                 std::to_string(sizeof(SharedBench)) +
                                 "); set back to a fresh M-517 bench");

  BenchFile view = open();
  ASSERT_EQ(unlink(file_.c_str()), 0);
  EXPECT_EQ(view.file_fault(), "was removed");
  EXPECT_EQ(open().notice(), std::nullopt) << "a new bench, made afresh";
}

// A lock that another open file keeps on the bench file: the opening waits for it a little
// only, here a few milliseconds instead of a second and a half, then refuses in one line.
TEST_F(BenchFileTest, AForeignLockIsWaitedForABoundedTimeOnly) {
  struct Case {
    const char* name;
    off_t start;
    off_t length;  // 0 for the whole file
    std::string view_refusal;
    std::string program_refusal;
  };
  const std::string locked =
      "bench file " + file_ + " is locked by another process, still after 0.02 s";
  const Case cases[] = {
      {"the byte of those who check", 1, 1, locked, locked},
      {"the whole file", 0, 0, locked, locked},
      {"the program's byte", 0, 1, "no refusal", "the M-517 bench is in use by "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    { open(); }
    const int other = ::open(file_.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = c.start;
    lock.l_len = c.length;
    ASSERT_EQ(fcntl(other, F_OFD_SETLK, &lock), 0);
    for (const BenchUse use : {BenchUse::view, BenchUse::program}) {
      std::string refused = "no refusal";
      try {
        BenchFile::open(Board::m517, place_, use, "m517trim",
                        {.lock_wait = std::chrono::milliseconds(20)});
      } catch (const std::runtime_error& error) {
        refused = error.what();
      }
      const std::string& expected = use == BenchUse::view ? c.view_refusal : c.program_refusal;
      EXPECT_TRUE(refused.starts_with(expected)) << refused;
    }
    ::close(other);
    EXPECT_NO_THROW(open(BenchUse::program)) << "free again once the lock is gone";
  }
}

// Another process that replaces the bench file each time the opener has opened it, while it
// holds the byte of those who check it: so the opener, once it has the byte, finds the file no
// longer the one at the name. It replaces it so many times, then lets it be.
class FileReplacer {
 public:
  FileReplacer(const std::string& folder, const std::string& name, int times)
      : folder_(folder), name_(name), watch_(inotify_init1(IN_CLOEXEC)) {
    EXPECT_GE(watch_, 0);
    EXPECT_GE(inotify_add_watch(watch_, folder.c_str(), IN_OPEN), 0);
    current_ = ::open((folder + "/" + name).c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_TRUE(lock_check_byte(current_));
    thread_ = std::thread([this, times] {
      for (int done = 0; done < times && opened(); ++done) {
        replace();
        ++replaced;
      }
      ::close(current_);
    });
  }
  ~FileReplacer() {
    thread_.join();
    ::close(watch_);
  }
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;

  int replaced = 0;

 private:
  static bool lock_check_byte(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 1;
    lock.l_len = 1;
    return fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0;
  }

  // Waits until someone opens the file at the name, or gives up after a while.
  bool opened() {
    alignas(inotify_event) char events[4096];
    for (;;) {
      pollfd ready{watch_, POLLIN, 0};
      if (poll(&ready, 1, 20'000) != 1) {
        return false;
      }
      const ssize_t length = read(watch_, events, sizeof events);
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && name_ == event->name) {
          return true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  // A copy of the bench, its check byte held, renamed over the one at the name.
  void replace() {
    const std::string next = folder_ + "/" + name_ + ".next";
    SharedBench state{};
    EXPECT_EQ(pread(current_, &state, sizeof state, 0), static_cast<ssize_t>(sizeof state));
    const int fd = ::open(next.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    EXPECT_EQ(fchmod(fd, 0600), 0);
    EXPECT_EQ(pwrite(fd, &state, sizeof state, 0), static_cast<ssize_t>(sizeof state));
    EXPECT_TRUE(lock_check_byte(fd));
    EXPECT_EQ(rename(next.c_str(), (folder_ + "/" + name_).c_str()), 0);
    ::close(current_);
    current_ = fd;
  }

  std::string folder_;
  std::string name_;
  int watch_;
  int current_ = -1;
  std::thread thread_;
};

TEST_F(BenchFileTest, OpeningTriesAgainWhileTheFileIsReplacedUnderItEightTimesAtMost) {
  for (const int replacements : {7, 8}) {
    SCOPED_TRACE(replacements);
    { open(); }
    std::string refused = "no refusal";
    ino_t opened = 0;
    {
      FileReplacer replacer(folder_, "m517.bench", replacements);
      try {
        const BenchFile bench = BenchFile::open(Board::m517, place_, BenchUse::view, "test",
                                                {.lock_wait = std::chrono::seconds(60)});
        struct stat status {};
        EXPECT_EQ(stat(bench.path().c_str(), &status), 0);
        opened = status.st_ino;
        EXPECT_EQ(bench.file_fault(), std::nullopt) << "the file at the name";
      } catch (const std::runtime_error& error) {
        refused = error.what();
      }
      // Each replacement came of one open.
      EXPECT_EQ(replacer.replaced, replacements);
    }
    if (replacements < 8) {
      EXPECT_EQ(refused, "no refusal");
      EXPECT_NE(opened, 0U);
    } else {
      EXPECT_EQ(refused, "bench file " + file_ + " keeps changing under this program");
    }
  }
}

TEST_F(BenchFileTest, AFullDiskIsRefusedAndLeavesNoFileBehind) {
  { open(); }
  // The folder stays and the file goes, so the refused open has to make a new bench, and anything
  // found in the folder afterwards is what it left behind.
  std::filesystem::remove(file_);
  // A file size limit stands in for a full disk: the room is asked for before anything else.
  // Its SIGXFSZ, left to its default here, would end the test if it were not held.
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  // Smaller than the record, so making room for it must fail. Only the soft limit is lowered; the
  // hard one is kept, so that an ordinary user can raise the limit again.
  const rlimit small{4096, limit.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  const std::string refused = refusal();
  // Put back before the expectations, so that whatever the test writes from here on is not held to
  // the small limit.
  setrlimit(RLIMIT_FSIZE, &limit);

  EXPECT_EQ(refused, "no room for bench file " + file_ + ": File too large");
  // The draft is made under a name of its own before the room is asked for, so an empty folder
  // shows that the failure removed it.
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

// A disk with no room left, as posix_fallocate meets it: the blocks a file holds already are its
// own, any more fail.
int full_disk(int fd, off_t offset, off_t length) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return errno;
  }
  constexpr off_t block = 512;
  return status.st_blocks * block >= offset + length ? 0 : ENOSPC;
}

// A bench that must be set back and has a bench's size is set back where it lies, in its own
// blocks, so that a full disk cannot keep it broken.
TEST_F(BenchFileTest, ABenchOfItsSizeIsSetBackInPlaceOnAFullDisk) {
  { open(); }
  edit_file([](SharedBench& s) {
    s.reference_volts = 7;
    s.channels[0].code = 99;
  });
  struct stat before {};
  ASSERT_EQ(stat(file_.c_str(), &before), 0);
  const BenchFile bench =
      BenchFile::open(Board::m517, place_, BenchUse::view, "test", {.make_room = full_disk});
  EXPECT_EQ(bench.notice(),
            "bench file " + file_ + " held a reference of 7 V; set back to a fresh M-517 bench");
  EXPECT_EQ(bench.state().channels[0].code, 0);
  EXPECT_EQ(bench.state().reference_volts, 5);
  struct stat after {};
  ASSERT_EQ(stat(file_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "no new file";
  EXPECT_EQ(mode_of(file_), 0600U);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_),
                          std::filesystem::directory_iterator()),
            1)
      << "and no draft beside it";
}

// Where there truly is no room, for a bench not yet made or one of another size, the line says
// how much is needed and where, and nothing is left behind.
TEST_F(BenchFileTest, AFullDiskSaysHowMuchRoomIsNeededAndWhere) {
  const std::regex no_room(
      "no room for bench file " + file_ + ": No space left on device; it needs " +
      std::to_string(sizeof(SharedBench)) + " bytes more, and " + folder_ + " has \\d+ free");
  const auto refused = [this] {
    try {
      BenchFile::open(Board::m517, place_, BenchUse::view, "test", {.make_room = full_disk});
    } catch (const std::runtime_error& error) {
      return std::string(error.what());
    }
    return std::string("no refusal");
  };
  std::string line = refused();
  EXPECT_TRUE(std::regex_match(line, no_room)) << line;
  EXPECT_TRUE(std::filesystem::is_empty(folder_));

  { open(); }
  ASSERT_EQ(truncate(file_.c_str(), 100), 0);
  line = refused();
  EXPECT_TRUE(std::regex_match(line, no_room)) << line;
  EXPECT_EQ(std::filesystem::file_size(file_), 100U) << "kept as it was";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_),
                          std::filesystem::directory_iterator()),
            1);

  // A file of a bench's size with holes, set back in place: it needs the room of its holes only.
  std::filesystem::remove(file_);
  { open(); }
  edit_file([](SharedBench& s) { s.reference_volts = 7; });
  const std::string header = testing::file_text(file_).substr(0, sizeof(BenchHeader) + 100);
  std::filesystem::remove(file_);
  {
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
    ASSERT_EQ(::ftruncate(fd, sizeof(SharedBench)), 0);
    ::close(fd);
  }
  struct stat sparse {};
  ASSERT_EQ(stat(file_.c_str(), &sparse), 0);
  ASSERT_GT(sparse.st_blocks, 0);
  const auto holes = static_cast<off_t>(sizeof(SharedBench)) - sparse.st_blocks * 512;
  ASSERT_GT(holes, 0);
  line = refused();
  EXPECT_TRUE(line.starts_with("no room for bench file " + file_ +
                               ": No space left on device; it needs " + std::to_string(holes) +
                               " bytes more, and "))
      << line;
}

// The name a bench is set back at, taken by a folder while the fresh bench is made under its
// own name: the room it asks for is the moment.
std::string name_taken_while_made;

int name_taken_by_a_folder(int, off_t, off_t) {
  std::filesystem::remove(name_taken_while_made);
  std::filesystem::create_directories(name_taken_while_made + "/inside");
  return 0;
}

// The draft a fresh bench is made in, removed by another hand while it is made.
std::string draft_removed_while_made;

int draft_removed(int, off_t, off_t) {
  return ::unlink(draft_removed_while_made.c_str()) == 0 ? 0 : errno;
}

// A fresh bench that cannot be linked in where there is none is refused with the reason.
TEST_F(BenchFileTest, AFreshBenchThatCannotBeLinkedInIsRefusedWithTheReason) {
  draft_removed_while_made = file_ + ".new-" + std::to_string(::getpid());
  std::string line = "no refusal";
  try {
    BenchFile::open(Board::m517, place_, BenchUse::view, "test", {.make_room = draft_removed});
  } catch (const Failure& error) {
    line = error.what();
  }
  EXPECT_EQ(line, "cannot make bench file " + file_ + ": No such file or directory");
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

// A fresh bench that cannot be put in place of the one it sets back is refused in one line, and
// its draft goes.
TEST_F(BenchFileTest, ABenchThatCannotBePutInPlaceIsRefusedAndItsDraftGoes) {
  { open(); }
  ASSERT_EQ(truncate(file_.c_str(), 100), 0);
  name_taken_while_made = file_;
  std::string line = "no refusal";
  try {
    BenchFile::open(Board::m517, place_, BenchUse::view, "test",
                    {.make_room = name_taken_by_a_folder});
  } catch (const Failure& error) {
    line = error.what();
  }
  EXPECT_EQ(line, "cannot replace bench file " + file_ + ": Is a directory");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_),
                          std::filesystem::directory_iterator()),
            1)
      << "no draft beside it";
}

}  // namespace
}  // namespace trimbench
