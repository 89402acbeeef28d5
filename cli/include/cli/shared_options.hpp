#pragma once

// The options that several design commands read: the format of the answer,
// the resistors, the series of the standard parts, the tolerances and the
// Q; and the operands that those without bands refuse.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/arguments.hpp"
#include "cli/refusals.hpp"
#include "model/eseries.hpp"
#include "model/plan.hpp"
#include "model/tolerance.hpp"
#include "report/output.hpp"

namespace design::cli {

// The last of --format, --csv and --json wins, as with any repeated option.
report::Format readFormat(const Arguments& args);

struct Resistors {
  double r1 = 0;
  double r2 = 0;
};

Resistors readResistors(const Arguments& args);

// Whether a value's prefix is m, milli, which a resistor's mega is often mistaken for.
bool writtenInMilli(std::string_view text);

// A whole number from `low` to `high` in decimal digits, or none when the
// option is not given.
std::optional<std::uint64_t> readCount(const Arguments& args, std::string_view name, std::uint64_t low,
                                       std::uint64_t high);

std::optional<Series> readSeries(const Arguments& args);

// --series, -R, --resistor-series and R1's range for it; with `ranges`
// (bands scaled into them) R1's range given goes into them too.
PartChoice readPartChoice(const Arguments& args, const Resistors& r, std::optional<PartRanges>& ranges);

// The tolerances and the draws, when a tolerance is given.
std::optional<Tolerances> readTolerances(const Arguments& args);

// The Q asked for, and how it was asked for.
struct QChoice {
  double q = 0;
  std::optional<double> octaves;
  std::string argument;  // "-q '3'", for messages
  QAsked asked() const { return QAsked{argument, octaves, octaves ? "octaves" : "q"}; }
};

std::optional<QChoice> readQ(const Arguments& args);

void refuseOperands(const Arguments& args);

}  // namespace design::cli
