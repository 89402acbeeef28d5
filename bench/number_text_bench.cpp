// formatNumber and parseNumber against the standard library's shortest
// conversions, on the same values.

#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/number_format.hpp"
#include "console/number_parse.hpp"

namespace {

// Times number-to-text and text-to-number conversion over two prepared sets of doubles. The
// generators build the sets from fixed seeds, and the text set is derived from the numbers, so
// competing conversions get identical input. Each benchmark passes its conversion as a lambda to a
// shared loop, which picks the set by the benchmark's argument.
constexpr std::size_t setSize = 2048;

// Arbitrary bit patterns across the whole range and uniform values in
// decades from 1e-6 to 1e9: mostly 16 and 17 significant digits.
std::vector<double> mixedValues() {
  std::vector<double> values;
  std::mt19937_64 random(12345);
  while (values.size() < setSize) {
    // The shift clears the sign bit, so no value is negative; infinities, NaNs and zero are
    // dropped below.
    const double any = std::bit_cast<double>(random() >> 1);
    if (std::isfinite(any) && any != 0) values.push_back(any);
    // The remainder 0 to 15 becomes a decade from -6 to 9. A pass adds one or two values, so the
    // set can end one above setSize.
    const int decade = static_cast<int>(random() % 16) - 6;
    values.push_back(std::uniform_real_distribution<double>(1.0, 10.0)(random) * std::pow(10.0, decade));
  }
  return values;
}

// Values as the calculator sees them: typed values with few digits and
// results such as 53.05164691357562.
std::vector<double> typicalValues() {
  std::vector<double> values{53.05164691357562, 1000, 0.047, 3, 100000, 6.2831854, 9764781.8, 0.008582};
  std::mt19937_64 random(54321);
  while (values.size() < setSize) {
    const int decade = static_cast<int>(random() % 10) - 3;
    const double v = std::uniform_real_distribution<double>(1.0, 10.0)(random) * std::pow(10.0, decade);
    std::array<char, 40> buf{};
    // Digits after the point, 0 to 15: with 1, a v of 4.7368 is written 4.7e+00 and read back as
    // 4.7.
    const int digits = static_cast<int>(random() % 16);
    const auto end = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific, digits).ptr;
    double typed = 0;
    std::from_chars(buf.data(), end, typed);
    values.push_back(typed);
  }
  return values;
}

// Each set is built once, on first use, and then shared by reference.
const std::vector<double>& values(std::int64_t set) {
  static const std::vector<double> mixed = mixedValues();
  static const std::vector<double> typical = typicalValues();
  return set == 0 ? mixed : typical;
}

std::vector<std::string> shortestTexts(std::int64_t set) {
  std::vector<std::string> texts;
  for (double v : values(set)) {
    // The shortest text of a double needs at most 24 characters, so 32 suffice.
    std::array<char, 32> buf{};
    texts.emplace_back(buf.data(), std::to_chars(buf.data(), buf.data() + buf.size(), v).ptr);
  }
  return texts;
}

const std::vector<std::string>& texts(std::int64_t set) {
  static const std::vector<std::string> mixed = shortestTexts(0);
  static const std::vector<std::string> typical = shortestTexts(1);
  return set == 0 ? mixed : typical;
}

template <typename Convert>
void overValues(benchmark::State& state, Convert convert) {
  // Fetched before the loop, so that building the set is not timed.
  const auto& set = values(state.range(0));
  for (auto _ : state)
    for (double v : set) benchmark::DoNotOptimize(convert(v));
  // One iteration converts the whole set; counting its items gives a rate per number.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(set.size()));
}

template <typename Convert>
void overTexts(benchmark::State& state, Convert convert) {
  const auto& set = texts(state.range(0));
  for (auto _ : state)
    for (const std::string& t : set) benchmark::DoNotOptimize(convert(t));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(set.size()));
}

void formatNumber(benchmark::State& state) {
  overValues(state, [](double v) { return console::formatNumber(v); });
}

void toCharsShortest(benchmark::State& state) {
  overValues(state, [](double v) {
    std::array<char, 32> buf{};
    // Returning a string makes the baseline pay for building one too.
    return std::string(buf.data(), std::to_chars(buf.data(), buf.data() + buf.size(), v).ptr);
  });
}

void parseNumber(benchmark::State& state) {
  overTexts(state, [](const std::string& t) { return console::parseNumber(t); });
}

void fromChars(benchmark::State& state) {
  overTexts(state, [](const std::string& t) {
    // from_chars leaves v untouched when it fails, hence the starting value.
    double v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
  });
}

// Argument 0: the mixed set; 1: the typical set.
BENCHMARK(formatNumber)->Arg(0)->Arg(1);
BENCHMARK(toCharsShortest)->Arg(0)->Arg(1);
BENCHMARK(parseNumber)->Arg(0)->Arg(1);
BENCHMARK(fromChars)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
