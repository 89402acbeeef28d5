#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace console {

// A text is a run of code page 437 bytes; one byte fills one screen cell.
using Text = std::string;

// The longest text the run time will hold; longer ones are "Out of string space".
inline constexpr std::size_t maxTextLength = 32767;

}  // namespace console
