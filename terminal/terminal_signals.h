#pragma once

#include <chrono>
#include <string_view>

struct termios;

// The signals that concern the terminal. Signals are process-wide, so this is too: one record
// of what a terminating signal must put back, and notes of the signals the terminal acts on
// when it next gets to run.
namespace trimbench::terminal_signals {

// Every signal that ends the process by default and can be caught (SIGTERM, SIGHUP, SIGINT,
// SIGQUIT, SIGPIPE, SIGXFSZ, SIGALRM, SIGUSR1, SIGSEGV, the real-time signals and the rest)
// puts the guarded modes back, says the last words, and then takes the course it had before:
// the default, or a handler installed earlier. SIGWINCH, SIGTSTP and SIGCONT are noted and
// wake whoever waits on wake_fd(). Signals that were ignored at start stay ignored.
// Installing twice does nothing more. Throws StartRefusal when it cannot.
void install_handlers();

// SIGTERM and SIGINT ask the program to end. While requests are taken, the first is noted and
// wakes whoever waits on wake_fd(), so that the program can end as after a normal end, its last
// screen shown, and then end_as_asked(). A program that does not get there within
// end_request_patience, held up by a write to a stuck terminal say, is ended by the signal as
// if no request were taken. Other signals, and these while no requests are taken, end at once.
inline constexpr std::chrono::milliseconds end_request_patience{100};
void take_end_requests(bool taken);
// The signal that asked the program to end; 0 while none has.
int end_requested();
// How long the program has left to come to its end before the request ends it; zero while
// that time does not run.
std::chrono::nanoseconds end_request_patience_left();
// Once the program's end is done: the signal that asked for it takes its course, so that the
// process ends by it, as a parent wants to know. Returns when none has asked, or when a handler
// installed before took it. From here on those signals end the program at once.
void end_as_asked();

// What a terminating signal puts back: a tty's modes as they were before the program changed
// them, and the bytes that leave the full-screen mode. Modes are put back latest first.
void guard_modes(int fd, const termios& modes);
void guard_leave_sequence(std::string_view bytes);
// From here the terminal is put back the ordinary way, and a program asked to end has come to
// its end: the time it had for that no longer runs.
void unguard();

// What a terminating signal does last, once the terminal is back: an async-signal-safe action
// such as writing out the lines a trace holds. Null for none; one at a time.
using LastWords = void (*)(void* context);
void set_last_words(LastWords action, void* context);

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
