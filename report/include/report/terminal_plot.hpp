#pragma once

// A plot of responses in the terminal: Braille cells (2×4 dots each) where
// the locale is UTF-8, plain ASCII marks elsewhere; a log frequency axis,
// a dB scale on the left, a legend below.

#include <ostream>

#include "report/plot.hpp"

namespace design::report {

struct PlotCells {
  std::size_t width = 80;   // columns, the whole plot with its scale
  std::size_t height = 20;  // lines of the plotting area
  bool unicode = true;
  bool colour = false;  // ANSI colours, one per setting
};

void writeTerminalPlot(std::ostream& out, const Plot& plot, const PlotCells& cells);

}  // namespace design::report
