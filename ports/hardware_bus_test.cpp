/*
 * Checks the refusals with made-up host files and texts, so that no port is touched. The functions
 * that judge a text are fed strings directly; host_refusal() and serial_ports() read files laid
 * out in a TempDir. The last test is the exception: it works on the running process and drops a
 * real capability.
 */
#include "ports/hardware_bus.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ports/port_map.h"
#include "ports/testing/temp_dir.h"

namespace trimbench {
namespace {

TEST(HardwareBusTest, RefusesALockedDownKernel) {
  struct Case {
    const char* text;
    std::optional<std::string> refusal;
  };
  // The bracketed word alone decides, wherever it stands; an empty text selects nothing and so
  // refuses nothing.
  const Case cases[] = {
      {"[none] integrity confidentiality\n", std::nullopt},
      {"none [integrity] confidentiality\n", "the kernel is locked down (integrity)"},
      {"none integrity [confidentiality]\n", "the kernel is locked down (confidentiality)"},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lockdown_refusal(c.text), c.refusal);
  }
}

// As the kernel shows it to root, shortened.
constexpr const char* host_ioports =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0000-001f : dma1\n"
    "  0060-0060 : keyboard\n"
    "  02f8-02ff : serial\n"
    "  03f8-03ff : serial\n"
    "0cf8-0cff : PCI conf1\n"
    "0d00-ffff : PCI Bus 0000:00\n"
    "  e000-efff : PCI Bus 0000:01\n"
    "    e000-e01f : 0000:01:00.0\n"
    "      e000-e01f : i801_smbus\n";

TEST(HardwareBusTest, RefusesPortsThatADriverHasClaimed) {
  struct Case {
    std::string text;
    std::optional<std::string> m517_refusal;
    std::optional<std::string> m539_refusal;
  };
  // Each text is judged against both boards' ports, so a claim can hit one and miss the other. The
  // port named is the larger of the claim's start and the range's start, as with 02ee-02ff, where
  // 750 is the claim's first port. In the nested case the isa entry is passed over for its child,
  // which gives 641.
  const Case cases[] = {
      {host_ioports, std::nullopt, std::nullopt},
      {"0000-0cf7 : PCI Bus 0000:00\n  02c0-02cf : some driver\n",
       "port 704 (0x2c0) is claimed by some driver (02c0-02cf in /proc/ioports)",
       "port 704 (0x2c0) is claimed by some driver (02c0-02cf in /proc/ioports)"},
      {"02d0-02d7 : m539 board\n", std::nullopt,
       "port 720 (0x2d0) is claimed by m539 board (02d0-02d7 in /proc/ioports)"},
      {"0000-ffff : PCI Bus 0000:00\n  0200-02ff : isa\n    0281-0281 : jig\n", std::nullopt,
       "port 641 (0x281) is claimed by jig (0281-0281 in /proc/ioports)"},
      {"02ee-02ff : late\n", "port 750 (0x2ee) is claimed by late (02ee-02ff in /proc/ioports)",
       std::nullopt},
      {"0000-0000 : PCI Bus 0000:00\n  0000-0000 : dma1\n", std::nullopt, std::nullopt},
      // A driver's claim with a sibling after it, and a bus window with nothing inside.
      {"0000-0cf7 : PCI Bus 0000:00\n  02c0-02cf : some driver\n  0300-031f : other\n",
       "port 704 (0x2c0) is claimed by some driver (02c0-02cf in /proc/ioports)",
       "port 704 (0x2c0) is claimed by some driver (02c0-02cf in /proc/ioports)"},
      {"0000-0cf7 : PCI Bus 0000:00\n0d00-ffff : PCI Bus 0000:01\n", std::nullopt, std::nullopt},
      {"garbage\n02c0 : half a line\n  -02cf : no start\n", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(claimed_port_refusal(c.text, m517_calibration_ports), c.m517_refusal);
    EXPECT_EQ(claimed_port_refusal(c.text, m539_calibration_ports), c.m539_refusal);
  }
}

TEST(HardwareBusTest, ReadsTheChecksFromTheHostsFiles) {
  const testing::TempDir dir;
  // None of the three paths exists yet: the missing lockdown file and tty folder pass, and the
  // missing ioports file is what refuses.
  HostFiles files{dir.file("lockdown"), dir.file("ioports"), dir.file("no tty class")};
  EXPECT_EQ(host_refusal(files, m539_demo_ports),
            "cannot read " + files.ioports + ": No such file or directory");

  // The temporary stream closes at the end of the statement, so the text is in the file before
  // host_refusal() reads it.
  std::ofstream(files.ioports) << "  02c0-02c1 : board\n";
  EXPECT_EQ(host_refusal(files, m539_demo_ports),
            "port 704 (0x2c0) is claimed by board (02c0-02c1 in /proc/ioports)")
      << "no lockdown file is no lockdown";

  // The claim on port 704 is still in ioports, so this answer shows that lockdown is judged first.
  std::ofstream(files.lockdown) << "none integrity [confidentiality]\n";
  EXPECT_EQ(host_refusal(files, m539_demo_ports), "the kernel is locked down (confidentiality)");

  std::ofstream(files.lockdown) << "[none] integrity confidentiality\n";
  std::ofstream(files.ioports) << host_ioports;
  EXPECT_EQ(host_refusal(files, m539_demo_ports), std::nullopt);
}

// A tty class folder as sysfs shows it: a folder for each tty, the serial ones with their base
// port in hexadecimal and the type of UART found there, 0 for none.
void add_tty(const testing::TempDir& dir, const std::string& name, const char* port,
             const char* type) {
  const std::string folder = dir.file("tty/" + name);
  std::filesystem::create_directories(folder);
  // A null port makes a folder without the two files, like that of a tty that is no serial port.
  if (port != nullptr) {
    std::ofstream(folder + "/port") << port << "\n";
    std::ofstream(folder + "/type") << type << "\n";
  }
}

TEST(HardwareBusTest, RefusesPortsThatASerialPortTakes) {
  const testing::TempDir dir;
  const std::string tty_class = dir.file("tty");
  // Only ttyS0 and ttyS1 should count: tty0 has the wrong name, ttyS3 has type 0, ttyS4 has base 0
  // as well, and ttyS5 has no hexadecimal port.
  add_tty(dir, "tty0", nullptr, nullptr);
  add_tty(dir, "ttyS0", "0x3F8", "4");
  add_tty(dir, "ttyS1", "0x2F8", "4");
  add_tty(dir, "ttyS3", "0x2E8", "0");
  add_tty(dir, "ttyS4", "0x0", "0");
  add_tty(dir, "ttyS5", "garbage", "4");
  const std::vector<SerialPort> found = serial_ports(tty_class);
  ASSERT_EQ(found.size(), 2u) << "COM4 was looked for and not found";
  EXPECT_EQ(serial_port_refusal(found, m517_calibration_ports, tty_class), std::nullopt);

  // COM4 at 0x2E8 takes 0x2E8 to 0x2EF, over the jig's relay drivers at 0x2EC to 0x2EE.
  add_tty(dir, "ttyS3", "0x2E8", "4");
  // Folder and base are the same as before; only the type has changed from 0 to 4, which makes
  // ttyS3 count. The port named is 748 because the jig's range starts there, above the base at
  // 744.
  const std::vector<SerialPort> with_com4 = serial_ports(tty_class);
  const std::string refusal =
      "port 748 (0x2ec) is taken by serial port ttyS3 (0x2e8 to 0x2ef in " + tty_class + ")";
  EXPECT_EQ(serial_port_refusal(with_com4, m517_calibration_ports, tty_class), refusal);
  EXPECT_EQ(serial_port_refusal(with_com4, m517_demo_ports, tty_class), std::nullopt);
  EXPECT_EQ(serial_port_refusal(with_com4, m539_calibration_ports, tty_class), std::nullopt);
  // A board moved onto COM2's ports.
  const PortRange at_com2[] = {{0x2F8 + 7, 1}};
  // 0x2F8 + 7 is 767, the last of the eight ports, so a UART size one too small would miss it.
  EXPECT_EQ(serial_port_refusal(with_com4, at_com2, tty_class),
            "port 767 (0x2ff) is taken by serial port ttyS1 (0x2f8 to 0x2ff in " + tty_class + ")");

  // Where anyone can read it, before /proc/ioports, which shows only zeros then.
  HostFiles files{dir.file("lockdown"), dir.file("ioports"), tty_class};
  std::ofstream(files.ioports) << "0000-0000 : PCI Bus 0000:00\n  0000-0000 : serial\n";
  // ioports holds only zeros and cannot refuse here, so the reason has to come from the tty
  // folder.
  EXPECT_EQ(host_refusal(files, m517_calibration_ports), refusal);
  EXPECT_EQ(host_refusal(files, m517_demo_ports), std::nullopt);
}

using CapabilitySets = std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3>;

CapabilitySets capability_sets() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  CapabilitySets sets{};
  EXPECT_EQ(::syscall(SYS_capget, &header, sets.data()), 0);
  return sets;
}

constexpr std::uint32_t raw_io_bit = std::uint32_t{1} << (CAP_SYS_RAWIO % 32);

TEST(HardwareBusTest, GivesUpRawIoForGood) {
  if ((capability_sets()[CAP_SYS_RAWIO / 32].permitted & raw_io_bit) == 0) {
    GTEST_SKIP() << "CAP_SYS_RAWIO is not held, so there is nothing to give up";
  }
  // This cannot be undone within the process: tests that run in it afterwards do so without the
  // capability.
  give_up_raw_io();
  const __user_cap_data_struct set = capability_sets()[CAP_SYS_RAWIO / 32];
  EXPECT_EQ(set.effective & raw_io_bit, 0U);
  EXPECT_EQ(set.permitted & raw_io_bit, 0U);
  EXPECT_EQ(set.inheritable & raw_io_bit, 0U);
}

}  // namespace
}  // namespace trimbench
