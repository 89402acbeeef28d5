/*
 * Holds what the commands share: reading options into checked values, remarking on unlikely ones,
 * and putting band plans into records and text. The readers take Arguments and throw InputError
 * for bad values or options that do not fit together, so what they return has passed their checks.
 * UnusualValues gathers notes by name and direction and turns them into warnings in tell, which
 * therefore has to come after the notes. A record starts with planRecord, and appendSpread adds
 * the tolerance figures at its end.
 */
#include "cli/command.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <iterator>

#include "model/bands.hpp"

namespace design::cli {

namespace {

constexpr double defaultR1 = 1000;
constexpr double defaultR2 = 100000;

// Whether a value's prefix is m, milli, which a resistor's mega is often mistaken for.
bool writtenInMilli(std::string_view text) {
  // Skips the number and looks at what follows. 4.7m is milli, while 4.7M, 4.7meg and a bare 4.7
  // are not. Case matters here, because it is what separates milli from mega.
  const std::size_t prefix = text.find_first_not_of("0123456789.+-");
  return prefix != std::string_view::npos && text.substr(prefix).starts_with('m') && !text.substr(prefix).starts_with("meg");
}

// A width in octaves: a number, or a fraction as builders say it (1/3, 2/3).
double readOctaves(const std::string& text, const std::string& what) {
  // Without a slash, find gives npos and substr takes the whole text as the numerator over 1. 1/3
  // becomes about 0.333.
  const std::size_t slash = text.find('/');
  const std::optional<double> numerator = report::parseQuantity(text.substr(0, slash), report::Unit::none);
  const std::optional<double> denominator =
      slash == std::string::npos ? 1.0 : report::parseQuantity(text.substr(slash + 1), report::Unit::none);
  // A part that cannot be read makes the width 0, so the test below refuses it along with zero and
  // negative widths. 1/0 is infinite and 0/0 is NaN; the negated comparison catches NaN, which a
  // plain octaves <= 0 would let through.
  const double octaves = numerator && denominator ? *numerator / *denominator : 0;
  if (!(octaves > 0) || !std::isfinite(octaves))
    throw InputError(what + ": expected a width in octaves above zero, such as 1, 0.5 or 1/3");
  return octaves;
}

// specsWith appends these to each list it makes, so a command need not repeat them.
const OptionSpec commonSpecs[] = {{"r1", 0, true},          {"r2", 0, true},   {"format", 0, true},
                                  {"csv", 0, false},        {"json", 0, false}, {"help", 'h', false}};

}  // namespace

// qDefault is placed between the two options as it stands, so it has to bring its own indent and
// line end.
std::string qHelp(std::string_view qDefault) {
  return "  -q, --q Q              the Q: the centre frequency over the width of the\n"
         "                         band within 3 dB of the branch current's peak\n" +
         std::string(qDefault) +
         "  -b, --octaves N        the width of that band in octaves, instead of -q:\n"
         "                         Q = \u221a(2^N) / (2^N \u2212 1)\n";
}

std::string compact(double value, report::Unit unit) { return report::compactQuantity(value, unit, 6); }

std::string standardText(double value, report::Unit unit, const Series& series) {
  return report::formatQuantity(value, unit, series.digits);
}

report::Format readFormat(const Arguments& args) {
  // The last of the three options wins: --json --csv gives CSV. When --format comes last, or none
  // is given, both tests fail and the word after --format decides, with text as the default.
  const std::string_view last = args.lastOf({"format", "csv", "json"});
  if (last == "csv") return report::Format::csv;
  if (last == "json") return report::Format::json;
  const std::optional<std::string> format = args.text("format");
  if (!format || *format == "text") return report::Format::text;
  if (*format == "csv") return report::Format::csv;
  if (*format == "json") return report::Format::json;
  throw InputError(args.quoted("format") + ": expected text, csv or json");
}

Resistors readResistors(const Arguments& args) {
  const Resistors r{args.positive("r1", report::Unit::ohm, defaultR1), args.positive("r2", report::Unit::ohm, defaultR2)};
  // Two finite resistors can still have an infinite ratio, such as 1e200 over 1e-200. This is
  // tested first because such a pair would pass the comparison below.
  if (!std::isfinite(r.r2 / r.r1)) {
    throw InputError(args.quoted("r2") + ": R2/R1 is beyond the range of the arithmetic; choose resistors nearer each other");
  }
  // Equal resistors are refused too: the inductance is R1·(R2 − R1)·C2, which is then zero.
  if (!(r.r2 > r.r1)) {
    // Blames an option that was typed. With --r1 200k alone, R2 is the default 100k and the
    // message names R1; when both are given it names R2.
    const std::string_view blamed = args.has("r2") ? "r2" : "r1";
    throw InputError(args.quoted(blamed) + ": expected R2 above R1 (here R1 " + report::formatQuantity(r.r1, report::Unit::ohm) +
                     ", R2 " + report::formatQuantity(r.r2, report::Unit::ohm) + "): otherwise the gyrator simulates no inductance" +
                     (writtenInMilli(args.text(blamed).value_or("")) ? "; m is milli: for mega write M or Meg" : ""));
  }
  return r;
}

// Keeps one tally for each name and direction, so a fault shared by many bands becomes one
// warning. Values on the limits themselves count as usual.
void UnusualValues::note(const std::string& name, double value, const UsualRange& range, const std::string& where,
                         const std::string& hint) {
  if (value >= range.low && value <= range.high) return;
  const bool above = value > range.high;
  // The direction is part of the key: values too high and too low under one name need separate
  // warnings, as each has its own farthest value.
  auto tally = std::find_if(tallies_.begin(), tallies_.end(),
                            [&](const Tally& t) { return t.name == name && t.above == above; });
  if (tally == tallies_.end()) {
    // The count starts at 0 because the line below counts this value too. The tally keeps a
    // pointer to the range, so the range must still exist when tell is called; a temporary would
    // not do.
    tallies_.push_back(Tally{name, above, &range, 0, value, where, hint});
    tally = tallies_.end() - 1;
  }
  ++tally->count;
  // Farthest means largest above the range and smallest below it. If the upper limit were 10, then
  // 12, 30 and 20 would give a count of 3 and a farthest value of 30. The strict comparison keeps
  // the first place among equals.
  if (above ? value > tally->farthest : value < tally->farthest) {
    tally->farthest = value;
    tally->where = where;
  }
}

void UnusualValues::noteResistors(const Arguments& args, const Resistors& r) {
  for (const auto& [name, value] : {std::pair{"r1", r.r1}, std::pair{"r2", r.r2}}) {
    // Defaults are passed over, since the user did not type them and could not act on a warning.
    if (!args.has(name)) continue;
    noteResistor(args, name, value);
  }
  // The bounds of R1 for the joint choice are resistors as typed too.
  for (const std::string_view name : {"r1-min", "r1-max"}) {
    if (args.has(name)) noteResistor(args, name, args.positive(name, report::Unit::ohm, 0));
  }
}

void UnusualValues::noteResistor(const Arguments& args, std::string_view name, double value) {
  const bool milli = writtenInMilli(args.text(name).value_or(""));
  // The hint goes along even for a usual value, but note drops it then. One milliohm typed for a
  // megohm is the slip it is meant for.
  note(args.quoted(name), value, usualResistors, "", milli ? "m is milli: for mega write M or Meg" : "");
}

void UnusualValues::tell(Warnings& warnings) const {
  for (const Tally& t : tallies_) {
    const UsualRange& range = *t.range;
    const std::string side = t.above ? "far above " : "far below ";
    // Limits of a range without a unit are written as plain numbers, the others with a prefix and
    // unit.
    const auto limit = [&](double v) {
      return range.unit == report::Unit::none ? report::plainNumber(v) : compact(v, range.unit);
    };
    const std::string usual = side + std::string(range.what) + " (" + limit(range.low) + " to " + limit(range.high) + ")";
    // A value as given is shown as given; one worked out, in the usual digits.
    const bool given = t.name.starts_with('-');
    // A name that starts with a dash is an option as typed, so its value is shown unrounded. Names
    // such as "the Q" stand for results and get the usual digits.
    const std::string value = given ? limit(t.farthest)
                              : range.unit == report::Unit::none ? report::formatPlain(t.farthest)
                                                         : report::formatQuantity(t.farthest, range.unit);
    std::string warning;
    // A single value is named with its place, if it has one. Several are summed up by their
    // number, and the place shown belongs to the farthest.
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

// No series is a valid answer and gives nullopt, unless --round-resistors asks for rounding with
// nothing to round to. An unknown name is refused, not treated as absent.
std::optional<Series> readSeries(const Arguments& args) {
  const std::optional<std::string> name = args.text("series");
  if (!name) {
    if (args.has("round-resistors")) throw InputError("option '" + args.spelled("round-resistors") + "' needs --series");
    return std::nullopt;
  }
  const std::optional<Series> series = findSeries(*name);
  if (!series) throw InputError(args.quoted("series") + ": expected E6, E12, E24, E48, E96 or E192");
  return series;
}

PartChoice readPartChoice(const Arguments& args, const Resistors& r) {
  PartChoice parts = sameSeries(readSeries(args), args.has("round-resistors"));
  // Without --resistor-series there is no joint choice of R1, so bounds for it are refused rather
  // than silently ignored.
  if (!args.has("resistor-series")) {
    for (const std::string_view name : {"r1-min", "r1-max"})
      if (args.has(name)) throw InputError("option '" + args.spelled(name) + "' needs --resistor-series");
    return parts;
  }
  if (!parts.capacitors) throw InputError("option '" + args.spelled("resistor-series") + "' needs --series");
  // One option rounds the resistors to the capacitors' series, the other names a series of their
  // own. Both at once would contradict each other.
  if (parts.resistorsToo) {
    throw InputError("options '" + args.spelled("round-resistors") + "' and '" + args.spelled("resistor-series") +
                     "' exclude each other");
  }
  parts.resistors = findSeries(*args.text("resistor-series"));
  if (!parts.resistors) throw InputError(args.quoted("resistor-series") + ": expected E6, E12, E24, E48, E96 or E192");
  // The search spans half to twice the R1 in use: 1k gives 500 ohms to 2k. Either bound can be
  // typed alone, and the other keeps its default.
  parts.r1Low = args.positive("r1-min", report::Unit::ohm, r.r1 / 2);
  parts.r1High = args.positive("r1-max", report::Unit::ohm, r.r1 * 2);
  // Names both bounds for the messages below, spelling out a default that was not typed. Otherwise
  // a clash between a typed bound and a default would be puzzling.
  const auto range = [&] {
    return (args.has("r1-min") ? args.quoted("r1-min") : "--r1-min (default " + compact(parts.r1Low, report::Unit::ohm) + ")") +
           " and " +
           (args.has("r1-max") ? args.quoted("r1-max") : "--r1-max (default " + compact(parts.r1High, report::Unit::ohm) + ")");
  };
  const bool milli = writtenInMilli(args.text("r1-min").value_or("")) || writtenInMilli(args.text("r1-max").value_or(""));
  const std::string hint = milli ? "; m is milli: for mega write M or Meg" : "";
  if (parts.r1Low > parts.r1High) throw InputError(range() + ": the least R1 is above the largest" + hint);
  // Bounds in the right order can still fall between two neighbours: E12 has nothing from 4.1k to
  // 4.2k, as it goes from 3.9k to 4.7k. The joint choice would then have no R1 to try.
  if (members(*parts.resistors, parts.r1Low, parts.r1High).empty()) {
    throw InputError(range() + ": no value of " + std::string(parts.resistors->name) + " lies between them" + hint);
  }
  return parts;
}

namespace {

// A share in per cent, "5" or "5%", as a fraction; `what` says what it may be.
double readPercent(const Arguments& args, std::string_view name, double fallback, bool zeroAllowed, double below) {
  const std::optional<std::string> text = args.text(name);
  if (!text) return fallback;
  std::string_view digits = *text;
  if (digits.ends_with('%')) digits.remove_suffix(1);
  const std::optional<double> value = report::parseQuantity(digits, report::Unit::none);
  // Both comparisons are negated so that NaN fails them. The upper limit itself is refused: with
  // below at 50, 49.9 passes and 50 does not.
  if (!value || !(zeroAllowed ? *value >= 0 : *value > 0) || !(*value < below)) {
    throw InputError(args.quoted(name) + ": expected a share in per cent " + (zeroAllowed ? "from 0" : "above 0") +
                     " and below " + report::plainNumber(below) + ", such as 5 or 0.5%");
  }
  return *value / 100;
}

// A whole number from `low` to `high`, written in decimal digits.
std::uint64_t readCount(const Arguments& args, std::string_view name, std::uint64_t fallback, std::uint64_t low,
                        std::uint64_t high) {
  const std::optional<std::string> text = args.text(name);
  if (!text) return fallback;
  std::uint64_t value = 0;
  // from_chars skips no spaces and takes no sign for an unsigned type, so " 5", "+5" and "-5"
  // fail. 12x stops early and is caught by comparing end, and a number too large for 64 bits comes
  // back as an error.
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (text->empty() || error != std::errc{} || end != text->data() + text->size() || value < low || value > high) {
    throw InputError(args.quoted(name) + ": expected a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high));
  }
  return value;
}

constexpr std::uint64_t mostDraws = 1000000;

}  // namespace

std::optional<Tolerances> readTolerances(const Arguments& args) {
  // These options shape the simulated builds, which take place only with a tolerance, so alone
  // they would have no effect.
  if (!args.has("c-tolerance") && !args.has("r-tolerance")) {
    for (const std::string_view name : {"draws", "seed", "limit"})
      if (args.has(name)) throw InputError("option '" + args.spelled(name) + "' needs --c-tolerance or --r-tolerance");
    return std::nullopt;
  }
  Tolerances t;
  // A tolerance left out is 0, so naming one kind of part treats the other as exact. The fallbacks
  // for draws, seed and limit are the defaults that Tolerances sets itself.
  t.capacitors = readPercent(args, "c-tolerance", 0, true, 50);
  t.resistors = readPercent(args, "r-tolerance", 0, true, 50);
  t.draws = static_cast<std::size_t>(readCount(args, "draws", t.draws, 1, mostDraws));
  t.seed = readCount(args, "seed", t.seed, 0, UINT64_MAX);
  // Zero is refused here, unlike for the tolerances, and the limit may be anything below 100 per
  // cent.
  t.limit = readPercent(args, "limit", t.limit, false, 100);
  return t;
}

std::string tolerancesText(const Tolerances& t) {
  // Shares are fractions: 0.05 is written as ±5%, and 0 as the word exact.
  const auto within = [](double share) {
    return share == 0 ? std::string(" exact") : " \u00b1" + report::plainNumber(share * 100) + "%";
  };
  return "capacitors" + within(t.capacitors) + ", resistors" + within(t.resistors) + ", " + std::to_string(t.draws) +
         " builds, seed " + std::to_string(t.seed);
}

// Gives E12 for a shared series and E12/E24 when the resistors have their own.
std::string seriesLabel(const PartChoice& parts) {
  std::string label(parts.capacitors ? parts.capacitors->name : "");
  if (parts.resistors) label += "/" + std::string(parts.resistors->name);
  return label;
}

// The resistors' own series comes first, then the capacitors' if resistors are rounded too.
// Otherwise they are in no series.
std::optional<Series> resistorSeries(const PartChoice& parts) {
  if (parts.resistors) return parts.resistors;
  return parts.resistorsToo ? parts.capacitors : std::nullopt;
}

// Returns nullopt when neither option is given and leaves it to the caller whether there is a
// default. The QChoice keeps the argument as typed, so later messages can name it.
std::optional<QChoice> readQ(const Arguments& args) {
  if (args.has("q") && args.has("octaves")) {
    throw InputError("options '" + args.spelled("q") + "' and '" + args.spelled("octaves") + "' exclude each other");
  }
  if (args.has("q")) return QChoice{args.positive("q", report::Unit::none, 0), std::nullopt, args.quoted("q")};
  if (args.has("octaves")) {
    const std::string argument = args.quoted("octaves");
    const double octaves = readOctaves(*args.text("octaves"), argument);
    // One octave gives √2 / (2 − 1), about 1.414.
    const double q = qForOctaves(octaves);
    const std::string band = "a band " + report::octavesText(octaves) + " wide";
    // As the width nears zero, so does 2^N − 1, and the Q grows past the largest double.
    if (!std::isfinite(q)) {
      throw InputError(argument + ": " + band + " has a Q beyond the range of the arithmetic; choose a wider band");
    }
    // For wide bands the Q falls as about 2^(−N/2). 2100 octaves would need 2^−1050, below the
    // smallest normal double, where precision is lost. isnormal refuses zero as well.
    if (!std::isnormal(q)) {
      throw InputError(argument + ": " + band + " has a Q below the range of the arithmetic; choose a narrower band");
    }
    return QChoice{q, octaves, argument};
  }
  return std::nullopt;
}

void noteUnusualQ(UnusualValues& unusual, const QChoice& q) {
  // A Q worked out from octaves is named "the Q of" the option. Without the leading dash, tell
  // treats it as a result and rounds it.
  unusual.note(q.octaves ? "the Q of " + q.argument : q.argument, q.q, usualQs);
}

std::string qLabel(const QChoice& q) {
  std::string text = "Q " + report::plainNumber(q.q);
  if (q.octaves) text += " (" + report::octavesText(*q.octaves) + ")";
  return text;
}

namespace {

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// Reads either the name of a set, in any case, or frequencies parted by commas, by spaces or by
// both: 60,250 1k gives three bands. They are kept in the order typed, duplicates included.
BandSet readBandSet(const Arguments& args) {
  const std::vector<std::string>& operands = args.operands();
  if (operands.empty()) throw InputError("which bands? expected octave, third or frequencies such as 60,250,1k");
  const std::string& first = operands.front();
  const std::string setName = lowerCase(first);
  if (setName == "octave" || setName == "third") {
    if (operands.size() > 1) throw InputError("unexpected argument '" + operands[1] + "' after '" + first + "'");
    // The named sets bring their spacing in octaves, from which readBandQ takes a default Q. A
    // typed list has none.
    if (setName == "octave") return BandSet{"Octave bands of ISO 266", octaveBands(), 1.0};
    return BandSet{"Third-octave bands of ISO 266", thirdOctaveBands(), 1.0 / 3};
  }
  // A lone word may have been meant as the name of a set.
  if (operands.size() == 1 && first.find(',') == std::string::npos && !report::parseQuantity(first, report::Unit::hertz)) {
    throw InputError("'" + first + "': expected octave, third or a frequency above zero, such as 1k or 31.5");
  }
  BandSet set{"Bands", {}, std::nullopt};
  for (const std::string& operand : operands) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = operand.find(',', start);
      // When no comma is left, the count is npos and substr takes the rest. An empty item, as in
      // 60,,1k, is not skipped but goes to positiveQuantity like the others.
      const std::string item = operand.substr(start, comma == std::string::npos ? comma : comma - start);
      const double f = positiveQuantity(item, report::Unit::hertz, "frequency '" + item + "'");
      // A typed frequency has no separate nominal value, so both figures are the same.
      set.centres.push_back(BandCentre{f, f});
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return set;
}


QChoice readBandQ(const Arguments& args, const BandSet& set) {
  // An explicit Q or width comes before the spacing of the set.
  if (std::optional<QChoice> q = readQ(args)) return *q;
  if (!set.spacing) throw InputError("a list of frequencies needs -q Q or --octaves N");
  // Bands as wide as their spacing meet at their edges: a Q of about 1.41 for octaves and 4.32 for
  // thirds. Comparing with 1 exactly works because readBandSet stores the literal 1.0.
  return QChoice{qForOctaves(*set.spacing), set.spacing,
                 "--octaves (default " + std::string(*set.spacing == 1 ? "1" : "1/3") + ")"};
}

void refuseOperands(const Arguments& args) {
  if (!args.operands().empty()) throw InputError("unexpected argument '" + args.operands().front() + "'");
}

// The fields depend on whether a series is given, not on whether a standard choice was found.
// Bands planned with the same series thus have the same columns, with empty values where no choice
// exists.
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
  // Reads one figure from the standard choice, or gives an empty value when there is none, so the
  // lines below need no test of their own.
  const auto value = [&](auto get) { return s ? std::optional<double>(get(*s)) : std::nullopt; };
  r.push_back(report::textField("series", std::string(series->name)));
  r.push_back(report::numberField("std_c1_f", value([](const Choice& c) { return c.parts.c1; })));
  r.push_back(report::numberField("std_c2_f", value([](const Choice& c) { return c.parts.c2; })));
  r.push_back(report::numberField("std_r1_ohm", value([](const Choice& c) { return c.parts.r1; })));
  r.push_back(report::numberField("std_r2_ohm", value([](const Choice& c) { return c.parts.r2; })));
  r.push_back(report::numberField("std_l_h", value([](const Choice& c) { return c.response.inductance; })));
  r.push_back(report::numberField("std_frequency_hz", value([](const Choice& c) { return c.response.frequency; })));
  r.push_back(report::numberField("std_q", s ? s->response.q : std::nullopt));
  r.push_back(report::numberField("frequency_error_pct", value([](const Choice& c) { return c.frequencyError * 100; })));
  // The Q error can be missing even when there is a choice, so it needs its own test before it is
  // dereferenced.
  r.push_back(report::numberField("q_error_pct", s && s->qError ? std::optional<double>(*s->qError * 100) : std::nullopt));
  return r;
}

report::Record planRecord(const BandPlan& plan, std::optional<double> nominal, const PartChoice& parts) {
  report::Record r = planRecord(plan, nominal, parts.capacitors);
  // The field is added at the end and only for a joint choice, so the fields before it keep their
  // places.
  if (parts.resistors) r.push_back(report::textField("resistor_series", std::string(parts.resistors->name)));
  return r;
}

void appendSpread(report::Record& r, const BandPlan& plan, const std::optional<Tolerances>& tolerances) {
  // Adds nothing without tolerances or when the plan has no spread, so callers need not test for
  // either.
  if (!tolerances || !plan.spread) return;
  const Spread& s = *plan.spread;
  const auto percent = [](double share) { return std::optional<double>(share * 100); };
  r.push_back(report::numberField("c_tolerance_pct", percent(tolerances->capacitors)));
  r.push_back(report::numberField("r_tolerance_pct", percent(tolerances->resistors)));
  r.push_back(report::numberField("draws", static_cast<double>(tolerances->draws)));
  r.push_back(report::textField("seed", std::to_string(tolerances->seed)));  // all 64 bits, which a double would not keep
  // Makes the same four fields for frequency and for Q, from f_mean_error_pct to q_high_pct. The
  // pointers refer into the plan, which outlives the loop.
  for (const auto& [name, figure] : {std::pair{"f", &s.frequency}, std::pair{"q", &s.q}}) {
    r.push_back(report::numberField(std::string(name) + "_mean_error_pct", percent(figure->mean)));
    r.push_back(report::numberField(std::string(name) + "_sd_pct", percent(figure->deviation)));
    r.push_back(report::numberField(std::string(name) + "_low_pct", percent(figure->low)));
    r.push_back(report::numberField(std::string(name) + "_high_pct", percent(figure->high)));
  }
  r.push_back(report::numberField("limit_pct", percent(tolerances->limit)));
  r.push_back(report::numberField("within_limit_pct", percent(s.withinLimit)));
  // The comparison needs the errors of chosen standard parts. Without a choice or its Q error the
  // field is left out altogether, not written as false.
  if (plan.standard && plan.standard->qError) {
    r.push_back(report::boolField("tolerance_dominates",
                          toleranceDominates(plan.standard->frequencyError, *plan.standard->qError, s)));
  }
}

// Text matches neither test and writes nothing, so callers print their own tables. asArray matters
// for JSON alone.
void writeRecords(std::ostream& out, report::Format format, std::span<const report::Record> records, bool asArray) {
  if (format == report::Format::csv) report::writeCsv(out, records);
  if (format == report::Format::json) report::writeJson(out, records, asArray);
}

std::string qText(const std::optional<double>& q) { return q ? report::formatPlain(*q) : "none"; }

std::string errorText(const std::optional<double>& relative) { return relative ? report::formatPercent(*relative) : "-"; }

// The command's own options come first and the common ones last, copied into a new vector that
// does not depend on the arguments' lifetime.
std::vector<OptionSpec> specsWith(std::initializer_list<OptionSpec> own, std::span<const OptionSpec> more,
                                  std::span<const OptionSpec> evenMore) {
  std::vector<OptionSpec> specs(own);
  specs.insert(specs.end(), more.begin(), more.end());
  specs.insert(specs.end(), evenMore.begin(), evenMore.end());
  specs.insert(specs.end(), std::begin(commonSpecs), std::end(commonSpecs));
  return specs;
}

}  // namespace design::cli
