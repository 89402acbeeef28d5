// gyrator bands: the parts of every band of an equaliser.

#include "design/command.hpp"

#include <optional>
#include <string>
#include <vector>

#include "design/bands.hpp"

namespace design {

namespace {

std::string bandsHelp() {
  return std::string(
             "Usage: gyrator bands (octave | third | FREQUENCY...) [OPTION]...\n"
             "The parts of every band of a graphic equaliser: the ISO 266 octave bands\n"
             "(31.5 Hz to 16 kHz, 10 bands), third-octave bands (20 Hz to 20 kHz, 31\n"
             "bands), or the frequencies given (apart or in one list: 60,250,1k,4k,15k).\n"
             "Each row holds the band's nominal and exact centre, the ideal C1, C2 and L,\n"
             "and with --series the standard parts and the frequency and Q they give.\n"
             "\n") +
         qHelp("                         (default: -b 1 for octave, -b 1/3 for third;\n"
               "                         a list of frequencies needs -q or -b)\n") +
         std::string(resistorHelp) + std::string(seriesHelp) + std::string(formatHelp) + "\n" +
         std::string(valuesNote) + "\nExample: gyrator bands third -q 4.3 --series E24\n";
}

const std::vector<OptionSpec>& bandsSpecs() {
  static const std::vector<OptionSpec> specs = specsWith(
      {{"q", 'q', true}, {"octaves", 'b', true}, {"series", 's', true}, {"round-resistors", 'R', false}});
  return specs;
}

void writeBandsText(std::ostream& out, const BandSet& set, const std::vector<BandPlan>& plans, const QChoice& q,
                    const std::optional<Series>& series, bool resistorsToo) {
  out << set.title << ": " << qLabel(q) << ", R1 " << compact(plans.front().targets.r1, Unit::ohm) << ", R2 "
      << compact(plans.front().targets.r2, Unit::ohm);
  if (series) out << ", parts from " << series->name;
  out << "\n\n";
  std::vector<std::string> header{"band", "centre", "C1", "C2", "L"};
  if (series) {
    const std::string name(series->name);
    header.insert(header.end(), {"C1 " + name, "C2 " + name});
    if (resistorsToo) header.insert(header.end(), {"R1 " + name, "R2 " + name});
    header.insert(header.end(), {"f", "f err", "Q", "Q err"});
  }
  Rows rows{header};
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const BandPlan& p = plans[i];
    std::vector<std::string> row{compact(set.centres[i].nominal, Unit::hertz), formatQuantity(p.targets.frequency, Unit::hertz),
                                 formatQuantity(p.ideal.c1, Unit::farad), formatQuantity(p.ideal.c2, Unit::farad),
                                 formatQuantity(p.idealInductance, Unit::henry)};
    if (series && p.standard) {
      const Choice& c = *p.standard;
      row.insert(row.end(), {standardText(c.parts.c1, Unit::farad, *series), standardText(c.parts.c2, Unit::farad, *series)});
      if (resistorsToo)
        row.insert(row.end(), {standardText(c.parts.r1, Unit::ohm, *series), standardText(c.parts.r2, Unit::ohm, *series)});
      row.insert(row.end(), {formatQuantity(c.response.frequency, Unit::hertz), formatPercent(c.frequencyError),
                             qText(c.response.q), errorText(c.qError)});
    }
    rows.push_back(row);
  }
  writeColumns(out, rows, 0);
}

int runBands(const Arguments& args, std::ostream& out, Warnings&) {
  const Format format = readFormat(args);
  const BandSet set = readBandSet(args);
  const Resistors r = readResistors(args);
  const std::optional<Series> series = readSeries(args);
  const QChoice q = readBandQ(args, set);
  const bool resistorsToo = args.has("round-resistors");
  std::vector<BandPlan> plans;
  for (const BandCentre& centre : set.centres) {
    plans.push_back(planBand(Targets{centre.exact, q.q, r.r1, r.r2}, series, resistorsToo,
                             "band " + compact(centre.nominal, Unit::hertz), q.argument));
  }
  if (format == Format::text) {
    writeBandsText(out, set, plans, q, series, resistorsToo);
    return 0;
  }
  std::vector<Record> records;
  for (std::size_t i = 0; i < plans.size(); ++i) records.push_back(planRecord(plans[i], set.centres[i].nominal, series));
  writeRecords(out, format, records, true);
  return 0;
}

}  // namespace

const Command& bandsCommand() {
  static const Command command{"bands", "every band's parts: ISO 266 octaves, third-octaves or a list", bandsSpecs, bandsHelp, runBands};
  return command;
}

}  // namespace design
