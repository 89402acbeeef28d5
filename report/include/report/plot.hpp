#pragma once

// A picture of responses: curves of gain in dB over one log-spaced set of
// frequencies, as the terminal plot and the SVG writer both draw them.

#include <string>
#include <vector>

namespace design::report {

struct Curve {
  std::string label;
  std::vector<double> decibels;  // one per frequency
  std::size_t setting = 0;       // curves of one setting share a colour
  bool standardParts = false;    // drawn dashed beside the ideal parts' curve
};

struct Plot {
  std::string title;
  std::string subtitle;
  std::vector<double> frequencies;  // Hz, ascending
  std::vector<Curve> curves;
};

// The dB range the grid spans: whole multiples of `step`, at least ±`least`.
struct DecibelAxis {
  double low = 0;
  double high = 0;
  double step = 0;
};
DecibelAxis decibelAxis(const Plot& plot, double least = 3);

}  // namespace design::report
