#pragma once

// The parts list of the built stage, as a builder orders from it: every part
// of every channel's board a line (op-amps as the packages they come in,
// with their supply decoupling), each with what a distributor asks for
// (dielectric and voltage of a capacitor, type and power of a resistor,
// taper, gangs and detent of a pot, the tolerance of each), and totals that
// count everything. Read from the one description of the built circuit.

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "model/built_circuit.hpp"
#include "report/output.hpp"

namespace design::report {

struct BomLine {
  std::vector<std::string> references;  // in natural order
  std::size_t quantity = 0;             // for every channel
  std::string value;                    // "4.7 nF", "dual op-amp"
  std::string description;
  std::string part;                  // the text form's: "capacitor", "dual-gang potentiometer", "op-amp"
  std::string attributes;            // and its short attributes: "C0G/NP0 50 V ±5%"
  std::string type;                  // "C0G/NP0 ceramic", "metal film", "slide potentiometer", "op-amp"
  std::optional<double> volts;       // a capacitor's rating
  std::optional<double> watts;       // a resistor's rating
  std::optional<double> worstWatts;  // and the most it could dissipate
  std::optional<double> tolerance;   // relative, ±
  std::string taper;                 // a pot's
  std::size_t gangs = 1;
  std::optional<bool> detent;  // a pot's centre detent
  std::string package;         // an op-amp's
  std::string series;
  double si = 0;     // the value in farads or ohms; 0 for an op-amp
  std::string unit;  // "F", "ohm", ""
};

struct Bom {
  std::vector<BomLine> lines;
  std::size_t channels = 1;
  std::size_t parts = 0;       // the sum of the quantities
  std::size_t packages = 0;    // op-amp packages, all channels
  std::size_t amplifiers = 0;  // the amplifiers they hold that are used
};

Bom billOfMaterials(const BuiltCircuit& built);

// Text (a heading, aligned columns, totals), CSV (one line per part, the
// columns BOM tools read: References, Quantity, Value, Description, then the
// attributes) or JSON (the totals and the same lines).
void writeBillOfMaterials(std::ostream& out, Format format, const Bom& bom, const std::string& title);

}  // namespace design::report
