// The fit of slider settings to a target, against an outside oracle: a
// plain cyclic coordinate search over a dense grid of each slider's travel,
// costing every setting with stageGain itself, must find no setting whose
// residual is more than 1 % (or 0.01 dB RMS) below the fit's; targets made
// from a known setting are fitted back to it; the Jacobian against central
// differences of stageGain; the same input gives the same bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "model/bands.hpp"
#include "model/equaliser.hpp"
#include "model/fit.hpp"
#include "model/plan.hpp"

namespace {

using Shape = std::function<double(double)>;  // dB at a frequency

// Builds a whole equaliser and keeps its last stage, so the build must return at least one. The
// bandwidth goes in as octaves and becomes a Q through qForOctaves: octave centres are passed with
// 1, third-octave centres with 1.0 / 3.
design::Stage stageOf(const std::vector<design::BandCentre>& centres, double octaves, std::optional<double> gbw,
                      const char* series = "E24") {
  design::EqualiserRequest request;
  request.bands = design::PlannedBands{centres, design::qForOctaves(octaves), 1e3, 1e5,
                                       design::sameSeries(design::findSeries(series), false)};
  request.stage.rin = request.stage.rfb = 3300;
  request.stage.pot = 10e3;
  // An empty value is passed on as it is; the tests use it for the ideal op-amp and a number in
  // hertz for the single-pole one.
  request.stage.opAmp.gbw = gbw;
  return design::buildEqualiser(request).stages.back();
}

design::Stage octaveStage(std::optional<double> gbw = std::nullopt) { return stageOf(design::octaveBands(), 1, gbw); }

// The target as points at the grid's own frequencies, so that no
// interpolation stands between the fit and the oracle.
design::FitRequest requestFor(const design::Stage& stage, design::Taper taper, const std::vector<Shape>& shapes,
                              std::size_t points = 120) {
  // Only the stage, taper, grid and curves are set here. A test that wants a fitted level, a limit
  // or a particular ganging must set it on the request it gets back.
  design::FitRequest r;
  r.stage = stage;
  r.taper = taper;
  r.grid = design::Sweep{20, 20000, points};
  for (const Shape& shape : shapes) {
    design::FitCurve curve;
    // The third value is the same 1 at every point, in keeping with the oracle's cost, which
    // counts each frequency alike.
    for (const double f : design::frequenciesOf(r.grid)) curve.points.push_back({f, shape(f), 1});
    r.curves.push_back(curve);
  }
  return r;
}

// The oracle's own cost: the mean square of the stage's response (from
// stageGain), the levels added, less each shape, summed over the shapes.
double meanSquare(const design::FitRequest& r, const std::vector<Shape>& shapes, const std::vector<double>& travels,
                  const std::vector<double>& levels) {
  // Travels become wiper positions once, outside the frequency loop, because the taper does not
  // depend on frequency.
  std::vector<double> wipers;
  for (const double t : travels) wipers.push_back(design::wiperAt(r.taper, t));
  double sum = 0;
  std::size_t count = 0;
  for (const double f : design::frequenciesOf(r.grid)) {
    // One gain serves every shape at this frequency, so the cost describes ganged channels: a
    // single setting, with only the level differing per shape. `levels` must therefore hold one
    // entry for each shape.
    const double gain = design::decibels(design::stageGain(r.stage, wipers, f));
    for (std::size_t c = 0; c < shapes.size(); ++c) {
      const double miss = gain + levels[c] - shapes[c](f);
      sum += miss * miss;
      ++count;
    }
  }
  // The count is frequencies times shapes, so two shapes on a 48-point grid divide by 96. An empty
  // grid or no shapes would give 0 / 0.
  return sum / static_cast<double>(count);
}

// Cyclic coordinate search: each variable in turn set to the best of a
// dense grid across its bounds around where it is, the grid narrowed each
// sweep, until a sweep gains nothing. Levels (unbounded) searched ±20 dB.
struct Oracle {
  std::vector<double> travels;
  std::vector<double> levels;
  double rms = 0;
};

// Travels and levels are taken by value and moved in place as the search goes. Only strict
// improvements are kept, so the result costs no more than the starting point. `lowest` and
// `highest` need one entry per travel, and the start should lie within them.
Oracle coordinateSearch(const design::FitRequest& r, const std::vector<Shape>& shapes, std::vector<double> travels,
                        std::vector<double> levels, const std::vector<double>& lowest,
                        const std::vector<double>& highest, bool searchLevels) {
  const std::size_t n = travels.size();
  double best = meanSquare(r, shapes, travels, levels);
  double span = 1;
  // The span shrinks by 4 only after a sweep without gain. Ten such sweeps bring it from 1 to
  // about 9.5e-7, below the 1e-6 floor, and end the search; the cap of 40 sweeps stops one that
  // keeps gaining by tiny amounts.
  for (int sweep = 0; sweep < 40 && span > 1e-6; ++sweep) {
    const double before = best;
    // Variables are numbered travels first, then levels: with ten sliders and two levels, v = 10
    // and 11 are levels[0] and levels[1]. Without searchLevels the levels stay as they were passed
    // in.
    for (std::size_t v = 0; v < n + (searchLevels ? levels.size() : 0); ++v) {
      const bool isTravel = v < n;
      // A reference into the vectors that meanSquare reads, so assigning x below tries the value
      // in place, with the other variables where they stand.
      double& x = isTravel ? travels[v] : levels[v - n];
      // Both ends are fixed before x starts to move. A travel at 0.3 with a span of 0.25 is tried
      // from 0.05 to 0.55 in steps of 0.03125, cut short where a bound is nearer; a level gets 20
      // dB for each unit of span and no bounds.
      const double lo = isTravel ? std::max(lowest[v], x - span) : x - 20 * span;
      const double hi = isTravel ? std::min(highest[v], x + span) : x + 20 * span;
      double bestX = x;
      constexpr int steps = 16;
      for (int i = 0; i <= steps; ++i) {
        x = lo + (hi - lo) * i / steps;
        const double cost = meanSquare(r, shapes, travels, levels);
        // Strictly less, so on a tie the earlier value stays. A variable that makes no difference
        // does not wander, and a sweep that gains nothing is recognised as such.
        if (cost < best) {
          best = cost;
          bestX = x;
        }
      }
      // x still holds the last trial of the grid; the best value has to be put back before the
      // next variable is costed.
      x = bestX;
    }
    if (best >= before) span /= 4;
  }
  return Oracle{travels, levels, std::sqrt(best)};
}

// Costs the fit with the oracle's own measure, so that the two can be compared. It takes the
// travels of channel 0 for every shape, which is right for one channel or for ganged ones, but not
// for separate pots.
double fitRms(const design::FitResult& fit, const design::FitRequest& r, const std::vector<Shape>& shapes) {
  std::vector<double> levels;
  for (const design::ChannelFit& c : fit.channels) levels.push_back(c.level);
  return std::sqrt(meanSquare(r, shapes, fit.channels[0].travels, levels));
}

// A setting's response as a shape, offset by `level`.
Shape responseOf(const design::Stage& stage, design::Taper taper, const std::vector<double>& travels, double level) {
  std::vector<double> wipers;
  for (const double t : travels) wipers.push_back(design::wiperAt(taper, t));
  // Captured by copy: the shape carries its own stage and wipers, and may outlive the arguments it
  // was made from.
  return [=](double f) { return design::decibels(design::stageGain(stage, wipers, f)) + level; };
}

double octavesFrom1k(double f) { return std::log2(f / 1000); }

TEST(Fit, TheJacobianIsThatOfStageGain) {
  for (const std::optional<double> gbw : {std::optional<double>(), std::optional<double>(1e6)}) {
    const design::Stage stage = octaveStage(gbw);
    for (const design::Taper taper : {design::Taper::linear, design::Taper::log, design::Taper::w}) {
      std::vector<double> travels;
      // Ten bands get travels from 0.05 to 0.86: different for each slider, and far enough from 0
      // and 1 that the steps of h below stay inside the travel.
      for (std::size_t i = 0; i < stage.bands.size(); ++i) travels.push_back(0.05 + 0.09 * static_cast<double>(i));
      for (const double f : {25.0, 130.0, 1000.0, 7100.0, 19000.0}) {
        std::vector<double> slopes;
        const double gain = design::gainAndSlopes(stage, taper, travels, f, slopes);
        EXPECT_NEAR(gain, responseOf(stage, taper, travels, 0)(f), 1e-9);
        for (std::size_t i = 0; i < travels.size(); ++i) {
          constexpr double h = 1e-6;
          std::vector<double> up = travels, down = travels;
          up[i] += h;
          down[i] -= h;
          const double numeric = (responseOf(stage, taper, up, 0)(f) - responseOf(stage, taper, down, 0)(f)) / (2 * h);
          // The tolerance is absolute for small slopes and relative for large ones: a slope of 40
          // dB per unit of travel may be off by 4.1e-4.
          EXPECT_NEAR(slopes[i], numeric, 1e-5 * (1 + std::abs(numeric))) << "band " << i << " at " << f << " Hz";
        }
      }
    }
  }
}

TEST(Fit, TheTapersSlopesAndFlatTravel) {
  for (const design::Taper taper : {design::Taper::linear, design::Taper::log, design::Taper::w}) {
    EXPECT_NEAR(design::wiperAt(taper, design::flatTravel(taper)), 0.5, 1e-12);
    // The points keep clear of 0, 0.5 and 1, so that the difference of ±1e-7 does not straddle the
    // middle or leave the travel; 0.49 and 0.51 check close to the middle from both sides.
    for (const double t : {0.01, 0.3, 0.49, 0.51, 0.8, 0.99}) {
      const double numeric = (design::wiperAt(taper, t + 1e-7) - design::wiperAt(taper, t - 1e-7)) / 2e-7;
      EXPECT_NEAR(design::wiperSlope(taper, t), numeric, 1e-6 * (1 + numeric));
    }
  }
}

// Well posed: octave bands (apart enough that each slider shows), any taper,
// ideal or single-pole op-amps; with the level fitted, the level too.
TEST(Fit, ATargetMadeFromASettingIsFittedBackToIt) {
  struct Case {
    std::string name;
    design::Stage stage;
    design::Taper taper;
    std::vector<double> travels;
    double level;
    bool fitLevel;
  };
  // Where the level is not fitted it is 0, so each target can be met exactly. The last case puts
  // most sliders on a bound, where the fit must come to rest at the end of the travel.
  const std::vector<Case> cases{
      {"linear, ideal",
       octaveStage(),
       design::Taper::linear,
       {0.1, 0.9, 0.5, 0.3, 0.75, 0.62, 0.2, 0.45, 0.85, 0.55},
       0,
       false},
      {"log, 3 MHz",
       octaveStage(3e6),
       design::Taper::log,
       {0.7, 0.95, 0.85, 0.6, 0.8, 0.9, 0.75, 0.88, 0.5, 0.82},
       0,
       false},
      {"W, level +4 dB",
       octaveStage(),
       design::Taper::w,
       {0.3, 0.6, 0.7, 0.4, 0.5, 0.35, 0.8, 0.55, 0.25, 0.65},
       4,
       true},
      {"at both ends", octaveStage(), design::Taper::linear, {0, 1, 1, 0, 0.5, 1, 0, 0, 1, 0.5}, 0, false},
  };
  for (const Case& c : cases) {
    const design::FitRequest r = requestFor(c.stage, c.taper, {responseOf(c.stage, c.taper, c.travels, c.level)}, 400);
    design::FitRequest asked = r;
    asked.fitLevel = c.fitLevel;
    const design::FitResult fit = design::fitTarget(asked);
    const design::ChannelFit& got = fit.channels[0];
    // Comparing travels, not just the residual, asks that the setting be unique, which is why
    // these cases use octave bands.
    for (std::size_t i = 0; i < c.travels.size(); ++i) EXPECT_NEAR(got.travels[i], c.travels[i], 1e-3) << c.name;
    EXPECT_LT(got.rms, 1e-3) << c.name;
    if (c.fitLevel) {
      EXPECT_NEAR(got.level, c.level, 1e-3) << c.name;
    }
    // A target made by the stage itself is within reach, so no stretch may be reported as falling
    // short.
    EXPECT_TRUE(got.shortfalls.empty()) << c.name;
  }
}

// Third-octave bands overlap: the setting need not come back, but the curve does.
TEST(Fit, ThirdOctaveTargetOfASettingIsMetTo0001dB) {
  const design::Stage stage = stageOf(design::thirdOctaveBands(), 1.0 / 3, 3e6);
  std::vector<double> travels;
  // The sine keeps the travels between 0.1 and 0.9, off the ends, and varies them from band to
  // band.
  for (std::size_t i = 0; i < stage.bands.size(); ++i)
    travels.push_back(0.5 + 0.4 * std::sin(0.7 * static_cast<double>(i)));
  const design::FitRequest r =
      requestFor(stage, design::Taper::linear, {responseOf(stage, design::Taper::linear, travels, 0)}, 600);
  const design::FitResult fit = design::fitTarget(r);
  EXPECT_LT(fit.channels[0].rms, 1e-3);
}

struct OracleCase {
  std::string name;
  design::Taper taper;
  std::vector<Shape> shapes;
  bool fitLevel = false;
  std::optional<double> limit;
};

std::vector<OracleCase> oracleCases() {
  const Shape tilt = [](double f) { return -1.0 * octavesFrom1k(f); };
  const Shape wiggle = [](double f) {
    return 5 * std::sin(2.1 * octavesFrom1k(f)) + 2 * std::cos(5.3 * octavesFrom1k(f));
  };
  // The jumps to 30 dB and -25 dB are meant to drive the outer sliders onto their bounds, so the
  // search is compared with a fit that rests on them.
  const Shape beyond = [](double f) { return f < 100 ? 30.0 : (f > 8000 ? -25.0 : 0.0); };
  // At 1 kHz this is -3 dB and at 4 kHz 0.8 * 4 - 3 = 0.2 dB. The constant -3 is something a
  // fitted level can take up.
  const Shape smile = [](double f) { return 0.8 * octavesFrom1k(f) * octavesFrom1k(f) - 3; };
  // Zero at 31.5 and 63 Hz and at its extremes halfway between, +15 dB near 44.5 Hz and -15 dB
  // near 89 Hz, so the swings fall between the octave centres.
  const Shape zigzag = [](double f) { return 15 * std::sin(std::numbers::pi * std::log2(f / 31.5)); };
  const Shape step = [](double f) { return f < 1000 ? 8.0 : -8.0; };
  return {
      {"tilt -1 dB/octave", design::Taper::linear, {tilt}, false, std::nullopt},
      {"wiggle, log taper", design::Taper::log, {wiggle}, false, std::nullopt},
      {"beyond reach: sliders at their ends", design::Taper::linear, {beyond}, false, std::nullopt},
      {"zigzag of ±15 dB, an octave a turn", design::Taper::linear, {zigzag}, false, std::nullopt},
      {"a step of 16 dB at 1 kHz, W taper", design::Taper::w, {step}, false, std::nullopt},
      {"wiggle within ±6 dB", design::Taper::w, {wiggle}, false, 6.0},
      {"smile, level fitted", design::Taper::linear, {smile}, true, std::nullopt},
      {"two channels ganged, levels fitted", design::Taper::linear, {tilt, smile}, true, std::nullopt},
  };
}

TEST(Fit, ACoordinateSearchFindsNoBetterSetting) {
  const design::Stage stage = octaveStage(3e6);
  for (const OracleCase& c : oracleCases()) {
    // The grid is coarse because the search is costly: one sweep of ten sliders takes 10 * 17 * 48
    // = 8160 calls of stageGain, and a finer grid lengthens the test in proportion.
    design::FitRequest r = requestFor(stage, c.taper, c.shapes, 48);
    r.fitLevel = c.fitLevel;
    r.limit = c.limit;
    const design::FitResult fit = design::fitTarget(r);
    const double ours = fitRms(fit, r, c.shapes);
    // The rms the fit tells is that of the same setting.
    if (c.shapes.size() == 1) {
      // Checked for a single shape only: with two, `ours` pools the misses of both channels, while
      // each channel's rms is its own.
      EXPECT_NEAR(fit.channels[0].rms, ours, 1e-9) << c.name;
    }
    for (std::size_t i = 0; i < stage.bands.size(); ++i) {
      EXPECT_GE(fit.channels[0].travels[i], fit.lowest[i]) << c.name;
      EXPECT_LE(fit.channels[0].travels[i], fit.highest[i]) << c.name;
    }
    // From flat, and from the fit's own answer (where it can only gain).
    const std::vector<double> noLevels(c.shapes.size(), 0.0);
    std::vector<double> fitLevels;
    for (const design::ChannelFit& ch : fit.channels) fitLevels.push_back(ch.level);
    const std::vector<double> flat(stage.bands.size(), design::flatTravel(c.taper));
    std::vector<double> flatInside(flat.size());
    // A limit may narrow the bounds, and the search expects to start inside them, so the flat
    // travel is clamped first.
    for (std::size_t i = 0; i < flat.size(); ++i) flatInside[i] = std::clamp(flat[i], fit.lowest[i], fit.highest[i]);
    for (const Oracle& o :
         {coordinateSearch(r, c.shapes, flatInside, noLevels, fit.lowest, fit.highest, c.fitLevel),
          coordinateSearch(r, c.shapes, fit.channels[0].travels, fitLevels, fit.lowest, fit.highest, c.fitLevel)}) {
      std::printf("%-40s fit %.6f dB RMS, coordinate search %.6f\n", c.name.c_str(), ours, o.rms);
      // The wider of the two margins applies. A fit of 2 dB fails only if the search gets below
      // 1.98 (1 %), one of 0.5 dB only below 0.49 (0.01 dB); the two margins meet at 1 dB.
      EXPECT_GE(o.rms, std::min(0.99 * ours, ours - 0.01)) << c.name << ": ours " << ours << ", oracle " << o.rms;
      RecordProperty(c.name, std::to_string(ours) + " vs " + std::to_string(o.rms));
    }
  }
}

// The 31 bands of a third-octave equaliser, whose neighbours overlap: the
// coordinate search from flat and from the fit's answer finds nothing lower.
TEST(Fit, ACoordinateSearchFindsNoBetterThirdOctaveSetting) {
  const design::Stage stage = stageOf(design::thirdOctaveBands(), 1.0 / 3, 3e6);
  // A broad rise of 4 dB at 60 Hz, a narrower dip of 3 dB at 2 kHz and a ripple of 0.8 dB that
  // repeats about every 0.7 octave, close enough to the band spacing to make neighbouring sliders
  // work against each other.
  const std::vector<Shape> room{[](double f) {
    return 4 * std::exp(-std::pow(std::log2(f / 60), 2)) - 3 * std::exp(-4 * std::pow(std::log2(f / 2000), 2)) +
           0.8 * std::sin(9 * octavesFrom1k(f));
  }};
  const design::FitRequest r = requestFor(stage, design::Taper::linear, room, 48);
  const design::FitResult fit = design::fitTarget(r);
  const double ours = fitRms(fit, r, room);
  // 0.5 is the flat travel of the linear taper. It needs no clamping here because the request sets
  // no limit.
  const std::vector<double> flat(stage.bands.size(), 0.5);
  for (const Oracle& o : {coordinateSearch(r, room, flat, {0.0}, fit.lowest, fit.highest, false),
                          coordinateSearch(r, room, fit.channels[0].travels, {0.0}, fit.lowest, fit.highest, false)}) {
    std::printf("%-40s fit %.6f dB RMS, coordinate search %.6f\n", "third-octave room", ours, o.rms);
    EXPECT_GE(o.rms, std::min(0.99 * ours, ours - 0.01)) << "ours " << ours << ", oracle " << o.rms;
  }
}

// Separate pots: each channel fitted as if alone; ganged: one setting for both.
TEST(Fit, SeparatePotsFitEachChannelAloneAndGangedOnesShareOneSetting) {
  const design::Stage stage = octaveStage();
  const Shape up = [](double f) { return 0.5 * octavesFrom1k(f); };
  const Shape down = [](double f) { return -0.7 * octavesFrom1k(f); };
  design::FitRequest both = requestFor(stage, design::Taper::linear, {up, down});
  both.ganged = false;
  const design::FitResult separate = design::fitTarget(both);
  for (std::size_t c = 0; c < 2; ++c) {
    const design::FitResult alone = design::fitTarget(requestFor(stage, design::Taper::linear, {c == 0 ? up : down}));
    // Exact equality, not nearness: with separate pots, the presence of a second curve must not
    // change a single bit of the first one's setting.
    EXPECT_EQ(separate.channels[c].travels, alone.channels[0].travels);
  }
  both.ganged = true;
  const design::FitResult ganged = design::fitTarget(both);
  // Ganged channels each carry a copy of the shared travels, which is what lets fitRms read
  // channel 0 alone.
  EXPECT_EQ(ganged.channels[0].travels, ganged.channels[1].travels);
  // Between the two: near flat, each channel missing by about as much.
  EXPECT_GT(ganged.channels[0].rms, separate.channels[0].rms);
  EXPECT_GT(ganged.channels[1].rms, separate.channels[1].rms);
}

TEST(Fit, TheLimitKeepsEachBandWithinItsBoostAndCut) {
  const design::Stage stage = octaveStage();
  design::FitRequest r = requestFor(stage, design::Taper::linear, {[](double) { return 20.0; }});
  r.limit = 6;
  const design::FitResult fit = design::fitTarget(r);
  for (std::size_t b = 0; b < stage.bands.size(); ++b) {
    // One slider is moved at a time with the others flat at 0.5, so the limit is checked on each
    // band by itself, at its own centre. Bands boosted together may add up to more.
    std::vector<double> wipers(stage.bands.size(), 0.5);
    for (const double bound : {fit.lowest[b], fit.highest[b]}) {
      // The bound is a travel used directly as a wiper position, which holds for the linear taper;
      // another taper would need wiperAt first.
      wipers[b] = bound;
      EXPECT_LE(std::abs(design::decibels(design::stageGain(stage, wipers, stage.bands[b].centre))), 6 + 1e-9);
    }
    EXPECT_LT(fit.highest[b], 1);
    // Exact equality: a slider pushed against its bound must sit on the bound itself, not merely
    // close to it.
    EXPECT_EQ(fit.channels[0].travels[b], fit.highest[b]) << "band " << b << " at its most boost";
  }
  // 20 dB is beyond reach: the whole grid falls short, told as one stretch.
  ASSERT_EQ(fit.channels[0].shortfalls.size(), 1u);
  EXPECT_EQ(fit.channels[0].shortfalls[0].from, 20);
  EXPECT_EQ(fit.channels[0].shortfalls[0].to, 20000);
  // The shortfall is signed, negative where the fit lies below the target. With a boost of 20 dB
  // asked for, it must be more than 1 dB under.
  EXPECT_LT(fit.channels[0].shortfalls[0].worst, -1);
}

TEST(Fit, AMeasurementToFlattenIsFittedToItsInverseAboutItsMean) {
  const design::Stage stage = octaveStage();
  const std::vector<double> travels{0.3, 0.6, 0.7, 0.4, 0.5, 0.35, 0.8, 0.55, 0.25, 0.65};
  const Shape response = responseOf(stage, design::Taper::linear, travels, 0);
  // A room that is the mirror of that setting, 70 dB loud.
  design::FitRequest r = requestFor(stage, design::Taper::linear, {[&](double f) { return 70 - response(f); }}, 400);
  r.curves[0].flatten = true;
  // Turning the curve over about its mean gives the response less its own average, so the 70 dB
  // drops out but a constant remains. The fitted level takes it up; without it the travels would
  // shift to make up the difference.
  r.fitLevel = true;
  const design::FitResult fit = design::fitTarget(r);
  for (std::size_t i = 0; i < travels.size(); ++i) EXPECT_NEAR(fit.channels[0].travels[i], travels[i], 1e-3);
  EXPECT_LT(fit.channels[0].rms, 1e-3);
}

TEST(Fit, TheSameInputGivesTheSameBits) {
  const design::Stage stage = stageOf(design::thirdOctaveBands(), 1.0 / 3, 3e6);
  const design::FitRequest r =
      requestFor(stage, design::Taper::log, {[](double f) { return 3 * std::sin(octavesFrom1k(f)); }}, 300);
  const design::FitResult first = design::fitTarget(r);
  for (int i = 0; i < 3; ++i) {
    const design::FitResult again = design::fitTarget(r);
    // Vectors of doubles compared without tolerance, so any dependence on timing, leftover state
    // or order of summation that changes a result would show here.
    EXPECT_EQ(again.channels[0].travels, first.channels[0].travels);
    EXPECT_EQ(again.channels[0].fitted, first.channels[0].fitted);
  }
}

}  // namespace
