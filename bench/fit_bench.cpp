// The fit of the sliders to a target: the 31 third-octave bands (E24 parts,
// single-pole op-amps of 3 MHz) to a measurement of 1,000 points, on the
// grid of 200 points that eq uses unless told and on one of 1,000; and the
// whole process of `gyrator eq third -s E24 --gbw 3M --target FILE --flatten
// --fit-level --csv` beside a C++ program that prints one line. Medians.
//
// Usage: fit_bench [GYRATOR [ONE_LINE_PROGRAM [DIRECTORY]]]

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "model/bands.hpp"
#include "model/equaliser.hpp"
#include "model/fit.hpp"
#include "model/plan.hpp"
#include "report.hpp"
#include "timed_run.hpp"

namespace {

constexpr int runs = 21;

design::Stage thirdOctaveStage() {
  design::EqualiserRequest request;
  request.bands = design::PlannedBands{design::thirdOctaveBands(), design::qForOctaves(1.0 / 3), 1e3, 1e5,
                                       design::sameSeries(design::findSeries("E24"), false)};
  request.stage.rin = request.stage.rfb = 3300;
  request.stage.pot = 10e3;
  request.stage.opAmp.gbw = 3e6;
  return design::buildEqualiser(request).stages.back();
}

// A room: 75 dB with a bass hump, a dip at 2 kHz, a falling top and a
// ripple, at 1,000 points from 15 Hz to 22 kHz.
std::vector<design::TargetPoint> measurement() {
  std::vector<design::TargetPoint> points;
  for (const double f : design::frequenciesOf(design::Sweep{15, 22000, 1000})) {
    const double octaves = std::log2(f / 1000);
    const double level = 75 + 6 * std::exp(-std::pow(std::log2(f / 60), 2)) -
                         4 * std::exp(-4 * std::pow(std::log2(f / 2000), 2)) -
                         (f > 5000 ? 2 * std::log2(f / 5000) : 0) + 0.8 * std::sin(9 * octaves);
    points.push_back({f, level, 1});
  }
  return points;
}

double medianMilliseconds(const design::FitRequest& request, double& rms) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const design::FitResult fit = design::fitTarget(request);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    rms = fit.channels[0].rms;
  }
  return bench::median(times);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string gyrator = argc > 1 ? argv[1] : GYRATOR_EXECUTABLE;
  const std::string oneLine = argc > 2 ? argv[2] : ONE_LINE_EXECUTABLE;
  const std::string dir = argc > 3 ? argv[3] : "/tmp";

  design::FitRequest request;
  request.stage = thirdOctaveStage();
  request.curves = {design::FitCurve{measurement(), true}};
  request.fitLevel = true;
  request.grid = design::Sweep{20, 20000, 200};
  double rms200 = 0;
  const double grid200 = medianMilliseconds(request, rms200);
  request.grid.points = 1000;
  double rms1000 = 0;
  const double grid1000 = medianMilliseconds(request, rms1000);

  const std::string target = dir + "/fit-bench-room.txt";
  {
    std::ofstream file(target);
    file << "* Measurement data, 1000 points\n* Freq(Hz) SPL(dB) Phase(degrees)\n";
    file.precision(9);
    for (const design::TargetPoint& p : measurement()) file << p.frequency << " " << p.decibels << " 0\n";
  }
  const std::string output = dir + "/fit-bench-out";
  const std::vector<std::string> whole{gyrator, "eq",       "third", "-s",        "E24",         "--gbw",
                                       "3M",    "--target", target,  "--flatten", "--fit-level", "--csv"};
  std::vector<double> wholeTimes;
  std::vector<double> floorTimes;
  bool allEnded = true;
  for (int i = 0; i < runs; ++i) {
    const bench::TimedRun t = bench::runWith(whole, "/dev/null", output);
    allEnded = allEnded && t.status == 0;
    wholeTimes.push_back(t.seconds * 1000);
    floorTimes.push_back(bench::runWith({oneLine}, "/dev/null", output).seconds * 1000);
  }
  ::unlink(output.c_str());
  ::unlink(target.c_str());
  const double wholeMs = bench::median(wholeTimes);
  const double floorMs = bench::median(floorTimes);

  bench::Report report;
  std::printf("Fit: 31 third-octave bands, E24 parts, 3 MHz op-amps, a 1,000-point room flattened; median of %d runs\n",
              runs);
  report.figure("fit of 31 bands to 1,000 points, grid of 200", bench::fixed(grid200, 1) + " ms",
                "residual " + bench::fixed(rms200, 3) + " dB RMS", "<= 50 ms", grid200 <= 50);
  // Five times the grid, five times the work: the goal scaled with it.
  report.figure("the same on a grid of 1,000 points", bench::fixed(grid1000, 1) + " ms",
                "residual " + bench::fixed(rms1000, 3) + " dB RMS", "<= 250 ms (5 x the grid)", grid1000 <= 250);
  report.figure("eq third --target (1,000 points) --flatten, whole process", bench::fixed(wholeMs, 1) + " ms",
                "one-line program " + bench::fixed(floorMs, 1) + " ms", "<= 100 ms, exit 0",
                allEnded && wholeMs <= 100);
  return report.exitStatus();
}
