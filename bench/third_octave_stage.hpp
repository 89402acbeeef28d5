#pragma once

// The stage the equaliser's benchmarks measure: the 31 third-octave bands of
// ISO 266 with E24 parts (R1 1 kΩ, R2 100 kΩ) in the default stage, and
// sliders in several places.

#include <vector>

#include "model/bands.hpp"
#include "model/plan.hpp"
#include "model/stage.hpp"

namespace bench {

inline design::Stage thirdOctaveStage(const design::OpAmp& opAmp) {
  design::Stage stage{"E24", 3300, 3300, 10000, opAmp, {}};
  const auto e24 = design::findSeries("E24");
  for (const design::BandCentre& c : design::thirdOctaveBands()) {
    const design::BandPlan plan =
        design::planBand(design::Targets{c.exact, design::qForOctaves(1.0 / 3), 1000, 100000}, e24, false);
    stage.bands.push_back({c.nominal, c.exact, plan.standard->parts});
  }
  return stage;
}

inline std::vector<double> someWipers(std::size_t n) {
  std::vector<double> x;
  for (std::size_t i = 0; i < n; ++i) x.push_back(static_cast<double>(i % 11) / 10);
  return x;
}

}  // namespace bench
