/*
 * Holds the preferred-number tables for resistors and capacitors and finds their members near a
 * value or between two limits. Each table covers one decade as whole numbers, and a part's value
 * is such a number times a power of ten, formed in one place so that equal members come out as
 * equal doubles. A series is looked up by name first and then passed to the searches. The range
 * listing takes its starting point from the neighbour search and walks upwards from there. The
 * tables are constant, so no call affects another.
 */
#include "model/eseries.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace design {

namespace {

// The tables must stay ascending, since neighbours() searches them by bisection, and must begin
// with 10 or 100, the start of the decade.
constexpr std::array<short, 6> e6{10, 15, 22, 33, 47, 68};
constexpr std::array<short, 12> e12{10, 12, 15, 18, 22, 27, 33, 39, 47, 56, 68, 82};
constexpr std::array<short, 24> e24{10, 11, 12, 13, 15, 16, 18, 20, 22, 24, 27, 30,
                                    33, 36, 39, 43, 47, 51, 56, 62, 68, 75, 82, 91};
constexpr std::array<short, 48> e48{100, 105, 110, 115, 121, 127, 133, 140, 147, 154, 162, 169, 178, 187, 196, 205,
                                    215, 226, 237, 249, 261, 274, 287, 301, 316, 332, 348, 365, 383, 402, 422, 442,
                                    464, 487, 511, 536, 562, 590, 619, 649, 681, 715, 750, 787, 825, 866, 909, 953};
constexpr std::array<short, 96> e96{100, 102, 105, 107, 110, 113, 115, 118, 121, 124, 127, 130, 133, 137, 140, 143,
                                    147, 150, 154, 158, 162, 165, 169, 174, 178, 182, 187, 191, 196, 200, 205, 210,
                                    215, 221, 226, 232, 237, 243, 249, 255, 261, 267, 274, 280, 287, 294, 301, 309,
                                    316, 324, 332, 340, 348, 357, 365, 374, 383, 392, 402, 412, 422, 432, 442, 453,
                                    464, 475, 487, 499, 511, 523, 536, 549, 562, 576, 590, 604, 619, 634, 649, 665,
                                    681, 698, 715, 732, 750, 768, 787, 806, 825, 845, 866, 887, 909, 931, 953, 976};
constexpr std::array<short, 192> e192{
    100, 101, 102, 104, 105, 106, 107, 109, 110, 111, 113, 114, 115, 117, 118, 120, 121, 123, 124, 126, 127, 129,
    130, 132, 133, 135, 137, 138, 140, 142, 143, 145, 147, 149, 150, 152, 154, 156, 158, 160, 162, 164, 165, 167,
    169, 172, 174, 176, 178, 180, 182, 184, 187, 189, 191, 193, 196, 198, 200, 203, 205, 208, 210, 213, 215, 218,
    221, 223, 226, 229, 232, 234, 237, 240, 243, 246, 249, 252, 255, 258, 261, 264, 267, 271, 274, 277, 280, 284,
    287, 291, 294, 298, 301, 305, 309, 312, 316, 320, 324, 328, 332, 336, 340, 344, 348, 352, 357, 361, 365, 370,
    374, 379, 383, 388, 392, 397, 402, 407, 412, 417, 422, 427, 432, 437, 442, 448, 453, 459, 464, 470, 475, 481,
    487, 493, 499, 505, 511, 517, 523, 530, 536, 542, 549, 556, 562, 569, 576, 583, 590, 597, 604, 612, 619, 626,
    634, 642, 649, 657, 665, 673, 681, 690, 698, 706, 715, 723, 732, 741, 750, 759, 768, 777, 787, 796, 806, 816,
    825, 835, 845, 856, 866, 876, 887, 898, 909, 920, 931, 942, 953, 965, 976, 988};

// The second figure is the digit count of the significands; it sets the exponent, so it must match
// the table: 4700 is 47 × 10² in E12 but 470 × 10¹ in E96.
constexpr std::array<Series, 6> series{
    {{"E6", 2, e6}, {"E12", 2, e12}, {"E24", 2, e24}, {"E48", 3, e48}, {"E96", 3, e96}, {"E192", 3, e192}}};

// significand × 10^exponent as the double nearest to that decimal: one
// correctly rounded operation with an exact power of ten.
double scaled(int significand, int exponent) {
  constexpr std::array<double, 23> powers{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const int magnitude = std::abs(exponent);
  const double power = magnitude < static_cast<int>(powers.size()) ? powers[static_cast<std::size_t>(magnitude)]
                                                                   : std::pow(10.0, magnitude);
  // Dividing keeps small values to one rounding: 47 / 10 gives the double nearest 4.7, while 47 ×
  // 0.1 would start from an inexact 0.1.
  return exponent < 0 ? significand / power : significand * power;
}

}  // namespace

std::span<const Series> allSeries() { return series; }

std::optional<Series> findSeries(std::string_view name) {
  // The prefix is optional in either case, so "E12", "e12" and "12" all find E12.
  if (!name.empty() && (name.front() == 'E' || name.front() == 'e')) name.remove_prefix(1);
  for (const Series& s : series)
    if (s.name.substr(1) == name) return s;
  return std::nullopt;
}

// In E12, 5000 gives 4700 and 5600, while 4700 gives itself on both sides. The value must be
// positive and finite, because its logarithm is converted to an int.
Neighbours neighbours(const Series& s, double value) {
  // The members as integers: value = mantissa × 10^exponent, mantissa in [first, 10·first).
  const int first = s.significands.front();
  int exponent = static_cast<int>(std::floor(std::log10(value))) - (s.digits - 1);
  double mantissa = value / scaled(1, exponent);
  // A value within rounding of a member is that member.
  constexpr double slack = 1e-9;
  // Rounding in the logarithm can miss the decade by one, and a value a hair under 100 ×
  // 10^exponent belongs to the next decade's 10; both are put right here.
  if (mantissa < first * (1 - slack)) {
    mantissa *= 10;
    --exponent;
  } else if (mantissa >= 10 * first * (1 - slack)) {
    mantissa /= 10;
    ++exponent;
  }
  const auto members = s.significands;
  // The slack widens both searches towards the member, so one that is off by rounding is found as
  // above and as below.
  const auto above = std::lower_bound(members.begin(), members.end(), mantissa * (1 - slack));
  const auto below = std::upper_bound(members.begin(), members.end(), mantissa * (1 + slack));
  const double low = scaled(*(below - 1), exponent);
  // Past the last member the next decade's first follows: 9000 in E12 lies between 8200 and 10000.
  const double high = above == members.end() ? scaled(first, exponent + 1) : scaled(*above, exponent);
  return Neighbours{low, high};
}

std::vector<double> members(const Series& s, double low, double high) {
  std::vector<double> found;
  // Written as negations so that a NaN limit also gives an empty list.
  if (!(low > 0) || !(high >= low)) return found;
  // From the member at or above `low`, decade by decade through the table.
  double value = neighbours(s, low).above;
  constexpr double slack = 1e-9;
  const auto members = s.significands;
  int exponent = static_cast<int>(std::floor(std::log10(value))) - (s.digits - 1);
  auto at = members.end();
  // The exponent from the logarithm may be one off, so the decades beside it are tried too.
  for (const int e : {exponent, exponent - 1, exponent + 1}) {
    at = std::find_if(members.begin(), members.end(),
                      [&](short m) { return std::fabs(scaled(m, e) / value - 1) < slack; });
    if (at != members.end()) {
      exponent = e;
      break;
    }
  }
  if (at == members.end()) return found;
  for (;;) {
    // Each value is formed afresh from its significand, so no error builds up over the decades. E6
    // from 1000 to 5000 gives 1000, 1500, 2200, 3300 and 4700, and stops at 6800.
    value = scaled(*at, exponent);
    if (value > high * (1 + slack)) break;
    if (value >= low * (1 - slack)) found.push_back(value);
    if (++at == members.end()) {
      at = members.begin();
      ++exponent;
    }
  }
  return found;
}

}  // namespace design
