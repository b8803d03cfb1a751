#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "bench/bench_file.h"

namespace trimbench {

// The bench's folder and its files, opened where they are named, never through a symbolic
// link, and checked to be the user's with exactly the bench's modes.

inline constexpr mode_t directory_mode = 0700;
inline constexpr mode_t file_mode = 0600;

// The owner and the mode of a folder or file of the bench, which must be exactly these.
void check_owner_and_mode(const struct stat& status, mode_t mode, const std::string& what);

// The bench folder, made where there is none yet.
int open_directory(const BenchPlace& place);

std::string bench_file_name(Board board);  // "m517.bench"

// The bench file at the name, a regular file of the user's with the bench's mode; -1 when the
// name is free, for a fresh bench to take.
int open_bench_file(int directory, const std::string& name, const std::string& what);

// Whether the file, now locked, is still the one at the name: until the lock, another process
// may have given the name to a fresh bench. Its status is read afresh.
bool still_named(int directory, const std::string& name, int fd, struct stat& status,
                 const std::string& what);

}  // namespace trimbench
