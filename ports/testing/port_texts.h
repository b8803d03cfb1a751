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

}  // namespace trimbench::testing
