#pragma once

// What the tolerances of the parts do to a band: a seeded Monte-Carlo of
// builds, each part drawn evenly within its tolerance, and the spread of the
// frequency and Q they give.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/circuit.hpp"

namespace design {

struct Tolerances {
  double capacitors = 0;  // relative: 0.05 for ±5 %
  double resistors = 0;
  std::size_t draws = 1000;
  std::uint64_t seed = 1;
  double limit = 0.02;  // relative: a build within it in both f and Q counts as kept
};

// The spread of one figure over the builds, each relative to its target
// (f / target − 1).
struct FigureSpread {
  std::size_t builds = 0;  // that it is over; below two, it has no spread
  double mean = 0;
  double deviation = 0;  // the standard deviation; 0 below two builds
  double low = 0;        // the 2.5 % and 97.5 % points: 95 % of the builds lie between
  double high = 0;
};

struct Spread {
  FigureSpread frequency;    // over the builds whose current peaks at all
  FigureSpread q;            // over the builds that give a Q at all
  double withinLimit = 0;    // the share of builds within the limit in both f and Q
  std::size_t withoutQ = 0;  // builds that give no Q (never within the limit)
};

// The builds of `parts` for a band with the targets; `band` tells the band's
// place, so that each band has draws of its own, the same with the same seed
// whatever else is asked. `scratch` is reused from band to band.
Spread spreadOf(const Parts& parts, double frequency, double q, const Tolerances& tolerances, std::uint64_t band,
                std::vector<double>& scratch);

// Whether the rounding to the series is lost in the spread: its error
// √(Δf² + ΔQ²) less than a third of √(σf² + σQ²), where even a perfect
// series would take less than a twentieth off the whole error.
bool toleranceDominates(double frequencyError, double qError, const Spread& spread);

}  // namespace design
