/*
 * Turns a slider's travel, 0 to 1, into the wiper's position by the taper of its pot, and taper
 * names into tapers and back.
 */
#include "model/slider.hpp"

#include <cmath>

namespace design {

namespace {

// The audio law: (81^t − 1)/80 passes 10 % of the track at half travel.
constexpr double audioBase = 81;

double audio(double travel) { return (std::pow(audioBase, travel) - 1) / (audioBase - 1); }

}  // namespace

std::optional<Taper> findTaper(std::string_view name) {
  if (name == "linear" || name == "lin" || name == "B") return Taper::linear;
  if (name == "log" || name == "audio" || name == "A") return Taper::log;
  if (name == "w" || name == "W") return Taper::w;
  return std::nullopt;
}

std::string_view taperName(Taper taper) {
  switch (taper) {
    case Taper::linear: return "linear";
    case Taper::log: return "log";
    case Taper::w: return "W";
  }
  return "";
}

double wiperAt(Taper taper, double travel) {
  switch (taper) {
    case Taper::linear: return travel;
    case Taper::log: return audio(travel);
    // Two audio laws back to back, meeting at 0.5: travel 0.25 gives 0.05 and travel 0.75 gives
    // 0.95.
    case Taper::w: return travel <= 0.5 ? audio(2 * travel) / 2 : 1 - audio(2 - 2 * travel) / 2;
  }
  return travel;
}

std::vector<double> wipersOf(const Setting& setting, Taper taper) {
  std::vector<double> wipers;
  wipers.reserve(setting.travel.size());
  // An unset slider gets wiper 0.5 itself, not travel 0.5, which the log taper would turn into
  // 0.1.
  for (const std::optional<double>& t : setting.travel) wipers.push_back(t ? wiperAt(taper, *t) : 0.5);
  return wipers;
}

}  // namespace design
