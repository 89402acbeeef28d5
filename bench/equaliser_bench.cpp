// The equaliser's work: the response of the 31 third-octave bands (E24
// parts, sliders in several places) at 1,000 frequencies, ideal op-amps and
// single-pole ones; the netlist of those 31 bands; and the whole process of
// `gyrator eq third --show response --points 1000 --csv` beside a C++
// program that prints one line. Medians of many runs.
//
// Usage: equaliser_bench [GYRATOR [ONE_LINE_PROGRAM [DIRECTORY]]]

#include <unistd.h>

#include <chrono>
#include <complex>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "model/bands.hpp"
#include "model/plan.hpp"
#include "model/stage.hpp"
#include "report.hpp"
#include "report/netlist.hpp"
#include "third_octave_stage.hpp"
#include "timed_run.hpp"

namespace {

constexpr int runs = 101;

template <typename Work>
double medianMilliseconds(const Work& work) {
  return bench::medianMilliseconds(work, runs);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string gyrator = argc > 1 ? argv[1] : GYRATOR_EXECUTABLE;
  const std::string oneLine = argc > 2 ? argv[2] : ONE_LINE_EXECUTABLE;
  const std::string dir = argc > 3 ? argv[3] : "/tmp";

  const design::Stage ideal = bench::thirdOctaveStage(design::OpAmp{std::nullopt, 1e5});
  const design::Stage gbw = bench::thirdOctaveStage(design::OpAmp{3e6, 1e5});
  const std::vector<double> wipers = bench::someWipers(ideal.bands.size());
  const std::vector<double> frequencies = design::frequenciesOf(design::Sweep{20, 20000, 1000});
  double sink = 0;
  const auto response = [&](const design::Stage& stage) {
    return [&] {
      for (const double f : frequencies) {
        const std::complex<double> g = design::stageGain(stage, wipers, f);
        sink += design::decibels(g) + design::degrees(g);
      }
    };
  };
  const double idealMs = medianMilliseconds(response(ideal));
  const double gbwMs = medianMilliseconds(response(gbw));
  std::size_t netlistBytes = 0;
  const double netlistMs = medianMilliseconds([&] {
    std::ostringstream out;
    const design::report::Circuit circuit{&gbw, wipers, "mixed"};
    design::report::writeNetlist(out, "bench", std::span(&circuit, 1), design::Sweep{20, 20000, 1000});
    netlistBytes = out.str().size();
  });

  const std::string output = dir + "/equaliser-bench-out";
  const std::vector<std::string> whole{gyrator,    "eq",       "third", "-s",    "E24",   "--show",
                                       "response", "--points", "1000",  "--set", "boost", "--csv"};
  std::vector<double> wholeTimes;
  std::vector<double> floorTimes;
  bool allEnded = true;
  for (int i = 0; i < 21; ++i) {
    const bench::TimedRun t = bench::runWith(whole, "/dev/null", output);
    allEnded = allEnded && t.status == 0;
    wholeTimes.push_back(t.seconds * 1000);
    floorTimes.push_back(bench::runWith({oneLine}, "/dev/null", output).seconds * 1000);
  }
  ::unlink(output.c_str());
  const double wholeMs = bench::median(wholeTimes);
  const double floorMs = bench::median(floorTimes);

  bench::Report report;
  std::printf("Equaliser: 31 third-octave bands, E24 parts, 1,000 points; median of %d runs\n", runs);
  // "Well under 10 ms": at most half of it, as the other goals of that kind.
  report.figure("response, ideal op-amps (gain and phase)", bench::fixed(idealMs, 3) + " ms", "",
                "<= 5 ms (well under 10)", idealMs <= 5);
  report.figure("response, single-pole op-amps (3 MHz)", bench::fixed(gbwMs, 3) + " ms", "", "<= 5 ms (well under 10)",
                gbwMs <= 5);
  report.figure("netlist of the 31 bands", bench::fixed(netlistMs, 3) + " ms", bench::bytesText(netlistBytes),
                "<= 5 ms (well under 10)", netlistMs <= 5);
  report.figure("eq third -s E24 --show response, whole process", bench::fixed(wholeMs, 1) + " ms",
                "one-line program " + bench::fixed(floorMs, 1) + " ms", "<= 100 ms, exit 0 (both parts sets)",
                allEnded && wholeMs <= 100);
  if (sink == 0) std::printf("\n");  // keeps the work from being optimised away
  return report.exitStatus();
}
