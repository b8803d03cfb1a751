#include "ports/trace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench/simulated_bench.h"
#include "ports/port_map.h"
#include "ports/testing/temp_dir.h"

namespace trimbench {
namespace {

std::string contents(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class TraceTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  std::string path_ = dir_.file("trace");
};

TEST_F(TraceTest, WritesOneLinePerAccessOnFlush) {
  TracingBus bus(path_, std::make_unique<SimulatedBench>());
  bus.write(m517_digital_out_first, 90);
  EXPECT_EQ(bus.read(m517_digital_in_first), 90);
  EXPECT_EQ(bus.read(board_base), 255);
  bus.write(65535, 0);
  EXPECT_EQ(contents(path_), "") << "lines gather until a flush";
  bus.flush();
  EXPECT_EQ(contents(path_), "w 716 90\nr 718 90\nr 704 255\nw 65535 0\n");
}

TEST_F(TraceTest, CreatesTheFileForItsOwnerOnly) {
  TracingBus bus(path_, std::make_unique<SimulatedBench>());
  struct stat status {};
  ASSERT_EQ(::stat(path_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600U);
}

TEST_F(TraceTest, AppendsAndFlushesAtTheEnd) {
  std::ofstream(path_) << "w 1 1\n";
  { TracingBus(path_, std::make_unique<SimulatedBench>()).write(704, 15); }
  EXPECT_EQ(contents(path_), "w 1 1\nw 704 15\n");
}

TEST_F(TraceTest, FlushesByItselfOnceManyLinesGather) {
  TracingBus bus(path_, std::make_unique<SimulatedBench>());
  for (int i = 0; i < 20000; ++i) {
    bus.write(704, 15);
  }
  const std::string early = contents(path_);
  EXPECT_FALSE(early.empty());
  EXPECT_LT(early.size(), 20000U * 9);
  EXPECT_EQ(early.back(), '\n') << "only whole lines go out";
}

TEST_F(TraceTest, RefusesAFileThatCannotBeOpened) {
  const std::string missing = dir_.file("no/such/dir");
  try {
    TracingBus bus(missing, std::make_unique<SimulatedBench>());
    FAIL() << "opened " << missing;
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot open trace file " + missing + ": No such file or directory");
  }
  EXPECT_THROW(TracingBus(dir_.path(), std::make_unique<SimulatedBench>()), std::runtime_error);
}

TEST_F(TraceTest, KeepsGoingWhenTheFileCannotTakeMore) {
  TracingBus bus("/dev/full", std::make_unique<SimulatedBench>());
  bus.write(m539_digital_io_first, 3);
  bus.flush();
  EXPECT_EQ(bus.read(m539_digital_io_first), 3);
  bus.flush();
}

}  // namespace
}  // namespace trimbench
