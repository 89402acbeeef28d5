// gyrator bands: the parts of every band of an equaliser.

#include "design/command.hpp"

#include <algorithm>
#include <cctype>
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
             "The parts of an ISO band are for its exact centre, 1000\u00b710^(n/10) Hz, not\n"
             "the nominal one (31.5 Hz stands for 31.62 Hz); the errors are against it.\n"
             "\n") +
         qHelp("                         (default: -b 1 for octave, -b 1/3 for third;\n"
               "                         a list of frequencies needs -q or -b)\n") +
         std::string(resistorHelp) + std::string(seriesHelp) + std::string(formatHelp) + "\n" +
         std::string(valuesNote) + "\nExample: gyrator bands third -q 4.3 --series E24\n";
}

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

struct BandSet {
  std::string title;
  std::vector<BandCentre> centres;
  std::optional<double> spacing;  // octaves, for the default Q
};

BandSet readBandSet(const Arguments& args) {
  const std::vector<std::string>& operands = args.operands();
  if (operands.empty()) throw InputError("which bands? expected octave, third or frequencies such as 60,250,1k");
  const std::string& first = operands.front();
  const std::string setName = lowerCase(first);
  if (setName == "octave" || setName == "third") {
    if (operands.size() > 1) throw InputError("unexpected argument '" + operands[1] + "' after '" + first + "'");
    if (setName == "octave") return BandSet{"Octave bands of ISO 266", octaveBands(), 1.0};
    return BandSet{"Third-octave bands of ISO 266", thirdOctaveBands(), 1.0 / 3};
  }
  // A lone word may have been meant as the name of a set.
  if (operands.size() == 1 && first.find(',') == std::string::npos && !parseQuantity(first, Unit::hertz)) {
    throw InputError("'" + first + "': expected octave, third or a frequency above zero, such as 1k or 31.5");
  }
  BandSet set{"Bands", {}, std::nullopt};
  for (const std::string& operand : operands) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = operand.find(',', start);
      const std::string item = operand.substr(start, comma == std::string::npos ? comma : comma - start);
      const double f = positiveQuantity(item, Unit::hertz, "frequency '" + item + "'");
      set.centres.push_back(BandCentre{f, f});
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return set;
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
  out << "\n";
  if (set.spacing) out << "Parts for the exact centres, 1000\u00b710^(n/10) Hz, not the nominal ones; errors against them\n";
  out << "\n";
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

int runBands(const Arguments& args, std::ostream& out, Warnings& warnings) {
  const Format format = readFormat(args);
  const BandSet set = readBandSet(args);
  const Resistors r = readResistors(args);
  const std::optional<Series> series = readSeries(args);
  std::optional<QChoice> q = readQ(args);
  if (!q && !set.spacing) throw InputError("a list of frequencies needs -q Q or --octaves N");
  if (!q) {
    q = QChoice{qForOctaves(*set.spacing), set.spacing, ""};
    q->argument = "--octaves (default " + std::string(*set.spacing == 1 ? "1" : "1/3") + ")";
  }
  const bool resistorsToo = args.has("round-resistors");
  std::vector<BandPlan> plans;
  for (const BandCentre& centre : set.centres) {
    plans.push_back(planBand(Targets{centre.exact, q->q, r.r1, r.r2}, series, resistorsToo,
                             "band " + compact(centre.nominal, Unit::hertz), q->asked()));
  }
  UnusualValues unusual;
  if (args.has("q") || args.has("octaves")) noteUnusualQ(unusual, *q);
  unusual.noteResistors(args, r);
  const bool inputsUnusual = unusual.any();
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const std::string band = "band " + compact(set.centres[i].nominal, Unit::hertz);
    if (!set.spacing) unusual.note("the centre frequency", plans[i].targets.frequency, usualFrequencies, band);
    if (inputsUnusual) continue;
    unusual.note("C1", plans[i].ideal.c1, usualCapacitors, band);
    unusual.note("C2", plans[i].ideal.c2, usualCapacitors, band);
  }
  unusual.tell(warnings);
  if (format == Format::text) {
    writeBandsText(out, set, plans, *q, series, resistorsToo);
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
