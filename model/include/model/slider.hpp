#pragma once

// Slider pots: how far along the track the wiper sits for a given travel.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace design {

// linear: the track's fraction is the travel; log: the audio (A) law, 10 % of
// the track at half travel; w: two audio halves back to back, half the
// track at half travel, slow at both ends.
enum class Taper { linear, log, w };

std::optional<Taper> findTaper(std::string_view name);
std::string_view taperName(Taper taper);

// The wiper's fraction of the track from P for `travel` (0 to 1).
double wiperAt(Taper taper, double travel);

// One setting of every slider, by travel (0 full cut, 1 full boost), or
// flat: the wiper at the middle of the track, whatever the taper.
struct Setting {
  std::vector<std::optional<double>> travel;  // one per band; none for flat
  std::vector<std::size_t> named;             // the bands set one by one, in the order asked; none: all alike
};

std::vector<double> wipersOf(const Setting& setting, Taper taper);

}  // namespace design
