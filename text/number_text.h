#pragma once

#include <string>
#include <string_view>

namespace trimbench {

// The free-format text of a value: a sign position, then up to seven significant digits in
// fixed or exponent notation. print_number adds the trailing space. Infinities and NaN, which
// no program produces, give " INF", "-INF" and " NAN".
std::string format_free(float value);

// The whole text of a format template for one value, literal characters included. The field is
// the first run of "#", with a "." and the run of "#" right after it; everything else is copied
// as it stands. A template without a field, or whose field has more than 24 "#", is a
// FatalError. Infinities and NaN show their free-format text, right-aligned in the field.
std::string format_template(std::string_view tmpl, float value);

}  // namespace trimbench
