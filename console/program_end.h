#pragma once

namespace trimbench {

// The program's own endings, which unwind to its entry: not failures, but how a run stops.

// Thrown to end the program normally, from end_program or when the keys have run out.
struct ProgramEnd {};

// Thrown after Ctrl+C or Ctrl+Break at a number prompt, once "*Break*" is on the screen.
struct ProgramBreak {};

}  // namespace trimbench
