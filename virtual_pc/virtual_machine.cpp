/*
 * Builds the image of a virtual PC, boots it in several QEMU processes at once and collects what
 * each case left behind. For each boot, run_boots packs the cases into a tar archive on a raw
 * disk, starts QEMU and waits for all machines under one deadline. Only then does gather unpack
 * the same disk and join its files with QEMU's port record and the console's time stamps, all by
 * case name. Child owns each process, so an exception on the way kills whatever still runs. The
 * short commands, tar and make_image.sh, go through run, which uses the same Child and wait_any.
 */
#include "virtual_pc/virtual_machine.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "ports/testing/temp_dir.h"

// POSIX leaves it to the program to declare this.
extern char** environ;

namespace trimbench::virtual_pc {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What make_image.sh exits with when this machine lacks something.
constexpr int unmet_status = 77;
// The archive of the cases must fit in this, as make_disk sets the file to exactly this size.
constexpr std::uintmax_t disk_size = 16 * 1024 * 1024;

// Reads errno, so it has to be called before anything else can change it.
std::runtime_error failure(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

void write_file(const fs::path& path, std::string_view text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  // A failed open or write leaves the stream in a failed state too, so this one check covers them
  // all.
  if (!file.flush()) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

// A program started with its input from /dev/null and its output and errors into files.
class Child {
 public:
  Child(const std::vector<std::string>& arguments, const fs::path& output, const fs::path& errors) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
      throw std::runtime_error("cannot start " + arguments[0] + ": out of memory");
    }
    constexpr int written = O_WRONLY | O_CREAT | O_TRUNC;
    // The posix_spawn functions return their error number instead of setting errno, so it is
    // carried along in error, and each step runs only if those before it succeeded.
    int error = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (error == 0) {
      error =
          posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), written, 0644);
    }
    if (error == 0) {
      error =
          posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), written, 0644);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
      // posix_spawnp asks for char* but does not change the strings; they belong to the caller's
      // arguments, which outlive the call.
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    if (error == 0) {
      error = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(error));
    }
    // A pidfd becomes readable when the process ends, which lets poll wait for several children
    // with a time limit.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd_ < 0) {
      // The text is made first, because end() may change errno. end() is called by hand, because a
      // destructor does not run for an object whose constructor throws.
      const std::runtime_error error_text = failure("pidfd_open");
      end();
      throw error_text;
    }
  }
  ~Child() { end(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int pidfd() const { return pidfd_; }

  // Its exit status once pidfd() is readable: the exit code, or 128 and the signal.
  int reap() {
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) {
      throw failure("waitpid");
    }
    // The system may give the number to another process from now on, so it is forgotten, lest
    // end() kill a stranger.
    pid_ = -1;
    // A child killed by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  // Kills and reaps a child that was not reaped yet, and closes the pidfd in either case. A second
  // call does nothing.
  void end() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (pidfd_ >= 0) {
      ::close(pidfd_);
      pidfd_ = -1;
    }
  }

  pid_t pid_ = -1;
  int pidfd_ = -1;
};

// Waits until a child ends or the deadline passes; the child that ended, or none.
std::optional<std::size_t> wait_any(const std::vector<Child*>& children,
                                    Clock::time_point deadline) {
  std::vector<pollfd> ends;
  for (const Child* child : children) {
    ends.push_back({child->pidfd(), POLLIN, 0});
  }
  for (;;) {
    // Worked out anew after each interrupted poll. Rounding up keeps 0.4 ms from becoming 0 and
    // giving up early; past the deadline the wait is 0, which still finds a child that has already
    // ended.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const int ready =
        ::poll(ends.data(), ends.size(), static_cast<int>(std::max<long>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0) {
      throw failure("poll");
    }
    // When several have ended, the first in the list is returned; the others stay readable for the
    // next call.
    for (std::size_t i = 0; i < ends.size(); ++i) {
      if (ends[i].revents != 0) {
        return i;
      }
    }
    return std::nullopt;
  }
}

struct Ran {
  std::optional<int> status;  // none when it outlasted its patience
  std::string output;
  std::string errors;
};

// Runs a command to its end, with its output and errors in files of the folder meanwhile.
Ran run(const std::vector<std::string>& arguments, const fs::path& folder,
        Clock::duration patience) {
  const fs::path output = folder / "command.output";
  const fs::path errors = folder / "command.errors";
  Ran ran;
  {
    // The block makes sure the child is gone before its files are read: one that outlasted its
    // patience is killed at the closing brace, and status stays empty.
    Child child(arguments, output, errors);
    if (wait_any({&child}, Clock::now() + patience)) {
      ran.status = child.reap();
    }
  }
  ran.output = testing::file_text(output);
  ran.errors = testing::file_text(errors);
  fs::remove(output);
  fs::remove(errors);
  return ran;
}

void run_or_throw(const std::vector<std::string>& arguments, const fs::path& folder) {
  const Ran ran = run(arguments, folder, std::chrono::minutes(1));
  // An empty status also differs from 0, so a command that ran out of time counts as failed.
  if (ran.status != 0) {
    throw std::runtime_error(arguments[0] + " failed: " + ran.errors);
  }
}

std::string without_line_end(std::string text) {
  while (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }
  return text;
}

std::string_view user_text(User user) {
  switch (user) {
    case User::root:
      return "root";
    case User::plain:
      return "plain";
    case User::capable:
      return "capable";
  }
  return "";
}

// The disk init reads the cases from and writes the results to.
void make_disk(const Boot& boot, const fs::path& folder) {
  const fs::path cases = folder / "cases";
  fs::create_directories(cases);
  for (const Case& one : boot.cases) {
    const fs::path place = cases / one.name;
    fs::create_directory(place);
    write_file(place / "program", one.program + "\n");
    write_file(place / "user", std::string(user_text(one.user)) + "\n");
    // Without an added line end, which would be one more byte on the program's standard input.
    write_file(place / "keys", one.keys);
    write_file(place / "pace", one.pace + "\n");
    for (const auto& [file, commands] :
         {std::pair{"setup", &one.setup}, {"teardown", &one.teardown}}) {
      // Empty commands get no file at all.
      if (!commands->empty()) {
        write_file(place / file, *commands + "\n");
      }
    }
  }
  const fs::path disk = folder / "disk.img";
  run_or_throw({"tar", "-cf", disk.string(), "-C", cases.string(), "."}, folder);
  // Fills the image with zeros up to its full size. A tar archive ends in zero blocks, so the
  // filling does not disturb its reading, and the results have room beyond the size of the cases.
  fs::resize_file(disk, disk_size);
}

std::vector<std::string> qemu_command(const MachineImage& image, const Boot& boot,
                                      const fs::path& folder) {
  const fs::path events = folder / "events";
  write_file(events, "memory_region_ops_read\nmemory_region_ops_write\n");
  // At loglevel 4 only errors and worse reach the console, where any other text during a case
  // makes the record unreadable. printk.devkmsg=on lifts the rate limit on messages written to
  // /dev/kmsg. With panic=-1 a panic reboots at once, which -no-reboot turns into QEMU's end, so
  // the boot does not last until the deadline.
  std::string options = "console=ttyS0 loglevel=4 printk.devkmsg=on panic=-1";
  if (!boot.kernel_options.empty()) {
    options += " " + boot.kernel_options;
  }
  std::vector<std::string> command = {
      "qemu-system-x86_64",
      "-nodefaults",
      "-no-user-config",
      "-machine",
      "pc",
      "-accel",
      "tcg",
      "-smp",
      "1",
      "-m",
      "256M",
      "-display",
      "none",
      "-no-reboot",
      "-kernel",
      image.kernel,
      "-initrd",
      image.initramfs,
      "-append",
      options,
      "-drive",
      "file=" + (folder / "disk.img").string() + ",format=raw,if=virtio",
      "-trace",
      "events=" + events.string() + ",file=" + (folder / "record").string(),
      "-serial",
      "file:" + (folder / "console").string()};
  // The first port is the console's file above, so 4 ports add three that lead nowhere.
  for (int port = 1; port < boot.serial_ports; ++port) {
    command.insert(command.end(), {"-serial", "null"});
  }
  return command;
}

std::string console_end(const fs::path& folder) {
  const std::string console = testing::file_text(folder / "console");
  constexpr std::size_t shown = 2000;
  return console.size() <= shown ? console : console.substr(console.size() - shown);
}

// The guest's time of each mark, from the kernel's time stamps on the console:
// "[    3.426770] trimbench case NAME begin".
std::map<std::string, double> case_times(const std::string& console) {
  std::map<std::string, double> begins;
  std::map<std::string, double> times;
  std::istringstream lines(console);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t mark = line.find("] trimbench case ");
    if (line.empty() || line[0] != '[' || mark == std::string::npos) {
      continue;
    }
    // 17 is the length of "] trimbench case ", so the words start at the name. In the example
    // above mark is 13, and the 12 characters after the bracket, "    3.426770", are the stamp;
    // stod skips the spaces.
    std::istringstream words(line.substr(mark + 17));
    std::string name;
    std::string kind;
    words >> name >> kind;
    const double stamp = std::stod(line.substr(1, mark - 1));
    // A kind other than "begin" is taken as the end, and is passed over when its case never began.
    if (kind == "begin") {
      begins[name] = stamp;
    } else if (begins.contains(name)) {
      times[name] = stamp - begins[name];
    }
  }
  return times;
}

BootResult gather(const Boot& boot, const fs::path& folder, std::chrono::duration<double> time) {
  const fs::path results = folder / "results";
  fs::create_directory(results);
  // The results come back as a tar archive on the same disk the cases went in on.
  run_or_throw({"tar", "-xf", (folder / "disk.img").string(), "-C", results.string()}, folder);
  std::map<std::string, std::vector<PortAccess>> records =
      cases_in_record(testing::file_text(folder / "record"));
  const std::map<std::string, double> times = case_times(testing::file_text(folder / "console"));
  BootResult result{time, {}};
  for (const Case& one : boot.cases) {
    const fs::path place = results / one.name;
    // A case counts as run only if it left a status on the disk and has its marks in the record.
    if (!fs::exists(place / "status") || !records.contains(one.name)) {
      throw std::runtime_error("boot " + boot.name + ": case " + one.name +
                               " did not run; the console ends:\n" + console_end(folder));
    }
    CaseResult& case_result = result.cases[one.name];
    case_result.status = std::stoi(testing::file_text(place / "status"));
    // The file's absence is kept apart from an empty file: trace then stays none, as board does
    // below.
    if (fs::exists(place / "trace")) {
      case_result.trace = testing::file_text(place / "trace");
    }
    case_result.screen = testing::file_text(place / "screen");
    case_result.errors = testing::file_text(place / "errors");
    if (fs::exists(place / "board")) {
      case_result.board = testing::file_text(place / "board");
    }
    // Moved to spare a copy of what may be a long list; the entry is not used again.
    case_result.record = std::move(records[one.name]);
    case_result.seconds = times.contains(one.name) ? times.at(one.name) : 0;
  }
  return result;
}

}  // namespace

std::variant<MachineImage, Unmet> build_image(const std::string& make_image,
                                              const std::string& folder,
                                              const std::vector<std::string>& programs) {
  fs::create_directories(folder);
  std::vector<std::string> command = {"bash", make_image, folder};
  command.insert(command.end(), programs.begin(), programs.end());
  const Ran ran = run(command, folder, std::chrono::minutes(2));
  // The exit status decides: 77 makes the script's errors the reason, 0 makes its output the
  // kernel's version, and anything else, a timeout included, throws.
  if (ran.status == unmet_status) {
    return Unmet{without_line_end(ran.errors)};
  }
  if (ran.status != 0) {
    throw std::runtime_error("make_image.sh failed: " + without_line_end(ran.errors));
  }
  return MachineImage{(fs::path(folder) / "kernel").string(),
                      (fs::path(folder) / "initramfs.cpio").string(), without_line_end(ran.output)};
}

std::vector<BootResult> run_boots(const MachineImage& image, const std::vector<Boot>& boots,
                                  const std::string& folder, std::chrono::seconds patience) {
  std::vector<fs::path> places;
  // Behind pointers because a Child can be neither copied nor moved. When an exception leaves this
  // function, their destructors kill the machines still running.
  std::vector<std::unique_ptr<Child>> machines;
  const Clock::time_point start = Clock::now();
  for (const Boot& boot : boots) {
    const fs::path place = fs::path(folder) / boot.name;
    // Clears out an earlier run, whose files could pass for this one's. Boot names must differ, or
    // a later boot would delete the folder of one already running.
    fs::remove_all(place);
    fs::create_directories(place);
    make_disk(boot, place);
    machines.push_back(std::make_unique<Child>(qemu_command(image, boot, place),
                                               place / "qemu.output", place / "qemu.errors"));
    places.push_back(place);
  }
  // One deadline for all boots, counted from when the last was started.
  const Clock::time_point deadline = Clock::now() + patience;
  std::vector<std::optional<int>> statuses(boots.size());
  std::vector<std::chrono::duration<double>> times(boots.size());
  // Each round reaps one machine. which leads from a place in the waiting list back to the boot:
  // with boot 0 of three done, waiting holds 1 and 2, so an answer of 0 means boot 1.
  for (std::size_t left = boots.size(); left > 0; --left) {
    std::vector<Child*> waiting;
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < boots.size(); ++i) {
      if (!statuses[i]) {
        waiting.push_back(machines[i].get());
        which.push_back(i);
      }
    }
    const std::optional<std::size_t> ended = wait_any(waiting, deadline);
    if (!ended) {
      // Only the first boot still running is named, though others may be late too.
      const std::size_t late = which.front();
      throw std::runtime_error("boot " + boots[late].name + " still ran after " +
                               std::to_string(patience.count()) + " s; the console ends:\n" +
                               console_end(places[late]));
    }
    const std::size_t i = which[*ended];
    statuses[i] = machines[i]->reap();
    times[i] = Clock::now() - start;
  }
  std::vector<BootResult> results;
  // In the order of boots, not the order in which they ended, so callers can match results by
  // index.
  for (std::size_t i = 0; i < boots.size(); ++i) {
    if (*statuses[i] != 0) {
      throw std::runtime_error("boot " + boots[i].name + ": QEMU ended with " +
                               std::to_string(*statuses[i]) + ": " +
                               testing::file_text(places[i] / "qemu.errors") +
                               "the console ends:\n" + console_end(places[i]));
    }
    results.push_back(gather(boots[i], places[i], times[i]));
  }
  return results;
}

}  // namespace trimbench::virtual_pc
