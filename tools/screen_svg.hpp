#pragma once

#include <string>

#include "platform/pure/frame.hpp"

namespace tools {

// The screen as the user first sees the results: the calculator started
// afresh, Enter pressed at the four prompts (the defaults kept), and the
// program waiting at "Calculate Another (Y/N)".
platform::Frame firstResultScreen();

// The cells of a frame as an SVG picture: 9x16 pixel cells in the PC's 16
// colours, code page 437 glyphs in a monospace font, and the cursor.
std::string frameToSvg(const platform::Frame& frame);

}  // namespace tools
