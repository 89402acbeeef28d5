/*
 * Flattens band plans into records of named fields for CSV and JSON output. planRecord makes the
 * base record; appendSpread and appendScaling then add their fields at its end, and leave it as it
 * is when there is nothing to add. Field names such as c1_f, std_c1_f and series are also the
 * columns that readPartsFile looks up, so renaming one here must be matched there. Units are part
 * of the names, and shares are written as percentages.
 */
#include "cli/plan_records.hpp"

#include <string>
#include <utility>

namespace design::cli {

// Without a nominal its field is left out, not left empty, and without a series the record ends
// after the ideal parts. Rows meant for one table should therefore agree on both.
report::Record planRecord(const BandPlan& plan, std::optional<double> nominal, const std::optional<Series>& series) {
  report::Record r;
  if (nominal) r.push_back(report::numberField("nominal_hz", nominal));
  r.push_back(report::numberField("frequency_hz", plan.targets.frequency));
  r.push_back(report::numberField("q", plan.targets.q));
  r.push_back(report::numberField("r1_ohm", plan.targets.r1));
  r.push_back(report::numberField("r2_ohm", plan.targets.r2));
  r.push_back(report::numberField("c1_f", plan.ideal.c1));
  r.push_back(report::numberField("c2_f", plan.ideal.c2));
  r.push_back(report::numberField("l_h", plan.idealInductance));
  if (!series) return r;
  const std::optional<Choice>& s = plan.standard;
  // Gives no value when the plan has no standard choice. The field is still added, so with a
  // series given every band has the same columns.
  const auto value = [&](auto get) { return s ? std::optional<double>(get(*s)) : std::nullopt; };
  r.push_back(report::textField("series", std::string(series->name)));
  r.push_back(report::numberField("std_c1_f", value([](const Choice& c) { return c.parts.c1; })));
  r.push_back(report::numberField("std_c2_f", value([](const Choice& c) { return c.parts.c2; })));
  r.push_back(report::numberField("std_r1_ohm", value([](const Choice& c) { return c.parts.r1; })));
  r.push_back(report::numberField("std_r2_ohm", value([](const Choice& c) { return c.parts.r2; })));
  r.push_back(report::numberField("std_l_h", value([](const Choice& c) { return c.response.inductance; })));
  r.push_back(report::numberField("std_frequency_hz", value([](const Choice& c) { return c.response.frequency; })));
  // The Q can be missing even when parts were chosen, so it is passed on as the optional it is.
  r.push_back(report::numberField("std_q", s ? s->response.q : std::nullopt));
  // The errors are kept as fractions: 0.012 becomes 1.2 percent.
  r.push_back(
      report::numberField("frequency_error_pct", value([](const Choice& c) { return c.frequencyError * 100; })));
  r.push_back(
      report::numberField("q_error_pct", s && s->qError ? std::optional<double>(*s->qError * 100) : std::nullopt));
  return r;
}

// The capacitors' series goes into the base record as its series; the resistors' own follows as
// the last field, where there is one.
report::Record planRecord(const BandPlan& plan, std::optional<double> nominal, const PartChoice& parts) {
  report::Record r = planRecord(plan, nominal, parts.capacitors);
  // -R's resistors too, so that a file of its parts says where R1 and R2 came from.
  if (const std::optional<Series> resistors = resistorSeries(parts))
    r.push_back(report::textField("resistor_series", std::string(resistors->name)));
  return r;
}

// Needs both the tolerances and the plan's spread, and adds nothing if either is absent.
void appendSpread(report::Record& r, const BandPlan& plan, const std::optional<Tolerances>& tolerances) {
  if (!tolerances || !plan.spread) return;
  const Spread& s = *plan.spread;
  const auto percent = [](double share) { return std::optional<double>(share * 100); };
  r.push_back(report::numberField("c_tolerance_pct", percent(tolerances->capacitors)));
  r.push_back(report::numberField("r_tolerance_pct", percent(tolerances->resistors)));
  r.push_back(report::numberField("draws", static_cast<double>(tolerances->draws)));
  r.push_back(
      report::textField("seed", std::to_string(tolerances->seed)));  // all 64 bits, which a double would not keep
  // Writes the same five figures for frequency and Q under the prefixes f and q, as in f_low_pct
  // and q_low_pct. The pairs hold pointers into s, so the figures are not copied.
  for (const auto& [name, figure] : {std::pair{"f", &s.frequency}, std::pair{"q", &s.q}}) {
    r.push_back(report::numberField(std::string(name) + "_mean_error_pct", percent(figure->mean)));
    // A deviation needs at least two builds; with fewer the field stays but has no value.
    r.push_back(report::numberField(std::string(name) + "_sd_pct",
                                    figure->builds > 1 ? percent(figure->deviation) : std::nullopt));
    r.push_back(report::numberField(std::string(name) + "_low_pct", percent(figure->low)));
    r.push_back(report::numberField(std::string(name) + "_high_pct", percent(figure->high)));
  }
  r.push_back(report::numberField("limit_pct", percent(tolerances->limit)));
  r.push_back(report::numberField("within_limit_pct", percent(s.withinLimit)));
  // Comparing the spread with the choice's own errors takes both of them, so this field is left
  // out when the Q error is unknown.
  if (plan.standard && plan.standard->qError) {
    r.push_back(report::boolField("tolerance_dominates",
                                  toleranceDominates(plan.standard->frequencyError, *plan.standard->qError, s)));
  }
}

namespace {

// Fixed keys for programs to read, unlike the sentences of limitText. r1_min is the limit rLow,
// while r1_range_min is r1Low.
std::string limitKey(ScaleLimit limit) {
  switch (limit) {
    case ScaleLimit::none: return "none";
    case ScaleLimit::c1Top: return "c1_max";
    case ScaleLimit::c2Top: return "c2_max";
    case ScaleLimit::c1Bottom: return "c1_min";
    case ScaleLimit::c2Bottom: return "c2_min";
    case ScaleLimit::r1Least: return "r1_min";
    case ScaleLimit::r2Most: return "r2_max";
    case ScaleLimit::r1RangeLow: return "r1_range_min";
    case ScaleLimit::r1RangeHigh: return "r1_range_max";
  }
  return {};
}

}  // namespace

// held_by is written even when no limit held the factor, and then says none.
void appendScaling(report::Record& r, const BandPlan& plan, const std::optional<PartRanges>& ranges) {
  if (!ranges || !plan.scaling) return;
  r.push_back(report::numberField("scale", plan.scaling->factor));
  r.push_back(report::textField("held_by", limitKey(plan.scaling->limit)));
}

// A format other than CSV or JSON writes nothing here. asArray matters to JSON alone.
void writeRecords(std::ostream& out, report::Format format, std::span<const report::Record> records, bool asArray) {
  if (format == report::Format::csv) report::writeCsv(out, records);
  if (format == report::Format::json) report::writeJson(out, records, asArray);
}

}  // namespace design::cli
