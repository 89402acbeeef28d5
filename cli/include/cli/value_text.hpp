#pragma once

// Values as the design commands' headings and tables show them.

#include <optional>
#include <string>

#include "cli/shared_options.hpp"
#include "model/eseries.hpp"
#include "model/tolerance.hpp"
#include "report/quantity.hpp"

namespace design::cli {

// A value as a label shows it, as given: up to six digits, no trailing zeros
// (31.5 Hz, 1 kHz, 53.051 nF).
std::string compact(double value, report::Unit unit);

std::string standardText(double value, report::Unit unit, const Series& series);

// "capacitors ±5 %, resistors ±1 %, 1000 builds, seed 1", for headings.
std::string tolerancesText(const Tolerances& t);

// "Q 1.414 (1 octave)"
std::string qLabel(const QChoice& q);

std::string qText(const std::optional<double>& q);
std::string errorText(const std::optional<double>& relative);

}  // namespace design::cli
