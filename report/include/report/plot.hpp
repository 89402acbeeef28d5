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

// A point of a curve: a frequency in Hz and its gain in dB.
struct CurvePoint {
  double frequency = 0;
  double decibels = 0;
};

// The runs of a curve that lie within the axis' dB range, each cut where the
// curve crosses an edge of the range (interpolated in log f and dB), so that
// a picture needs no clipping of its own. A gain of -inf or no number lies
// below the range, +inf above; runs of fewer than two points are left out.
std::vector<std::vector<CurvePoint>> runsWithin(const std::vector<double>& frequencies,
                                                const std::vector<double>& decibels, const DecibelAxis& axis);

// A mark of an axis, as both pictures draw it: its value, its label (none
// for a grid line alone), and whether it is a main one: a decade, or 0 dB.
struct Tick {
  double value = 0;
  std::string label;
  bool main = false;
};

// The log frequency axis: 1 to 9 times every power of ten within [from,
// to], labelled at 1, 2 and 5 ("20", "500", "1k", "20k").
std::vector<Tick> frequencyTicks(double from, double to);

// The dB axis: every step from low to high, labelled "+6", "0", "-6".
std::vector<Tick> decibelTicks(const DecibelAxis& axis);

}  // namespace design::report
