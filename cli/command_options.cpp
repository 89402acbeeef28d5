// The options that several design commands read, and the --help of each.

#include "cli/command.hpp"

namespace design::cli {

namespace {

// A letter may stand in place of the decimal point: 4n7 is 4.7n, 2k2 is 2200 and 4R7 is 4.7.
constexpr std::string_view valuesNote =
    "Values take SI prefixes and an optional unit: 56n, 4.7nF, 4n7, 2k2, 2.2k,\n"
    "100k, 4R7, 1kHz; M and, as in SPICE, Meg or meg are mega, m is milli: 1M,\n"
    "1Meg. Numbers in CSV and JSON are in hertz, farads, henries and ohms, in\n"
    "full precision.\n";

}  // namespace

// The pieces are joined as they stand, so a command's about text must bring its own blank line
// before the options. The note already ends its last line, so the newline added after it leaves a
// blank line ahead of the examples.
std::string helpText(const Command& command) {
  return std::string(command.about) + optionsHelp(command.options()) + "\n" + std::string(valuesNote) + "\n" +
         std::string(command.examples);
}

std::vector<Option> resistorOptions() {
  return {{"r1", 0, "R", "R1, from the band's node to the follower's output", "1k"},
          {"r2", 0, "R", "R2, from the follower's input to ground", "100k"}};
}

// The text under r1-min covers r1-max too, whose own is empty, so the pair must stay adjacent and
// in this order. By that text, Q 3 with 1k and 100k lets R2/R1 run from 4·9 = 36 to 10·100 = 1000.
std::vector<Option> seriesOptions() {
  return {{"series", 's', "E",
           "standard values for C1 and C2 from the series E6, E12, E24, E48, E96 or E192 (IEC 60063)"},
          {"round-resistors", 'R', "", "R1 and R2 from the series as well"},
          {"resistor-series", 'r', "E",
           "R1 and R2 from a series of their own, chosen jointly with the capacitors of --series: for their "
           "neighbouring values, the R1 and R2 that bring f and Q closest"},
          {"r1-min", 0, "R",
           "the range of R1 for -r (default half and twice R1, each band's where they are scaled), which R1 must lie "
           "within; R2/R1 lies from 4\u00b7Q\u00b2, the least the Q needs, to ten times R2/R1 as given"},
          {"r1-max", 0, "R", ""}};
}

// c-tolerance speaks for r-tolerance as well, so a change to one option's meaning belongs in the
// shared text.
std::vector<Option> toleranceOptions() {
  return {{"c-tolerance", 0, "P",
           "the tolerance of the capacitors and of the resistors in per cent (5 or 5%; the one not given 0): the "
           "spread of each band's f and Q over builds with each part drawn evenly within its tolerance"},
          {"r-tolerance", 0, "P", ""},
          {"draws", 0, "N", "builds drawn for that (default 1000, at most 1000000)"},
          {"seed", 0, "N", "the draws' seed (default 1): the same seed, the same figures"},
          {"limit", 0, "P", "the share of builds within P per cent of the targets in both f and Q is shown", "2"}};
}

// By the formula below, a band one octave wide has Q = 1.414/(2 − 1), about 1.41, and a third of
// an octave gives 1.122/0.26, about 4.32.
std::vector<Option> qOptions(std::string_view fallback, std::string_view defaultWords) {
  std::string q = "the Q: the centre frequency over the width of the band within 3 dB of the branch current's peak";
  if (!defaultWords.empty()) q += " " + std::string(defaultWords);
  // The formula on one line.
  return {{"q", 'q', "Q", q, fallback},
          {"octaves", 'b', "N",
           "the width of that band in octaves, instead of -q: "
           "Q\u00a0=\u00a0\u221a(2^N)\u00a0/\u00a0(2^N\u00a0\u2212\u00a01)"}};
}

std::vector<Option> formatOptions() {
  return {{"format", 0, "FORMAT", "text (the default), csv or json"},
          {"csv", 0, "", "the same as --format csv, --format json"},
          {"json", 0, "", ""},
          {"help", 'h', "", "show this help and exit"}};
}

}  // namespace design::cli
