/*
 * Turns a built circuit into a list of parts to order and writes that list as a text table, CSV or
 * JSON. Each passive component first becomes a line of its own; lines that agree in value, wording
 * and ratings are then merged, their references gathered and their quantities scaled by the number
 * of channels. The op-amps are added last, counted as packages, and the totals are taken once the
 * lines are complete. The writer works from the finished list alone, so the three formats share
 * the same quantities and order.
 */
#include "report/bill_of_materials.hpp"

#include <algorithm>
#include <map>
#include <tuple>

#include "report/parts_list.hpp"
#include "report/quantity.hpp"

namespace design::report {

namespace {

std::string dielectricName(Dielectric d) {
  // There is no default case, so a compiler that checks enum switches can point out a new
  // dielectric that has no name here.
  switch (d) {
    case Dielectric::c0g: return "C0G/NP0 ceramic";
    case Dielectric::polypropylene: return "polypropylene film";
    case Dielectric::polyester: return "polyester (PET) film";
    case Dielectric::x7r: return "X7R ceramic";
  }
  return "";
}

std::string taperText(Taper taper) {
  switch (taper) {
    case Taper::linear: return "linear (B)";
    case Taper::log: return "log (A)";
    case Taper::w: return "W (two log halves)";
  }
  return "";
}

// The tolerance is held as a fraction, so 0.05 gives "±5%"; without one the text is empty.
std::string percentText(const std::optional<double>& tolerance) {
  return tolerance ? "\u00b1" + plainNumber(*tolerance * 100) + "%" : "";
}

std::string gangText(std::size_t gangs) {
  return gangs == 1 ? "single-gang" : gangs == 2 ? "dual-gang" : std::to_string(gangs) + "-gang";
}

// Describes one component by itself, with one reference and the quantity left for billOfMaterials
// to work out. Taper, gangs and detent come from the circuit, not the component, so they are the
// same for all its potentiometers.
BomLine lineOf(const Component& c, const BuiltCircuit& built) {
  BomLine line;
  line.references = {c.reference};
  line.tolerance = c.tolerance;
  line.series = c.series;
  line.si = c.value;
  switch (c.kind) {
    case ComponentKind::capacitor:
      line.unit = "F";
      line.value = seriesValueText(c.value, Unit::farad, c.series);
      line.type = dielectricName(c.dielectric);
      line.volts = c.ratedVolts;
      line.part = "capacitor";
      // The attributes go to the text table, while CSV and JSON carry the longer description. The
      // description is also part of the grouping key, so a decoupling capacitor stays on another
      // line than a signal capacitor of the same value and rating.
      line.attributes = line.type + " " + plainNumber(c.ratedVolts) + " V " + percentText(c.tolerance) +
                        (c.role == ComponentRole::decoupling ? ", decoupling" : "");
      line.description =
          "Capacitor, " + line.type + ", " + plainNumber(c.ratedVolts) + " V, " + percentText(c.tolerance) +
          (c.role == ComponentRole::decoupling ? ", supply decoupling at an op-amp package's V+ or V- pin"
                                               : ", non-polarised");
      break;
    case ComponentKind::resistor:
      line.unit = "ohm";
      line.value = seriesValueText(c.value, Unit::ohm, c.series);
      line.type = "metal film";
      line.watts = c.ratedWatts;
      line.worstWatts = c.worstWatts;
      line.part = "resistor";
      line.attributes = "metal film " + plainNumber(c.ratedWatts) + " W " + percentText(c.tolerance);
      line.description = "Resistor, metal film, " + plainNumber(c.ratedWatts) + " W, " + percentText(c.tolerance);
      break;
    case ComponentKind::potentiometer:
      line.unit = "ohm";
      line.value = seriesValueText(c.value, Unit::ohm, c.series);
      line.type = "slide potentiometer";
      line.taper = taperText(built.taper);
      // A potentiometer has one gang for each channel and so serves all of them; the quantity is
      // worked out from this later.
      line.gangs = built.channels;
      line.detent = built.centreDetent;
      line.part = line.gangs == 1
                      ? "potentiometer"
                      : (line.gangs == 2 ? std::string("dual") : std::to_string(line.gangs)) + "-gang potentiometer";
      line.attributes = "slide, " + line.taper + (built.centreDetent ? ", centre detent" : ", no detent") + ", " +
                        percentText(c.tolerance);
      line.description =
          "Slide potentiometer, " + line.taper + ", " + gangText(line.gangs) +
          (built.channels > 1 ? " (one gang a channel)" : "") + ", " +
          (built.centreDetent ? "centre detent" : "no centre detent (the middle of a log track is not flat)") +
          ", track " + percentText(c.tolerance);
      break;
    case ComponentKind::amplifier: break;
  }
  return line;
}

// Puts capacitors first, then resistors, then potentiometers. The last two are both in ohms, so
// the resistor's type has to be tested before the unit.
int kindOrder(const BomLine& line) {
  if (line.unit == "F") return 0;
  if (line.type == "metal film") return 1;
  return line.unit == "ohm" ? 2 : 3;
}

}  // namespace

Bom billOfMaterials(const BuiltCircuit& built) {
  using Key = std::tuple<int, double, std::string, std::string, std::string, std::optional<double>,
                         std::optional<double>, std::optional<double>>;
  // The map both merges equal parts and sets the order of the list: by kind, then by rising value,
  // with the remaining fields separating parts that differ only in wording, series, tolerance or
  // rating.
  std::map<Key, BomLine> grouped;
  for (const Component& c : built.components) {
    // Amplifiers are bought by the package, so they are counted from the packages further down.
    if (c.kind == ComponentKind::amplifier) continue;
    BomLine line = lineOf(c, built);
    const Key key{kindOrder(line), line.si,        line.value, line.description,
                  line.series,     line.tolerance, line.volts, line.watts};
    // For a key already present, emplace leaves the stored line as it is, and only the new
    // reference is added to it.
    auto [at, added] = grouped.emplace(key, line);
    if (!added) at->second.references.push_back(c.reference);
  }
  Bom bom;
  bom.channels = built.channels;
  for (auto& [key, line] : grouped) {
    // References were gathered in component order; the table shortens them with referenceRuns, and
    // the other formats list them as they stand here.
    std::sort(line.references.begin(), line.references.end(), naturalLess);
    // The components describe one channel. With two channels, four equal resistors make 8, but one
    // dual-gang potentiometer stays 1, since it already spans both.
    line.quantity = line.references.size() * (line.gangs > 1 ? 1 : built.channels);
    bom.lines.push_back(std::move(line));
  }
  // The op-amps as packages, after the passive parts.
  if (!built.packages.empty()) {
    // All packages are of the circuit's one op-amp type, so a single line holds them.
    const OpAmpPackage& p = built.opAmps;
    BomLine line;
    for (const PackageUse& use : built.packages) {
      line.references.push_back(use.reference);
      // Counts the amplifiers listed for each package: with two channels, packages listing 2 and 1
      // amplifiers give 4 packages and 6 amplifiers.
      bom.amplifiers += use.amplifiers.size() * built.channels;
    }
    line.quantity = built.packages.size() * built.channels;
    const std::string kind = p.amplifiersPerPackage == 1 ? "single" : p.amplifiersPerPackage == 4 ? "quad" : "dual";
    line.value = p.generic ? kind + " op-amp" : p.name;
    line.type = "op-amp";
    line.part = "op-amp";
    line.attributes = p.package + (p.generic ? ", any usual audio " + kind : "");
    line.package = p.package;
    line.description = (p.generic ? "Op-amp, " + p.name + ": any usual audio " + kind + " op-amp (no model named)"
                                  : "Op-amp, " + p.name + ", " + kind) +
                       ", " + p.package + ", supply \u00b1" + plainNumber(built.supplyVolts) + " V on pins " +
                       p.positivePin + " (V+) and " + p.negativePin + " (V-)";
    bom.packages = line.quantity;
    bom.lines.push_back(std::move(line));
  }
  // Summed after the op-amp line is in, so that packages count as parts too.
  for (const BomLine& line : bom.lines) bom.parts += line.quantity;
  return bom;
}

void writeBillOfMaterials(std::ostream& out, Format format, const Bom& bom, const std::string& title) {
  if (format == Format::text) {
    out << wrapped(title);
    if (bom.channels > 1) {
      out << wrapped("For " + std::to_string(bom.channels) +
                     " channels: each channel's board has the references shown; each slider pot serves " +
                     (bom.channels == 2 ? "both" : "all") + " channels, one gang on each board");
    }
    out << "\n";
    // One flag for each of the five cells in a row; a new column needs its flag here as well as
    // its heading and cell.
    Columns columns({false, false, true, true, true});
    std::vector<std::vector<std::string>> rows{{"qty", "value", "part", "type, rating, tolerance", "references"}};
    for (const BomLine& line : bom.lines) {
      rows.push_back(
          {std::to_string(line.quantity), line.value, line.part, line.attributes, referenceRuns(line.references)});
    }
    // Every row, the heading included, is measured before the first is written, because a later
    // row may hold the widest cell.
    for (const auto& row : rows) columns.measure(row);
    for (const auto& row : rows) columns.write(out, row);
    out << "\n"
        << wrapped(std::to_string(bom.lines.size()) + (bom.lines.size() == 1 ? " line, " : " lines, ") +
                   std::to_string(bom.packages) + " op-amp packages (" + std::to_string(bom.amplifiers) +
                   " amplifiers), " + std::to_string(bom.parts) + " parts");
    return;
  }
  // Builds the same fields in the same order for CSV and JSON; only the names differ. Tolerance
  // goes out in percent, so 0.01 becomes 1. Detent is empty, not "no", for a line that isn't a
  // potentiometer, and the op-amp line, having no unit, gets no SI value.
  const auto fields = [&](const BomLine& line) {
    std::string references;
    for (const std::string& r : line.references) references += (references.empty() ? "" : ", ") + r;
    const bool csv = format == Format::csv;
    return Record{textField(csv ? "References" : "references", references),
                  numberField(csv ? "Quantity" : "quantity", static_cast<double>(line.quantity)),
                  textField(csv ? "Value" : "value", line.value),
                  textField(csv ? "Description" : "description", line.description),
                  textField(csv ? "Type" : "type", line.type),
                  numberField(csv ? "Voltage" : "voltage_v", line.volts),
                  numberField(csv ? "Power" : "power_w", line.watts),
                  numberField(csv ? "Tolerance" : "tolerance_pct",
                              line.tolerance ? std::optional(*line.tolerance * 100) : std::nullopt),
                  textField(csv ? "Taper" : "taper", line.taper),
                  numberField(csv ? "Gangs" : "gangs", static_cast<double>(line.gangs)),
                  textField(csv ? "Detent" : "detent", line.detent ? (*line.detent ? "yes" : "no") : ""),
                  textField(csv ? "Package" : "package", line.package),
                  textField(csv ? "Series" : "series", line.series),
                  numberField(csv ? "Value SI" : "value_si", line.unit.empty() ? std::nullopt : std::optional(line.si)),
                  textField(csv ? "Unit" : "unit", line.unit),
                  numberField(csv ? "Dissipation" : "dissipation_w", line.worstWatts)};
  };
  if (format == Format::csv) {
    RecordWriter writer(out, Format::csv, false);
    for (const BomLine& line : bom.lines) writer.write(fields(line));
    return;
  }
  out << "{\n  \"channels\": " << bom.channels << ",\n  \"lines\": " << bom.lines.size()
      << ",\n  \"parts\": " << bom.parts << ",\n  \"op_amp_packages\": " << bom.packages
      << ",\n  \"amplifiers\": " << bom.amplifiers << ",\n  \"list\": [";
  // Separators are written before an item, not after it, so no comma follows the last one.
  for (std::size_t i = 0; i < bom.lines.size(); ++i) {
    out << (i ? ",\n" : "\n") << "    {";
    const Record record = fields(bom.lines[i]);
    for (std::size_t f = 0; f < record.size(); ++f)
      out << (f ? ", " : "") << jsonText(record[f].key) << ": " << jsonValue(record[f]);
    out << "}";
  }
  // An empty list closes at once as "[]"; otherwise the bracket goes on its own line.
  out << (bom.lines.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

}  // namespace design::report
