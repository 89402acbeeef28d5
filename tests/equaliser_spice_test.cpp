// The equaliser stage against ngspice: the exported netlist of a table of
// settings, run through its AC analysis in one batch, beside the stage's own
// solve at the very frequencies ngspice took; and the closed forms.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "model/bands.hpp"
#include "model/nodes.hpp"
#include "model/plan.hpp"
#include "model/stage.hpp"
#include "model/taper_advice.hpp"
#include "report/netlist.hpp"
#include "support/iso_stage.hpp"
#include "support/spice_run.hpp"

namespace {

using design::Stage;
using design::report::Circuit;

// A stage of the ISO bands with Q `q`, R1 1 k and R2 100 k: the ideal
// capacitors, or the nearest E24 pair.
Stage stageOf(const std::vector<design::BandCentre>& centres, double q, bool standard,
              std::optional<double> gbw = std::nullopt) {
  return testing_support::isoStage(centres, q, standard, design::OpAmp{gbw, 1e5});
}

std::vector<double> same(std::size_t n, double x) { return std::vector<double>(n, x); }

// Positions that reach both ends of the travel and places between.
std::vector<double> mixed(std::size_t n) {
  const double pattern[] = {1, 0, 0.25, 0.5, 0.9, 0.1, 0.75, 0.6, 0.35, 1};
  std::vector<double> x;
  for (std::size_t i = 0; i < n; ++i) x.push_back(pattern[i % std::size(pattern)]);
  return x;
}

using testing_support::SpiceRun;

SpiceRun runSpice(const std::string& netlist, const std::vector<std::string>& vectors) {
  SpiceRun run = testing_support::runSpice(netlist, vectors);
  if (!run.failure.empty()) ADD_FAILURE() << run.failure;
  return run;
}

// The output node of every circuit.
SpiceRun runSpice(const std::string& netlist, std::size_t circuits) {
  std::vector<std::string> vectors;
  for (std::size_t i = 0; i < circuits; ++i) vectors.push_back("v(" + design::report::outputNode(i) + ")");
  return runSpice(netlist, vectors);
}

TEST(EqualiserAgainstSpice, TableOfSettingsWithinAHundredthOfADecibel) {
  const auto octave = design::octaveBands();
  const auto third = design::thirdOctaveBands();
  const double qOctave = design::qForOctaves(1);
  const double qThird = design::qForOctaves(1.0 / 3);
  const std::vector<Stage> stages{
      stageOf(octave, qOctave, false),                 // 0
      stageOf(octave, qOctave, true),                  // 1
      stageOf(octave, qOctave, false, 1e6),            // 2
      stageOf(third, qThird, false),                   // 3
      stageOf(third, qThird, true, 3e6),               // 4
      stageOf({{1000, 1000}}, qOctave, false),         // 5: one band alone
      stageOf({{16000, 16000}}, qOctave, false, 1e6),  // 6
  };
  const std::vector<Circuit> circuits{
      {&stages[0], same(10, 0.5), "octave, all flat"},
      {&stages[0], same(10, 1), "octave, all boost"},
      {&stages[0], same(10, 0), "octave, all cut"},
      {&stages[0], mixed(10), "octave, mixed"},
      {&stages[1], mixed(10), "octave E24, mixed"},
      {&stages[1], same(10, 1), "octave E24, all boost"},
      {&stages[2], same(10, 1), "octave, GBW 1 MHz, all boost"},
      {&stages[2], mixed(10), "octave, GBW 1 MHz, mixed"},
      {&stages[2], same(10, 0.5), "octave, GBW 1 MHz, all flat"},
      {&stages[3], mixed(31), "third, mixed"},
      {&stages[3], same(31, 0), "third, all cut"},
      {&stages[4], mixed(31), "third E24, GBW 3 MHz, mixed"},
      {&stages[5], {1}, "1 kHz alone, boost"},
      {&stages[5], {0.2}, "1 kHz alone, 20 %"},
      {&stages[6], {1}, "16 kHz alone, GBW 1 MHz, boost"},
  };
  std::ostringstream netlist;
  design::report::writeNetlist(netlist, "the table", circuits, design::Sweep{20, 20000, 121});
  const SpiceRun spice = runSpice(netlist.str(), circuits.size());
  ASSERT_EQ(spice.frequencies.size(), 121u);
  for (std::size_t c = 0; c < circuits.size(); ++c) {
    double worstDb = 0, worstDegrees = 0;
    for (std::size_t i = 0; i < spice.frequencies.size(); ++i) {
      const auto ours = design::stageGain(*circuits[c].stage, circuits[c].wipers, spice.frequencies[i]);
      const auto theirs = spice.outputs[c][i];
      worstDb = std::max(worstDb, std::fabs(design::decibels(ours) - design::decibels(theirs)));
      worstDegrees = std::max(worstDegrees, std::fabs(std::arg(ours / theirs)) * 180 / std::numbers::pi);
    }
    EXPECT_LT(worstDb, 0.01) << circuits[c].label;
    EXPECT_LT(worstDegrees, 0.1) << circuits[c].label;
  }
}

// Every op-amp output and the source's current, against ngspice's on the
// netlist the tool writes: the stage's output and each band's follower within
// a hundredth of a dB and a tenth of a degree of the nodal solve, and the
// input impedance V(in)/I(in) as closely.
TEST(EqualiserAgainstSpice, EveryOpAmpOutputAndTheInputImpedance) {
  const auto octave = design::octaveBands();
  const auto third = design::thirdOctaveBands();
  const double qOctave = design::qForOctaves(1);
  const double qThird = design::qForOctaves(1.0 / 3);
  std::vector<Stage> stages{
      stageOf(octave, qOctave, false),       // 0
      stageOf(octave, qOctave, false, 1e6),  // 1
      stageOf(third, qThird, false),         // 2
      stageOf(third, qThird, true, 3e6),     // 3
      stageOf(octave, qOctave, true, 3e6),   // 4: RIN = RFB 6.8 k, pots 47 k, as a range chooses them
  };
  stages[4].rin = stages[4].rfb = 6800;
  stages[4].pot = 47000;
  const std::vector<Circuit> circuits{
      {&stages[0], same(10, 0.5), "octave, all flat"},
      {&stages[0], same(10, 1), "octave, all boost"},
      {&stages[0], mixed(10), "octave, mixed"},
      {&stages[1], same(10, 1), "octave, GBW 1 MHz, all boost"},
      {&stages[1], same(10, 0), "octave, GBW 1 MHz, all cut"},
      {&stages[1], mixed(10), "octave, GBW 1 MHz, mixed"},
      {&stages[2], same(31, 1), "third, all boost"},
      {&stages[2], same(31, 0.5), "third, all flat"},
      {&stages[3], mixed(31), "third E24, GBW 3 MHz, mixed"},
      {&stages[3], same(31, 0.5), "third E24, GBW 3 MHz, all flat"},
      {&stages[4], mixed(10), "octave E24, 6.8 k and 47 k, GBW 3 MHz, mixed"},
  };
  // Per circuit: its output, each follower, then the source's current.
  std::vector<std::string> vectors;
  for (std::size_t c = 0; c < circuits.size(); ++c) {
    vectors.push_back("v(" + design::report::outputNode(c) + ")");
    for (std::size_t b = 0; b < circuits[c].stage->bands.size(); ++b)
      vectors.push_back("v(" + design::report::followerNode(c, b) + ")");
    vectors.push_back("i(" + design::report::sourceName(c) + ")");
  }
  std::ostringstream netlist;
  design::report::writeNetlist(netlist, "the nodes", circuits, design::Sweep{20, 20000, 121});
  const SpiceRun spice = runSpice(netlist.str(), vectors);
  ASSERT_EQ(spice.frequencies.size(), 121u);
  std::size_t column = 0;
  double worstNodeDb = 0, worstImpedanceDb = 0;
  for (const Circuit& c : circuits) {
    const std::size_t first = column;
    column += c.stage->bands.size() + 2;
    const std::vector<double>& f = spice.frequencies;
    const design::InputImpedance z = design::inputImpedance(*c.stage, c.wipers, f);
    design::StageNodes nodes;
    for (std::size_t i = 0; i < f.size(); ++i) {
      design::solveNodes(*c.stage, c.wipers, f[i], nodes);
      std::vector<std::complex<double>> ours{nodes.output};
      ours.insert(ours.end(), nodes.followers.begin(), nodes.followers.end());
      for (std::size_t k = 0; k < ours.size(); ++k) {
        const std::complex<double> theirs = spice.outputs[first + k][i];
        const double db = std::fabs(design::decibels(ours[k]) - design::decibels(theirs));
        worstNodeDb = std::max(worstNodeDb, db);
        EXPECT_LT(db, 0.01) << c.label << ", node " << k << " at " << f[i];
        EXPECT_LT(std::fabs(std::arg(ours[k] / theirs)) * 180 / std::numbers::pi, 0.1) << c.label << ", node " << k;
      }
      // The source's own current flows the other way: Zin = V(in) / −i(VIN).
      const std::complex<double> theirs = -1.0 / spice.outputs[first + ours.size()][i];
      if (std::isinf(std::abs(z.ohms[i]))) {
        // All at full boost with ideal op-amps: P follows N and draws nothing;
        // SPICE's op-amp of finite gain leaves a trickle.
        EXPECT_GT(std::abs(theirs), 1e9) << c.label << " at " << f[i];
        continue;
      }
      const double db = std::fabs(design::decibels(z.ohms[i]) - design::decibels(theirs));
      worstImpedanceDb = std::max(worstImpedanceDb, db);
      EXPECT_LT(db, 0.01) << c.label << ", impedance at " << f[i];
      EXPECT_LT(std::fabs(std::arg(z.ohms[i] / theirs)) * 180 / std::numbers::pi, 0.1) << c.label;
    }
  }
  std::printf("worst difference from ngspice: nodes %.3g dB, input impedance %.3g dB\n", worstNodeDb, worstImpedanceDb);
}

// The taper advice against ngspice: each band's gain at its centre at every
// tenth of the travel of each taper, the others flat, in the netlist the tool
// writes; the steps, the steepest and the most even taper from ngspice's
// voltages agree with the advice's.
TEST(EqualiserAgainstSpice, TaperAdviceFromTheVoltagesAtEveryTenthOfTravel) {
  Stage stage = stageOf(design::octaveBands(), design::qForOctaves(1), true, 3e6);
  stage.rin = stage.rfb = 9100;  // a --range 12 stage, as bought
  stage.pot = 47000;
  const std::vector<std::size_t> bands{0, 5, 9};
  const std::array<design::Taper, 3> tapers{design::Taper::linear, design::Taper::log, design::Taper::w};
  for (const std::size_t b : bands) {
    std::vector<Circuit> circuits;
    for (const design::Taper taper : tapers) {
      for (int i = 0; i <= 10; ++i) {
        std::vector<double> wipers = same(stage.bands.size(), 0.5);
        wipers[b] = design::wiperAt(taper, i / 10.0);
        circuits.push_back({&stage, wipers, "step"});
      }
    }
    const double centre = stage.bands[b].centre;
    std::ostringstream netlist;
    design::report::writeNetlist(netlist, "tapers", circuits, design::Sweep{centre, centre * 10, 11});
    const SpiceRun spice = runSpice(netlist.str(), circuits.size());
    // Ten points a decade from the centre (one a decade from a start that is
    // not a round number never ends in ngspice 39): the first is the centre.
    ASSERT_FALSE(spice.frequencies.empty());
    ASSERT_NEAR(spice.frequencies[0], centre, centre * 1e-12);
    const design::BandTaperAdvice advice = design::bandTaperAdvice(stage, b);
    double leastUnevenness = INFINITY;
    design::Taper evenest = design::Taper::linear;
    for (std::size_t k = 0; k < tapers.size(); ++k) {
      double steepest = 0;
      const double range =
          std::fabs(design::decibels(spice.outputs[11 * k + 10][0]) - design::decibels(spice.outputs[11 * k][0]));
      for (std::size_t i = 0; i < 10; ++i) {
        steepest = std::max(steepest, std::fabs(design::decibels(spice.outputs[11 * k + i + 1][0]) -
                                                design::decibels(spice.outputs[11 * k + i][0])));
      }
      EXPECT_NEAR(advice.tapers[k].steepest, steepest, 0.01) << b << " " << k;
      EXPECT_NEAR(advice.range, range, 0.01) << b;
      EXPECT_NEAR(advice.tapers[k].unevenness, steepest / (range / 10), 1e-3) << b << " " << k;
      if (steepest / range < leastUnevenness) {
        leastUnevenness = steepest / range;
        evenest = tapers[k];
      }
    }
    EXPECT_EQ(advice.best, evenest) << b;
  }
}

TEST(EqualiserClosedForms, AllFlatWithEqualResistorsIsExactlyNothing) {
  for (const auto& centres : {design::octaveBands(), design::thirdOctaveBands()}) {
    for (const bool standard : {false, true}) {
      const Stage stage = stageOf(centres, 1.414, standard);
      for (const double f : design::frequenciesOf({20, 20000, 50}))
        EXPECT_EQ(design::decibels(design::stageGain(stage, same(centres.size(), 0.5), f)), 0.0) << f;
    }
  }
}

// The branch's admittance in its closed form, Y = s·C1·(1 + s·C2·R1) /
// (1 + s·R1·(C1 + C2) + s²·R1·R2·C1·C2): one band at full boost gives 1 + RFB·Y.
TEST(EqualiserClosedForms, OneBandAtFullBoostIsOnePlusFeedbackTimesAdmittance) {
  for (const double centre : {31.5, 1000.0, 16000.0}) {
    const Stage stage = stageOf({{centre, centre}}, 2, false);
    const design::Parts& p = stage.bands[0].parts;
    for (const double f : design::frequenciesOf({20, 20000, 40})) {
      const std::complex<double> s(0, 2 * std::numbers::pi * f);
      const auto y =
          s * p.c1 * (1.0 + s * p.c2 * p.r1) / (1.0 + s * p.r1 * (p.c1 + p.c2) + s * s * p.r1 * p.r2 * p.c1 * p.c2);
      const auto expected = 1.0 + stage.rfb * y;
      const auto gain = design::stageGain(stage, std::vector<double>{1}, f);
      EXPECT_NEAR(std::abs(gain / expected - 1.0), 0, 1e-12) << centre << " at " << f;
    }
  }
}

}  // namespace
