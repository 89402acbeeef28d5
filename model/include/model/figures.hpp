#pragma once

// What a builder asks of an equaliser, band by band: the boost and cut at
// the band's centre, alone and among the others, the boost curve's peak and
// Q, the slider law, the ripple with every slider up; and the stage's
// resistors chosen in reverse for a boost/cut range.

#include <optional>
#include <vector>

#include "model/slider.hpp"
#include "model/stage.hpp"

namespace design {

struct BandFigures {
  double boostAlone = 0;  // dB at the centre at full boost, the band alone in the stage
  double cutAlone = 0;
  double boost = 0;  // the same with every other slider flat
  double cut = 0;
  // Hz, where that full boost peaks; none where it has no peak of its own
  // within three octaves of the centre (lost in slow op-amps' roll-off).
  std::optional<double> peakFrequency;
  std::optional<double> boostQ;      // the peak over the width where the boost is above half its dB
  std::optional<double> aloneQ;      // the same for the band alone
  std::optional<double> branchPeak;  // Hz, where the branch's current peaks, with the stage's op-amps
  std::optional<double> branchQ;     // that peak over the width within 3 dB of it
  // How far the peak (above half travel) or the dip (below) moves over the
  // travel, linear pot, in 10 % steps: (highest − lowest) / centre, over the
  // steps where there is one; none where there is none at all.
  std::optional<double> drift;
};

BandFigures bandFigures(const Stage& stage, std::size_t band);

// With every slider at full boost, the least and the most gain from the
// lowest band's centre to the highest's.
struct Ripple {
  double lowest = 0;  // dB
  double highest = 0;
};
Ripple allBoostRipple(const Stage& stage);

// The gain at the band's centre, others flat, at 0, 10, … 100 % of travel
// for each taper; and where the response peaks or dips at each (linear).
struct LawStep {
  double travel = 0;
  double linear = 0;  // dB
  double log = 0;
  double w = 0;
  std::optional<double> extremum;  // Hz; none at half travel, where it is flat, and where the band has none of its own
};
std::vector<LawStep> sliderLaw(const Stage& stage, std::size_t band);

// The gain at `frequency` with band `band` at wiper `x` and every other flat.
double gainWithOthersFlat(const Stage& stage, std::size_t band, double x, double frequency);

// RIN = RFB for which the band that boosts least, among the others flat,
// reaches `decibels` at its centre at full boost (and, mirrored, cuts as
// much); none when no resistor reaches it with this pot.
std::optional<double> resistorsForRange(const Stage& stage, double decibels);

// The stage for a range: RIN = RFB and the pot. With the pot given, only the
// resistors; otherwise the smallest of the usual pots (10k, 22k, 47k, 100k,
// ... 1M) that reaches the range with RIN = RFB no more than a quarter of it,
// so that a flat slider's track loads the op-amp's inputs little.
struct RangeStage {
  double resistor = 0;
  double pot = 0;
};
std::optional<RangeStage> stageForRange(const Stage& stage, double decibels, std::optional<double> pot);
inline constexpr double largestUsualPot = 1e6;

// The most any resistors give with this pot: the weakest band's boost as
// RIN = RFB grows without bound.
double largestRange(const Stage& stage);

// The smallest full boost among the bands, others flat, in dB.
double weakestBoost(const Stage& stage);

}  // namespace design
