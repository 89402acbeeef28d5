#pragma once

// A band's impedance level: R1 and R2 multiplied by one factor, C1 and C2
// divided by it, keep the band's frequency and Q (they depend on R2/R1, on
// C1/C2 and on the products R·C alone), so that the capacitors can be moved
// into a range that one kind of part covers.

#include <limits>
#include <variant>

#include "model/circuit.hpp"

namespace design {

// Where a band's parts may lie; the defaults hold no limit.
struct PartRanges {
  double cLow = 0;  // farads: C1 and C2
  double cHigh = std::numeric_limits<double>::infinity();
  double rLow = 0;  // ohms: R1 at least, R2 at most
  double rHigh = std::numeric_limits<double>::infinity();
  // R1's own range, where one is given (the joint choice's): 0 and infinity for none.
  double r1Low = 0;
  double r1High = std::numeric_limits<double>::infinity();
};

// What holds a band's factor where it is: nothing (the impedance as asked),
// or the limit it meets.
enum class ScaleLimit {
  none,
  c1Top,     // C1 at cHigh
  c2Top,     // C2 at cHigh
  c1Bottom,  // C1 at cLow
  c2Bottom,  // C2 at cLow
  r1Least,   // R1 at rLow
  r2Most,    // R2 at rHigh
  r1RangeLow,
  r1RangeHigh,
};

// The factor's least or largest value and the limit that sets it.
struct FactorBound {
  double factor = 1;
  ScaleLimit limit = ScaleLimit::none;
};

struct Scaling {
  double factor = 1;
  ScaleLimit limit = ScaleLimit::none;
};

// No factor meets every range: the least the ranges allow is above the largest.
struct ScalingConflict {
  FactorBound lower;
  FactorBound upper;
  PartRanges ranges;
};

// The factor for `base` nearest to 1 (on a log scale) that puts every part
// within `ranges`: the impedance asked for where it fits, else the limit
// nearest to it. A band's R1 sets, with the pot and RIN, how far it boosts
// and cuts, so bands kept near one R1 boost alike; and a low R1 keeps the
// noise of the resistors and of the op-amps' current low.
std::variant<Scaling, ScalingConflict> scaleWithin(const Parts& base, const PartRanges& ranges);

// `parts` with R1 and R2 times the factor, C1 and C2 over it; the part that
// meets its limit set exactly to it.
Parts scaledParts(const Parts& parts, const Scaling& scaling, const PartRanges& ranges);

// Whether `value` lies within low to high, but for rounding.
bool withinLimits(double value, double low, double high);

}  // namespace design
