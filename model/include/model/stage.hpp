#pragma once

// The whole equaliser: one op-amp stage with a slider pot per band.
//
//   source ── RIN ── P (+ input)          N (− input) ── RFB ── output
//                    │                    │
//                    └── pot RPOT, P to N ┘
//                          wiper at x of the way from P
//                          └── C1 ── gyrator (R1, C2, R2, follower) ── ground
//
// x = 0 is full cut, ½ flat, 1 full boost. Every use (the solve, the netlist,
// a parts list) reads this one description.

#include <complex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/circuit.hpp"

namespace design {

struct OpAmpModel;

// An op-amp: ideal (infinite gain, no delay), or a single pole with DC gain
// `dcGain` and the gain-bandwidth product `gbw` (Hz); `model` the part named
// (opamps.hpp), whose figures its noise and swing come from, or none.
struct OpAmp {
  std::optional<double> gbw;
  double dcGain = 1e5;
  const OpAmpModel* model = nullptr;
};

struct StageBand {
  double nominal = 0;  // Hz, the band's name (31.5, 1000)
  double centre = 0;   // Hz, where its branch is meant to peak
  Parts parts;
};

struct Stage {
  std::string partsName;  // "ideal", or the series the parts come from ("E24")
  double rin = 0;         // ohms
  double rfb = 0;
  double pot = 0;  // each band's slider pot, end to end
  OpAmp opAmp;     // the stage's own and every follower
  std::vector<StageBand> bands;
};

// The stage's voltage gain at `frequency` (Hz) with each band's wiper at
// `wipers[i]` (0 to 1, from P).
std::complex<double> stageGain(const Stage& stage, std::span<const double> wipers, double frequency);

// The admittance that band `band`'s branch (C1 and the gyrator) presents at
// its wiper, at `frequency`, with the stage's op-amp as its follower.
std::complex<double> branchAdmittance(const Parts& parts, const OpAmp& opAmp, double frequency);

double decibels(std::complex<double> gain);
double degrees(std::complex<double> gain);

// The frequencies a response is taken at: `points` from `from` to `to` (Hz),
// evenly spaced on a log scale.
struct Sweep {
  double from = 20;
  double to = 20000;
  std::size_t points = 200;
};
std::vector<double> frequenciesOf(const Sweep& sweep);

}  // namespace design
