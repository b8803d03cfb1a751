#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <chrono>
#include <string>

namespace trimbench {

// The locks on the bench file, each on one byte of it and held by an open file, never by the
// process, so that two opens in one process keep apart.

// Byte 0 of the file is locked by the program that has the bench, byte 1 by whoever checks
// or replaces it, for that while only.
constexpr off_t program_byte = 0;
constexpr off_t check_byte = 1;

// False with errno EAGAIN or EACCES when another open file holds the byte. A look takes it to
// read, beside other looks; whoever may write takes it alone.
bool lock_byte(int fd, off_t byte, short type = F_WRLCK);
bool held_elsewhere(int error);
// Whoever checks or replaces the bench holds the byte for a moment only; one who holds it for
// longer than the wait is not a bench's user, and is not waited for. Without a wait, one try.
void lock_within(int fd, off_t byte, short type, std::chrono::milliseconds wait,
                 const std::string& what);
bool unlock_byte(int fd, off_t byte);
bool byte_locked_elsewhere(int fd, off_t byte);

}  // namespace trimbench
