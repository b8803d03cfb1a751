#pragma once

// Every way a program of trimbench ends, as the shell sees it: the nine programs, benchview and
// benchmeter alike.
namespace trimbench::exit_status {

// Its own end, or --help or --version printed.
inline constexpr int normal_end = 0;
// A fatal error, or a failure while it ran, told in one line: a trace or an output that cannot
// be written.
inline constexpr int fatal_error = 1;
// Refused before it starts, with one line: an argument, a setting, the terminal, the bus or the
// bench.
inline constexpr int cannot_start = 2;
// Ctrl+C or Ctrl+Break at a number prompt, as a shell counts an interrupt: 128 + SIGINT.
inline constexpr int break_end = 130;

// benchview --report's verdict that a state of the board is off its target.
inline constexpr int off_target = 1;

}  // namespace trimbench::exit_status
