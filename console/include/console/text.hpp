#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace console {

// A text is a run of code page 437 bytes; one byte fills one screen cell.
using Text = std::string;

// The longest text the run time will hold; longer ones are "Out of string space".
inline constexpr std::size_t maxTextLength = 32767;

// The first n characters of s; raises 5 for a negative n.
Text leftChars(std::string_view s, int n);
// s without its leading (trailing) blanks; a blank is code 32 only.
Text trimLeading(std::string_view s);
Text trimTrailing(std::string_view s);
// n blanks; raises 5 for a negative n.
Text blanks(int n);

}  // namespace console
