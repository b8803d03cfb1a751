#pragma once

namespace trimbench::testing {

// An SQLite file layer over the usual one whose writes fail as on a full disk (SQLITE_FULL,
// as the usual layer reports ENOSPC) while the disk is set full; registered under this name.
inline constexpr const char* full_disk_vfs = "trimbench-full-disk";
void register_full_disk_vfs();
void set_disk_full(bool full);

}  // namespace trimbench::testing
