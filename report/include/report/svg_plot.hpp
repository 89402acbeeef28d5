#pragma once

// The responses as an SVG picture: a log frequency axis, a dB grid, one
// colour per setting (standard parts dashed beside the ideal), a legend.

#include <ostream>
#include <string>

#include "report/plot.hpp"

namespace design::report {

// Text for an SVG picture: XML's specials escaped, and bytes that are no
// character of XML shown as U+FFFD, so that the file stays well-formed.
std::string svgEscaped(const std::string& text);

void writeSvg(std::ostream& out, const Plot& plot);

}  // namespace design::report
