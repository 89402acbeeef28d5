/*
 * Rates each taper by how evenly a band's gain, taken at its centre, changes over ten equal steps
 * of travel. bandTaperAdvice rates the tapers for one band; taperAdvice calls it for each band
 * asked for, then picks the taper whose worst band is the least uneven.
 */
#include "model/taper_advice.hpp"

#include <algorithm>
#include <cmath>

#include "model/figures.hpp"

namespace design {

namespace {

// The order matters: ties go to the earlier taper, and both functions below index a band's ratings
// by it.
constexpr std::array<Taper, 3> tapers{Taper::linear, Taper::log, Taper::w};
// How near two figures are to count as one (relative).
constexpr double tie = 1e-9;
constexpr std::size_t steps = 10;

}  // namespace

double travelAt(Taper taper, double wiper) {
  // Every taper runs the wiper from 0 to 1 and only ever forward.
  double low = 0;
  double high = 1;
  // Sixty halvings narrow the travel to within 2^-60; for the log taper, wiper 0.5 is found at
  // about 0.845.
  for (int i = 0; i < 60; ++i) {
    const double mid = (low + high) / 2;
    (wiperAt(taper, mid) < wiper ? low : high) = mid;
  }
  return (low + high) / 2;
}

BandTaperAdvice bandTaperAdvice(const Stage& stage, std::size_t band) {
  const double centre = stage.bands[band].centre;
  BandTaperAdvice advice;
  advice.band = band;
  for (std::size_t k = 0; k < tapers.size(); ++k) {
    std::array<double, steps + 1> gain{};
    for (std::size_t i = 0; i <= steps; ++i) {
      const double travel = static_cast<double>(i) / static_cast<double>(steps);
      gain[i] = gainWithOthersFlat(stage, band, wiperAt(tapers[k], travel), centre);
    }
    TaperEvenness& e = advice.tapers[k];
    e.taper = tapers[k];
    e.flattest = INFINITY;
    for (std::size_t i = 0; i < steps; ++i) {
      const double step = std::fabs(gain[i + 1] - gain[i]);
      // Steps equal but for rounding (a linear pot's first and last) name the
      // first, whatever arithmetic computed them: the page's and the program's.
      if (step > e.steepest * (1 + tie)) {
        e.steepest = step;
        e.steepestFrom = static_cast<double>(i) / static_cast<double>(steps);
      }
      e.flattest = std::min(e.flattest, step);
    }
    advice.range = std::fabs(gain[steps] - gain[0]);
    // The steepest step over the mean one, 1 being perfectly even: a range of 24 with a steepest
    // step of 6 gives 6 / 2.4 = 2.5. A range of zero has no mean step to divide by and counts as
    // even.
    e.unevenness = advice.range > 0 ? e.steepest / (advice.range / static_cast<double>(steps)) : 1;
    e.flatTravel = travelAt(tapers[k], 0.5);
  }
  const auto least =
      std::min_element(advice.tapers.begin(), advice.tapers.end(), [](const TaperEvenness& a, const TaperEvenness& b) {
        return a.unevenness * (1 + tie) < b.unevenness;
      });
  advice.best = least->taper;
  return advice;
}

TaperAdvice taperAdvice(const Stage& stage, const std::vector<std::size_t>& bands) {
  TaperAdvice advice;
  for (const std::size_t b : bands) advice.bands.push_back(bandTaperAdvice(stage, b));
  double bestWorst = INFINITY;
  for (std::size_t k = 0; k < tapers.size(); ++k) {
    double worst = 0;
    for (const BandTaperAdvice& b : advice.bands) worst = std::max(worst, b.tapers[k].unevenness);
    // With no bands the worst is 0 for every taper, so linear is chosen with an unevenness of 0.
    if (worst * (1 + tie) < bestWorst) {
      bestWorst = worst;
      advice.best = tapers[k];
    }
  }
  advice.worstUnevenness = bestWorst;
  return advice;
}

}  // namespace design
