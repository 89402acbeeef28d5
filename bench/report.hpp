#pragma once

// One line per measured figure, beside its goal, in the same columns for
// every benchmark program; run-all.sh counts the FAIL lines. Where
// GYRATOR_BENCH_TABLE names a file, each figure is added to it as a line of
// tab-separated fields too (name, measured, reference, goal, PASS or FAIL),
// from which run-all.sh writes the tables of docs/performance.md.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

class Report {
 public:
  // measured: the figure; reference: what it is compared with (a floor, a
  // baseline), empty when there is none; goal: the rule it must meet.
  void figure(std::string_view name, std::string_view measured, std::string_view reference, std::string_view goal,
              bool pass) {
    std::printf("%-4s  %-50.*s %-8.*s %-42.*s goal %.*s\n", pass ? "PASS" : "FAIL", static_cast<int>(name.size()),
                name.data(), static_cast<int>(measured.size()), measured.data(), static_cast<int>(reference.size()),
                reference.data(), static_cast<int>(goal.size()), goal.data());
    std::fflush(stdout);
    record(name, measured, reference, goal, pass);
    if (!pass) ++failures_;
  }
  // A line that explains a figure without being judged.
  static void note(std::string_view text) {
    std::printf("      %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stdout);
  }
  int exitStatus() const { return failures_ == 0 ? 0 : 1; }

 private:
  static void record(std::string_view name, std::string_view measured, std::string_view reference,
                     std::string_view goal, bool pass) {
    const char* path = std::getenv("GYRATOR_BENCH_TABLE");
    if (path == nullptr || *path == '\0') return;
    std::FILE* table = std::fopen(path, "a");
    if (table == nullptr) return;
    std::fprintf(table, "%.*s\t%.*s\t%.*s\t%.*s\t%s\n", static_cast<int>(name.size()), name.data(),
                 static_cast<int>(measured.size()), measured.data(), static_cast<int>(reference.size()),
                 reference.data(), static_cast<int>(goal.size()), goal.data(), pass ? "PASS" : "FAIL");
    std::fclose(table);
  }

  int failures_ = 0;
};

inline std::string bytesText(std::size_t n) { return std::to_string(n) + " B"; }

inline std::string fixed(double value, int decimals = 2) {
  std::string text(32, '\0');
  text.resize(static_cast<std::size_t>(std::snprintf(text.data(), text.size(), "%.*f", decimals, value)));
  return text;
}

// The median of a set of timings or sizes (the upper one of an even count).
template <typename T>
T median(std::vector<T> values) {
  if (values.empty()) return T{};
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The median time of `runs` runs of `work`, in milliseconds.
template <typename Work>
double medianMilliseconds(const Work& work, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return median(times);
}

}  // namespace bench
