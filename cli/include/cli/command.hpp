#pragma once

// What the design commands share: the shape of a command, the options that
// several of them read, and the pieces of their help texts.

#include <array>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.hpp"
#include "model/bands.hpp"
#include "model/eseries.hpp"
#include "report/output.hpp"
#include "model/plan.hpp"
#include "cli/refusals.hpp"
#include "report/quantity.hpp"
#include "cli/world.hpp"

namespace design::cli {

using Rows = std::vector<std::vector<std::string>>;
using Warnings = std::vector<std::string>;  // told on standard error; the exit status stays

struct Command {
  std::string_view name;
  std::string_view summary;
  const std::vector<OptionSpec>& (*specs)();
  std::string (*help)();
  // Writes the whole answer to `out`, reaching files and the terminal through
  // `world`; throws InputError for arguments that cannot be used.
  int (*run)(const Arguments&, std::ostream&, Warnings&, World&);
};

// One file each.
const Command& designCommand();
const Command& checkCommand();
const Command& bandsCommand();
const Command& equaliserCommand();

inline constexpr std::string_view valuesNote =
    "Values take SI prefixes and an optional unit: 56n, 4.7nF, 4n7, 2k2, 2.2k,\n"
    "100k, 4R7, 1kHz; M and, as in SPICE, Meg or meg are mega, m is milli: 1M,\n"
    "1Meg. Numbers in CSV and JSON are in hertz, farads, henries and ohms, in\n"
    "full precision.\n";

inline constexpr std::string_view resistorHelp =
    "      --r1 R             R1, from the band's node to the follower's output\n"
    "                         (default 1k)\n"
    "      --r2 R             R2, from the follower's input to ground (default 100k)\n";

inline constexpr std::string_view seriesHelp =
    "  -s, --series E         standard values for C1 and C2 from the series E6, E12,\n"
    "                         E24, E48, E96 or E192 (IEC 60063)\n"
    "  -R, --round-resistors  R1 and R2 from the series as well\n"
    "  -r, --resistor-series E\n"
    "                         R1 and R2 from a series of their own, chosen jointly\n"
    "                         with the capacitors of --series: for their\n"
    "                         neighbouring values, the R1 and R2 that bring f and Q\n"
    "                         closest\n"
    "      --r1-min R, --r1-max R\n"
    "                         the range of R1 for -r (default half and twice R1);\n"
    "                         R2/R1 lies from 4\u00b7Q\u00b2, the least the Q needs, to ten\n"
    "                         times R2/R1 as given\n";

// The options of the series, for the commands that choose standard parts.
inline constexpr std::array<OptionSpec, 5> seriesSpecs{{{"series", 's', true},
                                                       {"round-resistors", 'R', false},
                                                       {"resistor-series", 'r', true},
                                                       {"r1-min", 0, true},
                                                       {"r1-max", 0, true}}};

inline constexpr std::string_view toleranceHelp =
    "      --c-tolerance P, --r-tolerance P\n"
    "                         the tolerance of the capacitors and of the resistors\n"
    "                         in per cent (5 or 5%; the one not given 0): the\n"
    "                         spread of each band's f and Q over builds with each\n"
    "                         part drawn evenly within its tolerance\n"
    "      --draws N          builds drawn for that (default 1000, at most 1000000)\n"
    "      --seed N           the draws' seed (default 1): the same seed, the same\n"
    "                         figures\n"
    "      --limit P          the share of builds within P per cent of the targets\n"
    "                         in both f and Q is shown (default 2)\n";

inline constexpr std::array<OptionSpec, 5> toleranceSpecs{{{"c-tolerance", 0, true},
                                                          {"r-tolerance", 0, true},
                                                          {"draws", 0, true},
                                                          {"seed", 0, true},
                                                          {"limit", 0, true}}};

// The Q options, with the default told in `qDefault` (whole lines).
std::string qHelp(std::string_view qDefault);

inline constexpr std::string_view formatHelp =
    "      --format FORMAT    text (the default), csv or json\n"
    "      --csv, --json      the same as --format csv, --format json\n"
    "  -h, --help             show this help and exit\n";

// A value as a label shows it, as given: up to six digits, no trailing zeros
// (31.5 Hz, 1 kHz, 53.051 nF).
std::string compact(double value, report::Unit unit);

std::string standardText(double value, report::Unit unit, const Series& series);

// The last of --format, --csv and --json wins, as with any repeated option.
report::Format readFormat(const Arguments& args);

struct Resistors {
  double r1 = 0;
  double r2 = 0;
};

Resistors readResistors(const Arguments& args);

std::optional<Series> readSeries(const Arguments& args);

// --series, -R, --resistor-series and R1's range for it.
PartChoice readPartChoice(const Arguments& args, const Resistors& r);

// The tolerances and the draws, when a tolerance is given.
std::optional<Tolerances> readTolerances(const Arguments& args);

// "capacitors ±5 %, resistors ±1 %, 1000 builds, seed 1", for headings.
std::string tolerancesText(const Tolerances& t);

// The Q asked for, and how it was asked for.
struct QChoice {
  double q = 0;
  std::optional<double> octaves;
  std::string argument;  // "-q '3'", for messages
  QAsked asked() const { return QAsked{argument, octaves}; }
};

std::optional<QChoice> readQ(const Arguments& args);
std::string qLabel(const QChoice& q);

void refuseOperands(const Arguments& args);

// The values that audio equalisers use; a design beyond them is still
// answered, with a warning.
struct UsualRange {
  double low = 0;
  double high = 0;
  report::Unit unit = report::Unit::none;
  std::string_view what;  // "the capacitors of audio equalisers"
};
inline constexpr UsualRange usualFrequencies{10, 40e3, report::Unit::hertz, "the frequencies of audio equalisers"};
inline constexpr UsualRange usualQs{0.1, 20, report::Unit::none, "the Q of equaliser bands"};
inline constexpr UsualRange usualResistors{10, 10e6, report::Unit::ohm, "the resistors of audio circuits"};
inline constexpr UsualRange usualCapacitors{10e-12, 100e-6, report::Unit::farad, "the capacitors of audio equalisers"};
// Audio op-amps have a gain-bandwidth of 1 MHz (the 741, the 4558) up to
// tens of MHz; below 100 kHz not even the treble bands would stand.
inline constexpr UsualRange usualGainBandwidths{100e3, 10e9, report::Unit::hertz, "the gain-bandwidth of audio op-amps"};
// A response well beyond audio, where the model of its parts no longer holds.
inline constexpr UsualRange usualSweeps{1, 1e6, report::Unit::hertz, "the frequencies of audio responses"};

// Values noted beyond their usual range, told as warnings once the answer
// stands: for a table, one warning for each value and side, with the farthest.
class UnusualValues {
 public:
  // `name` is what the value is ("C1", "-f '1u'"); `where` the band, if any;
  // `hint` a clause told after the warning.
  void note(const std::string& name, double value, const UsualRange& range, const std::string& where = "",
            const std::string& hint = "");
  // The resistors as given, with the hint that m is milli where one was written so.
  void noteResistors(const Arguments& args, const Resistors& r);
  void noteResistor(const Arguments& args, std::string_view name, double value);
  void tell(Warnings& warnings) const;
  // Whether any value was noted: then what follows from it goes without saying.
  bool any() const { return !tallies_.empty(); }

 private:
  struct Tally {
    std::string name;
    bool above = false;
    const UsualRange* range = nullptr;
    std::size_t count = 0;
    double farthest = 0;
    std::string where;
    std::string hint;
  };
  std::vector<Tally> tallies_;
};

// The Q asked for, when it was asked for (a default is usual).
void noteUnusualQ(UnusualValues& unusual, const QChoice& q);

// The bands named by the operands: octave, third, or frequencies apart or
// in comma-separated lists.
struct BandSet {
  std::string title;
  std::vector<BandCentre> centres;
  std::optional<double> spacing;  // octaves, for the default Q
};
BandSet readBandSet(const Arguments& args);

// The Q of -q or -b, or the set's own: its spacing in octaves.
QChoice readBandQ(const Arguments& args, const BandSet& set);

// The fields of one planned band, in the CSV's column order.
report::Record planRecord(const BandPlan& plan, std::optional<double> nominal, const std::optional<Series>& series);
// The same, with the resistors' own series as a last field where they have one.
report::Record planRecord(const BandPlan& plan, std::optional<double> nominal, const PartChoice& parts);

// The spread's fields, after the others, where tolerances are given.
void appendSpread(report::Record& record, const BandPlan& plan, const std::optional<Tolerances>& tolerances);

void writeRecords(std::ostream& out, report::Format format, std::span<const report::Record> records, bool asArray);

std::string qText(const std::optional<double>& q);
std::string errorText(const std::optional<double>& relative);

// The command's own options, then those every command takes.
std::vector<OptionSpec> specsWith(std::initializer_list<OptionSpec> own, std::span<const OptionSpec> more = {},
                                  std::span<const OptionSpec> evenMore = {});

}  // namespace design::cli
