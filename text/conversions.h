#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trimbench {

// Text and number conversions of the console; a value out of range is a FatalError.
std::string char_text(float code);
std::string repeat_char(float count, std::string_view text);
std::string substring(std::string_view text, float start, float length);
std::int16_t round_to_int16(float value);
std::uint16_t to_port_word(float value);
float truncate(float value);
float floor(float value);

}  // namespace trimbench
