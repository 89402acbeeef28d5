// The op-amps by name and the stage's noise: the table's figures as their
// data sheets give them, and the noise against closed forms of small circuits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/circuit.hpp"
#include "model/noise.hpp"
#include "model/opamps.hpp"
#include "model/stage.hpp"

namespace {

TEST(OpAmps, FoundByNameInAnyCaseWithTheirDataSheetFigures) {
  struct Case {
    const char* asked;
    const char* name;
    double gbw;
    double noise;  // nV/√Hz
    int perPackage;
  };
  for (const Case& c : {Case{"tl072", "TL072", 3e6, 18, 2}, Case{"TL074", "TL074", 3e6, 18, 4},
                        Case{"Ne5532", "NE5532", 10e6, 5, 2}, Case{"opa2134", "OPA2134", 8e6, 8, 2},
                        Case{"LM4562", "LM4562", 55e6, 2.7, 2}, Case{"GENERIC", "generic", 1e6, 20, 1}}) {
    const design::OpAmpModel* m = design::findOpAmp(c.asked);
    ASSERT_NE(m, nullptr) << c.asked;
    EXPECT_EQ(m->name, c.name);
    EXPECT_EQ(m->gbw, c.gbw);
    EXPECT_NEAR(m->voltageNoise * 1e9, c.noise, 1e-9);
    EXPECT_EQ(m->amplifiersPerPackage, c.perPackage);
    EXPECT_FALSE(m->source.empty());
    EXPECT_LT(m->minSupply, m->maxSupply);
    const design::OpAmp response = design::opAmpOf(*m);
    EXPECT_EQ(response.gbw, m->gbw);
    EXPECT_EQ(response.dcGain, m->dcGain);
  }
  for (const char* unknown : {"", "TL07", "TL0722", "NE 5532"})
    EXPECT_EQ(design::findOpAmp(unknown), nullptr) << unknown;
}

TEST(OpAmps, TheCornerGivesBackTheDataSheetsLowFrequencySpotFigures) {
  // NE5532: 8 nV/√Hz and 2.7 pA/√Hz at 30 Hz; LM4562: 6.4 nV/√Hz and 3.1 pA/√Hz at 10 Hz.
  const design::OpAmpModel& ne = *design::findOpAmp("NE5532");
  EXPECT_NEAR(design::voltageNoiseAt(ne, 30) * 1e9, 8, 0.01);
  EXPECT_NEAR(design::currentNoiseAt(ne, 30) * 1e12, 2.7, 0.01);
  EXPECT_NEAR(design::voltageNoiseAt(ne, 1e5) * 1e9, 5, 0.01);
  const design::OpAmpModel& lm = *design::findOpAmp("LM4562");
  EXPECT_NEAR(design::voltageNoiseAt(lm, 10) * 1e9, 6.4, 0.01);
  EXPECT_NEAR(design::currentNoiseAt(lm, 10) * 1e12, 3.1, 0.01);
  const design::OpAmpModel& tl = *design::findOpAmp("TL072");
  EXPECT_EQ(design::voltageNoiseAt(tl, 1), tl.voltageNoise);
}

}  // namespace

namespace {

using design::NoisePart;

TEST(Noise, AWeightingIsIec61672sTable) {
  // IEC 61672-1's table of the A weighting, in dB to a tenth, at the exact
  // frequencies of its nominal ones: 1 kHz·10^(n/10).
  const struct {
    int n;
    double db;
  } table[] = {{-17, -50.5}, {-15, -39.4}, {-10, -19.1}, {-6, -8.6}, {0, 0},    {3, 1.2},
               {6, 1.0},     {9, -1.1},    {10, -2.5},   {12, -6.6}, {13, -9.3}};
  for (const auto& row : table) {
    const double f = 1000 * std::pow(10, row.n / 10.0);
    EXPECT_NEAR(10 * std::log10(design::aWeighting(f)), row.db, 0.05) << f;
  }
}

TEST(Noise, IntegralIsExactForOneOverFNoiseAndCloseForWhite) {
  const std::vector<double> f = design::frequenciesOf({20, 20000, 1000});
  std::vector<double> white(f.size(), 2.0), pink;
  for (const double x : f) pink.push_back(1 / x);
  EXPECT_NEAR(design::integratedPower(f, white) / (2 * 19980), 1, 1e-5);
  EXPECT_NEAR(design::integratedPower(f, pink), std::log(1000.0), 1e-12);
  // The totals take the same rule.
  design::StageNoise noise{{design::NoiseSource{}}, f, white, white};
  EXPECT_NEAR(design::noiseTotals(noise).flat, std::sqrt(design::integratedPower(f, white)), 1e-12);
  EXPECT_NEAR(design::noiseTotals(noise).aWeighted, std::sqrt(design::integratedPower(f, white, true)), 1e-12);
}

// With no band, the stage is a follower behind RIN with RFB in its loop: at
// its output 4kT(RIN + RFB) + e² + i²(RIN² + RFB²), for an ideal op-amp.
TEST(Noise, AStageWithoutBandsIsTheFollowersClosedForm) {
  const design::OpAmpModel& m = *design::findOpAmp("NE5532");
  design::Stage stage{"ideal", 2200, 4700, 10000, design::OpAmp{std::nullopt, 1e5, &m}, {}};
  const std::vector<double> f{10, 100, 1000, 10000};
  const design::StageNoise noise = design::stageNoise(stage, {}, f);
  ASSERT_EQ(noise.sources.size(), 5u);
  const double kT4 = design::thermalDensity(1);
  for (std::size_t i = 0; i < f.size(); ++i) {
    const double e = design::voltageNoiseAt(m, f[i]), in = design::currentNoiseAt(m, f[i]);
    const double expected = kT4 * (2200 + 4700) + e * e + in * in * (2200.0 * 2200 + 4700.0 * 4700);
    EXPECT_NEAR(noise.total[i] / expected, 1, 1e-12) << f[i];
  }
  EXPECT_NEAR(kT4, 4 * 1.380649e-23 * 298.15, 1e-30);
}

// A pot's half at the end of its track is a wire: no source, and the other
// half the whole pot's. A bare op-amp adds no noise of its own.
TEST(Noise, SourcesOfTheCircuitAsItStands) {
  design::Stage stage{"ideal", 3300, 3300, 10000, design::OpAmp{3e6, 1e5}, {}};
  stage.bands.push_back({1000, 1000, *design::solve(1000, 1.414, 1000, 100000)});
  stage.bands.push_back({2000, 2000, *design::solve(2000, 1.414, 1000, 100000)});
  const std::vector<double> wipers{0, 1};
  const design::StageNoise bare = design::stageNoise(stage, wipers, std::vector<double>{1000});
  std::vector<NoisePart> parts;
  for (const auto& s : bare.sources) parts.push_back(s.part);
  EXPECT_EQ(parts, (std::vector<NoisePart>{NoisePart::rin, NoisePart::rfb, NoisePart::potToN, NoisePart::r1,
                                           NoisePart::r2, NoisePart::potToP, NoisePart::r1, NoisePart::r2}));
  EXPECT_EQ(bare.sources[2].ohms, 10000);
  stage.opAmp = design::opAmpOf(*design::findOpAmp("TL072"));
  EXPECT_EQ(design::stageNoise(stage, wipers, std::vector<double>{1000}).sources.size(), 8u + 3 + 2 * 2);
}

}  // namespace
