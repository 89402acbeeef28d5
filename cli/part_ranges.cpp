/*
 * Reads the ranges that a user sets for the capacitors and resistors, and words what scaling R1
 * and R2 into them led to. readPartRanges gives either a complete, ordered set of ranges or none,
 * which means no scaling. The text functions take a scaling's result together with the same
 * ranges, since the result names only which limit held and the ranges hold its value. For a
 * refused plan, the message and the list of options to blame both draw on limitWords, so they name
 * the same options.
 */
#include "cli/part_ranges.hpp"

#include <algorithm>
#include <iterator>

#include "cli/value_text.hpp"
#include "report/quantity.hpp"

namespace design::cli {

namespace {

// Film capacitors (polyester, polypropylene) come from about 1 nF to 1 µF in
// one size and tolerance; below it C0G ceramics, above it electrolytics or
// large boxes. Below 100 Ω R1 loads the follower's output more than an audio
// op-amp drives cleanly; above 1 MΩ R2's own noise, the op-amp's bias and
// noise currents and the board's leakage start to count.
constexpr double defaultCLow = 1e-9;
constexpr double defaultCHigh = 1e-6;
constexpr double defaultRLow = 100;
constexpr double defaultRHigh = 1e6;

// One of these is enough to ask for scaling. Where several clash with --r1 or --r2, the message
// names the first in this order.
constexpr std::string_view rangeNames[] = {"c-min", "c-max", "r-min", "r-max"};

std::string farads(double c) { return compact(c, report::Unit::farad); }
std::string ohms(double r) { return compact(r, report::Unit::ohm); }

}  // namespace

// An option with empty help is told together with the one before it, so c-max must stay right
// after c-min and r-max right after r-min.
std::vector<Option> rangeOptions() {
  return {{"c-min", 0, "C",
           "a range to keep C1 and C2 within, such as 1n to 1u for film capacitors: each band's R1 and R2 scaled "
           "together (R2/R1, and so the Q, kept), the R1 asked for where it fits; each band then boosts and cuts as "
           "its own R1 lets it (the lower, the deeper). Given one, the other defaults to 1n or 1u"},
          {"c-max", 0, "C", ""},
          {"r-min", 0, "R",
           "the least R1 and the largest R2 of that scaling (default 100 to 1M: below, R1 loads the follower; above, "
           "R2's noise and the op-amps' currents count)"},
          {"r-max", 0, "R", ""}};
}

// Nothing comes back when no range is given. The clash with --r1 and --r2 is looked for first,
// because scaling would change the very values those options fix.
std::optional<PartRanges> readPartRanges(const Arguments& args) {
  const bool anyGiven =
      std::any_of(std::begin(rangeNames), std::end(rangeNames), [&](std::string_view name) { return args.has(name); });
  if (args.has("r1") || args.has("r2")) {
    for (const std::string_view name : rangeNames) {
      if (!args.has(name)) continue;
      const std::string_view kept = args.has("r1") ? "r1" : "r2";
      throw InputError("option '" + args.spelled(name) + "' scales each band's R1 and R2: it does not go with '" +
                           args.spelled(kept) + "', which keeps them as given",
                       {name, kept});
    }
    return std::nullopt;
  }
  // Only when asked: scaled bands keep their capacitors in range, but each
  // band's R1 then sets a depth of its own (the lower, the deeper), so one R1
  // for every band stays the plan of choice.
  if (!anyGiven) return std::nullopt;
  PartRanges ranges;
  // An end that is not given takes its default, so the pair can be out of order although the user
  // typed one value: --c-min 2u alone makes 2 µF to 1 µF, refused below.
  ranges.cLow = args.positive("c-min", report::Unit::farad, defaultCLow);
  ranges.cHigh = args.positive("c-max", report::Unit::farad, defaultCHigh);
  ranges.rLow = args.positive("r-min", report::Unit::ohm, defaultRLow);
  ranges.rHigh = args.positive("r-max", report::Unit::ohm, defaultRHigh);
  // Marks an end that was not typed as a default, so that a message about the pair does not quote
  // a value the user never wrote.
  const auto named = [&](std::string_view name, double value, report::Unit unit) {
    return args.has(name) ? args.quoted(name) : "--" + std::string(name) + " (default " + compact(value, unit) + ")";
  };
  // Equal ends are refused as well: 10n to 10n leaves no range.
  if (!(ranges.cLow < ranges.cHigh)) {
    throw InputError(named("c-min", ranges.cLow, report::Unit::farad) + " and " +
                         named("c-max", ranges.cHigh, report::Unit::farad) + ": expected the least C below the largest",
                     {"c-min", "c-max"});
  }
  // A value meant as mega but written with m is read as milli: --r-max 1m is 0.001 Ω, far below
  // the default least of 100 Ω. The hint is added only when one of the two was written that way.
  const bool milli = writtenInMilli(args.text("r-min").value_or("")) || writtenInMilli(args.text("r-max").value_or(""));
  if (!(ranges.rLow < ranges.rHigh)) {
    throw InputError(
        named("r-min", ranges.rLow, report::Unit::ohm) + " and " + named("r-max", ranges.rHigh, report::Unit::ohm) +
            ": expected the least R1 below the largest R2" + (milli ? "; m is milli: for mega write M or Meg" : ""),
        {"r-min", "r-max"});
  }
  return ranges;
}

// The values of r are told as they are passed in; the wording differs only in whether one band or
// several are scaled.
std::string scaledResistorsText(const Resistors& r, const PartRanges& ranges, bool oneBand) {
  return "R1 " + ohms(r.r1) + ", R2 " + ohms(r.r2) + (oneBand ? " scaled into C " : " scaled per band into C ") +
         farads(ranges.cLow) + " to " + farads(ranges.cHigh) + ", R " + ohms(ranges.rLow) + " to " + ohms(ranges.rHigh);
}

// Says where a scaled band came to rest. r1Least and r1RangeLow both hold R1 from below but take
// their values from different fields, rLow and r1Low, and likewise cHigh serves both capacitors.
// There is no default case, so a compiler that checks enumerations can point out a limit added
// later.
std::string limitText(const Scaling& s, const PartRanges& r) {
  switch (s.limit) {
    case ScaleLimit::none: return "as asked";
    case ScaleLimit::c1Top: return "C1 at " + farads(r.cHigh) + " max";
    case ScaleLimit::c2Top: return "C2 at " + farads(r.cHigh) + " max";
    case ScaleLimit::c1Bottom: return "C1 at " + farads(r.cLow) + " min";
    case ScaleLimit::c2Bottom: return "C2 at " + farads(r.cLow) + " min";
    case ScaleLimit::r1Least: return "R1 at " + ohms(r.rLow) + " min";
    case ScaleLimit::r2Most: return "R2 at " + ohms(r.rHigh) + " max";
    case ScaleLimit::r1RangeLow: return "R1 at " + ohms(r.r1Low) + " min";
    case ScaleLimit::r1RangeHigh: return "R1 at " + ohms(r.r1High) + " max";
  }
  return {};
}

// Empty when there is nothing to tell: no bands, or one R1 shared by them all. The check for no
// bands must come first, as the iterators found below are dereferenced.
std::string scaledR1sNote(const std::vector<StageBand>& bands) {
  if (bands.empty()) return {};
  const auto byR1 = [](const StageBand& a, const StageBand& b) { return a.parts.r1 < b.parts.r1; };
  const auto [least, most] = std::minmax_element(bands.begin(), bands.end(), byR1);
  // The relative margin keeps rounding from passing for a difference: at 10 kΩ, two R1s must
  // differ by more than 10 µΩ.
  if (!(most->parts.r1 > least->parts.r1 * (1 + 1e-9))) return {};
  const auto at = [](const StageBand& b) {
    return report::formatQuantity(b.parts.r1, report::Unit::ohm) + " (" + compact(b.nominal, report::Unit::hertz) + ")";
  };
  return "Each band's R1 scaled, from " + at(*least) + " to " + at(*most) +
         ", to keep its capacitors in range: the lower a band's R1, the more it boosts and cuts ('gyrator bands' "
         "with these options shows each band's; without a range every band keeps one R1)";
}

namespace {

// The limit that sets one end of the factor, and the option that gives it.
struct LimitWords {
  std::string what;  // "C1 at most 1 µF"
  std::string_view option;
};

// Pairs each limit with the option that moves it. The r1Range limits point to r1-min and r1-max,
// which are not among this file's range options. For none both fields stay empty.
LimitWords limitWords(ScaleLimit limit, const PartRanges& r) {
  switch (limit) {
    case ScaleLimit::c1Top: return {"C1 at most " + farads(r.cHigh), "c-max"};
    case ScaleLimit::c2Top: return {"C2 at most " + farads(r.cHigh), "c-max"};
    case ScaleLimit::c1Bottom: return {"C1 at least " + farads(r.cLow), "c-min"};
    case ScaleLimit::c2Bottom: return {"C2 at least " + farads(r.cLow), "c-min"};
    case ScaleLimit::r1Least: return {"R1 at least " + ohms(r.rLow), "r-min"};
    case ScaleLimit::r2Most: return {"R2 at most " + ohms(r.rHigh), "r-max"};
    case ScaleLimit::r1RangeLow: return {"R1 at least " + ohms(r.r1Low), "r1-min"};
    case ScaleLimit::r1RangeHigh: return {"R1 at most " + ohms(r.r1High), "r1-max"};
    case ScaleLimit::none: break;
  }
  return {};
}

// True for limits on R1 itself. Their words already state a bound on R1, so noScalingText does not
// work one out for them.
bool limitsR1(ScaleLimit limit) {
  return limit == ScaleLimit::r1Least || limit == ScaleLimit::r1RangeLow || limit == ScaleLimit::r1RangeHigh;
}

}  // namespace

// Expects refusal.scaling to be set; it is read without a check. The message sets the bound that
// asks for a larger R1 against the one that asks for a smaller.
std::string noScalingText(const PlanRefusal& refusal, const std::string& band) {
  const ScalingConflict& c = *refusal.scaling;
  const double r1 = refusal.targets.r1;
  const auto clause = [&](const FactorBound& bound, std::string_view most) {
    const LimitWords words = limitWords(bound.limit, c.ranges);
    const std::string said = words.what + " (--" + std::string(words.option) + ")";
    if (limitsR1(bound.limit)) return said;
    // A limit on a capacitor or on R2 is turned into the R1 that meets it, the factor times the R1
    // asked for: 2.5 on 10 kΩ gives 25 kΩ.
    return said + " needs R1 " + std::string(most) + " " + report::formatQuantity(bound.factor * r1, report::Unit::ohm);
  };
  return band + ": no scaling of R1 and R2 (R2/R1 " + report::formatPlain(refusal.targets.r2 / r1) +
         ") puts its parts within the ranges: " + clause(c.lower, "at least") + ", but " + clause(c.upper, "at most") +
         "; widen the ranges, or leave them out to keep R1 and R2 as they are";
}

// The lower bound's option comes first, as in noScalingText. The views point to string literals,
// so they outlast the temporary LimitWords; refusal.scaling must be set here too.
std::vector<std::string_view> noScalingOptions(const PlanRefusal& refusal) {
  const ScalingConflict& c = *refusal.scaling;
  return {limitWords(c.lower.limit, c.ranges).option, limitWords(c.upper.limit, c.ranges).option};
}

}  // namespace design::cli
