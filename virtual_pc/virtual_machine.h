#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "virtual_pc/machine_record.h"

namespace trimbench::virtual_pc {

// Who runs a case: root; a user without privileges; that user running a copy of the program
// granted CAP_SYS_RAWIO with setcap.
enum class User { root, plain, capable };

// One run of a program in the virtual PC, under TRIMBENCH_PORTS=hw with its own
// TRIMBENCH_TRACE; its keys are its standard input.
struct Case {
  std::string name;     // a file name; the cases run in the order of their names
  std::string program;  // as installed in /usr/bin
  User user = User::root;
  std::string keys;
  std::string pace = "0";  // TRIMBENCH_PACE
  // Shell commands that init runs as root before the case and after it, outside its marks.
  std::string setup = "";
  std::string teardown = "";
};

// One boot of the virtual PC and the cases it runs.
struct Boot {
  std::string name;
  std::string kernel_options;  // beside the console's, which every boot has
  int serial_ports = 1;        // at 0x3F8, 0x2F8, 0x3E8 and 0x2E8, as many as named
  std::vector<Case> cases;
};

struct CaseResult {
  int status = -1;
  std::optional<std::string> trace;  // none when no trace file was made
  std::string screen;                // its standard output: the last screen
  std::string errors;
  std::optional<std::string> board;  // the real board's file that it kept, as its end left it
  std::vector<PortAccess> record;    // the machine's, between the case's marks
  double seconds = 0;                // between the marks, by the guest's clock
};

struct BootResult {
  std::chrono::duration<double> time{};  // from QEMU's start to its end
  std::map<std::string, CaseResult> cases;
};

// What the virtual PC boots, built by make_image.sh.
struct MachineImage {
  std::string kernel;
  std::string initramfs;
  std::string kernel_version;
};

// Why this machine cannot boot the virtual PC, in one line.
struct Unmet {
  std::string reason;
};

// Builds the image into the folder from the programs, or tells what this machine lacks.
// Throws std::runtime_error when the build fails.
std::variant<MachineImage, Unmet> build_image(const std::string& make_image,
                                              const std::string& folder,
                                              const std::vector<std::string>& programs);

// Runs every boot in a QEMU of its own, all at once, and gathers what each case did; the
// files of each boot stay in folder/NAME. Throws std::runtime_error, with the end of the
// console's output, when a boot fails or outlasts the patience.
std::vector<BootResult> run_boots(const MachineImage& image, const std::vector<Boot>& boots,
                                  const std::string& folder, std::chrono::seconds patience);

}  // namespace trimbench::virtual_pc
