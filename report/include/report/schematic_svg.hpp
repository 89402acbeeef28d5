#pragma once

// The built stage as an SVG schematic, read from the one description of the
// built circuit: ANSI symbols, every part with its reference and value as the
// parts list names them, junctions dotted, the bands' pots joined to the
// stage by the net labels P and N. Every symbol carries data-ref, data-value
// and data-pins (pin:x,y), every wire, junction, ground and net label data-net,
// so that a program can read the drawn connections back.

#include <ostream>
#include <string>

#include "model/built_circuit.hpp"

namespace design::report {

struct SchematicChoice {
  std::string title;
  std::string subtitle;
  // Every band drawn; or the first drawn and every band's parts in a table.
  bool everyBand = true;
};

void writeSchematicSvg(std::ostream& out, const BuiltCircuit& built, const SchematicChoice& choice);

}  // namespace design::report
