#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "bench/bench_file.h"

namespace trimbench {

// Why a file that is no bench of this version must be set back, or nothing when it may be one.
// A newer version is refused and kept, whatever its size, for the program that made it.
std::optional<std::string> unfit_file(int fd, off_t size, BenchName bench, const std::string& path);

}  // namespace trimbench
