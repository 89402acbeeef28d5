/*
 * Reads command-line options into checked values: counts, output format, resistors, part series,
 * tolerances and Q. An absent option gives a default or nullopt, and an option that needs another
 * is refused without it. Each failure throws InputError, with the argument as typed where there is
 * one and, except for stray operands, the names of the options involved. Resistors are read before
 * the part choice, which checks R1 against its range and may write that range into the caller's
 * PartRanges.
 */
#include "cli/shared_options.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "cli/value_text.hpp"
#include "report/quantity.hpp"

namespace design::cli {

namespace {

constexpr double defaultR1 = 1000;
constexpr double defaultR2 = 100000;

// A width in octaves: a number, or a fraction as builders say it (1/3, 2/3).
double readOctaves(const std::string& text, const std::string& what) {
  // Without a slash, find gives npos and substr(0, npos) is the whole text, so a plain number
  // takes the same path with a denominator of 1.
  const std::size_t slash = text.find('/');
  const std::optional<double> numerator = report::parseQuantity(text.substr(0, slash), report::Unit::none);
  const std::optional<double> denominator =
      slash == std::string::npos ? 1.0 : report::parseQuantity(text.substr(slash + 1), report::Unit::none);
  // Zero stands for a part that could not be read, and the test below refuses it. That test also
  // refuses the infinity or NaN that a zero denominator would make, because NaN fails `> 0`.
  const double octaves = numerator && denominator ? *numerator / *denominator : 0;
  if (!(octaves > 0) || !std::isfinite(octaves))
    throw InputError(what + ": expected a width in octaves above zero, such as 1, 0.5 or 1/3", {"octaves"});
  return octaves;
}

// A share in per cent, "5" or "5%", as a fraction; `what` says what it may be.
double readPercent(const Arguments& args, std::string_view name, double fallback, bool zeroAllowed, double below) {
  const std::optional<std::string> text = args.text(name);
  // The fallback is already a fraction and is returned as it is, while `below` is in per cent.
  // Passing 5 as the fallback would mean 500 per cent.
  if (!text) return fallback;
  std::string_view digits = *text;
  if (digits.ends_with('%')) digits.remove_suffix(1);
  const std::optional<double> value = report::parseQuantity(digits, report::Unit::none);
  // The comparisons are negated so that a NaN is refused as well. The lower bound depends on
  // zeroAllowed; the upper one is always exclusive.
  if (!value || !(zeroAllowed ? *value >= 0 : *value > 0) || !(*value < below)) {
    throw InputError(args.quoted(name) + ": expected a share in per cent " + (zeroAllowed ? "from 0" : "above 0") +
                         " and below " + report::plainNumber(below) + ", such as 5 or 0.5%",
                     {name});
  }
  // "5" and "5%" both end up as 0.05.
  return *value / 100;
}

constexpr std::uint64_t mostDraws = 1000000;

}  // namespace

// Gives nullopt for an absent option, so that callers can supply their own default with value_or.
// Both bounds are inclusive.
std::optional<std::uint64_t> readCount(const Arguments& args, std::string_view name, std::uint64_t low,
                                       std::uint64_t high) {
  const std::optional<std::string> text = args.text(name);
  if (!text) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // from_chars stops at the first character it cannot use, so the end must be compared: "12x"
  // would otherwise read as 12. It takes no leading blank or plus sign and, for an unsigned type,
  // no minus. A number too large for 64 bits comes back as an error, not wrapped round.
  if (text->empty() || error != std::errc{} || end != text->data() + text->size() || value < low || value > high) {
    throw InputError(
        args.quoted(name) + ": expected a whole number from " + std::to_string(low) + " to " + std::to_string(high),
        {name});
  }
  return value;
}

// Whether a value's prefix is m, milli, which a resistor's mega is often mistaken for.
bool writtenInMilli(std::string_view text) {
  // Skips the digits, point and signs to reach the prefix. "10m" counts as milli; "10meg" does
  // not, nor does "10M", as the test minds case.
  const std::size_t prefix = text.find_first_not_of("0123456789.+-");
  return prefix != std::string_view::npos && text.substr(prefix).starts_with('m') &&
         !text.substr(prefix).starts_with("meg");
}

// The short options --csv and --json are settled first through lastOf. The value of --format is
// looked at when neither of them is the answer, and text is the result when nothing was given.
report::Format readFormat(const Arguments& args) {
  const std::string_view last = args.lastOf({"format", "csv", "json"});
  if (last == "csv") return report::Format::csv;
  if (last == "json") return report::Format::json;
  const std::optional<std::string> format = args.text("format");
  if (!format || *format == "text") return report::Format::text;
  if (*format == "csv") return report::Format::csv;
  if (*format == "json") return report::Format::json;
  throw InputError(args.quoted("format") + ": expected text, csv or json", {"format"});
}

Resistors readResistors(const Arguments& args) {
  const Resistors r{args.positive("r1", report::Unit::ohm, defaultR1),
                    args.positive("r2", report::Unit::ohm, defaultR2)};
  // Both values can be finite while their ratio is not: 1e200 over 1e-200 would be 1e400. This is
  // tested first because the ratio is needed as a finite number later.
  if (!std::isfinite(r.r2 / r.r1)) {
    throw InputError(
        args.quoted("r2") + ": R2/R1 is beyond the range of the arithmetic; choose resistors nearer each other",
        {"r2"});
  }
  if (!(r.r2 > r.r1)) {
    // The defaults, 1000 and 100000, pass this test, so at least one option was given. With --r1
    // 200k alone R2 stays at 100 k, and the blame falls on r1, the one the user typed.
    const std::string_view blamed = args.has("r2") ? "r2" : "r1";
    throw InputError(
        args.quoted(blamed) + ": expected R2 above R1 (here R1 " + report::formatQuantity(r.r1, report::Unit::ohm) +
            ", R2 " + report::formatQuantity(r.r2, report::Unit::ohm) +
            "): otherwise the gyrator simulates no inductance" +
            (writtenInMilli(args.text(blamed).value_or("")) ? "; m is milli: for mega write M or Meg" : ""),
        {blamed});
  }
  return r;
}

// Nullopt means that no series was asked for. Rounding the resistors has no meaning then, so that
// option is refused on its own.
std::optional<Series> readSeries(const Arguments& args) {
  const std::optional<std::string> name = args.text("series");
  if (!name) {
    if (args.has("round-resistors"))
      throw InputError("option '" + args.spelled("round-resistors") + "' needs --series",
                       {"round-resistors", "series"});
    return std::nullopt;
  }
  const std::optional<Series> series = findSeries(*name);
  if (!series) throw InputError(args.quoted("series") + ": expected E6, E12, E24, E48, E96 or E192", {"series"});
  return series;
}

// `ranges` is present when bands are scaled, and is both read and changed here: the R1 range ends
// up in it. Without scaling one R1 serves, and must itself lie in the range.
PartChoice readPartChoice(const Arguments& args, const Resistors& r, std::optional<PartRanges>& ranges) {
  PartChoice parts = sameSeries(readSeries(args), args.has("round-resistors"));
  // Without a resistor series there are no values for an R1 range to choose from, so its options
  // are refused and not silently ignored.
  if (!args.has("resistor-series")) {
    for (const std::string_view name : {"r1-min", "r1-max"})
      if (args.has(name))
        throw InputError("option '" + args.spelled(name) + "' needs --resistor-series", {name, "resistor-series"});
    // A scaled R1 or R2 is seldom a value one can buy: from the series as well.
    if (ranges && parts.capacitors) parts.resistorsToo = true;
    return parts;
  }
  if (!parts.capacitors)
    throw InputError("option '" + args.spelled("resistor-series") + "' needs --series", {"resistor-series", "series"});
  // The one option takes the resistors from the capacitors' series, the other from a series of
  // their own, so both cannot hold.
  if (parts.resistorsToo) {
    throw InputError("options '" + args.spelled("round-resistors") + "' and '" + args.spelled("resistor-series") +
                         "' exclude each other",
                     {"round-resistors", "resistor-series"});
  }
  parts.resistors = findSeries(*args.text("resistor-series"));
  if (!parts.resistors)
    throw InputError(args.quoted("resistor-series") + ": expected E6, E12, E24, E48, E96 or E192", {"resistor-series"});
  // Scaled bands have an R1 each: R1's range, where not given, half to twice each band's.
  parts.r1Low = args.positive("r1-min", report::Unit::ohm, ranges ? 0 : r.r1 / 2);
  // Without scaling, an R1 of 1000 gives the default range 500 to 2000. With scaling the open ends
  // 0 and infinity stand for a bound not given.
  parts.r1High = args.positive("r1-max", report::Unit::ohm, ranges ? INFINITY : r.r1 * 2);
  // Names both bounds for the messages, each as typed or as a default with its value, so that the
  // user can see a bound they did not set. It reads parts by reference and must be called after
  // both bounds are set.
  const auto range = [&] {
    return (args.has("r1-min") ? args.quoted("r1-min")
                               : "--r1-min (default " + compact(parts.r1Low, report::Unit::ohm) + ")") +
           " and " +
           (args.has("r1-max") ? args.quoted("r1-max")
                               : "--r1-max (default " + compact(parts.r1High, report::Unit::ohm) + ")");
  };
  const bool milli =
      writtenInMilli(args.text("r1-min").value_or("")) || writtenInMilli(args.text("r1-max").value_or(""));
  const std::string hint = milli ? "; m is milli: for mega write M or Meg" : "";
  // Equal bounds are allowed and ask for one exact value.
  if (parts.r1Low > parts.r1High)
    throw InputError(range() + ": the least R1 is above the largest" + hint, {"r1-min", "r1-max"});
  if (ranges) {
    // The scaling keeps each band's R1 within the range given.
    ranges->r1Low = parts.r1Low;
    ranges->r1High = parts.r1High;
    // A range open at one end is not searched for members: a series repeats in each decade, so
    // such a range has values. Two given bounds can still enclose none, and go on to the test
    // below.
    if (!args.has("r1-min") || !args.has("r1-max")) return parts;
  }
  // E6 has 1 and 1.5 but nothing between, so a range from 1.1 k to 1.4 k is refused here and not
  // found empty later.
  if (members(*parts.resistors, parts.r1Low, parts.r1High).empty()) {
    throw InputError(range() + ": no value of " + std::string(parts.resistors->name) + " lies between them" + hint,
                     {"r1-min", "r1-max"});
  }
  // The capacitors are solved for R1 as given: with R1 outside its range they
  // would suit none of the resistors chosen.
  if (!ranges && (r.r1 < parts.r1Low || r.r1 > parts.r1High)) {
    // R1 may be the default while the range was typed, so the message shows which value was
    // assumed.
    const std::string r1 =
        args.has("r1") ? args.quoted("r1") : "--r1 (default " + compact(r.r1, report::Unit::ohm) + ")";
    throw InputError(
        r1 + " lies outside " + range() + ": the capacitors are solved for R1, so R1 must lie within its range" + hint,
        {"r1", "r1-min", "r1-max"});
  }
  return parts;
}

// One tolerance is enough to ask for the analysis; the other then counts as zero. Draws, seed and
// limit without a tolerance would have no effect, so they are refused.
std::optional<Tolerances> readTolerances(const Arguments& args) {
  if (!args.has("c-tolerance") && !args.has("r-tolerance")) {
    for (const std::string_view name : {"draws", "seed", "limit"})
      if (args.has(name))
        throw InputError("option '" + args.spelled(name) + "' needs --c-tolerance or --r-tolerance",
                         {name, "c-tolerance", "r-tolerance"});
    return std::nullopt;
  }
  Tolerances t;
  t.capacitors = readPercent(args, "c-tolerance", 0, true, 50);
  t.resistors = readPercent(args, "r-tolerance", 0, true, 50);
  // The defaults for draws, seed and limit live in Tolerances itself, and are passed back in as
  // fallbacks. The limit must be held there as a fraction, since readPercent does not divide its
  // fallback.
  t.draws = static_cast<std::size_t>(readCount(args, "draws", 1, mostDraws).value_or(t.draws));
  t.seed = readCount(args, "seed", 0, UINT64_MAX).value_or(t.seed);
  t.limit = readPercent(args, "limit", t.limit, false, 100);
  return t;
}

// The result always has a Q to calculate with. The octaves are kept beside it when the user gave a
// width, so that later messages can speak of the band.
std::optional<QChoice> readQ(const Arguments& args) {
  if (args.has("q") && args.has("octaves")) {
    throw InputError("options '" + args.spelled("q") + "' and '" + args.spelled("octaves") + "' exclude each other",
                     {"q", "octaves"});
  }
  if (args.has("q")) return QChoice{args.positive("q", report::Unit::none, 0), std::nullopt, args.quoted("q")};
  if (args.has("octaves")) {
    const std::string argument = args.quoted("octaves");
    const double octaves = readOctaves(*args.text("octaves"), argument);
    const double q = qForOctaves(octaves);
    const std::string band = "a band " + report::octavesText(octaves) + " wide";
    // A very narrow band drives the Q to infinity, a very wide one towards zero, so each end has
    // its own remedy.
    if (!std::isfinite(q)) {
      throw InputError(argument + ": " + band + " has a Q beyond the range of the arithmetic; choose a wider band",
                       {"octaves"});
    }
    // Infinity has been dealt with, so what fails here is zero or a subnormal, which has lost
    // precision.
    if (!std::isnormal(q)) {
      throw InputError(argument + ": " + band + " has a Q below the range of the arithmetic; choose a narrower band",
                       {"octaves"});
    }
    return QChoice{q, octaves, argument};
  }
  return std::nullopt;
}

// For commands that take options alone. It names the first stray operand and blames no option.
void refuseOperands(const Arguments& args) {
  if (!args.operands().empty()) throw InputError("unexpected argument '" + args.operands().front() + "'");
}

}  // namespace design::cli
