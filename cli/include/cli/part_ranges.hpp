#pragma once

// The ranges each band's R1 and R2 are scaled into, so that its capacitors
// are parts one can buy in one kind: read from the options, and told in
// titles, tables and refusals.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.hpp"
#include "cli/options.hpp"
#include "cli/shared_options.hpp"
#include "model/plan.hpp"
#include "model/stage.hpp"

namespace design::cli {

// --c-min, --c-max, --r-min, --r-max.
std::vector<Option> rangeOptions();

// The ranges, where a range is given and so the bands are scaled into it;
// none where R1 and R2 are kept (a range beside --r1 or --r2 is refused).
// Throws InputError.
std::optional<PartRanges> readPartRanges(const Arguments& args);

// "R1 1 kΩ, R2 100 kΩ scaled per band into C 1 nF to 1 µF, R 100 Ω to 1 MΩ"
std::string scaledResistorsText(const Resistors& r, const PartRanges& ranges, bool oneBand = false);

// What holds a band's factor: "as asked", "C1 at 1 µF max", "R1 at 100 Ω min".
std::string limitText(const Scaling& scaling, const PartRanges& ranges);

// Where scaled bands' R1s differ: "Each band's R1 scaled from 145 Ω (16 kHz)
// to 3.486 kΩ (31.5 Hz): ..."; empty where they are all one.
std::string scaledR1sNote(const std::vector<StageBand>& bands);

// The refusal of a band that no factor fits, and the options it names.
std::string noScalingText(const PlanRefusal& refusal, const std::string& band);
std::vector<std::string_view> noScalingOptions(const PlanRefusal& refusal);

}  // namespace design::cli
