// Batch throughput: 10,000 passes with standard input and output redirected
// to files, against cat copying the same output bytes from file to file.
// Whole processes are timed, start-up included, and the median of several
// runs is taken.
//
// Usage: batch_bench [GYRATOR [DIRECTORY]]

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "report.hpp"
#include "timed_run.hpp"

namespace {

constexpr int passes = 10'000;
constexpr int runs = 15;

bool writeFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

long long fileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string gyrator = argc > 1 ? argv[1] : GYRATOR_EXECUTABLE;
  const std::string dir = argc > 2 ? argv[2] : "/tmp";
  const std::string input = dir + "/batch-in";
  const std::string output = dir + "/batch-out";
  const std::string copy = dir + "/batch-copy";

  // Every value kept, then Y; the last pass answers N.
  std::string keys;
  for (int i = 1; i < passes; ++i) keys += "\r\r\r\ry\r";
  keys += "\r\r\r\rN\r";
  if (!writeFile(input, keys)) {
    std::perror(input.c_str());
    return 2;
  }

  bench::Report report;
  std::vector<double> gyratorTimes;
  std::vector<double> catTimes;
  std::vector<double> gyratorCpu;
  std::vector<double> catCpu;
  bool allEnded = true;
  // Interleaved, so that a busy moment of the machine hits both alike.
  for (int i = 0; i < runs; ++i) {
    const bench::TimedRun g = bench::runWith({gyrator}, input, output);
    allEnded = allEnded && g.status == 0;
    gyratorTimes.push_back(g.seconds);
    gyratorCpu.push_back(g.cpuSeconds);
    const bench::TimedRun c = bench::runWith({"cat", output}, "/dev/null", copy);
    catTimes.push_back(c.seconds);
    catCpu.push_back(c.cpuSeconds);
  }
  const double g = bench::median(gyratorTimes);
  const double c = bench::median(catTimes);
  const long long outBytes = fileSize(output);
  std::printf("Batch: %d passes, %lld bytes in, %lld bytes out; median of %d runs:\n", passes,
              static_cast<long long>(keys.size()), outBytes, runs);
  std::printf("      gyrator %.1f ms (CPU %.1f ms), cat %.1f ms (CPU %.1f ms)\n", g * 1000,
              bench::median(gyratorCpu) * 1000, c * 1000, bench::median(catCpu) * 1000);
  std::string rates = bench::fixed(static_cast<double>(outBytes) / g / 1e6, 0);
  rates += " vs ";
  rates += bench::fixed(static_cast<double>(outBytes) / c / 1e6, 0);
  rates += " MB/s";
  report.figure("batch, 10,000 passes: time / cat's time", bench::fixed(g / c) + "x", rates, "<= 2.00x, exit 0",
                allEnded && g <= 2 * c);
  ::unlink(input.c_str());
  ::unlink(output.c_str());
  ::unlink(copy.c_str());
  return report.exitStatus();
}
