#pragma once

#include <string_view>

namespace console {

// The longest numeric beginning of s as a double (0 when there is none).
// Raises 6 "Overflow" beyond the double range and 13 "Type mismatch" for a
// type suffix that does not fit.
double parseNumber(std::string_view s);

}  // namespace console
