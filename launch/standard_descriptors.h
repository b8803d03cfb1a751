#pragma once

namespace trimbench {

// A closed standard input, output or error is opened on /dev/null, so that no file the program
// opens later takes its number: a closed input then reads as ended, a closed output as written
// to nowhere. The first thing a program does, before it opens anything. False when that cannot
// be done.
bool open_closed_standard_descriptors();

}  // namespace trimbench
