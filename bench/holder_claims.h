#pragma once

#include <string>
#include <string_view>

#include "bench/bench_file.h"

namespace trimbench {

// Who has a bench, as the header that program wrote tells the others: the name as far as its
// first zero, within the field, as any process may have written it.
BenchHolder holder_of(const BenchHeader& header);
// Writes the program's name and process into the header, for holder_of.
void note_holder(SharedBench& state, std::string_view holder);
// The line that refuses a second program the bench.
std::string in_use(BenchName bench, const std::string& holder);

}  // namespace trimbench
