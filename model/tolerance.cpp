/*
 * Estimates how component tolerances throw a design's frequency and q off target, by drawing
 * random builds. spreadOf passes each build to respond and collects relative errors in the
 * caller's scratch buffer, frequency in the first half and q in the second. spreadOfValues reduces
 * each half to figures, and toleranceDominates weighs their deviations against the rounding error.
 */
#include "model/tolerance.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace design {

namespace {

// splitmix64: the seed of each band's generator from the seed and the band.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// xoshiro256**: written out here, so that a seed gives the same draws with
// every compiler and library.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) {
    // Each word is mixed from the one before. An all-zero state would yield zeros forever, but
    // mix(0) is not 0.
    for (std::uint64_t& word : state_) word = seed = mix(seed);
  }
  // A uniform double in [−1, 1).
  double symmetric() { return static_cast<double>(next() >> 11) * 0x1.0p-52 - 1; }

 private:
  static std::uint64_t rotate(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t next() {
    const std::uint64_t result = rotate(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotate(state_[3], 45);
    return result;
  }
  std::uint64_t state_[4]{};
};

// Mean, deviation and the 95 % points of `values`, which it reorders.
FigureSpread spreadOfValues(std::vector<double>::iterator begin, std::vector<double>::iterator end) {
  FigureSpread s;
  const auto n = static_cast<std::size_t>(end - begin);
  s.builds = n;
  if (n == 0) return s;
  double sum = 0;
  for (auto it = begin; it != end; ++it) sum += *it;
  s.mean = sum / static_cast<double>(n);
  double squares = 0;
  for (auto it = begin; it != end; ++it) squares += (*it - s.mean) * (*it - s.mean);
  s.deviation = n > 1 ? std::sqrt(squares / static_cast<double>(n - 1)) : 0;
  // The points by rank: the one below which 2.5 % of the builds lie, and its mirror.
  const auto rank = [&](double share) {
    return std::min(n - 1, static_cast<std::size_t>(std::floor(share * static_cast<double>(n))));
  };
  // With 100 values rank gives 2, so low is index 2 and high index 97; below 40 values they are
  // the minimum and maximum.
  const auto lowAt = begin + static_cast<std::ptrdiff_t>(rank(0.025));
  std::nth_element(begin, lowAt, end);
  s.low = *lowAt;
  const auto highAt = begin + static_cast<std::ptrdiff_t>(n - 1 - rank(0.025));
  std::nth_element(begin, highAt, end);
  s.high = *highAt;
  return s;
}

}  // namespace

Spread spreadOf(const Parts& parts, double frequency, double q, const Tolerances& t, std::uint64_t band,
                std::vector<double>& scratch) {
  // Without the added constant, a seed equal to its band number would cancel to 0 in the XOR.
  Generator generator(mix(t.seed) ^ mix(band + 0x5851f42d4c957f2dULL));
  const std::size_t n = t.draws;
  scratch.assign(2 * n, 0);
  std::size_t peaked = 0;
  std::size_t withQ = 0;
  std::size_t within = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Braces evaluate left to right, which fixes the order of the four draws for a given seed.
    const Parts built{parts.c1 * (1 + t.capacitors * generator.symmetric()),
                      parts.c2 * (1 + t.capacitors * generator.symmetric()),
                      parts.r1 * (1 + t.resistors * generator.symmetric()),
                      parts.r2 * (1 + t.resistors * generator.symmetric())};
    const std::optional<Response> r = respond(built);
    if (!r) continue;  // no peak at all: neither figure, and not kept
    const double fError = r->frequency / frequency - 1;
    scratch[peaked++] = fError;
    if (!r->q) continue;
    const double qError = *r->q / q - 1;
    scratch[n + withQ++] = qError;
    within += std::fabs(fError) <= t.limit && std::fabs(qError) <= t.limit;
  }
  Spread spread;
  spread.frequency = spreadOfValues(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(peaked));
  spread.q = spreadOfValues(scratch.begin() + static_cast<std::ptrdiff_t>(n),
                            scratch.begin() + static_cast<std::ptrdiff_t>(n + withQ));
  // Divided by all draws, so a build without a peak or a q counts as outside: 450 within of 1000
  // gives 0.45, even if only 900 had a q.
  spread.withinLimit = n ? static_cast<double>(within) / static_cast<double>(n) : 0;
  spread.withoutQ = n - withQ;
  return spread;
}

bool toleranceDominates(double frequencyError, double qError, const Spread& spread) {
  const double rounding = std::hypot(frequencyError, qError);
  const double spreading = std::hypot(spread.frequency.deviation, spread.q.deviation);
  // Errors 0.003 and 0.004 give 0.005; deviations 0.012 and 0.016 give 0.02, whose third is
  // larger, so true. Zero spread gives false.
  return rounding < spreading / 3;
}

}  // namespace design
