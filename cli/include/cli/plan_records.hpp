#pragma once

// A planned band as a record of CSV and JSON, as `design` and `bands` write it.

#include <optional>
#include <ostream>
#include <span>

#include "model/eseries.hpp"
#include "model/plan.hpp"
#include "model/tolerance.hpp"
#include "report/output.hpp"

namespace design::cli {

// The fields of one planned band, in the CSV's column order.
report::Record planRecord(const BandPlan& plan, std::optional<double> nominal, const std::optional<Series>& series);
// The same, with the resistors' own series as a last field where they have one.
report::Record planRecord(const BandPlan& plan, std::optional<double> nominal, const PartChoice& parts);

// The spread's fields, after the others, where tolerances are given.
void appendSpread(report::Record& record, const BandPlan& plan, const std::optional<Tolerances>& tolerances);

// A scaled band's factor and what holds it (scale, held_by: none, c1_max,
// c2_min, r1_min, r2_max, ...).
void appendScaling(report::Record& record, const BandPlan& plan, const std::optional<PartRanges>& ranges);

void writeRecords(std::ostream& out, report::Format format, std::span<const report::Record> records, bool asArray);

}  // namespace design::cli
