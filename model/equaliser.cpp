#include "model/equaliser.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/eseries.hpp"
#include "model/figures.hpp"

namespace design {

namespace {

// The bands and their parts, and the names of the series the standard ones come from.
struct Bands {
  std::vector<StageBand> ideal;
  std::vector<StageBand> standard;  // empty without standard parts
  std::string seriesName;           // "E12/E96": the standard stage's
  std::string capacitorSeries;
  std::string resistorSeries;  // empty: R1 and R2 as given
};

EqualiserRefusal refusal(EqualiserRefusal::Reason reason) {
  EqualiserRefusal r;
  r.reason = reason;
  return r;
}

EqualiserRefusal bandRefusal(EqualiserRefusal::Reason reason, std::size_t band) {
  EqualiserRefusal r = refusal(reason);
  r.band = band;
  return r;
}

Bands plannedBands(const PlannedBands& planned) {
  Bands bands;
  const PartChoice& choice = planned.parts;
  if (choice.capacitors) {
    bands.seriesName = seriesLabel(choice);
    bands.capacitorSeries = choice.capacitors->name;
    if (const std::optional<Series> resistors = resistorSeries(choice)) bands.resistorSeries = resistors->name;
  }
  const BandPlanner planner(PlanRequest{planned.q, planned.r1, planned.r2, choice, std::nullopt, planned.ranges});
  for (std::size_t i = 0; i < planned.centres.size(); ++i) {
    const BandCentre& centre = planned.centres[i];
    std::optional<BandPlan> plan;
    try {
      plan = planner.plan(centre.exact, i);
    } catch (const PlanRefusal& why) {
      EqualiserRefusal r = bandRefusal(EqualiserRefusal::Reason::bandRefused, i);
      r.plan = why;
      throw r;
    }
    bands.ideal.push_back(StageBand{centre.nominal, centre.exact, plan->ideal});
    if (!choice.capacitors) continue;
    if (!plan->standard) throw bandRefusal(EqualiserRefusal::Reason::noStandardParts, i);
    bands.standard.push_back(StageBand{centre.nominal, centre.exact, plan->standard->parts});
  }
  return bands;
}

Bands givenBands(const GivenBands& given) {
  Bands bands;
  // A stage of standard parts only where every band has them.
  const bool standard = !given.bands.empty() && std::all_of(given.bands.begin(), given.bands.end(),
                                                            [](const GivenBand& b) { return b.standard; });
  if (standard) {
    const std::string series = given.series.value_or("standard");
    bands.resistorSeries = given.resistorSeries.value_or("");
    bands.seriesName = series;
    // Named as the plan names them: "E12/E96" for resistors of their own series.
    if (!bands.resistorSeries.empty() && bands.resistorSeries != series) bands.seriesName += "/" + bands.resistorSeries;
    bands.capacitorSeries = series;
  }
  for (std::size_t i = 0; i < given.bands.size(); ++i) {
    const GivenBand& b = given.bands[i];
    const std::optional<Response> response = respond(b.ideal);
    if (!b.frequency && !response) throw bandRefusal(EqualiserRefusal::Reason::noResonance, i);
    const double centre = b.frequency ? *b.frequency : response->frequency;
    const double nominal = b.nominal.value_or(centre);
    bands.ideal.push_back(StageBand{nominal, centre, b.ideal});
    if (standard) bands.standard.push_back(StageBand{nominal, centre, *b.standard});
  }
  return bands;
}

EqualiserRefusal rangeRefusal(EqualiserRefusal::Reason reason, double mostDecibels) {
  EqualiserRefusal r = refusal(reason);
  r.mostDecibels = mostDecibels;
  return r;
}

// RIN = RFB (and the pot) for the range asked, on the stage that will be
// built: the standard one where there is one.
RangeChoice chooseRange(const Stage& built, const StageRequest& asked, const std::string& resistorSeries) {
  const double db = *asked.range;
  const std::optional<double> givenPot = asked.choosePot ? std::nullopt : std::optional<double>(asked.pot);
  const std::optional<RangeStage> chosen = stageForRange(built, db, givenPot);
  if (!chosen && givenPot) throw rangeRefusal(EqualiserRefusal::Reason::rangeWithPot, largestRange(built));
  if (!chosen) {
    Stage largest = built;
    largest.pot = largestUsualPot;
    throw rangeRefusal(EqualiserRefusal::Reason::rangeBeyondPots, largestRange(largest));
  }
  const double r = chosen->resistor;
  // RIN and RFB are bought with the bands' resistors: from their series
  // (-R, -r), else from E24, as metal-film resistors come at least.
  const Series series = findSeries(resistorSeries).value_or(*findSeries("E24"));
  const Neighbours n = neighbours(series, r);
  const auto rangeWith = [&](double standard) {
    Stage rounded = built;
    rounded.rin = rounded.rfb = standard;
    rounded.pot = chosen->pot;
    return weakestBoost(rounded);
  };
  // The nearer neighbour, unless only the other one still reaches the range.
  const bool belowNearer = std::fabs(std::log(n.below / r)) < std::fabs(std::log(n.above / r));
  double standard = belowNearer ? n.below : n.above;
  double standardDb = rangeWith(standard);
  if (standardDb < db) {
    const double other = belowNearer ? n.above : n.below;
    if (const double otherDb = rangeWith(other); otherDb >= db) {
      standard = other;
      standardDb = otherDb;
    }
  }
  return RangeChoice{db, r, chosen->pot, !givenPot, std::string(series.name), standard, standardDb};
}

EqualiserRefusal sliderRefusal(EqualiserRefusal::Reason reason, std::size_t setting, std::size_t slider,
                               const std::vector<StageBand>& bands) {
  EqualiserRefusal r = refusal(reason);
  r.setting = setting;
  r.slider = slider;
  r.nominals = nominalsOf(bands);
  return r;
}

Setting settingOf(const SettingRequest& asked, std::size_t index, const std::vector<StageBand>& bands) {
  Setting s{std::vector<std::optional<double>>(bands.size()), {}};
  if (asked.sliders.empty()) {
    std::fill(s.travel.begin(), s.travel.end(), asked.travel);
    return s;
  }
  for (std::size_t k = 0; k < asked.sliders.size(); ++k) {
    const SliderRequest& slider = asked.sliders[k];
    const std::optional<std::size_t> band = slider.frequency ? bandAt(bands, *slider.frequency) : std::nullopt;
    if (!band) throw sliderRefusal(EqualiserRefusal::Reason::noBandAt, index, k, bands);
    if (std::find(s.named.begin(), s.named.end(), *band) != s.named.end()) {
      EqualiserRefusal r = sliderRefusal(EqualiserRefusal::Reason::setTwice, index, k, bands);
      r.band = *band;
      throw r;
    }
    s.named.push_back(*band);
    s.travel[*band] = slider.travel;
  }
  return s;
}

// Whether the stage's gain, at the ends of the sweep and at every band's
// centre with all sliders at either end or flat, is a number the arithmetic
// holds: values far beyond those of audio circuits can take it out of range.
bool responseWithinRange(const Stage& stage, const Sweep& sweep) {
  std::vector<double> frequencies{sweep.from, sweep.to};
  for (const StageBand& band : stage.bands) frequencies.push_back(band.centre);
  for (const double x : {0.0, 0.5, 1.0}) {
    const std::vector<double> wipers(stage.bands.size(), x);
    for (const double f : frequencies) {
      const double db = decibels(stageGain(stage, wipers, f));
      if (!std::isfinite(db)) return false;
    }
  }
  return true;
}

}  // namespace

Equaliser buildEqualiser(const EqualiserRequest& request) {
  const Bands bands = std::holds_alternative<PlannedBands>(request.bands)
                          ? plannedBands(std::get<PlannedBands>(request.bands))
                          : givenBands(std::get<GivenBands>(request.bands));
  const StageRequest& asked = request.stage;
  Equaliser eq;
  eq.capacitorSeries = bands.capacitorSeries;
  eq.resistorSeries = bands.resistorSeries;
  eq.taper = asked.taper;
  eq.stages.push_back(Stage{"ideal", asked.rin, asked.rfb, asked.pot, asked.opAmp, bands.ideal});
  if (!bands.standard.empty()) {
    eq.stages.push_back(Stage{bands.seriesName, asked.rin, asked.rfb, asked.pot, asked.opAmp, bands.standard});
  }
  if (asked.range) {
    eq.range = chooseRange(eq.stages.back(), asked, bands.resistorSeries);
    // Every answer is for the stage as bought: the standard RIN = RFB.
    for (Stage& s : eq.stages) {
      s.rin = s.rfb = eq.range->standard;
      s.pot = eq.range->pot;
    }
  }
  for (std::size_t i = 0; i < request.settings.size(); ++i)
    eq.settings.push_back(settingOf(request.settings[i], i, bands.ideal));
  eq.sweep = request.sweep;
  for (const Stage& stage : eq.stages) {
    if (!responseWithinRange(stage, eq.sweep)) throw refusal(EqualiserRefusal::Reason::beyondArithmetic);
  }
  return eq;
}

std::optional<std::size_t> bandAt(const std::vector<StageBand>& bands, double frequency) {
  for (std::size_t i = 0; i < bands.size(); ++i) {
    if (std::fabs(bands[i].nominal / frequency - 1) < 1e-6) return i;
  }
  return std::nullopt;
}

std::vector<double> nominalsOf(const std::vector<StageBand>& bands) {
  std::vector<double> nominals;
  for (const StageBand& band : bands) nominals.push_back(band.nominal);
  return nominals;
}

std::vector<BandsAsOne> bandsActingAsOne(const std::vector<StageBand>& bands) {
  std::vector<std::size_t> order(bands.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return bands[a].centre < bands[b].centre; });
  // Each band's width at 3 dB, worked out once: a band is in two pairs.
  std::vector<double> widths(bands.size());
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const std::optional<Response> r = respond(bands[i].parts);
    widths[i] = r && r->q ? bands[i].centre / *r->q : 0.0;
  }
  std::vector<BandsAsOne> pairs;
  for (std::size_t k = 1; k < order.size(); ++k) {
    const std::size_t i = std::min(order[k - 1], order[k]);
    const std::size_t j = std::max(order[k - 1], order[k]);
    const StageBand& a = bands[i];
    const StageBand& b = bands[j];
    const double apart = std::fabs(b.centre - a.centre);
    const bool same = a.nominal == b.nominal || apart == 0;
    if (!same && !(apart < 0.1 * std::min(widths[i], widths[j]))) continue;
    pairs.push_back(BandsAsOne{i, j, same, apart / std::min(a.centre, b.centre)});
  }
  return pairs;
}

}  // namespace design
