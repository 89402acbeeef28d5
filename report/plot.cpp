/*
 * Turns curves of gain over frequency into what a plot draws: a decibel axis with round ends, the
 * ticks and labels of both axes, and the pieces of a curve that lie within the axis. A caller
 * needs a DecibelAxis first, since decibelTicks and runsWithin both take one. Frequencies are
 * treated logarithmically and gains linearly, and a gain that is not finite widens no axis.
 */
#include "report/plot.hpp"

#include <algorithm>
#include <cmath>

#include "report/quantity.hpp"

namespace design::report {

// Both ends are whole multiples of the step, so 0 dB falls on a tick. With `least` 6 and gains
// from 0 to 7.5 the span is 13.5 and the step 3: the axis runs from -6 to 9.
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

// -1 below the range (no number too), 0 within it, 1 above.
int sideOf(double db, const DecibelAxis& axis) {
  if (std::isnan(db) || db < axis.low) return -1;
  return db > axis.high ? 1 : 0;
}

// Only for a side other than 0: a point within the range has no edge to cross.
double edgeOf(int side, const DecibelAxis& axis) { return side < 0 ? axis.low : axis.high; }

// Where the segment from p to q reaches the gain `edge`; straight down or up
// at the other's frequency where one of them has no finite gain.
CurvePoint crossing(const CurvePoint& p, const CurvePoint& q, double edge) {
  if (!std::isfinite(p.decibels)) return CurvePoint{q.frequency, edge};
  if (!std::isfinite(q.decibels)) return CurvePoint{p.frequency, edge};
  // Geometric in frequency, hence straight on a logarithmic axis: from 0 dB at 100 to 20 dB at
  // 1000, 10 dB is reached at about 316. The callers' two sides differ, so the divisor is not 0.
  const double t = (edge - p.decibels) / (q.decibels - p.decibels);
  return CurvePoint{p.frequency * std::pow(q.frequency / p.frequency, t), edge};
}

// A point right on an edge with the next one outside gives t = 0 in crossing, the same point
// again; it is dropped here, so that one place never counts as a run of two.
void append(std::vector<CurvePoint>& run, const CurvePoint& point) {
  if (run.empty() || run.back().frequency != point.frequency || run.back().decibels != point.decibels)
    run.push_back(point);
}

void endRun(std::vector<std::vector<CurvePoint>>& runs, std::vector<CurvePoint>& run) {
  if (run.size() >= 2) runs.push_back(std::move(run));
  run.clear();
}

// "20", "500", "1k", "20k": six digits, so that no float error of the decades shows.
std::string frequencyLabel(double f) { return f >= 1000 ? plainNumber(f / 1000, 6) + "k" : plainNumber(f, 6); }

std::string decibelLabel(double db) {
  const long whole = std::lround(db);
  return (whole > 0 ? "+" : "") + std::to_string(whole);
}

}  // namespace

// `decibels` must be at least as long as `frequencies`.
std::vector<std::vector<CurvePoint>> runsWithin(const std::vector<double>& frequencies,
                                                const std::vector<double>& decibels, const DecibelAxis& axis) {
  std::vector<std::vector<CurvePoint>> runs;
  std::vector<CurvePoint> run;
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    const CurvePoint q{frequencies[i], decibels[i]};
    const int qSide = sideOf(q.decibels, axis);
    const CurvePoint p = i > 0 ? CurvePoint{frequencies[i - 1], decibels[i - 1]} : q;
    const int pSide = i > 0 ? sideOf(p.decibels, axis) : qSide;
    if (!std::isfinite(p.decibels) && !std::isfinite(q.decibels)) continue;  // no line between two of no place
    // A segment that jumps from one side of the range to the other passes here and below: it
    // enters at the near edge and leaves at the far one.
    if (pSide != 0 && pSide != qSide) append(run, crossing(p, q, edgeOf(pSide, axis)));
    if (qSide == 0) {
      append(run, q);
    } else if (i > 0 && pSide != qSide) {
      append(run, crossing(p, q, edgeOf(qSide, axis)));
      endRun(runs, run);
    }
  }
  endRun(runs, run);
  return runs;
}

std::vector<Tick> frequencyTicks(double from, double to) {
  std::vector<Tick> ticks;
  // Starts at the power of ten at or below `from`, which must be above 0: 20 starts at 10, whose
  // own tick is then skipped.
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
  // The small allowance keeps the last tick when the repeated addition ends a hair above the axis.
  for (double db = axis.low; db <= axis.high + 1e-9; db += axis.step)
    ticks.push_back(Tick{db, decibelLabel(db), std::fabs(db) < 1e-9});
  return ticks;
}

}  // namespace design::report
