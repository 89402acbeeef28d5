/*
 * Words values, tolerances and Q for output, leaving the number formatting to report; a missing
 * optional becomes "none" for a Q and "-" for an error.
 */
#include "cli/value_text.hpp"

#include <string>

namespace design::cli {

std::string compact(double value, report::Unit unit) { return report::compactQuantity(value, unit, 6); }

std::string standardText(double value, report::Unit unit, const Series& series) {
  return report::formatQuantity(value, unit, series.digits);
}

std::string tolerancesText(const Tolerances& t) {
  const auto within = [](double share) {
    // The share is a fraction: 0.05 gives "±5%", and only exactly 0 gives "exact".
    return share == 0 ? std::string(" exact") : " \u00b1" + report::plainNumber(share * 100) + "%";
  };
  // Of one build, the caller says "one build".
  const std::string builds = t.draws == 1 ? "" : std::to_string(t.draws) + " builds, ";
  // With 0.05, 0, 200 draws and seed 1: "capacitors ±5%, resistors exact, 200 builds, seed 1".
  return "capacitors" + within(t.capacitors) + ", resistors" + within(t.resistors) + ", " + builds + "seed " +
         std::to_string(t.seed);
}

std::string qLabel(const QChoice& q) {
  std::string text = "Q " + report::plainNumber(q.q);
  if (q.octaves) text += " (" + report::octavesText(*q.octaves) + ")";
  return text;
}

std::string qText(const std::optional<double>& q) { return q ? report::formatPlain(*q) : "none"; }

std::string errorText(const std::optional<double>& relative) {
  return relative ? report::formatPercent(*relative) : "-";
}

}  // namespace design::cli
