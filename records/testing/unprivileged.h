#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trimbench::testing {

// The user that tests which need the file modes to hold (the system's own user "nobody")
// run as when they run as root, whom the modes do not hold; none when not root.
struct TestUser {
  uid_t uid;
  gid_t gid;
};
std::optional<TestUser> unprivileged_user();

// Hands the path to the unprivileged user, when there is one.
void give_to_unprivileged(const std::string& path);

// Runs `work` in a child process, as the unprivileged user when there is one, and gives back
// what it returned; a child that fails gives "child failed".
std::string in_unprivileged_child(const std::function<std::string()>& work);

// Runs a program to its end, as the unprivileged user when there is one, with its output
// appended to log; true when it exits with status 0.
bool run_unprivileged(const std::vector<std::string>& arguments, const std::string& log);

}  // namespace trimbench::testing
