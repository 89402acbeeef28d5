/*
 * Moves a set of parts into the ranges allowed for them: dividing both capacitors and multiplying
 * both resistors by one factor keeps the frequency and the Q. scaleWithin finds the allowed factor
 * nearest to 1, or the two limits that clash, and scaledParts applies it to the same parts and
 * ranges.
 */
#include "model/scaling.hpp"

namespace design {

std::variant<Scaling, ScalingConflict> scaleWithin(const Parts& base, const PartRanges& ranges) {
  // Each part gives the factor a least or a largest value.
  FactorBound lower{0, ScaleLimit::none};
  FactorBound upper{std::numeric_limits<double>::infinity(), ScaleLimit::none};
  const auto atLeast = [&](double factor, ScaleLimit limit) {
    if (factor > lower.factor) lower = FactorBound{factor, limit};
  };
  const auto atMost = [&](double factor, ScaleLimit limit) {
    if (factor < upper.factor) upper = FactorBound{factor, limit};
  };
  // A C1 of 200 nF with cHigh at 100 nF needs a factor of at least 2.
  atLeast(base.c1 / ranges.cHigh, ScaleLimit::c1Top);
  atLeast(base.c2 / ranges.cHigh, ScaleLimit::c2Top);
  // Only R1 is held to rLow and only R2 to rHigh, which covers both as long as R2 is the larger.
  atLeast(ranges.rLow / base.r1, ScaleLimit::r1Least);
  atLeast(ranges.r1Low / base.r1, ScaleLimit::r1RangeLow);
  atMost(base.c1 / ranges.cLow, ScaleLimit::c1Bottom);
  atMost(base.c2 / ranges.cLow, ScaleLimit::c2Bottom);
  atMost(ranges.rHigh / base.r2, ScaleLimit::r2Most);
  atMost(ranges.r1High / base.r1, ScaleLimit::r1RangeHigh);
  constexpr double rounding = 1e-12;
  // Where the ranges leave a single factor, rounding may put the lower bound just above the upper;
  // that is no conflict.
  if (lower.factor > upper.factor * (1 + rounding)) return ScalingConflict{lower, upper, ranges};
  if (lower.factor > 1) return Scaling{lower.factor, lower.limit};
  if (upper.factor < 1) return Scaling{upper.factor, upper.limit};
  return Scaling{1, ScaleLimit::none};
}

Parts scaledParts(const Parts& parts, const Scaling& s, const PartRanges& ranges) {
  Parts p{parts.c1 / s.factor, parts.c2 / s.factor, parts.r1 * s.factor, parts.r2 * s.factor};
  // The part that set the factor is put exactly on its limit, which the arithmetic above may miss
  // by a last digit.
  switch (s.limit) {
    case ScaleLimit::c1Top: p.c1 = ranges.cHigh; break;
    case ScaleLimit::c2Top: p.c2 = ranges.cHigh; break;
    case ScaleLimit::c1Bottom: p.c1 = ranges.cLow; break;
    case ScaleLimit::c2Bottom: p.c2 = ranges.cLow; break;
    case ScaleLimit::r1Least: p.r1 = ranges.rLow; break;
    case ScaleLimit::r2Most: p.r2 = ranges.rHigh; break;
    case ScaleLimit::r1RangeLow: p.r1 = ranges.r1Low; break;
    case ScaleLimit::r1RangeHigh: p.r1 = ranges.r1High; break;
    case ScaleLimit::none: break;
  }
  return p;
}

bool withinLimits(double value, double low, double high) {
  constexpr double slack = 1e-9;  // as members() allows
  return value >= low * (1 - slack) && value <= high * (1 + slack);
}

}  // namespace design
