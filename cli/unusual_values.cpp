/*
 * Collects values outside their usual ranges and words them as warnings. note() keeps one tally
 * for each pair of name and side, noteResistors() and noteUnusualQ() feed it, and tell() writes
 * one warning per tally, in the order they were first noted. A tally holds a pointer to its range,
 * so the range must live until tell() is done.
 */
#include "cli/unusual_values.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "cli/value_text.hpp"
#include "report/quantity.hpp"

namespace design::cli {

void UnusualValues::note(const std::string& name, double value, const UsualRange& range, const std::string& where,
                         const std::string& hint) {
  // Both limits count as usual.
  if (value >= range.low && value <= range.high) return;
  const bool above = value > range.high;
  auto tally = std::find_if(tallies_.begin(), tallies_.end(),
                            [&](const Tally& t) { return t.name == name && t.above == above; });
  if (tally == tallies_.end()) {
    // The count starts at 0 because the increment below counts this first value as well.
    tallies_.push_back(Tally{name, above, &range, 0, value, where, hint});
    // push_back may have moved the storage, so the iterator is taken anew.
    tally = tallies_.end() - 1;
  }
  ++tally->count;
  // Values of 5, 9 and 7 above a limit of 4 leave farthest at 9, with the place of the 9. A tie
  // keeps the earlier place, and the hint stays that of the first value.
  if (above ? value > tally->farthest : value < tally->farthest) {
    tally->farthest = value;
    tally->where = where;
  }
}

void UnusualValues::noteResistors(const Arguments& args, const Resistors& r) {
  for (const auto& [name, value] : {std::pair{"r1", r.r1}, std::pair{"r2", r.r2}}) {
    // A resistance that was not given as an argument is not noted.
    if (!args.has(name)) continue;
    noteResistor(args, name, value);
  }
  // The bounds of R1 for the joint choice are resistors as typed too, as
  // are those of the ranges that bands are scaled into; and their capacitors.
  for (const std::string_view name : {"r1-min", "r1-max", "r-min", "r-max"}) {
    if (args.has(name)) noteResistor(args, name, args.positive(name, report::Unit::ohm, 0));
  }
  for (const std::string_view name : {"c-min", "c-max"}) {
    if (args.has(name)) note(args.quoted(name), args.positive(name, report::Unit::farad, 0), usualCapacitors);
  }
}

void UnusualValues::noteResistor(const Arguments& args, std::string_view name, double value) {
  const bool milli = writtenInMilli(args.text(name).value_or(""));
  note(args.quoted(name), value, usualResistors, "", milli ? "m is milli: for mega write M or Meg" : "");
}

void UnusualValues::tell(Warnings& warnings) const {
  for (const Tally& t : tallies_) {
    const UsualRange& range = *t.range;
    const std::string side = t.above ? "far above " : "far below ";
    const auto limit = [&](double v) {
      return range.unit == report::Unit::none ? report::plainNumber(v) : compact(v, range.unit);
    };
    const std::string usual =
        side + std::string(range.what) + " (" + limit(range.low) + " to " + limit(range.high) + ")";
    // A value as given is shown as given; one worked out, in the usual digits.
    const bool given = t.name.starts_with('-');
    const std::string value = given                              ? limit(t.farthest)
                              : range.unit == report::Unit::none ? report::formatPlain(t.farthest)
                                                                 : report::formatQuantity(t.farthest, range.unit);
    std::string warning;
    // A name noted more than once on one side needs a place each time, since the wording for
    // several bands puts it in brackets without testing for an empty one.
    if (t.count == 1) {
      warning = t.name + (t.where.empty() ? "" : " of " + t.where) + " is " + value + ", " + usual;
    } else {
      warning = t.name + " of " + std::to_string(t.count) + " bands lies " + usual + ": " +
                (t.above ? "up to " : "down to ") + value + " (" + t.where + ")";
    }
    if (!t.hint.empty()) warning += "; " + t.hint;
    warnings.push_back(warning);
  }
}

void noteUnusualQ(UnusualValues& unusual, const QChoice& q) {
  // With octaves the name starts with "the Q of" and not with '-', so tell() writes the value as
  // one worked out.
  unusual.note(q.octaves ? "the Q of " + q.argument : q.argument, q.q, usualQs);
}

}  // namespace design::cli
