#pragma once

namespace trimbench::testing {

// An SQLite file layer over the usual one whose writes fail as on a full disk (SQLITE_FULL,
// as the usual layer reports ENOSPC) while the disk is set full, or as on a failing one
// (SQLITE_IOERR_WRITE) while it is set failing; registered under this name.
inline constexpr const char* full_disk_vfs = "trimbench-full-disk";
void register_full_disk_vfs();
void set_disk_full(bool full);
void set_disk_failing(bool failing);

}  // namespace trimbench::testing
