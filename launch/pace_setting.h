#pragma once

namespace trimbench {

// The pace factor of TRIMBENCH_PACE (null when unset, which is 1): a number from 0 to 100.
// Throws StartRefusal when the value is anything else.
double read_pace_setting(const char* setting);

}  // namespace trimbench
