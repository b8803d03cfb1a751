#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/testing/recording_bus.h"

namespace trimbench::testing {

// Adds a word to a text of words, a space between them, as a test builds what it expects.
void append_word(std::string& text, std::string_view word);

// Which ports a test looks at; an empty filter takes every port.
using PortFilter = std::function<bool(std::uint16_t)>;

// The port writes as "PORT=VALUE" words, in order.
std::string writes_text(const std::vector<PortAccess>& accesses, const PortFilter& filter = {});

// The same with the bells among them as "beep", each standing after the number of accesses
// made before it.
std::string events_text(const std::vector<PortAccess>& accesses,
                        const std::vector<std::size_t>& bells_at, const PortFilter& filter = {});

// The board's code registers of its channels and the jig's meter-select pair: which code went
// to which channel, and where the meter looks.
PortFilter code_or_select_ports(int channel_count, std::uint16_t select_base);

// A channel's code, high part first, then the meter select as writes_text shows them: the bit of
// the channel to the voltmeter's port (select_base) or the current meter's (the next one), then
// 0 to the other.
std::string code_and_select(int channel, int high_part, int low_part, std::uint16_t select_base,
                            bool current_loop);

}  // namespace trimbench::testing
