#pragma once

#include <string>
#include <string_view>

namespace trimbench {

// The free-format text of a value: a sign position, then up to seven significant digits in
// fixed or exponent notation. print_number adds the trailing space.
std::string format_free(float value);

// The whole text of a format template for one value, literal characters included. A template
// without a "#" field, or with a field of more than 24 positions, is a FatalError.
std::string format_template(std::string_view tmpl, float value);

}  // namespace trimbench
