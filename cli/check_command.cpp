// gyrator check: what given parts really give.

#include <optional>
#include <span>
#include <string>

#include "cli/command.hpp"
#include "cli/plan_records.hpp"
#include "cli/refusals.hpp"
#include "cli/shared_options.hpp"
#include "cli/unusual_values.hpp"
#include "cli/value_text.hpp"
#include "model/circuit.hpp"

namespace design::cli {

namespace {

constexpr std::string_view checkAbout =
    "Usage: gyrator check --c1 C --c2 C [OPTION]...\n"
    "The centre frequency, Q, -3 dB band and simulated inductance that a gyrator\n"
    "band of these parts really gives, and the Q that the calculator's screen\n"
    "(X = 1000\u00b7Q ohms) takes them for.\n"
    "\n";

// Built at the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::vector<Option>& checkOptions() {
  static const std::vector<Option> options =
      joined({{{"c1", 0, "C", "C1, in series with the gyrator (required)"},
               {"c2", 0, "C", "C2, from the band's node to the follower's input (required)"}},
              resistorOptions(),
              formatOptions()});
  return options;
}

// C1 and C2 have no default. Their absence is refused first, so the fallback of 0 passed to
// positive() is never used as a capacitance. R1 and R2 may be left out, and readResistors fills
// them in.
Parts readParts(const Arguments& args) {
  for (const std::string_view name : {"c1", "c2"})
    if (!args.has(name)) throw InputError("option '--" + std::string(name) + "' is required", {name});
  const Resistors r = readResistors(args);
  return Parts{args.positive("c1", report::Unit::farad, 0), args.positive("c2", report::Unit::farad, 0), r.r1, r.r2};
}

// The width of the band: in octaves, or for a very narrow one in hertz,
// where octaves would take an exponent to say it.
std::string bandwidthText(const Response& response, double octaves) {
  // By Q = √(2^N) / (2^N − 1), 0.01 octave is a Q of about 144. Narrower bands are given in hertz:
  // 1 kHz with a Q of 200 is 5 Hz wide. That branch dereferences q, so callers must have a
  // response with a Q.
  constexpr double fewestOctaves = 0.01;
  if (octaves >= fewestOctaves) return report::formatPlain(octaves) + " oct";
  return report::formatQuantity(response.frequency / *response.q,
                                report::Unit::hertz);  // without the cancellation of high − low
}

// The band's edges with as many digits as it takes for them to differ.
std::string edgesText(const Response& response) {
  // Seventeen significant digits tell any two different doubles apart, so more would gain nothing.
  // The cap also ends the loop when both edges are the same number.
  constexpr int mostDigits = 17;
  int digits = 4;
  while (digits < mostDigits && report::formatQuantity(response.lowEdge, report::Unit::hertz, digits) ==
                                    report::formatQuantity(response.highEdge, report::Unit::hertz, digits))
    ++digits;
  return report::formatQuantity(response.lowEdge, report::Unit::hertz, digits) + " to " +
         report::formatQuantity(response.highEdge, report::Unit::hertz, digits);
}

// A capacitor of 1 mF or more written as a bare number is in farads as
// written, but more likely a value whose prefix was left off (47 for 47n).
std::optional<std::string> bareFaradsWarning(const Arguments& args, std::string_view name) {
  const std::string text = args.text(name).value_or("");
  const double value = args.positive(name, report::Unit::farad, 0);
  constexpr double largestUnremarked = 1e-3;
  // Any other character, such as a prefix or a unit, counts as intent: 47000u is 47 mF and passes
  // unremarked, while a bare 47 does not. A bare 0.0005 passes as well, being below the limit.
  if (value < largestUnremarked || text.find_first_not_of("0123456789.+-eE") != std::string::npos) return std::nullopt;
  std::string warning =
      args.quoted(name) + " is " + compact(value, report::Unit::farad) + ": a value without a prefix is in farads";
  // Someone who typed an exponent chose the magnitude, so 4.7e-2 is warned about without a
  // suggestion, while 47 brings "did you mean 47n?".
  if (text.find_first_of("eE") == std::string::npos) warning += "; did you mean " + text + "n?";
  return warning;
}

// Reads and checks the input, works out the response, then writes it. The refusals here and the
// warnings all come before the first output, so a refused call leaves nothing half written.
int runCheck(const Arguments& args, std::ostream& out, Warnings& warnings, World&) {
  refuseOperands(args);
  const report::Format format = readFormat(args);
  const Parts parts = readParts(args);
  UnusualValues unusual;
  bool bareFarads = false;
  for (const std::string_view name : {"c1", "c2"}) {
    // A capacitor gets either this warning or a note of an unusual value, not both, so one slip is
    // not reported twice.
    if (std::optional<std::string> warning = bareFaradsWarning(args, name)) {
      warnings.push_back(*warning);
      bareFarads = true;
    } else {
      unusual.note(args.quoted(name), args.positive(name, report::Unit::farad, 0), usualCapacitors);
    }
  }
  unusual.noteResistors(args, Resistors{parts.r1, parts.r2});
  // Asked before respond, so that parts beyond the arithmetic get their own message and are not
  // reported as having no resonance.
  if (!withinRange(parts)) {
    throw InputError(args.quoted("c1") + " and " + args.quoted("c2") + " with " + resistorsText(parts.r1, parts.r2) +
                         ": the response would lie beyond the range of the arithmetic (about 1e\u00b1300)",
                     {"c1", "c2"});
  }
  const std::optional<Response> response = respond(parts);
  if (!response) {
    throw InputError(
        "these parts give no resonance: the branch current rises with the frequency and has no peak; "
        "choose an R2 many times R1");
  }
  // Without a Q the current never drops 3 dB above the peak, so there is no upper edge and no
  // width. The code below reads the Q and the octaves for the text rows under this flag alone, and
  // relies on bandwidthOctaves giving a value whenever there is a Q.
  const bool banded = response->q.has_value();
  // Odd parts lead to odd results. The centre frequency and Q are therefore judged only when no
  // part has been remarked on, or the same cause would be reported again.
  if (!bareFarads && !unusual.any()) {
    unusual.note("the centre frequency", response->frequency, usualFrequencies);
    if (banded) unusual.note("the Q", *response->q, usualQs);
  }
  // Must follow the last note, since tell turns what has been gathered so far into warnings.
  unusual.tell(warnings);
  const std::optional<double> octaves = bandwidthOctaves(*response);
  if (format != report::Format::text) {
    // Records carry the plain numbers in base units, without rounding for display. The upper edge
    // is left empty when there is no band, so that no reader takes it for a real edge.
    const report::Record record{report::numberField("c1_f", parts.c1),
                                report::numberField("c2_f", parts.c2),
                                report::numberField("r1_ohm", parts.r1),
                                report::numberField("r2_ohm", parts.r2),
                                report::numberField("frequency_hz", response->frequency),
                                report::numberField("q", response->q),
                                report::numberField("low_edge_hz", response->lowEdge),
                                report::numberField("high_edge_hz",
                                                    banded ? std::optional<double>(response->highEdge) : std::nullopt),
                                report::numberField("bandwidth_octaves", octaves),
                                report::numberField("l_h", response->inductance),
                                report::numberField("screen_q", response->shortcutQ)};
    // The lone record is passed as a span of length one, with asArray false because it is not a
    // list of bands.
    writeRecords(out, format, std::span(&record, 1), false);
    return 0;
  }
  out << report::wrapped("Parts: C1 " + compact(parts.c1, report::Unit::farad) + ", C2 " +
                         compact(parts.c2, report::Unit::farad) + ", R1 " + compact(parts.r1, report::Unit::ohm) +
                         ", R2 " + compact(parts.r2, report::Unit::ohm))
      << "\n";
  Rows rows;
  rows.push_back({"Centre frequency", report::formatQuantity(response->frequency, report::Unit::hertz),
                  "where the branch current peaks"});
  if (banded) {
    rows.push_back({"Q", report::formatPlain(*response->q), "the centre over the width of the -3 dB band"});
    // Dereferencing octaves is sound just in this branch, where the band has both edges.
    rows.push_back({"-3 dB band", bandwidthText(*response, *octaves), edgesText(*response)});
  } else {
    rows.push_back({"Q", "none", "above the peak the current stays within 3 dB of it"});
  }
  rows.push_back({"Inductance", report::formatQuantity(response->inductance, report::Unit::henry),
                  "R1\u00b7(R2 \u2212 R1)\u00b7C2, in series with R1, across R2 \u2212 R1"});
  rows.push_back({"Screen's Q", report::formatPlain(response->shortcutQ),
                  "what the calculator's X = 1000\u00b7Q shortcut assumed"});
  report::writeColumns(out, rows, 3);
  return 0;
}

}  // namespace

const Command& checkCommand() {
  static const Command command{
      "check",      "the centre frequency, Q and L that given parts really give",    checkAbout,
      checkOptions, "Example: gyrator check --c1 47n --c2 5.1n --r1 1k --r2 100k\n", runCheck};
  return command;
}

}  // namespace design::cli
