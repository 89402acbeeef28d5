// gyrator design: the parts of one band for a centre frequency and Q.

#include "design/command.hpp"

#include <optional>
#include <span>
#include <string>

namespace design {

namespace {

// Runs the design command: the options are read into a target band, planBand works out its parts,
// and the result goes out as an aligned text table or as one record in another format. The whole
// plan is made before anything is written, so a band that planBand refuses leaves the output
// stream untouched. Warnings about unusual values are told between planning and writing. The
// defaults are spelled out again as text in the help and in the names given to planBand, so they
// have to change together.
constexpr double defaultFrequency = 1000;
constexpr double defaultQ = 3;

std::string designHelp() {
  return std::string(
             "Usage: gyrator design [OPTION]...\n"
             "C1, C2 and the simulated inductance L of one gyrator band that really peaks\n"
             "at the frequency and with the Q asked for, from the exact impedance of the\n"
             "circuit; with --series, the standard parts nearest to them and the\n"
             "frequency and Q those parts give.\n"
             "\n"
             "  -f, --freq F           the centre frequency (default 1k, in Hz)\n") +
         qHelp("                         (default 3)\n") + std::string(resistorHelp) +
         std::string(seriesHelp) + std::string(formatHelp) + "\n" + std::string(valuesNote) +
         "\nExample: gyrator design -f 1k -q 3 --series E24\n";
}

// The long names are the keys that runDesign looks up with args.has and args.positive, so a rename
// here has to be made there too.
const std::vector<OptionSpec>& designSpecs() {
  static const std::vector<OptionSpec> specs = specsWith({{"freq", 'f', true},
                                                          {"q", 'q', true},
                                                          {"octaves", 'b', true},
                                                          {"series", 's', true},
                                                          {"round-resistors", 'R', false}});
  return specs;
}

void writeDesignText(std::ostream& out, const BandPlan& plan, const QChoice& q, const std::optional<Series>& series,
                     bool resistorsToo) {
  const Targets& t = plan.targets;
  out << "Band at " << compact(t.frequency, Unit::hertz) << ", " << qLabel(q) << ", R1 " << compact(t.r1, Unit::ohm)
      << ", R2 " << compact(t.r2, Unit::ohm) << "\n\n";
  Rows rows{{"", "ideal"}};
  rows.push_back({"C1", formatQuantity(plan.ideal.c1, Unit::farad)});
  rows.push_back({"C2", formatQuantity(plan.ideal.c2, Unit::farad)});
  if (resistorsToo) {
    rows.push_back({"R1", formatQuantity(t.r1, Unit::ohm)});
    rows.push_back({"R2", formatQuantity(t.r2, Unit::ohm)});
  }
  rows.push_back({"L", formatQuantity(plan.idealInductance, Unit::henry)});
  rows.push_back({"f", formatQuantity(t.frequency, Unit::hertz)});
  rows.push_back({"Q", formatPlain(t.q)});
  // A series alone is not enough: plan.standard stays empty when no set of standard values gives a
  // response, and the table then keeps its ideal column only.
  if (series && plan.standard) {
    const Choice& c = *plan.standard;
    rows[0].emplace_back(series->name);
    // Walks the rows in the order they were pushed above, row 0 being the header. L is row 3
    // without the resistors and row 5 with them, so a row added above needs its step here.
    std::size_t i = 1;
    rows[i++].push_back(standardText(c.parts.c1, Unit::farad, *series));
    rows[i++].push_back(standardText(c.parts.c2, Unit::farad, *series));
    if (resistorsToo) {
      rows[i++].push_back(standardText(c.parts.r1, Unit::ohm, *series));
      rows[i++].push_back(standardText(c.parts.r2, Unit::ohm, *series));
    }
    rows[i++].push_back(formatQuantity(c.response.inductance, Unit::henry));
    // Two cells, the value and its error, so the f and Q rows run one column past the header.
    rows[i].insert(rows[i].end(), {formatQuantity(c.response.frequency, Unit::hertz), formatPercent(c.frequencyError)});
    ++i;
    rows[i].insert(rows[i].end(), {qText(c.response.q), errorText(c.qError)});
  }
  writeColumns(out, rows, 1);
}

int runDesign(const Arguments& args, std::ostream& out, Warnings& warnings) {
  refuseOperands(args);
  const Format format = readFormat(args);
  const Resistors r = readResistors(args);
  const std::optional<Series> series = readSeries(args);
  const QChoice q = readQ(args).value_or(QChoice{defaultQ, std::nullopt, "-q (default 3)"});
  const double frequency = args.positive("freq", Unit::hertz, defaultFrequency);
  const bool resistorsToo = args.has("round-resistors");
  // The last two arguments only name the options in the messages of a refusal; a default is named
  // as such, since the user typed no option to quote.
  const BandPlan plan = planBand(Targets{frequency, q.q, r.r1, r.r2}, series, resistorsToo,
                                 args.has("freq") ? args.quoted("freq") : "-f (default 1k)", q.asked());
  UnusualValues unusual;
  if (args.has("freq")) unusual.note(args.quoted("freq"), frequency, usualFrequencies);
  if (args.has("q") || args.has("octaves")) noteUnusualQ(unusual, q);
  unusual.noteResistors(args, r);
  // C1 and C2 follow from the inputs, so they are checked only when no input has already been
  // noted as the likely cause.
  if (!unusual.any()) {
    unusual.note("C1", plan.ideal.c1, usualCapacitors);
    unusual.note("C2", plan.ideal.c2, usualCapacitors);
  }
  unusual.tell(warnings);
  if (format == Format::text) {
    writeDesignText(out, plan, q, series, resistorsToo);
  } else {
    // The span points at this local record, which therefore has to live until writeRecords
    // returns.
    const Record record = planRecord(plan, std::nullopt, series);
    writeRecords(out, format, std::span(&record, 1), false);
  }
  return 0;
}

}  // namespace

const Command& designCommand() {
  static const Command command{"design", "C1, C2 and L for a centre frequency and Q; standard values", designSpecs, designHelp, runDesign};
  return command;
}

}  // namespace design
