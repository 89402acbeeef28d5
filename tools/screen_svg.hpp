#pragma once

#include <string>

#include "base/frame.hpp"

namespace tools {

// The screen as the user first sees the results: the calculator started
// afresh, Enter pressed at the four prompts (the defaults kept), and the
// program waiting at "Calculate Another (Y/N)".
base::Frame firstResultScreen();

// The cells of a frame as an SVG picture: 9x16 pixel cells in the PC's 16
// colours, code page 437 glyphs in a monospace font, and the cursor.
std::string frameToSvg(const base::Frame& frame);

}  // namespace tools
