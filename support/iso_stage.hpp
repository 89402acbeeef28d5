#pragma once

// A stage of the ISO bands for the tests against ngspice: RIN = RFB 3.3 kΩ,
// pots 10 kΩ, each band with Q `q`, R1 1 kΩ and R2 100 kΩ, its ideal
// capacitors or the nearest E24 pair.

#include <vector>

#include "model/bands.hpp"
#include "model/eseries.hpp"
#include "model/plan.hpp"
#include "model/stage.hpp"

namespace testing_support {

inline design::Stage isoStage(const std::vector<design::BandCentre>& centres, double q, bool standard,
                              const design::OpAmp& opAmp) {
  design::Stage stage{standard ? "E24" : "ideal", 3300, 3300, 10000, opAmp, {}};
  const auto e24 = design::findSeries("E24");
  for (const auto& c : centres) {
    const design::BandPlan plan =
        design::planBand(design::Targets{c.exact, q, 1000, 100000}, standard ? e24 : std::nullopt, false);
    stage.bands.push_back({c.nominal, c.exact, standard ? plan.standard->parts : plan.ideal});
  }
  return stage;
}

}  // namespace testing_support
