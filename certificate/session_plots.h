#pragma once

#include <string>
#include <vector>

#include "certificate/deviation_plot.h"
#include "records/session_record.h"

namespace trimbench {

// One calibration state across the channels: each one's deviation from its target in the
// target's last digit, as found (rings) and as left (dots), over the tolerance band.
Plot state_plot(const SessionRecord& session, const std::string& state);

// One plot a channel of the sweep: the reading less the ideal value, in thousandths of the
// unit, against the ideal value, the points joined.
std::vector<Plot> sweep_plots(const SessionRecord& session);

}  // namespace trimbench
