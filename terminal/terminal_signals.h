#pragma once

#include <string_view>

struct termios;

// The signals that concern the terminal. Signals are process-wide, so this is too: one record
// of what a terminating signal must put back, and notes of the signals the terminal acts on
// when it next gets to run.
namespace trimbench::terminal_signals {

// SIGTERM, SIGHUP, SIGINT and SIGQUIT put the guarded modes back and then take their course;
// SIGWINCH, SIGTSTP and SIGCONT are noted and wake whoever waits on wake_fd(). Signals that
// were ignored at start stay ignored. Installing twice does nothing more.
void install_handlers();

// What a terminating signal puts back: a tty's modes as they were before the program changed
// them, and the bytes that leave the full-screen mode. Modes are put back latest first.
void guard_modes(int fd, const termios& modes);
void guard_leave_sequence(std::string_view bytes);
// From here the terminal is put back the ordinary way.
void unguard();

struct Noted {
  bool resized = false;
  bool stop_asked = false;
  bool continued = false;
};

// The signals that came since the last call; cheap when none came.
Noted take_noted();
// Readable after a noted signal; -1 before the handlers are installed.
int wake_fd();

// Stops the process as SIGTSTP asks, once the caller has put its terminal back; returns when
// the process is continued.
void stop_process();

}  // namespace trimbench::terminal_signals
