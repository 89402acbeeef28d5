// gyrator design: the parts of one band for a centre frequency and Q.

#include <optional>
#include <span>
#include <string>

#include "cli/command.hpp"
#include "cli/part_ranges.hpp"
#include "cli/plan_records.hpp"
#include "cli/shared_options.hpp"
#include "cli/unusual_values.hpp"
#include "cli/value_text.hpp"

namespace design::cli {

namespace {

// These two defaults are repeated as words in designOptions and in the labels that runDesign
// makes, so a change here has to be made there too.
constexpr double defaultFrequency = 1000;
constexpr double defaultQ = 3;

constexpr std::string_view designAbout =
    "Usage: gyrator design [OPTION]...\n"
    "C1, C2 and the simulated inductance L of one gyrator band that really peaks\n"
    "at the frequency and with the Q asked for, from the exact impedance of the\n"
    "circuit; with --series, the standard parts nearest to them and the\n"
    "frequency and Q those parts give.\n"
    "\n";

// The list is built on the first call and kept for the life of the program, so references and
// spans of it stay valid after the call.
const std::vector<Option>& designOptions() {
  static const std::vector<Option> options = joined({{{"freq", 'f', "F", "the centre frequency (default 1k, in Hz)"}},
                                                     qOptions("3"),
                                                     resistorOptions(),
                                                     seriesOptions(),
                                                     rangeOptions(),
                                                     toleranceOptions(),
                                                     formatOptions()});
  return options;
}

// The table is built by column: first the row names with the ideal values, then the standard parts
// appended to the same rows. The second pass depends on the row order that the first one sets.
void writeDesignText(std::ostream& out, const BandPlan& plan, const QChoice& q, const PartChoice& parts,
                     const Resistors& asked, const std::optional<PartRanges>& ranges) {
  const Targets& t = plan.targets;
  const std::optional<Series> resistors = resistorSeries(parts);
  const std::string impedance =
      ranges ? scaledResistorsText(asked, *ranges, true)
             : "R1 " + compact(t.r1, report::Unit::ohm) + ", R2 " + compact(t.r2, report::Unit::ohm);
  out << report::wrapped("Band at " + compact(t.frequency, report::Unit::hertz) + ", " + qLabel(q) + ", " + impedance);
  // The factor has a line of its own, with either the limit that held it or, for ScaleLimit::none,
  // the remark that both resistors are as asked.
  if (ranges && plan.scaling) {
    out << report::wrapped("Scaled by " + report::formatPlain(plan.scaling->factor) + ": " +
                           (plan.scaling->limit == ScaleLimit::none ? "R1 and R2 as asked, within the ranges"
                                                                    : "held by " + limitText(*plan.scaling, *ranges)));
  }
  out << "\n";
  Rows rows{{"", "ideal"}};
  rows.push_back({"C1", report::formatQuantity(plan.ideal.c1, report::Unit::farad)});
  rows.push_back({"C2", report::formatQuantity(plan.ideal.c2, report::Unit::farad)});
  // R1 and R2 get rows when rounding or scaling may change them. Otherwise the heading has already
  // given them.
  if (resistors || ranges) {
    rows.push_back({"R1", report::formatQuantity(t.r1, report::Unit::ohm)});
    rows.push_back({"R2", report::formatQuantity(t.r2, report::Unit::ohm)});
  }
  rows.push_back({"L", report::formatQuantity(plan.idealInductance, report::Unit::henry)});
  rows.push_back({"f", report::formatQuantity(t.frequency, report::Unit::hertz)});
  rows.push_back({"Q", report::formatPlain(t.q)});
  if (parts.capacitors && plan.standard) {
    const Choice& c = *plan.standard;
    rows[0].push_back(seriesLabel(parts));
    // The index steps past the heading and must follow the rows pushed above. With resistor rows,
    // C1 and C2 are 1 and 2, R1 and R2 are 3 and 4, then L, f and Q are 5, 6 and 7; without them,
    // L, f and Q are 3, 4 and 5. The two branches below therefore have to cover the same cases as
    // the test that added the R rows.
    std::size_t i = 1;
    rows[i++].push_back(standardText(c.parts.c1, report::Unit::farad, *parts.capacitors));
    rows[i++].push_back(standardText(c.parts.c2, report::Unit::farad, *parts.capacitors));
    if (resistors) {
      rows[i++].push_back(standardText(c.parts.r1, report::Unit::ohm, *resistors));
      rows[i++].push_back(standardText(c.parts.r2, report::Unit::ohm, *resistors));
    } else if (ranges) {
      rows[i++].push_back(report::formatQuantity(c.parts.r1, report::Unit::ohm));
      rows[i++].push_back(report::formatQuantity(c.parts.r2, report::Unit::ohm));
    }
    rows[i++].push_back(report::formatQuantity(c.response.inductance, report::Unit::henry));
    // The f and Q rows gain two cells, the value and its error against the target, where the part
    // rows gain one.
    rows[i].insert(rows[i].end(), {report::formatQuantity(c.response.frequency, report::Unit::hertz),
                                   report::formatPercent(c.frequencyError)});
    ++i;
    rows[i].insert(rows[i].end(), {qText(c.response.q), errorText(c.qError)});
  }
  report::writeColumns(out, rows, 1);
}

// One build has no spread: its errors alone, said to be no more.
Rows oneBuildRows(const Spread& s) {
  // With a single build the low end of the spread is that build's own error. A figure with no
  // builds counted shows as none.
  const auto error = [](const FigureSpread& f) { return f.builds ? report::formatPercent(f.low) : "none"; };
  return {{"", "error"}, {"f", error(s.frequency)}, {"Q", error(s.q)}};
}

Rows spreadRows(const Spread& s) {
  // A standard deviation needs at least two builds, so fewer give a dash. It is held as a
  // fraction: 0.0123 is shown as 1.23%.
  const auto deviation = [](const FigureSpread& f) {
    return f.builds > 1 ? report::plainNumber(f.deviation * 100, 3) + "%" : "-";
  };
  Rows rows{{"", "sd", "95% of builds"}};
  rows.push_back({"f", deviation(s.frequency),
                  report::formatPercent(s.frequency.low) + " to " + report::formatPercent(s.frequency.high)});
  rows.push_back({"Q", deviation(s.q), report::formatPercent(s.q.low) + " to " + report::formatPercent(s.q.high)});
  return rows;
}

void writeSpreadText(std::ostream& out, const Spread& s, const Tolerances& t) {
  const bool one = t.draws == 1;
  out << "\n"
      << report::wrapped((one ? "One build with " : "Builds with ") + tolerancesText(t) +
                         ", each part drawn evenly within its tolerance" + (one ? "; one build has no spread:" : ":"))
      << "\n";
  report::writeColumns(out, one ? oneBuildRows(s) : spreadRows(s), 1);
  // Both the limit and the share are fractions and are multiplied by 100 for the text, so a limit
  // of 0.02 reads as 2%.
  out << "\n"
      << report::wrapped("Within \u00b1" + report::plainNumber(t.limit * 100) + "% of the targets in f and Q: " +
                         report::plainNumber(s.withinLimit * 100, 3) + "% of the builds");
}

// The arguments are read and the band planned before anything is written to out. This order
// matters, because runDesignCommand reports an InputError after the first output as an incomplete
// answer, not as a refusal.
int runDesign(const Arguments& args, std::ostream& out, Warnings& warnings, World&) {
  refuseOperands(args);
  const report::Format format = readFormat(args);
  const Resistors r = readResistors(args);
  std::optional<PartRanges> ranges = readPartRanges(args);
  const PartChoice parts = readPartChoice(args, r, ranges);
  // Without a Q option the default carries a label of its own, so that a refusal can still say
  // where the Q came from.
  const QChoice q = readQ(args).value_or(QChoice{defaultQ, std::nullopt, "-q (default 3)"});
  const double frequency = args.positive("freq", report::Unit::hertz, defaultFrequency);
  const std::optional<Tolerances> tolerances = readTolerances(args);
  const BandPlanner planner(PlanRequest{q.q, r.r1, r.r2, parts, tolerances, ranges});
  // The frequency goes in with the words to quote and the option to name if the plan is refused.
  // The default has its own wording, since there is no typed text to quote.
  const BandPlan plan =
      planOrRefuse(planner, frequency, {args.has("freq") ? args.quoted("freq") : "-f (default 1k)", "freq"}, q.asked());
  UnusualValues unusual;
  // A frequency or Q is noted just when it was given, so the defaults raise no warning.
  if (args.has("freq")) unusual.note(args.quoted("freq"), frequency, usualFrequencies);
  if (args.has("q") || args.has("octaves")) noteUnusualQ(unusual, q);
  unusual.noteResistors(args, r);
  // The ideal capacitors follow from the frequency, Q and resistors. They are looked at once those
  // inputs have passed as usual, or one odd input would be told again through the capacitors it
  // leads to.
  if (!unusual.any()) {
    unusual.note("C1", plan.ideal.c1, usualCapacitors);
    unusual.note("C2", plan.ideal.c2, usualCapacitors);
  }
  unusual.tell(warnings);
  if (format == report::Format::text) {
    writeDesignText(out, plan, q, parts, r, ranges);
    // Reading tolerances here relies on the plan holding a spread just when tolerances were asked
    // for.
    if (plan.spread) writeSpreadText(out, *plan.spread, *tolerances);
    // The remark needs a standard choice with a known Q error, and it appears in the text format
    // alone.
    if (plan.spread && plan.standard && plan.standard->qError &&
        toleranceDominates(plan.standard->frequencyError, *plan.standard->qError, *plan.spread)) {
      out << report::wrapped(
          "A finer series than " + seriesLabel(parts) +
          " buys nothing here: the rounding error is less than a third of the spread of the builds.");
    }
  } else {
    // The record takes its fields in this order: the plan, the scaling, then the spread.
    // Reordering the calls would reorder the output that readers of the CSV see.
    report::Record record = planRecord(plan, std::nullopt, parts);
    appendScaling(record, plan, ranges);
    appendSpread(record, plan, tolerances);
    writeRecords(out, format, std::span(&record, 1), false);
  }
  return 0;
}

}  // namespace

// The command table keeps a pointer to this object, so it must be static. Building it on the first
// call also lets the table in another source file be initialised first.
const Command& designCommand() {
  static const Command command{"design",      "C1, C2 and L for a centre frequency and Q; standard values", designAbout,
                               designOptions, "Example: gyrator design -f 1k -q 3 --series E24\n",          runDesign};
  return command;
}

}  // namespace design::cli
