#pragma once

// The equaliser as the `eq` command reads it from its arguments: the stage
// with the ideal parts and, with a series or a file of standard parts, the
// stage with those; the slider settings asked for; the sweep.

#include <optional>
#include <string>
#include <vector>

#include "design/slider.hpp"
#include "design/stage.hpp"

namespace design {

struct RangeChoice {
  double decibels = 0;     // asked for: ±
  double resistor = 0;     // RIN = RFB that gives it
  double pot = 0;          // with this pot
  bool potChosen = false;  // the pot chosen too, not given
  std::string seriesName;  // the series its standard value is taken from
  double standard = 0;     // that value
  double standardDecibels = 0;  // and the range it gives
};

struct Equaliser {
  std::string title;             // the bands and how their parts were found
  std::vector<Stage> stages;     // the ideal parts first, then the standard ones if any
  std::string capacitorSeries;   // the standard C1 and C2 from this series
  std::string resistorSeries;    // R1 and R2 from this series; empty: as given
  Taper taper = Taper::linear;
  std::optional<RangeChoice> range;
  std::vector<Setting> settings;
  Sweep sweep;
};

}  // namespace design
