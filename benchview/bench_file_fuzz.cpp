// Arbitrary bench files. The first byte picks the board and the form: either the file is the
// remaining bytes exactly (torn, short, long, foreign), or they overlay the start of a fresh
// bench of the right size, so that the header and the channels are mutated where a size check
// alone would not reach; and whether another process has the bench, so that its holder's name
// is read. Whatever the file holds, opening it refuses it, sets it back or gives a bench that
// everything reading it can show: meters, outputs, inputs, the holder and the JSON dump.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "bench/bench_file.h"
#include "bench/board_model.h"
#include "bench/jig.h"
#include "bench/simulated_bench.h"
#include "benchview/bench_json.h"
#include "benchview/bench_view.h"
#include "benchview/board_report.h"
#include "text/failure.h"

namespace {

using namespace trimbench;

const BenchPlace& place() {
  static const BenchPlace fuzz_place = [] {
    const char* temporary = std::getenv("TMPDIR");
    std::string base = std::string(temporary != nullptr ? temporary : "/tmp") + "/benchfuzzXXXXXX";
    if (::mkdtemp(base.data()) == nullptr) {
      std::abort();
    }
    return BenchPlace{base, "trimbench"};
  }();
  static const bool removed_at_exit = std::atexit([] {
                                        std::error_code ignored;
                                        std::filesystem::remove_all(fuzz_place.base, ignored);
                                      }) == 0;
  static_cast<void>(removed_at_exit);
  return fuzz_place;
}

// Made once the ordinary way, so the folder and the file's name are as a program makes them.
std::string made_path(Board board) {
  return BenchFile::open(board, place(), BenchUse::view, "fuzz").path();
}

const std::string& bench_path(Board board) {
  static const std::string m517_path = made_path(Board::m517);
  static const std::string m539_path = made_path(Board::m539);
  return board == Board::m517 ? m517_path : m539_path;
}

void write_file(const std::string& path, const void* bytes, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, bytes, size) != static_cast<ssize_t>(size) || ::close(fd) != 0) {
    std::abort();
  }
}

void show_everything(const BenchFile& bench) {
  const SharedBench& state = bench.state();
  for (const Meter meter : {Meter::dvm, Meter::dam}) {
    const MeterReading reading = read_meter(state, meter);
    if (reading.connection_count > reading.connections.size() || !std::isfinite(reading.reading)) {
      std::abort();
    }
    static_cast<void>(reading_text(reading.reading));
  }
  const BoardTraits& board = traits_of(state.header.board);
  for (int channel = 0; channel < board.channels; ++channel) {
    const ChannelSettings settings = channel_settings(state, channel);
    if (!std::isfinite(voltage_output(reference_of(state), settings)) ||
        !std::isfinite(loop_current(board, settings))) {
      std::abort();
    }
  }
  for (std::uint16_t port = first_input_port; port < first_input_port + input_port_count; ++port) {
    static_cast<void>(read_input(state, port));
  }
  static_cast<void>(bench_json(state, bench.holder()).dump());
  static_cast<void>(board_report(state));
  Screen screen;
  draw_bench_view(state, BenchView{}, bench.holder(), screen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const Board board = (data[0] & 1) != 0 ? Board::m539 : Board::m517;
  const bool overlay = (data[0] & 2) != 0;
  const bool held = (data[0] & 4) != 0;
  const std::uint8_t* bytes = data + 1;
  const std::size_t length = size - 1;

  const std::string path = bench_path(board);
  if (overlay) {
    auto fresh = std::make_unique<SharedBench>();
    make_fresh_bench(*fresh, board);
    std::memcpy(fresh.get(), bytes, std::min(length, sizeof *fresh));
    write_file(path, fresh.get(), sizeof *fresh);
  } else {
    write_file(path, bytes, length);
  }
  // Another open file's lock on the program's byte, as a program that has the bench holds it.
  const int holder = held ? ::open(path.c_str(), O_RDWR | O_CLOEXEC) : -1;
  if (holder >= 0) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    if (::fcntl(holder, F_OFD_SETLK, &lock) != 0) {
      std::abort();
    }
  }
  // A look first, on a mapping it may only read, then a view, which may set the file back.
  for (const BenchUse use : {BenchUse::look, BenchUse::view}) {
    try {
      const BenchFile bench = BenchFile::open(board, place(), use, "fuzz");
      show_everything(bench);
    } catch (const trimbench::Failure&) {
      // Refused with its one line, as a newer version is.
    }
  }
  if (holder >= 0) {
    ::close(holder);
  }
  return 0;
}
