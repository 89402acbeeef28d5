/*
 * Carries out the design, check and bands commands, from the command line to the exit status.
 * runDesignCommand finds the command in the `commands` table, parses the remaining words against
 * that command's option list and calls its run function. The read functions turn options into
 * checked numbers and throw InputError for input they refuse. design and bands then pass Targets
 * through planBand, while check feeds the given parts to respond. The result leaves either as
 * aligned text or as Records for CSV and JSON. It is collected in a string first, so standard
 * output gets a whole answer or nothing.
 */
#include "design/design.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "design/arguments.hpp"
#include "design/bands.hpp"
#include "design/circuit.hpp"
#include "design/eseries.hpp"
#include "design/output.hpp"
#include "design/plan.hpp"
#include "design/quantity.hpp"

namespace design {

namespace {

using Rows = std::vector<std::vector<std::string>>;
using Warnings = std::vector<std::string>;  // told on standard error; the exit status stays

// These defaults are in base units and are repeated as words in the help texts and in the fallback
// labels of runDesign, so a change here has to be made there too. R2 must stay above R1, because
// readResistors checks the defaults like any given value.
constexpr double defaultFrequency = 1000;
constexpr double defaultQ = 3;
constexpr double defaultR1 = 1000;
constexpr double defaultR2 = 100000;

constexpr std::string_view valuesNote =
    "Values take SI prefixes and an optional unit: 56n, 4.7nF, 4n7, 2k2, 2.2k,\n"
    "100k, 4R7, 1kHz; M and, as in SPICE, Meg or meg are mega, m is milli: 1M,\n"
    "1Meg. Numbers in CSV and JSON are in hertz, farads, henries and ohms, in\n"
    "full precision.\n";

constexpr std::string_view resistorHelp =
    "      --r1 R             R1, from the band's node to the follower's output\n"
    "                         (default 1k)\n"
    "      --r2 R             R2, from the follower's input to ground (default 100k)\n";

constexpr std::string_view seriesHelp =
    "  -s, --series E         standard values for C1 and C2 from the series E6, E12,\n"
    "                         E24, E48, E96 or E192 (IEC 60063)\n"
    "  -R, --round-resistors  R1 and R2 from the series as well\n";

// The Q options, with the default told in `qDefault` (whole lines).
std::string qHelp(std::string_view qDefault) {
  // Adjacent literals merge before any + is applied, so the first + joins a plain literal to
  // std::string(qDefault). Without that conversion there would be no std::string in the chain and
  // it would not compile.
  return "  -q, --q Q              the Q: the centre frequency over the width of the\n"
         "                         band within 3 dB of the branch current's peak\n" +
         std::string(qDefault) +
         "  -b, --octaves N        the width of that band in octaves, instead of -q:\n"
         "                         Q = \u221a(2^N) / (2^N \u2212 1)\n";
}

constexpr std::string_view formatHelp =
    "      --format FORMAT    text (the default), csv or json\n"
    "      --csv, --json      the same as --format csv, --format json\n"
    "  -h, --help             show this help and exit\n";

std::string designHelp() {
  // The first literal is made a std::string so that the + chain has a string to start from. The
  // string_view blocks are converted one by one for the same reason.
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

std::string checkHelp() {
  return std::string(
             "Usage: gyrator check --c1 C --c2 C [OPTION]...\n"
             "The centre frequency, Q, -3 dB band and simulated inductance that a gyrator\n"
             "band of these parts really gives, and the Q that the calculator's screen\n"
             "(X = 1000\u00b7Q ohms) takes them for.\n"
             "\n"
             "      --c1 C             C1, in series with the gyrator (required)\n"
             "      --c2 C             C2, from the band's node to the follower's input\n"
             "                         (required)\n") +
         std::string(resistorHelp) + std::string(formatHelp) + "\n" + std::string(valuesNote) +
         "\nExample: gyrator check --c1 47n --c2 5.1n --r1 1k --r2 100k\n";
}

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

// "1.50000" as "1.5"; in "1.00000e+20" only the significand's zeros go.
std::string withoutTrailingZeros(const std::string& number) {
  // Without an exponent find_first_of gives npos, which min turns into the length: the significand
  // is then the whole text and the tail appended at the end is empty.
  const std::size_t exponent = std::min(number.find_first_of("eE"), number.size());
  std::string significand = number.substr(0, exponent);
  // Zeros are dropped only behind a decimal point; in "100" they are part of the value and have to
  // stay.
  if (significand.find('.') != std::string::npos) {
    significand.erase(significand.find_last_not_of('0') + 1);
    // "3.00000" has been cut to "3." by now, so the bare point goes as well and leaves "3".
    if (significand.back() == '.') significand.pop_back();
  }
  return significand + number.substr(exponent);
}

// A value as a label shows it, as given: up to six digits, no trailing zeros
// (31.5 Hz, 1 kHz, 53.051 nF).
std::string compact(double value, Unit unit) {
  // Depends on formatQuantity putting a blank between number and unit. The zeros are stripped from
  // the part before it, and the rest, blank included, is appended unchanged. A text without a
  // blank would make the second substr throw.
  const std::string text = formatQuantity(value, unit, 6);
  const std::size_t blank = text.find(' ');
  return withoutTrailingZeros(text.substr(0, blank)) + text.substr(blank);
}

// Takes the digit count from the series, unlike the ideal values, which are printed with
// formatQuantity's default.
std::string standardText(double value, Unit unit, const Series& series) {
  return formatQuantity(value, unit, series.digits);
}

// The last of --format, --csv and --json wins, as with any repeated option.
Format readFormat(const Arguments& args) {
  // lastOf gives an empty view when none of the three was used; both comparisons then fail and the
  // missing --format below yields text. For --format json --csv the last one is "csv", so the
  // value json is not looked at.
  const std::string_view last = args.lastOf({"format", "csv", "json"});
  if (last == "csv") return Format::csv;
  if (last == "json") return Format::json;
  const std::optional<std::string> format = args.text("format");
  if (!format || *format == "text") return Format::text;
  if (*format == "csv") return Format::csv;
  if (*format == "json") return Format::json;
  throw InputError(args.quoted("format") + ": expected text, csv or json");
}

// Whether a value's prefix is m, milli, which a resistor's mega is often mistaken for.
bool writtenInMilli(std::string_view text) {
  // Skips the digits, point and signs to reach the first other character. "1m" gives true; "1M",
  // "1meg" and a bare "100" give false, the last because there is nothing after the number.
  const std::size_t prefix = text.find_first_not_of("0123456789.+-");
  return prefix != std::string_view::npos && text.substr(prefix).starts_with('m') && !text.substr(prefix).starts_with("meg");
}

struct Resistors {
  double r1 = 0;
  double r2 = 0;
};

// Reads both resistors and ensures what the formulas downstream need: a finite R2/R1 and R2 above
// R1. All three commands get their resistors here.
Resistors readResistors(const Arguments& args) {
  const Resistors r{args.positive("r1", Unit::ohm, defaultR1), args.positive("r2", Unit::ohm, defaultR2)};
  // The ratio can overflow although each value is finite: 1e200 over 1e-200 is infinite. The
  // search for the largest Q works on this ratio.
  if (!std::isfinite(r.r2 / r.r1)) {
    throw InputError(args.quoted("r2") + ": R2/R1 is beyond the range of the arithmetic; choose resistors nearer each other");
  }
  if (!(r.r2 > r.r1)) {
    // If --r2 was not given, --r1 must have been, since the two defaults satisfy the condition.
    // With --r1 200k alone, R2 stays at 100k and the message blames --r1.
    const std::string_view blamed = args.has("r2") ? "r2" : "r1";
    // The hint about milli is added only when the blamed value was written that way: --r2 1m means
    // 0.001 ohm, which is below an R1 of 1k.
    throw InputError(args.quoted(blamed) + ": expected R2 above R1 (here R1 " + formatQuantity(r.r1, Unit::ohm) +
                     ", R2 " + formatQuantity(r.r2, Unit::ohm) + "): otherwise the gyrator simulates no inductance" +
                     (writtenInMilli(args.text(blamed).value_or("")) ? "; m is milli: for mega write M or Meg" : ""));
  }
  return r;
}

// An empty result means that no standard values were asked for; an unknown name throws instead.
// Because --round-resistors is refused without --series, later code may take it that rounding
// resistors implies a series.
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

// The Q asked for, and how it was asked for.
struct QChoice {
  double q = 0;
  // Set when the Q came from a width, given or by default; qLabel then shows the width beside the
  // Q.
  std::optional<double> octaves;
  std::string argument;  // "-q '3'", for messages
};

// A width in octaves: a number, or a fraction as builders say it (1/3, 2/3).
double readOctaves(const std::string& text, const std::string& what) {
  // Without a slash the position is npos, so the first substr takes the whole text and the
  // denominator is 1. "1/3" splits into 1 and 3.
  const std::size_t slash = text.find('/');
  const std::optional<double> numerator = parseQuantity(text.substr(0, slash), Unit::none);
  const std::optional<double> denominator =
      slash == std::string::npos ? 1.0 : parseQuantity(text.substr(slash + 1), Unit::none);
  // A part that does not parse turns the result into 0, and a division by zero gives infinity or
  // NaN, so the one check below refuses every case. It is written as !(octaves > 0) because a NaN
  // would slip through octaves <= 0.
  const double octaves = numerator && denominator ? *numerator / *denominator : 0;
  if (!(octaves > 0) || !std::isfinite(octaves))
    throw InputError(what + ": expected a width in octaves above zero, such as 1, 0.5 or 1/3");
  return octaves;
}

// Returns nothing when neither option was given and leaves the default to the caller: runDesign
// takes 3, runBands takes the spacing of the chosen band set.
std::optional<QChoice> readQ(const Arguments& args) {
  if (args.has("q") && args.has("octaves")) {
    throw InputError("options '" + args.spelled("q") + "' and '" + args.spelled("octaves") + "' exclude each other");
  }
  // The fallback 0 is not used here, since the option is known to be present.
  if (args.has("q")) return QChoice{args.positive("q", Unit::none, 0), std::nullopt, args.quoted("q")};
  if (args.has("octaves")) {
    const double octaves = readOctaves(*args.text("octaves"), args.quoted("octaves"));
    // The width is turned into a Q at once, so planning deals with Q alone. One octave gives √2 /
    // (2 − 1) ≈ 1.414, a third gives 1.1225 / 0.2599 ≈ 4.318.
    return QChoice{qForOctaves(octaves), octaves, args.quoted("octaves")};
  }
  return std::nullopt;
}

std::string qLabel(const QChoice& q) {
  std::string text = "Q " + withoutTrailingZeros(formatPlain(q.q));
  if (!q.octaves) return text;
  const double thirds = *q.octaves * 3;
  // Shows a width as 1/3 or 2/3 when it is that many thirds up to rounding error; 0.33 typed as
  // such is too far off and stays a decimal. The lower bound keeps a tiny width from rounding to
  // "0/3", and the upper one leaves a whole octave to print as "1".
  const bool fewThirds = std::fabs(thirds - std::round(thirds)) < 1e-12 && thirds < 3 && thirds > 0.5;
  const std::string width = fewThirds ? std::to_string(static_cast<int>(std::round(thirds))) + "/3"
                                      : withoutTrailingZeros(formatPlain(*q.octaves));
  // The singular goes with 1, 1/3 and 2/3; 1.5 or 0.5 reads "octaves".
  text += " (" + width + (width == "1" || fewThirds ? " octave" : " octaves") + ")";
  return text;
}

// For design and check, which take options alone. bands reads its operands in readBandSet instead.
void refuseOperands(const Arguments& args) {
  if (!args.operands().empty()) throw InputError("unexpected argument '" + args.operands().front() + "'");
}

// The fields of one planned band, in the CSV's column order.
Record planRecord(const BandPlan& plan, std::optional<double> nominal, const std::optional<Series>& series) {
  Record r;
  // bands passes a nominal centre; design passes none and so gets no such column.
  if (nominal) r.push_back(numberField("nominal_hz", nominal));
  r.push_back(numberField("frequency_hz", plan.targets.frequency));
  r.push_back(numberField("q", plan.targets.q));
  r.push_back(numberField("r1_ohm", plan.targets.r1));
  r.push_back(numberField("r2_ohm", plan.targets.r2));
  r.push_back(numberField("c1_f", plan.ideal.c1));
  r.push_back(numberField("c2_f", plan.ideal.c2));
  r.push_back(numberField("l_h", plan.idealInductance));
  // The columns depend on whether a series was asked for, not on whether a standard choice was
  // found. All rows of one CSV therefore have the same columns, and a band without a choice gets
  // empty fields rather than fewer.
  if (!series) return r;
  const std::optional<Choice>& s = plan.standard;
  // Applies `get` to the standard choice, or gives no value when there is none, so that each field
  // below needs no test of its own.
  const auto value = [&](auto get) { return s ? std::optional<double>(get(*s)) : std::nullopt; };
  r.push_back(textField("series", std::string(series->name)));
  r.push_back(numberField("std_c1_f", value([](const Choice& c) { return c.parts.c1; })));
  r.push_back(numberField("std_c2_f", value([](const Choice& c) { return c.parts.c2; })));
  r.push_back(numberField("std_r1_ohm", value([](const Choice& c) { return c.parts.r1; })));
  r.push_back(numberField("std_r2_ohm", value([](const Choice& c) { return c.parts.r2; })));
  r.push_back(numberField("std_l_h", value([](const Choice& c) { return c.response.inductance; })));
  r.push_back(numberField("std_frequency_hz", value([](const Choice& c) { return c.response.frequency; })));
  // The Q is itself optional: it is missing without a standard choice, and also when the chosen
  // parts have no band bounded on both sides.
  r.push_back(numberField("std_q", s ? s->response.q : std::nullopt));
  // The errors are kept as fractions and written in percent: 0.012 becomes 1.2. The text tables
  // pass the fraction to formatPercent unscaled.
  r.push_back(numberField("frequency_error_pct", value([](const Choice& c) { return c.frequencyError * 100; })));
  r.push_back(numberField("q_error_pct", s && s->qError ? std::optional<double>(*s->qError * 100) : std::nullopt));
  return r;
}

// Does nothing for Format::text, which the callers handle themselves. `asArray` concerns JSON
// alone; bands sets it even for a single frequency, so the form of its output does not depend on
// the number of bands.
void writeRecords(std::ostream& out, Format format, std::span<const Record> records, bool asArray) {
  if (format == Format::csv) writeCsv(out, records);
  if (format == Format::json) writeJson(out, records, asArray);
}

std::string qText(const std::optional<double>& q) { return q ? formatPlain(*q) : "none"; }

std::string errorText(const std::optional<double>& relative) { return relative ? formatPercent(*relative) : "-"; }

const OptionSpec commonSpecs[] = {{"r1", 0, true},          {"r2", 0, true},   {"format", 0, true},
                                  {"csv", 0, false},        {"json", 0, false}, {"help", 'h', false}};

// Puts the command's own options before the shared ones. The names are views of string literals,
// so copying the specs is enough to keep them valid.
std::vector<OptionSpec> specsWith(std::initializer_list<OptionSpec> own) {
  std::vector<OptionSpec> specs(own);
  specs.insert(specs.end(), std::begin(commonSpecs), std::end(commonSpecs));
  return specs;
}

// The list is built at the first call and kept for the rest of the run, so the reference returned
// stays valid while Arguments reads it. The other two spec functions work the same way.
const std::vector<OptionSpec>& designSpecs() {
  static const std::vector<OptionSpec> specs = specsWith({{"freq", 'f', true},
                                                          {"q", 'q', true},
                                                          {"octaves", 'b', true},
                                                          {"series", 's', true},
                                                          {"round-resistors", 'R', false}});
  return specs;
}

const std::vector<OptionSpec>& checkSpecs() {
  static const std::vector<OptionSpec> specs = specsWith({{"c1", 0, true}, {"c2", 0, true}});
  return specs;
}

// ---- design ----

void writeDesignText(std::ostream& out, const BandPlan& plan, const QChoice& q, const std::optional<Series>& series,
                     bool resistorsToo) {
  const Targets& t = plan.targets;
  out << "Band at " << compact(t.frequency, Unit::hertz) << ", " << qLabel(q) << ", R1 " << compact(t.r1, Unit::ohm)
      << ", R2 " << compact(t.r2, Unit::ohm) << "\n\n";
  // The table is first filled with the ideal column; a standard column is then appended to these
  // same rows. Row 0 is the header.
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
  if (series && plan.standard) {
    const Choice& c = *plan.standard;
    rows[0].emplace_back(series->name);
    // Walks down the rows in the order in which they were pushed: C1, C2, R1 and R2 if present, L,
    // f, Q. A row added or moved above needs the same change here, or values land beside the wrong
    // label.
    std::size_t i = 1;
    rows[i++].push_back(standardText(c.parts.c1, Unit::farad, *series));
    rows[i++].push_back(standardText(c.parts.c2, Unit::farad, *series));
    if (resistorsToo) {
      rows[i++].push_back(standardText(c.parts.r1, Unit::ohm, *series));
      rows[i++].push_back(standardText(c.parts.r2, Unit::ohm, *series));
    }
    rows[i++].push_back(formatQuantity(c.response.inductance, Unit::henry));
    // The f and Q rows get two cells, the value and its error against the target. They end up
    // longer than the header and the other rows, so writeColumns is given rows of unequal length.
    rows[i].insert(rows[i].end(), {formatQuantity(c.response.frequency, Unit::hertz), formatPercent(c.frequencyError)});
    ++i;
    rows[i].insert(rows[i].end(), {qText(c.response.q), errorText(c.qError)});
  }
  writeColumns(out, rows, 1);
}

// Reads and checks every option before planning. The order of the reads decides which message
// appears when several arguments are wrong.
int runDesign(const Arguments& args, std::ostream& out, Warnings&) {
  refuseOperands(args);
  const Format format = readFormat(args);
  const Resistors r = readResistors(args);
  const std::optional<Series> series = readSeries(args);
  const QChoice q = readQ(args).value_or(QChoice{defaultQ, std::nullopt, "-q (default 3)"});
  const double frequency = args.positive("freq", Unit::hertz, defaultFrequency);
  const bool resistorsToo = args.has("round-resistors");
  // The last two arguments say where the frequency and the Q came from, as typed or as a default,
  // so that a message can name them.
  const BandPlan plan = planBand(Targets{frequency, q.q, r.r1, r.r2}, series, resistorsToo,
                                 args.has("freq") ? args.quoted("freq") : "-f (default 1k)", q.argument);
  if (format == Format::text) {
    writeDesignText(out, plan, q, series, resistorsToo);
  } else {
    // A single record is passed as a span over this local, which has to live until writeRecords
    // returns.
    const Record record = planRecord(plan, std::nullopt, series);
    writeRecords(out, format, std::span(&record, 1), false);
  }
  return 0;
}

// ---- check ----

Parts readParts(const Arguments& args) {
  // The capacitors have no default, so their presence is checked first; the fallback 0 passed to
  // positive below is then not used.
  for (const std::string_view name : {"c1", "c2"})
    if (!args.has(name)) throw InputError("option '--" + std::string(name) + "' is required");
  const Resistors r = readResistors(args);
  return Parts{args.positive("c1", Unit::farad, 0), args.positive("c2", Unit::farad, 0), r.r1, r.r2};
}

// The width of the band: in octaves, or for a very narrow one in hertz,
// where octaves would take an exponent to say it.
std::string bandwidthText(const Response& response, double octaves) {
  // 0.01 octave corresponds to a Q of about 144. Above that the width is given in hertz: a Q of
  // 200 at 1 kHz shows as 5 Hz.
  constexpr double fewestOctaves = 0.01;
  if (octaves >= fewestOctaves) return formatPlain(octaves) + " oct";
  // Requires a Q; runCheck calls this only for a response that has one.
  return formatQuantity(response.frequency / *response.q, Unit::hertz);  // without the cancellation of high − low
}

// The band's edges with as many digits as it takes for them to differ.
std::string edgesText(const Response& response) {
  // 17 significant digits tell any two different doubles apart, so more would not help, and the
  // limit also ends the loop when both edges are equal. Edges of 1234.1 and 1234.4 Hz agree at
  // four digits and part at five.
  constexpr int mostDigits = 17;
  int digits = 4;
  while (digits < mostDigits &&
         formatQuantity(response.lowEdge, Unit::hertz, digits) == formatQuantity(response.highEdge, Unit::hertz, digits))
    ++digits;
  return formatQuantity(response.lowEdge, Unit::hertz, digits) + " to " +
         formatQuantity(response.highEdge, Unit::hertz, digits);
}

// A capacitor of 1 mF or more written as a bare number is in farads as
// written, but more likely a value whose prefix was left off (47 for 47n).
std::optional<std::string> bareFaradsWarning(const Arguments& args, std::string_view name) {
  const std::string text = args.text(name).value_or("");
  const double value = args.positive(name, Unit::farad, 0);
  constexpr double largestUnremarked = 1e-3;
  // Any character outside a plain number counts as a prefix or unit, so "4m" passes without a
  // warning although it is 4 mF, while "47" is remarked on.
  if (value < largestUnremarked || text.find_first_not_of("0123456789.+-eE") != std::string::npos) return std::nullopt;
  std::string warning = args.quoted(name) + " is " + compact(value, Unit::farad) + ": a value without a prefix is in farads";
  // The suggestion simply adds n to the text as typed, which makes sense for "47" but not behind
  // an exponent such as "4e-3".
  if (text.find_first_of("eE") == std::string::npos) warning += "; did you mean " + text + "n?";
  return warning;
}

int runCheck(const Arguments& args, std::ostream& out, Warnings& warnings) {
  refuseOperands(args);
  const Format format = readFormat(args);
  const Parts parts = readParts(args);
  // The warnings are collected before the checks below can throw, because a forgotten prefix may
  // be the very cause of the error. runDesignCommand prints them in either case.
  for (const std::string_view name : {"c1", "c2"}) {
    if (std::optional<std::string> warning = bareFaradsWarning(args, name)) warnings.push_back(*warning);
  }
  // Comes before any figure is used, since an overflow or underflow would otherwise be printed as
  // a result. Parts without a peak pass this test and are caught by the next one.
  if (!withinRange(parts)) {
    throw InputError(args.quoted("c1") + " and " + args.quoted("c2") + " with " + resistorsText(parts.r1, parts.r2) +
                     ": the response would lie beyond the range of the arithmetic (about 1e\u00b1300)");
  }
  const std::optional<Response> response = respond(parts);
  // Happens when R2 is too close to R1: with C1 = C2 and R2 = 1.2·R1 there is no peak, with R2 =
  // 100·R1 there is one.
  if (!response) {
    throw InputError("these parts give no resonance: the branch current rises with the frequency and has no peak; "
                     "choose an R2 many times R1");
  }
  const bool banded = response->q.has_value();
  // The ratio is formed only when both edges exist; edges of 707 and 1414 Hz give 1 octave.
  // Otherwise highEdge is 0 and the logarithm would have no meaning.
  const double octaves = banded ? std::log2(response->highEdge / response->lowEdge) : 0;
  if (format != Format::text) {
    // The fields are the same for every set of parts. Without an upper edge its 0 is replaced by
    // no value, so that it cannot be read as a frequency.
    const Record record{numberField("c1_f", parts.c1),
                        numberField("c2_f", parts.c2),
                        numberField("r1_ohm", parts.r1),
                        numberField("r2_ohm", parts.r2),
                        numberField("frequency_hz", response->frequency),
                        numberField("q", response->q),
                        numberField("low_edge_hz", response->lowEdge),
                        numberField("high_edge_hz", banded ? std::optional<double>(response->highEdge) : std::nullopt),
                        numberField("bandwidth_octaves", banded ? std::optional<double>(octaves) : std::nullopt),
                        numberField("l_h", response->inductance),
                        numberField("screen_q", response->shortcutQ)};
    writeRecords(out, format, std::span(&record, 1), false);
    return 0;
  }
  out << "Parts: C1 " << compact(parts.c1, Unit::farad) << ", C2 " << compact(parts.c2, Unit::farad) << ", R1 "
      << compact(parts.r1, Unit::ohm) << ", R2 " << compact(parts.r2, Unit::ohm) << "\n\n";
  Rows rows;
  rows.push_back({"Centre frequency", formatQuantity(response->frequency, Unit::hertz), "where the branch current peaks"});
  if (banded) {
    rows.push_back({"Q", formatPlain(*response->q), "the centre over the width of the -3 dB band"});
    rows.push_back({"-3 dB band", bandwidthText(*response, octaves), edgesText(*response)});
  } else {
    rows.push_back({"Q", "none", "above the peak the current stays within 3 dB of it"});
  }
  rows.push_back({"Inductance", formatQuantity(response->inductance, Unit::henry),
                  "R1\u00b7(R2 \u2212 R1)\u00b7C2, in series with R1, across R2 \u2212 R1"});
  rows.push_back({"Screen's Q", formatPlain(response->shortcutQ), "what the calculator's X = 1000\u00b7Q shortcut assumed"});
  writeColumns(out, rows, 3);
  return 0;
}

// ---- bands ----

std::string lowerCase(std::string text) {
  // The character goes through unsigned char because std::tolower is undefined for negative
  // values, which a plain char can have outside ASCII.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

struct BandSet {
  std::string title;
  // Holds at least one centre when it comes from readBandSet; writeBandsText relies on that when
  // it reads the first plan.
  std::vector<BandCentre> centres;
  std::optional<double> spacing;  // octaves, for the default Q
};

BandSet readBandSet(const Arguments& args) {
  const std::vector<std::string>& operands = args.operands();
  if (operands.empty()) throw InputError("which bands? expected octave, third or frequencies such as 60,250,1k");
  const std::string& first = operands.front();
  // The set names are matched in any case, but a set stands alone: a second operand after it is
  // refused rather than added as another band.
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
  // A list has no spacing of its own, which makes runBands ask for -q or --octaves.
  BandSet set{"Bands", {}, std::nullopt};
  for (const std::string& operand : operands) {
    std::size_t start = 0;
    // Splits each operand at its commas, so "60,250 1k" given as two operands yields three bands
    // in the order typed. An empty item, as in "60,,250" or after a trailing comma, is passed on
    // to positiveQuantity and not skipped.
    for (;;) {
      const std::size_t comma = operand.find(',', start);
      const std::string item = operand.substr(start, comma == std::string::npos ? comma : comma - start);
      const double f = positiveQuantity(item, Unit::hertz, "frequency '" + item + "'");
      // A frequency from the list is its own nominal value, so both fields are the same.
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
  // R1 and R2 are taken from the first plan because runBands gives all bands the same targets for
  // them.
  out << set.title << ": " << qLabel(q) << ", R1 " << compact(plans.front().targets.r1, Unit::ohm) << ", R2 "
      << compact(plans.front().targets.r2, Unit::ohm);
  if (series) out << ", parts from " << series->name;
  out << "\n\n";
  std::vector<std::string> header{"band", "centre", "C1", "C2", "L"};
  // The header grows by the same conditions and in the same order as the rows below: 5 columns, 11
  // with a series, 13 with rounded resistors too. The two places have to be changed together.
  if (series) {
    const std::string name(series->name);
    header.insert(header.end(), {"C1 " + name, "C2 " + name});
    if (resistorsToo) header.insert(header.end(), {"R1 " + name, "R2 " + name});
    header.insert(header.end(), {"f", "f err", "Q", "Q err"});
  }
  Rows rows{header};
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const BandPlan& p = plans[i];
    // plans[i] belongs to set.centres[i]; runBands builds the plans in that order, one for each
    // centre.
    std::vector<std::string> row{compact(set.centres[i].nominal, Unit::hertz), formatQuantity(p.targets.frequency, Unit::hertz),
                                 formatQuantity(p.ideal.c1, Unit::farad), formatQuantity(p.ideal.c2, Unit::farad),
                                 formatQuantity(p.idealInductance, Unit::henry)};
    // A band without a standard choice keeps its five ideal cells, and its row ends there.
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
  std::optional<QChoice> q = readQ(args);
  // Has to come before the default is taken, as the next block dereferences the spacing.
  if (!q && !set.spacing) throw InputError("a list of frequencies needs -q Q or --octaves N");
  if (!q) {
    // Here the default width becomes a Q just as a typed --octaves would: 1/3 octave gives about
    // 4.318. The label is set afterwards for messages.
    q = QChoice{qForOctaves(*set.spacing), set.spacing, ""};
    q->argument = "--octaves (default " + std::string(*set.spacing == 1 ? "1" : "1/3") + ")";
  }
  const bool resistorsToo = args.has("round-resistors");
  std::vector<BandPlan> plans;
  for (const BandCentre& centre : set.centres) {
    // The parts are designed for the exact centre, and the nominal one only names the band: the
    // 31.5 Hz band is planned at 31.623 Hz. An InputError from one band ends the whole command
    // without a table.
    plans.push_back(planBand(Targets{centre.exact, q->q, r.r1, r.r2}, series, resistorsToo,
                             "band " + compact(centre.nominal, Unit::hertz), q->argument));
  }
  if (format == Format::text) {
    writeBandsText(out, set, plans, *q, series, resistorsToo);
    return 0;
  }
  std::vector<Record> records;
  for (std::size_t i = 0; i < plans.size(); ++i) records.push_back(planRecord(plans[i], set.centres[i].nominal, series));
  writeRecords(out, format, records, true);
  return 0;
}

// ---- the commands ----

struct Command {
  std::string_view name;
  std::string_view summary;
  // A function rather than a list, so that a command's options are built only when that command is
  // run.
  const std::vector<OptionSpec>& (*specs)();
  std::string (*help)();
  int (*run)(const Arguments&, std::ostream&, Warnings&);
};

// Lookup, dispatch and summary all work from this table, and its order is the order in the
// summary.
const std::array<Command, 3> commands{{
    {"design", "C1, C2 and L for a centre frequency and Q; standard values", designSpecs, designHelp, runDesign},
    {"check", "the centre frequency, Q and L that given parts really give", checkSpecs, checkHelp, runCheck},
    {"bands", "every band's parts: ISO 266 octaves, third-octaves or a list", bandsSpecs, bandsHelp, runBands},
}};

const Command* findCommand(std::string_view name) {
  // The pointer returned leads into the constant table, so it stays valid; an unknown name gives
  // nullptr.
  for (const Command& c : commands)
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace

bool isDesignCommand(std::string_view word) { return findCommand(word) != nullptr; }

std::string commandSummary() {
  std::string text = "Design commands (plain text, CSV or JSON on standard output):\n";
  for (const Command& c : commands) {
    // Pads the name to eight columns: two blanks after "design", three after "check". The
    // subtraction is unsigned, so a name may have at most eight characters.
    text += "  gyrator " + std::string(c.name) + std::string(8 - c.name.size(), ' ') + std::string(c.summary) + "\n";
  }
  text += "See 'gyrator COMMAND --help' for each.\n";
  return text;
}

// Returns the exit status: 0 for an answer or help, 1 when the output could not be written, 2 for
// an unknown command or unusable arguments.
int runDesignCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  // An empty argument list is treated like an unknown command, which also makes the later
  // subspan(1) valid.
  const Command* command = args.empty() ? nullptr : findCommand(args.front());
  if (command == nullptr) {
    err << "gyrator: unknown command\n";
    return 2;
  }
  const std::string name = "gyrator " + std::string(command->name);
  Warnings warnings;
  // Captures by reference, so it prints whatever has been collected by the time it is called,
  // after a success as well as after an error.
  const auto tellWarnings = [&] {
    for (const std::string& warning : warnings) err << name << ": warning: " << warning << "\n";
  };
  try {
    // Parsed inside the try block so that an unknown option or a missing value is reported like
    // any other input error.
    const Arguments arguments(args.subspan(1), command->specs());
    // Tested before run, so that check --help works without the required --c1 and --c2.
    if (arguments.has("help")) {
      out << command->help();
    } else {
      // The whole answer is formed first, so that an error leaves no partial table.
      std::ostringstream answer;
      command->run(arguments, answer, warnings);
      tellWarnings();
      out << answer.str();
    }
    // Buffered output can fail as late as the flush, for instance on a full disk, so the stream is
    // tested only after it.
    out.flush();
    if (out) return 0;
    err << name << ": cannot write to standard output\n";
    return 1;
  } catch (const InputError& e) {
    tellWarnings();
    err << name << ": " << e.what() << "\nTry '" << name << " --help' for more information.\n";
    return 2;
  }
}

}  // namespace design
