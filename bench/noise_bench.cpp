// The noise at the equaliser's output: every source of the 31 third-octave
// bands (E24 parts, TL072s, sliders in several places) carried to the
// output at 1,000 frequencies and summed over them; and the whole process of
// `gyrator eq third --opamp TL072 --show noise --points 1000 --csv` beside
// ngspice's .noise of the netlist that same command writes, at the same
// points, each source kept (pts_per_summary 1), process against process.
//
// Usage: noise_bench [GYRATOR [DIRECTORY]]

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/bands.hpp"
#include "model/noise.hpp"
#include "model/opamps.hpp"
#include "model/plan.hpp"
#include "model/stage.hpp"
#include "report.hpp"
#include "third_octave_stage.hpp"
#include "timed_run.hpp"

namespace {

constexpr int runs = 101;

template <typename Work>
double medianMilliseconds(const Work& work) {
  return bench::medianMilliseconds(work, runs);
}

std::string fileText(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// The netlist's own .noise line (told in a comment) in place of its .ac
// line, each source kept at every point, and a run.
std::string noiseDeck(std::string deck) {
  const std::string marker = "* the noise at 25 C: ";
  const std::size_t comment = deck.find(marker);
  const std::size_t ac = deck.find("\n.ac ");
  if (comment == std::string::npos || ac == std::string::npos) return "";
  const std::string card =
      deck.substr(comment + marker.size(), deck.find('\n', comment) - comment - marker.size()) + " 1";
  deck.replace(ac + 1, deck.find('\n', ac + 1) - ac - 1, card);
  deck.insert(deck.rfind(".end"), ".control\nrun\nquit 0\n.endc\n");
  return deck;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string gyrator = argc > 1 ? argv[1] : GYRATOR_EXECUTABLE;
  const std::string dir = argc > 2 ? argv[2] : "/tmp";

  const design::Stage stage = bench::thirdOctaveStage(design::opAmpOf(*design::findOpAmp("TL072")));
  const std::vector<double> wipers = bench::someWipers(stage.bands.size());
  const std::vector<double> frequencies = design::frequenciesOf(design::Sweep{20, 20000, 1000});
  double sink = 0;
  std::size_t sources = 0;
  const double workMs = medianMilliseconds([&] {
    const design::StageNoise noise = design::stageNoise(stage, wipers, frequencies);
    const design::NoiseTotals totals = design::noiseTotals(noise);
    sink += totals.flat + totals.aWeighted;
    sources = noise.sources.size();
  });

  const std::vector<std::string> common{gyrator, "eq",    "third",    "--opamp", "TL072",
                                        "--set", "boost", "--points", "1000"};
  std::vector<std::string> noiseView = common, netlistView = common;
  noiseView.insert(noiseView.end(), {"--show", "noise", "--csv"});
  netlistView.insert(netlistView.end(), {"--show", "netlist"});
  const std::string output = dir + "/noise-bench-out";
  const std::string deckPath = dir + "/noise-bench.cir";
  const bench::TimedRun written = bench::runWith(netlistView, "/dev/null", output);
  const std::string deck = written.status == 0 ? noiseDeck(fileText(output)) : "";
  std::ofstream(deckPath) << deck;
  std::vector<double> ours, theirs;
  bool allEnded = !deck.empty();
  for (int i = 0; i < 11 && allEnded; ++i) {
    const bench::TimedRun a = bench::runWith(noiseView, "/dev/null", output);
    const bench::TimedRun b = bench::runWith({"ngspice", "-b", deckPath}, "/dev/null", output);
    allEnded = a.status == 0 && b.status == 0;
    ours.push_back(a.seconds * 1000);
    theirs.push_back(b.seconds * 1000);
  }
  ::unlink(output.c_str());
  ::unlink(deckPath.c_str());
  const double oursMs = bench::median(ours);
  const double theirsMs = bench::median(theirs);
  const double ratio = oursMs > 0 ? theirsMs / oursMs : 0;

  bench::Report report;
  std::printf("Noise: 31 third-octave bands, E24 parts, TL072s, 1,000 points; median of %d runs\n", runs);
  report.figure("noise of the 31 bands, every source, and totals", bench::fixed(workMs, 3) + " ms",
                std::to_string(sources) + " sources", "<= 10 ms", workMs <= 10);
  report.figure("eq third --show noise against ngspice .noise, whole processes", bench::fixed(ratio, 1) + "x faster",
                bench::fixed(oursMs, 1) + " ms vs " + bench::fixed(theirsMs, 1) + " ms", ">= 10x, exit 0 (both)",
                allEnded && ratio >= 10);
  if (sink == 0) std::printf("\n");  // keeps the work from being optimised away
  return report.exitStatus();
}
