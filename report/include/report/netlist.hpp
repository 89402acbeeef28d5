#pragma once

// The equaliser as a SPICE netlist that ngspice reads: one copy of the stage
// per circuit asked for, each driven by its own source of AC 1 V, so that its
// output node's voltage is the gain.

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/stage.hpp"

namespace design::report {

struct Circuit {
  const Stage* stage = nullptr;
  std::vector<double> wipers;  // one per band, 0 to 1 from P
  std::string label;           // told in a comment beside its output node
};

// The output node of circuit `index` (from 0): "out1", "out2", ...
std::string outputNode(std::size_t index);

// The netlist, with an AC analysis over `sweep` (log-spaced, points per decade).
void writeNetlist(std::ostream& out, std::string_view title, std::span<const Circuit> circuits, const Sweep& sweep);

}  // namespace design::report
