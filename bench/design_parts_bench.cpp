// The parts a builder can buy, as whole processes with standard output to a
// file: the 31 third-octave bands with E12 capacitors and E96 resistors
// chosen jointly; the same with 10,000 Monte-Carlo builds of every band; and
// the peak memory of a table of 100,000 bands against one of 1,000, in text
// and JSON, which must not grow with the answer.
//
// Usage: design_parts_bench [GYRATOR [DIRECTORY]]

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "report.hpp"
#include "timed_run.hpp"

namespace {

constexpr int runs = 21;

// `count` frequencies from 20 Hz to 20 kHz, in arguments of at most 10,000
// (one argument may hold 128 KiB).
std::vector<std::string> frequencies(std::size_t count) {
  std::vector<std::string> args;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 10000 == 0) args.emplace_back();
    char text[32];
    std::snprintf(text, sizeof text, "%.6g",
                  20 * std::pow(1000.0, static_cast<double>(i) / static_cast<double>(count - 1)));
    args.back() += (i % 10000 ? "," : "") + std::string(text);
  }
  return args;
}

long fileSize(const std::string& path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0 ? static_cast<long>(s.st_size) : -1;
}

struct Measured {
  double medianMs = 0;
  bool allEnded = true;
};

Measured timed(const std::vector<std::string>& argv, const std::string& output) {
  std::vector<double> times;
  Measured m;
  for (int i = 0; i < runs; ++i) {
    const bench::TimedRun t = bench::runWith(argv, "/dev/null", output);
    m.allEnded = m.allEnded && t.status == 0;
    times.push_back(t.seconds);
  }
  m.medianMs = bench::median(times) * 1000;
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string gyrator = argc > 1 ? argv[1] : GYRATOR_EXECUTABLE;
  const std::string dir = argc > 2 ? argv[2] : "/tmp";
  const std::string output = dir + "/design-parts-out";
  bench::Report report;

  const std::vector<std::string> joint{gyrator, "bands", "third", "-s", "E12", "-r", "E96"};
  const Measured j = timed(joint, output);
  std::printf("Parts a builder can buy: gyrator bands third -s E12 -r E96 [...]; median of %d runs\n", runs);
  report.figure("31 bands, E12 capacitors, E96 resistors jointly", bench::fixed(j.medianMs, 1) + " ms", "",
                "<= 25 ms (well under 50), exit 0", j.allEnded && j.medianMs <= 25);

  std::vector<std::string> monteCarlo = joint;
  monteCarlo.insert(monteCarlo.end(), {"--c-tolerance", "5", "--r-tolerance", "1", "--draws", "10000"});
  const Measured m = timed(monteCarlo, output);
  report.figure("the same with 10,000 builds of each band", bench::fixed(m.medianMs, 1) + " ms", "",
                "<= 500 ms (well under 1 s), exit 0", m.allEnded && m.medianMs <= 500);

  // Peak memory: the answer is written as it is made, so 100 times the bands
  // take no more than the input's own few megabytes more.
  for (const char* format : {"text", "json"}) {
    long rss[2] = {0, 0};
    long size = 0;
    bool ended = true;
    const std::size_t counts[2] = {1000, 100000};
    for (int k = 0; k < 2; ++k) {
      std::vector<std::string> args{gyrator, "bands"};
      const std::vector<std::string> list = frequencies(counts[k]);
      args.insert(args.end(), list.begin(), list.end());
      args.insert(args.end(), {"-q", "3", "-s", "E192", "--format", format});
      const bench::TimedRun t = bench::runWith(args, "/dev/null", output);
      ended = ended && t.status == 0;
      rss[k] = t.maxRssKiB;
      if (k == 1) size = fileSize(output);
    }
    const double grown = static_cast<double>(rss[1] - rss[0]) / 1024;
    report.figure(std::string("100,000 bands in ") + format + ": peak memory",
                  bench::fixed(static_cast<double>(rss[1]) / 1024, 1) + " MiB",
                  "1,000 bands " + bench::fixed(static_cast<double>(rss[0]) / 1024, 1) + " MiB; answer " +
                      bench::fixed(static_cast<double>(size) / 1048576, 0) + " MiB",
                  "<= 1,000 bands + 8 MiB, exit 0", ended && grown <= 8);
  }
  ::unlink(output.c_str());
  return report.exitStatus();
}
