/*
 * Turns the last stage of an equaliser into a circuit with real parts and writes that circuit as a
 * parts list or a schematic. builtStageOf gathers the options and the equaliser's series into a
 * BuildChoice and hands it to buildCircuit. Both writers take a BuiltCircuit, together with the
 * ShownEqualiser whose title heads the output. The parts list goes to the caller's stream, while
 * the schematic goes through World to a file, if one was asked for.
 */
#include "cli/built_stage.hpp"

#include <sstream>

#include "cli/shared_options.hpp"
#include "report/bill_of_materials.hpp"
#include "report/quantity.hpp"
#include "report/schematic_svg.hpp"

namespace design::cli {

// The equaliser must hold at least one stage, because back() on an empty vector is undefined.
BuiltCircuit builtStageOf(const Arguments& args, const ShownEqualiser& shown, std::size_t channels,
                          double supplyVolts) {
  const Equaliser& eq = shown.eq;
  const Stage& stage = eq.stages.back();
  BuildChoice choice;
  choice.channels = channels;
  choice.supplyVolts = supplyVolts;
  // Once either tolerance option is given, readTolerances returns both, with 0 for the one left
  // out. Copying just what was typed keeps BuildChoice's own default for the other instead of
  // calling those parts exact.
  if (const std::optional<Tolerances> t = readTolerances(args)) {
    if (args.has("c-tolerance")) choice.capacitorTolerance = t->capacitors;
    if (args.has("r-tolerance")) choice.resistorTolerance = t->resistors;
  }
  // The range's one standard value serves as both input and feedback resistor. Without a range,
  // BuildChoice's defaults stay.
  if (eq.range) {
    choice.inputResistor = choice.feedbackResistor = eq.range->standard;
    choice.inputSeries = eq.range->seriesName;
  }
  choice.capacitorSeries = stage.partsName == "ideal" ? "" : eq.capacitorSeries;
  choice.resistorSeries = eq.resistorSeries;
  choice.taper = eq.taper;
  return buildCircuit(stage, choice);
}

namespace {

std::string schematicTitle(const ShownEqualiser& shown, const BuiltCircuit& built) {
  return "Schematic: " + shown.title + "; pots " + std::string(taperName(built.taper));
}

}  // namespace

void writeBomOf(std::ostream& out, report::Format format, const ShownEqualiser& shown, const BuiltCircuit& built) {
  std::string title = "Parts list: " + shown.title + "; pots " + std::string(taperName(built.taper)) +
                      "; supply \u00b1" + report::plainNumber(built.supplyVolts) +
                      " V (every rating above it); tolerances as on each line";
  // One amplifier for each nominal and one for the stage: ten bands take 11, so two channels take
  // 22, shown as 11 a channel.
  const std::size_t amplifiers = built.nominals.size() + 1;
  title += "; " + std::to_string(amplifiers * built.channels) + " op-amps (" +
           (built.channels > 1 ? std::to_string(amplifiers) + " a channel: " : "") +
           "the stage's and a follower per band) in packages of " + std::to_string(built.opAmps.amplifiersPerPackage);
  if (built.partsName == "ideal") title += "; ideal capacitors, from no series (add --series to buy them)";
  report::writeBillOfMaterials(out, format, report::billOfMaterials(built), title);
}

void writeSchematicFileOf(const Arguments& args, const ShownEqualiser& shown, const BuiltCircuit& built, World& world) {
  // Checked before the path, so a wrong word is refused even when no schematic is asked for.
  const std::string bands = args.text("schematic-bands").value_or("all");
  if (bands != "all" && bands != "one")
    throw InputError(args.quoted("schematic-bands") + ": expected all or one", {"schematic-bands"});
  const std::optional<std::string> path = args.text("schematic");
  if (!path) return;
  // The drawing is finished in memory first, so an exception while drawing comes before World is
  // asked to write.
  std::ostringstream svg;
  report::writeSchematicSvg(
      svg, built,
      report::SchematicChoice{schematicTitle(shown, built),
                              built.channels == 1 ? "One channel" : "Channel 1 of " + std::to_string(built.channels),
                              bands == "all"});
  world.writeWholeFile(*path, svg.str());
}

}  // namespace design::cli
