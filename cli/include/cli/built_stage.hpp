#pragma once

// `gyrator eq`'s built stage: the one description of the circuit that the
// parts list and the schematic read, made from the equaliser and the
// options that say how it is built (channels, tolerances).

#include <optional>
#include <ostream>
#include <string>

#include "cli/arguments.hpp"
#include "cli/equaliser.hpp"
#include "cli/world.hpp"
#include "model/built_circuit.hpp"
#include "report/output.hpp"

namespace design::cli {

// The stage that is built (the standard parts where there are some), with
// RIN and RFB as bought; throws InputError for a tolerance that cannot be used.
BuiltCircuit builtStageOf(const Arguments& args, const ShownEqualiser& shown, std::size_t channels, double supplyVolts);

void writeBomOf(std::ostream& out, report::Format format, const ShownEqualiser& shown, const BuiltCircuit& built);

// --schematic FILE: the SVG of the built stage, written whole or not at all;
// --schematic-bands all or one.
void writeSchematicFileOf(const Arguments& args, const ShownEqualiser& shown, const BuiltCircuit& built, World& world);

}  // namespace design::cli
