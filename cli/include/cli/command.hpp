#pragma once

// What the design commands share: the shape of a command, its --help, the
// groups of options that several of them read, and the readers of those.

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
  std::string_view about;  // --help up to the options: the usage and what the command does
  // The options it reads, in the order --help tells them.
  const std::vector<Option>& (*options)();
  std::string_view examples;  // --help's last lines
  // Writes the whole answer to `out`, reaching files and the terminal through
  // `world`; throws InputError for arguments that cannot be used.
  int (*run)(const Arguments&, std::ostream&, Warnings&, World&);
};

// One file each.
const Command& designCommand();
const Command& checkCommand();
const Command& bandsCommand();
const Command& equaliserCommand();

// The text of `gyrator COMMAND --help`.
std::string helpText(const Command& command);

// The options that several commands read, each group in the order --help
// tells it.
std::vector<Option> resistorOptions();
// The series, for the commands that choose standard parts.
std::vector<Option> seriesOptions();
std::vector<Option> toleranceOptions();
// -q and -b, the default of -q as typed (`fallback`) or in words told after
// its help (`defaultWords`).
std::vector<Option> qOptions(std::string_view fallback, std::string_view defaultWords = {});
// --format, --csv and --json, and --help: every command's last.
std::vector<Option> formatOptions();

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

// The name of the standard parts' column or series: "E24", or "E12/E96"
// with the resistors from a series of their own.
std::string seriesLabel(const PartChoice& parts);

// The series the standard resistors come from; none when they are as given.
std::optional<Series> resistorSeries(const PartChoice& parts);

// The Q asked for, and how it was asked for.
struct QChoice {
  double q = 0;
  std::optional<double> octaves;
  std::string argument;  // "-q '3'", for messages
  QAsked asked() const { return QAsked{argument, octaves, octaves ? "octaves" : "q"}; }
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

}  // namespace design::cli
