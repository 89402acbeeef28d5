// gyrator design: the parts of one band for a centre frequency and Q.

#include "cli/command.hpp"

#include <optional>
#include <span>
#include <string>

namespace design {

namespace {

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
         std::string(seriesHelp) + std::string(toleranceHelp) + std::string(formatHelp) + "\n" + std::string(valuesNote) +
         "\nExample: gyrator design -f 1k -q 3 --series E24\n";
}

const std::vector<OptionSpec>& designSpecs() {
  static const std::vector<OptionSpec> specs =
      specsWith({{"freq", 'f', true}, {"q", 'q', true}, {"octaves", 'b', true}}, seriesSpecs, toleranceSpecs);
  return specs;
}

void writeDesignText(std::ostream& out, const BandPlan& plan, const QChoice& q, const PartChoice& parts) {
  const Targets& t = plan.targets;
  const std::optional<Series> resistors = resistorSeries(parts);
  out << wrapped("Band at " + compact(t.frequency, Unit::hertz) + ", " + qLabel(q) + ", R1 " + compact(t.r1, Unit::ohm) +
                 ", R2 " + compact(t.r2, Unit::ohm))
      << "\n";
  Rows rows{{"", "ideal"}};
  rows.push_back({"C1", formatQuantity(plan.ideal.c1, Unit::farad)});
  rows.push_back({"C2", formatQuantity(plan.ideal.c2, Unit::farad)});
  if (resistors) {
    rows.push_back({"R1", formatQuantity(t.r1, Unit::ohm)});
    rows.push_back({"R2", formatQuantity(t.r2, Unit::ohm)});
  }
  rows.push_back({"L", formatQuantity(plan.idealInductance, Unit::henry)});
  rows.push_back({"f", formatQuantity(t.frequency, Unit::hertz)});
  rows.push_back({"Q", formatPlain(t.q)});
  if (parts.capacitors && plan.standard) {
    const Choice& c = *plan.standard;
    rows[0].push_back(seriesLabel(parts));
    std::size_t i = 1;
    rows[i++].push_back(standardText(c.parts.c1, Unit::farad, *parts.capacitors));
    rows[i++].push_back(standardText(c.parts.c2, Unit::farad, *parts.capacitors));
    if (resistors) {
      rows[i++].push_back(standardText(c.parts.r1, Unit::ohm, *resistors));
      rows[i++].push_back(standardText(c.parts.r2, Unit::ohm, *resistors));
    }
    rows[i++].push_back(formatQuantity(c.response.inductance, Unit::henry));
    rows[i].insert(rows[i].end(), {formatQuantity(c.response.frequency, Unit::hertz), formatPercent(c.frequencyError)});
    ++i;
    rows[i].insert(rows[i].end(), {qText(c.response.q), errorText(c.qError)});
  }
  writeColumns(out, rows, 1);
}

void writeSpreadText(std::ostream& out, const Spread& s, const Tolerances& t) {
  out << "\n" << wrapped("Builds with " + tolerancesText(t) + ", each part drawn evenly within its tolerance:") << "\n";
  const auto deviation = [](double share) { return withoutTrailingZeros(formatPlain(share * 100, 3)) + "%"; };
  Rows rows{{"", "sd", "95% of builds"}};
  rows.push_back({"f", deviation(s.frequency.deviation), formatPercent(s.frequency.low) + " to " + formatPercent(s.frequency.high)});
  rows.push_back({"Q", deviation(s.q.deviation), formatPercent(s.q.low) + " to " + formatPercent(s.q.high)});
  writeColumns(out, rows, 1);
  out << "\n"
      << wrapped("Within \u00b1" + withoutTrailingZeros(formatPlain(t.limit * 100)) + "% of the targets in f and Q: " +
                 withoutTrailingZeros(formatPlain(s.withinLimit * 100, 3)) + "% of the builds");
}

int runDesign(const Arguments& args, std::ostream& out, Warnings& warnings, World&) {
  refuseOperands(args);
  const Format format = readFormat(args);
  const Resistors r = readResistors(args);
  const PartChoice parts = readPartChoice(args, r);
  const QChoice q = readQ(args).value_or(QChoice{defaultQ, std::nullopt, "-q (default 3)"});
  const double frequency = args.positive("freq", Unit::hertz, defaultFrequency);
  const std::optional<Tolerances> tolerances = readTolerances(args);
  const BandPlanner planner(PlanRequest{q.q, r.r1, r.r2, parts, tolerances});
  const BandPlan plan =
      planOrRefuse(planner, frequency, args.has("freq") ? args.quoted("freq") : "-f (default 1k)", q.asked());
  UnusualValues unusual;
  if (args.has("freq")) unusual.note(args.quoted("freq"), frequency, usualFrequencies);
  if (args.has("q") || args.has("octaves")) noteUnusualQ(unusual, q);
  unusual.noteResistors(args, r);
  if (!unusual.any()) {
    unusual.note("C1", plan.ideal.c1, usualCapacitors);
    unusual.note("C2", plan.ideal.c2, usualCapacitors);
  }
  unusual.tell(warnings);
  if (format == Format::text) {
    writeDesignText(out, plan, q, parts);
    if (plan.spread) writeSpreadText(out, *plan.spread, *tolerances);
    if (plan.spread && plan.standard && plan.standard->qError &&
        toleranceDominates(plan.standard->frequencyError, *plan.standard->qError, *plan.spread)) {
      out << wrapped("A finer series than " + seriesLabel(parts) +
                     " buys nothing here: the rounding error is less than a third of the spread of the builds.");
    }
  } else {
    Record record = planRecord(plan, std::nullopt, parts);
    appendSpread(record, plan, tolerances);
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
