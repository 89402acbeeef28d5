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
// The output of band `band`'s follower in circuit `index` (both from 0): "o1_1", "o1_2", ...
std::string followerNode(std::size_t index, std::size_t band);
// The source of circuit `index`: "VIN1", ...; the source's own current, i(VIN1)
// in ngspice, flows into its + end, the opposite of the stage's input current.
std::string sourceName(std::size_t index);

// The netlist, with an AC analysis over `sweep` (log-spaced, points per decade).
void writeNetlist(std::ostream& out, std::string_view title, std::span<const Circuit> circuits, const Sweep& sweep);

}  // namespace design::report
