#pragma once

// The bands that `bands` and `eq` name by their operands, and their Q.

#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.hpp"
#include "cli/shared_options.hpp"
#include "model/bands.hpp"

namespace design::cli {

// The bands named by the operands: octave, third, or frequencies apart or
// in comma-separated lists.
struct BandSet {
  std::string title;
  std::vector<BandCentre> centres;
  std::optional<double> spacing;  // octaves, for the default Q
};
BandSet readBandSet(const Arguments& args);

// The Q of -q or -b, or the set's own: its spacing in octaves.
QChoice readBandQ(const Arguments& args, const BandSet& set);

}  // namespace design::cli
