#include "report/plot.hpp"

#include <algorithm>
#include <cmath>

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

}  // namespace design::report
