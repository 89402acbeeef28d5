#pragma once

// The equaliser as the `eq` command reads it from its arguments: the stage
// with the ideal parts and, with a series or a file of standard parts, the
// stage with those; the slider settings asked for; the sweep.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"
#include "model/slider.hpp"
#include "model/stage.hpp"

namespace design::cli {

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

// The equaliser of `eq`'s arguments; throws InputError for one that cannot
// be used, and notes values far from audio circuits in `warnings`.
Equaliser readEqualiser(const Arguments& args, Warnings& warnings, World& world);

// The band whose nominal frequency `text` names; `what` names it in messages.
std::size_t findBand(const std::vector<StageBand>& bands, const std::string& text, const std::string& what);

// A whole number from `least` to `most`, or none when the option is not given.
std::optional<std::size_t> readCount(const Arguments& args, std::string_view name, std::size_t least,
                                     std::size_t most);

// A frequency as a label shows it: "31.5 Hz", "1 kHz".
std::string centreText(double frequency);

}  // namespace design::cli
