#pragma once

// The IEC 60063 preferred-number series E6 to E192, as published: not the
// geometric 10^(i/n), from which E24 and E192 depart (2.7, 3.3, 4.7, 8.2;
// 9.20).

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace design {

struct Series {
  std::string_view name;                // "E24"
  int digits = 0;                       // significant digits of a member: 2 up to E24, 3 from E48
  std::span<const short> significands;  // one decade, ascending: 10..91 or 100..988
};

std::span<const Series> allSeries();

// "E24", also "e24" or "24"; none for any other name.
std::optional<Series> findSeries(std::string_view name);

// The members of `series` next to `value` (> 0): the largest at or below it
// and the smallest at or above it; both the same when `value` is a member.
struct Neighbours {
  double below = 0;
  double above = 0;
};
Neighbours neighbours(const Series& series, double value);

// The members of `series` from `low` to `high`, ascending.
std::vector<double> members(const Series& series, double low, double high);

}  // namespace design
