// The worst settings, by brute force: for stages of a few bands, every
// corner of the sliders (each at full boost or full cut), and for fewer bands
// every slider at cut, flat or boost, lifts no op-amp output above the worst
// that worstNodes finds from all at boost and all at cut, and takes the input
// impedance no lower than all at cut.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "model/bands.hpp"
#include "model/circuit.hpp"
#include "model/nodes.hpp"
#include "model/plan.hpp"

namespace {

using design::Stage;

struct Case {
  std::string label;
  Stage stage;
  int levels = 2;  // the positions each slider takes: 2 the ends, 3 the ends and the middle
};

Stage stageOf(std::vector<design::BandCentre> centres, double octaves, std::optional<double> gbw, double rin,
              double rfb, double pot) {
  Stage stage{"ideal", rin, rfb, pot, design::OpAmp{gbw, 2e5, nullptr}, {}};
  for (const design::BandCentre& c : centres) {
    const design::BandPlan plan =
        design::planBand(design::Targets{c.exact, design::qForOctaves(octaves), 1000, 100000}, std::nullopt, false);
    stage.bands.push_back({c.nominal, c.exact, plan.ideal});
  }
  return stage;
}

std::vector<design::BandCentre> slice(const std::vector<design::BandCentre>& all, std::size_t from, std::size_t n) {
  return {all.begin() + static_cast<std::ptrdiff_t>(from), all.begin() + static_cast<std::ptrdiff_t>(from + n)};
}

TEST(WorstSetting, NoCornerOfTheSlidersIsWorseForAnOutputOrTheInput) {
  const auto octave = design::octaveBands();
  const auto third = design::thirdOctaveBands();
  const std::vector<Case> cases{
      {"octave, ideal", stageOf(octave, 1, std::nullopt, 3300, 3300, 10000), 2},
      {"octave, 1 MHz", stageOf(octave, 1, 1e6, 3300, 3300, 10000), 2},
      {"octave, RIN 1 k, RFB 4.7 k, pots 100 k", stageOf(octave, 1, std::nullopt, 1000, 4700, 100000), 2},
      {"octave's top five, 300 kHz", stageOf(slice(octave, 5, 5), 1, 3e5, 3300, 3300, 10000), 3},
      {"eight thirds, ideal", stageOf(slice(third, 14, 8), 1.0 / 3, std::nullopt, 3300, 3300, 10000), 2},
      {"five thirds, ideal", stageOf(slice(third, 15, 5), 1.0 / 3, std::nullopt, 3300, 3300, 10000), 3},
      {"eight thirds, 1 MHz", stageOf(slice(third, 14, 8), 1.0 / 3, 1e6, 6800, 6800, 47000), 2},
      {"six thirds at the top, 300 kHz", stageOf(slice(third, 25, 6), 1.0 / 3, 3e5, 3300, 3300, 10000), 3},
  };
  const std::vector<double> f = design::frequenciesOf(design::Sweep{20, 20000, 120});
  for (const Case& c : cases) {
    const design::WorstNodes worst = design::worstNodes(c.stage, f);
    const std::size_t n = c.stage.bands.size();
    const design::InputImpedance cut = design::inputImpedance(c.stage, std::vector<double>(n, 0.0), f);
    const double lowestAtCut = std::abs(cut.ohms[cut.lowest]);
    std::size_t corners = 1;
    for (std::size_t i = 0; i < n; ++i) corners *= static_cast<std::size_t>(c.levels);
    for (std::size_t code = 0; code < corners; ++code) {
      std::vector<double> x(n);
      for (std::size_t i = 0, rest = code; i < n; ++i, rest /= static_cast<std::size_t>(c.levels))
        x[i] = static_cast<double>(rest % static_cast<std::size_t>(c.levels)) / (c.levels - 1);
      const design::NodeSweep sweep = design::sweepNodes(c.stage, x, f);
      for (std::size_t k = 0; k < worst.peaks.size(); ++k)
        ASSERT_LE(sweep.peaks[k].gain, worst.peaks[k].gain * (1 + 1e-12)) << c.label << ", output " << k;
      const design::InputImpedance z = design::inputImpedance(c.stage, x, f);
      ASSERT_GE(std::abs(z.ohms[z.lowest]), lowestAtCut * (1 - 1e-12)) << c.label << ", setting " << code;
    }
  }
}

// The figures a builder has heard of: every third-octave slider up puts each
// follower about 12.8 dB above the input, the octave plan's 3.6 dB; and with
// ideal op-amps the worst is all at full boost, where a follower's wiper
// stands at the source's own voltage.
TEST(WorstSetting, FollowersOfTheDefaultPlansAtFullBoost) {
  const std::vector<double> f = design::frequenciesOf(design::Sweep{20, 20000, 1000});
  const struct {
    std::vector<design::BandCentre> centres;
    double octaves;
    double followerDb;
  } plans[] = {{design::thirdOctaveBands(), 1.0 / 3, 12.8}, {design::octaveBands(), 1, 3.6}};
  for (const auto& plan : plans) {
    const design::WorstNodes worst =
        design::worstNodes(stageOf(plan.centres, plan.octaves, std::nullopt, 3300, 3300, 10000), f);
    for (std::size_t k = 1; k < worst.peaks.size(); ++k) {
      EXPECT_TRUE(worst.atBoost[k]);
      EXPECT_NEAR(20 * std::log10(worst.peaks[k].gain), plan.followerDb, 0.15) << k;
    }
  }
}

}  // namespace
