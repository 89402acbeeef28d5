#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "console/text.hpp"

namespace console {

// The standard text of a double: a blank or "-", at most 16 significant
// digits rounded exactly (halfway cases toward zero), fixed form or "D" exponent.
Text formatNumber(double v);

// The same standard text held in place, for callers that only look at it
// or cut it before they keep it.
struct NumberChars {
  std::array<char, 24> chars{};
  std::size_t size = 0;
  std::string_view view() const { return {chars.data(), size}; }
};
NumberChars formatNumberChars(double v);

// The longest numeric beginning of s as a double (0 when there is none).
// Raises 6 "Overflow" beyond the double range and 13 "Type mismatch" for a
// type suffix that does not fit.
double parseNumber(std::string_view s);

// The first n characters of s; raises 5 for a negative n.
Text leftChars(std::string_view s, int n);
// s without its leading (trailing) blanks; a blank is code 32 only.
Text trimLeading(std::string_view s);
Text trimTrailing(std::string_view s);
// n blanks; raises 5 for a negative n.
Text blanks(int n);

}  // namespace console
