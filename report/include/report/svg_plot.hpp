#pragma once

// The responses as an SVG picture: a log frequency axis, a dB grid, one
// colour per setting (standard parts dashed beside the ideal), a legend.

#include <ostream>

#include "report/plot.hpp"

namespace design::report {

void writeSvg(std::ostream& out, const Plot& plot);

}  // namespace design::report
