#pragma once

// The search for the maximum of a function of one variable with a single
// peak: a coarse scan, then golden sections around the scan's best point.

namespace design {

struct Maximum {
  double at = 0;         // the argument found
  double scanValue = 0;  // the best value the scan met
};

// Scans `f` at from, from + step, … (steps + 1 points), then narrows the
// interval of a step either side of the best in `iterations` golden sections.
template <typename F>
Maximum findMaximum(const F& f, double from, double step, int steps, int iterations) {
  double best = from;
  double bestValue = f(from);
  for (int i = 1; i <= steps; ++i) {
    const double x = from + i * step;
    const double value = f(x);
    if (value > bestValue) {
      bestValue = value;
      best = x;
    }
  }
  double lo = best - step;
  double hi = best + step;
  constexpr double golden = 0.6180339887498949;
  for (int i = 0; i < iterations; ++i) {
    const double m1 = hi - golden * (hi - lo);
    const double m2 = lo + golden * (hi - lo);
    if (f(m1) < f(m2)) {
      lo = m1;
    } else {
      hi = m2;
    }
  }
  return Maximum{(lo + hi) / 2, bestValue};
}

}  // namespace design
