#include "model/figures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "model/search.hpp"

namespace design {

namespace {

constexpr double flat = 0.5;

std::vector<double> flatExcept(const Stage& stage, std::size_t band, double x) {
  std::vector<double> wipers(stage.bands.size(), flat);
  wipers[band] = x;
  return wipers;
}

Stage alone(const Stage& stage, std::size_t band) {
  Stage single = stage;
  single.bands = {stage.bands[band]};
  return single;
}

double gainAt(const Stage& stage, const std::vector<double>& wipers, double frequency) {
  return decibels(stageGain(stage, wipers, frequency));
}

// Where `level` (of a frequency, in dB) peaks nearest `centre`: of the
// local maxima of a scan of three octaves each way in twentieths of an
// octave, the nearest to the centre (the band's own, not a slope of the
// others' or an op-amp's rise far above), then golden sections around it.
// None when the scan has no peak inside it: with slow op-amps a band's small
// bump can drown in their roll-off, and the scan's highest end is no peak.
template <typename Level>
std::optional<double> peakOf(const Level& level, double centre) {
  constexpr double step = 0.05;
  constexpr int reach = 60;  // steps each way
  const auto at = [&](double octaves) { return level(centre * std::exp2(octaves)); };
  std::vector<double> values;
  for (int i = -reach; i <= reach; ++i) values.push_back(at(i * step));
  std::optional<int> nearest;
  for (int i = 1; i < 2 * reach; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    if (values[k] < values[k - 1] || values[k] < values[k + 1]) continue;
    if (!nearest || std::abs(i - reach) < std::abs(*nearest - reach)) nearest = i;
  }
  if (!nearest) return std::nullopt;
  const double around = (*nearest - reach) * step;
  return centre * std::exp2(findMaximum(at, around - step, step, 2, 60).at);
}

// From the peak outwards (`direction` ±1), the frequency where `level` falls
// to `edgeLevel`: steps of a tenth of an octave up to ten octaves, then
// bisection. None when it stays above.
template <typename Level>
std::optional<double> edgeOf(const Level& level, double peak, double edgeLevel, double direction) {
  const auto above = [&](double octaves) { return level(peak * std::exp2(octaves)) > edgeLevel; };
  constexpr double step = 0.1;
  double inside = 0;
  double outside = 0;
  bool found = false;
  for (int i = 1; i <= 100 && !found; ++i) {
    outside = direction * i * step;
    if (!above(outside)) found = true;
    else inside = outside;
  }
  if (!found) return std::nullopt;
  for (int i = 0; i < 60; ++i) {
    const double mid = (inside + outside) / 2;
    (above(mid) ? inside : outside) = mid;
  }
  return peak * std::exp2((inside + outside) / 2);
}

// The peak over the width between the points where `level` has fallen to
// `edge(peak level)`; none without a peak, or where the edge is not below it.
template <typename Level, typename Edge>
std::optional<double> qOf(const Level& level, std::optional<double> at, const Edge& edge) {
  if (!at) return std::nullopt;
  const double peak = *at;
  const double peakLevel = level(peak);
  const double edgeLevel = edge(peakLevel);
  if (!(peakLevel > edgeLevel)) return std::nullopt;  // half of a boost below 0 dB lies above it
  const std::optional<double> low = edgeOf(level, peak, edgeLevel, -1);
  const std::optional<double> high = edgeOf(level, peak, edgeLevel, 1);
  if (!low || !high) return std::nullopt;
  return peak / (*high - *low);
}

std::optional<double> extremum(const Stage& stage, const std::vector<double>& wipers, double centre, bool dip) {
  const double sign = dip ? -1 : 1;
  return peakOf([&](double f) { return sign * gainAt(stage, wipers, f); }, centre);
}

const auto halfTheDecibels = [](double peak) { return peak / 2; };

Stage withResistors(const Stage& stage, double r) {
  Stage s = stage;
  s.rin = r;
  s.rfb = r;
  return s;
}

}  // namespace

double gainWithOthersFlat(const Stage& stage, std::size_t band, double x, double frequency) {
  return gainAt(stage, flatExcept(stage, band, x), frequency);
}

BandFigures bandFigures(const Stage& stage, std::size_t band) {
  const double centre = stage.bands[band].centre;
  const Stage single = alone(stage, band);
  BandFigures f;
  f.boostAlone = gainAt(single, {1.0}, centre);
  f.cutAlone = gainAt(single, {0.0}, centre);
  f.boost = gainWithOthersFlat(stage, band, 1, centre);
  f.cut = gainWithOthersFlat(stage, band, 0, centre);
  const std::vector<double> boosted = flatExcept(stage, band, 1);
  const auto boostCurve = [&](double frequency) { return gainAt(stage, boosted, frequency); };
  f.peakFrequency = peakOf(boostCurve, centre);
  f.boostQ = qOf(boostCurve, f.peakFrequency, halfTheDecibels);
  const auto aloneCurve = [&](double frequency) { return gainAt(single, {1.0}, frequency); };
  f.aloneQ = qOf(aloneCurve, peakOf(aloneCurve, centre), halfTheDecibels);
  const auto branchCurrent = [&](double frequency) {
    return decibels(branchAdmittance(stage.bands[band].parts, stage.opAmp, frequency));
  };
  f.branchPeak = peakOf(branchCurrent, centre);
  f.branchQ = qOf(branchCurrent, f.branchPeak, [](double peak) { return peak - 10 * std::log10(2.0); });
  // Over the steps where the band has a peak or dip of its own.
  std::vector<double> extrema;
  if (f.peakFrequency) extrema.push_back(*f.peakFrequency);
  for (const LawStep& step : sliderLaw(stage, band))
    if (step.extremum) extrema.push_back(*step.extremum);
  if (!extrema.empty()) {
    const auto [lowest, highest] = std::minmax_element(extrema.begin(), extrema.end());
    f.drift = (*highest - *lowest) / centre;
  }
  return f;
}

Ripple allBoostRipple(const Stage& stage) {
  const std::vector<double> up(stage.bands.size(), 1.0);
  double from = INFINITY;
  double to = 0;
  for (const StageBand& band : stage.bands) {
    from = std::min(from, band.centre);
    to = std::max(to, band.centre);
  }
  // A hundred points to the octave find the dips between the bands to far
  // better than a hundredth of a dB.
  const std::size_t points = static_cast<std::size_t>(std::ceil(std::log2(to / from) * 100)) + 2;
  Ripple r{INFINITY, -INFINITY};
  for (const double f : frequenciesOf(Sweep{from, to, points})) {
    const double g = gainAt(stage, up, f);
    r.lowest = std::min(r.lowest, g);
    r.highest = std::max(r.highest, g);
  }
  return r;
}

std::vector<LawStep> sliderLaw(const Stage& stage, std::size_t band) {
  const double centre = stage.bands[band].centre;
  std::vector<LawStep> steps;
  for (int tenth = 0; tenth <= 10; ++tenth) {
    const double travel = tenth / 10.0;
    LawStep s;
    s.travel = travel;
    s.linear = gainWithOthersFlat(stage, band, wiperAt(Taper::linear, travel), centre);
    s.log = gainWithOthersFlat(stage, band, wiperAt(Taper::log, travel), centre);
    s.w = gainWithOthersFlat(stage, band, wiperAt(Taper::w, travel), centre);
    if (tenth != 5) s.extremum = extremum(stage, flatExcept(stage, band, travel), centre, tenth < 5);
    steps.push_back(s);
  }
  return steps;
}

double weakestBoost(const Stage& stage) {
  double weakest = INFINITY;
  for (std::size_t b = 0; b < stage.bands.size(); ++b)
    weakest = std::min(weakest, gainWithOthersFlat(stage, b, 1, stage.bands[b].centre));
  return weakest;
}

namespace {

// RIN = RFB from 1 Ω to 100 MΩ, in twentieths of a decade: beyond, no
// audio stage is built, and with real op-amps the boost no longer grows.
constexpr double fewestOhms = 1;
constexpr int resistorSteps = 160;
constexpr double resistorStep = 0.05;  // decades

double resistorAt(int step) { return fewestOhms * std::pow(10, step * resistorStep); }

}  // namespace

double largestRange(const Stage& stage) {
  double most = -INFINITY;
  for (int i = 0; i <= resistorSteps; ++i) most = std::max(most, weakestBoost(withResistors(stage, resistorAt(i))));
  return most;
}

std::optional<double> resistorsForRange(const Stage& stage, double decibels) {
  // The least resistors that reach it: the first step of the scan that does,
  // then bisection on the logarithm between it and the step before.
  const auto boost = [&](double logOhms) { return weakestBoost(withResistors(stage, std::pow(10, logOhms))); };
  for (int i = 0; i <= resistorSteps; ++i) {
    if (boost(std::log10(resistorAt(i))) < decibels) continue;
    if (i == 0) return std::nullopt;  // reached by less than an ohm
    double lo = std::log10(resistorAt(i - 1));
    double hi = std::log10(resistorAt(i));
    for (int k = 0; k < 60; ++k) {
      const double mid = (lo + hi) / 2;
      (boost(mid) < decibels ? lo : hi) = mid;
    }
    return std::pow(10, (lo + hi) / 2);
  }
  return std::nullopt;
}

std::optional<RangeStage> stageForRange(const Stage& stage, double decibels, std::optional<double> pot) {
  if (pot) {
    const std::optional<double> r = resistorsForRange(stage, decibels);
    if (!r) return std::nullopt;
    return RangeStage{*r, *pot};
  }
  constexpr double usualPots[] = {10e3, 22e3, 47e3, 100e3, 220e3, 470e3, largestUsualPot};
  constexpr double potPerResistor = 4;
  for (const double p : usualPots) {
    Stage s = stage;
    s.pot = p;
    const std::optional<double> r = resistorsForRange(s, decibels);
    if (r && *r * potPerResistor <= p) return RangeStage{*r, p};
  }
  return std::nullopt;
}

}  // namespace design
