#pragma once

#include <chrono>
#include <string>

namespace trimbench {

// The writers of one SQLite file take their turns in order. SQLite lets a writer that waits
// for the write lock sleep and try again, so one that commits back to back keeps the lock
// nearly all the time, and another may wait for all of its run, past any time limit. Here two
// locks on a file beside the database queue them: the door (byte 0) and the turn (byte 1). A
// writer takes the door, then the turn, then lets the door go; so the writer that has just had
// its turn waits at the door behind the one at the turn. The locks are the kernel's, held by
// the open file, so a writer that dies gives its turn up at once.
class WriterTurns {
 public:
  using Clock = std::chrono::steady_clock;

  // The file is PATH-writers, made with mode 0600 when it is first needed, never through a
  // symbolic link.
  explicit WriterTurns(std::string database_path);
  ~WriterTurns();
  WriterTurns(const WriterTurns&) = delete;
  WriterTurns& operator=(const WriterTurns&) = delete;

  // Waits for this writer's turn until the deadline; false when another keeps it that long.
  // Without the file (a folder that cannot be written), every writer has its turn at once:
  // SQLite's own lock still keeps them apart.
  bool take(Clock::time_point deadline);
  // After the transaction, whichever way it ended.
  void give_back();

  static std::string file_of(const std::string& database_path) {
    return database_path + "-writers";
  }

 private:
  // False where the file cannot be made or is no regular file.
  bool open_file();
  bool lock(short byte, Clock::time_point deadline);
  void unlock(short byte);

  std::string path_;
  int file_ = -1;
  bool holding_ = false;
};

}  // namespace trimbench
