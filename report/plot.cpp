#include "report/plot.hpp"

#include <algorithm>
#include <cmath>

#include "report/quantity.hpp"

namespace design::report {

DecibelAxis decibelAxis(const Plot& plot, double least) {
  double low = -least;
  double high = least;
  for (const Curve& c : plot.curves) {
    for (const double db : c.decibels) {
      if (!std::isfinite(db)) continue;
      low = std::min(low, db);
      high = std::max(high, db);
    }
  }
  const double span = high - low;
  const double step = span <= 12 ? 2 : span <= 30 ? 3 : span <= 60 ? 6 : span <= 120 ? 12 : std::ceil(span / 120) * 12;
  return DecibelAxis{std::floor(low / step) * step, std::ceil(high / step) * step, step};
}

namespace {

// "20", "500", "1k", "20k": six digits, so that no float error of the decades shows.
std::string frequencyLabel(double f) { return f >= 1000 ? plainNumber(f / 1000, 6) + "k" : plainNumber(f, 6); }

std::string decibelLabel(double db) {
  const long whole = std::lround(db);
  return (whole > 0 ? "+" : "") + std::to_string(whole);
}

}  // namespace

std::vector<Tick> frequencyTicks(double from, double to) {
  std::vector<Tick> ticks;
  for (double decade = std::pow(10, std::floor(std::log10(from))); decade <= to; decade *= 10) {
    for (int m = 1; m <= 9; ++m) {
      const double f = decade * m;
      if (f < from * (1 - 1e-9) || f > to * (1 + 1e-9)) continue;
      const bool labelled = m == 1 || m == 2 || m == 5;
      ticks.push_back(Tick{f, labelled ? frequencyLabel(f) : "", m == 1});
    }
  }
  return ticks;
}

std::vector<Tick> decibelTicks(const DecibelAxis& axis) {
  std::vector<Tick> ticks;
  for (double db = axis.low; db <= axis.high + 1e-9; db += axis.step)
    ticks.push_back(Tick{db, decibelLabel(db), std::fabs(db) < 1e-9});
  return ticks;
}

}  // namespace design::report
