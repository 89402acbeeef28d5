#pragma once

// eq's views of the op-amp outputs and of the input: --show headroom (the
// largest gain of every op-amp output, the largest input before one leaves
// its output swing on the supply, the slew rate that input needs), its plot
// and picture, and --show impedance (what the stage puts on its source).
// Also the pieces of eq's answers that every view shares, from
// equaliser_command.cpp.

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/arguments.hpp"
#include "cli/equaliser.hpp"
#include "model/opamps.hpp"
#include "report/output.hpp"
#include "report/plot.hpp"

namespace design::cli {

// Shared with the other views of eq (equaliser_command.cpp).
void writeHeader(std::ostream& out, const ShownEqualiser& shown, std::size_t width = 80);
std::string stageText(const Equaliser& eq);
report::Record stageFields(const Stage& stage, const std::optional<RangeChoice>& range = std::nullopt);
std::string partsTitle(const Stage& stage);  // "Ideal parts", "E24 parts"
std::string partsName(const Stage& stage);   // "ideal parts", "E24 parts"
std::string dbText(double db);               // "+12.46", "-3.10", "0.00"
std::string degreesText(double degrees);     // "-12.5"

// The sliders of these views: each --set, or flat where none is given.
struct NodeSetting {
  std::string label;
  std::vector<double> wipers;
};
std::vector<NodeSetting> nodeSettings(const Arguments& args, const ShownEqualiser& shown);

// The supply (--supply, ±volts) and the swing of the stage's op-amps on it:
// the named part's, or within 1.5 V of each rail for ideal and bare ones.
struct Supply {
  double volts = 15;       // each rail's, ±
  double fromRails = 1.5;  // V
  const OpAmpModel* model = nullptr;
  double swing() const { return volts - fromRails; }  // volts peak
};
// Throws InputError for a supply that is no number, or one the op-amps are not made for.
Supply readSupply(const Arguments& args, const OpAmp& opAmp);

void writeHeadroom(std::ostream& out, report::Format format, const ShownEqualiser& shown,
                   const std::vector<NodeSetting>& settings, const Supply& supply);
// The stage's output and its highest follower over the sweep, at each
// setting and at the worst, as the terminal plot and the SVG draw them.
report::Plot headroomPlot(const ShownEqualiser& shown, const std::vector<NodeSetting>& settings);

void writeImpedance(std::ostream& out, report::Format format, const ShownEqualiser& shown,
                    const std::vector<NodeSetting>& settings);

}  // namespace design::cli
