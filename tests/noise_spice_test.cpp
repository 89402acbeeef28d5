// The stage's noise against ngspice: the netlist the program writes, with
// its op-amps' noise sources, through ngspice's .noise at the very same
// points; each source's density and total, and the whole, within 0.1 dB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/bands.hpp"
#include "model/noise.hpp"
#include "model/opamps.hpp"
#include "model/plan.hpp"
#include "model/stage.hpp"
#include "report/netlist.hpp"
#include "support/answer_text.hpp"
#include "support/iso_stage.hpp"
#include "support/spice_run.hpp"

namespace {

using design::NoisePart;
using design::Stage;

Stage stageOf(const std::vector<design::BandCentre>& centres, double q, bool standard, const char* opAmp) {
  return testing_support::isoStage(centres, q, standard, design::opAmpOf(*design::findOpAmp(opAmp)));
}

// ngspice's name for the noise of one of the program's sources, in circuit 1.
std::string spiceName(const design::NoiseSource& s) {
  const std::string b = std::to_string(s.band + 1);
  switch (s.part) {
    case NoisePart::rin: return "rin1";
    case NoisePart::rfb: return "rfb1";
    case NoisePart::stageVoltage: return "r.xop1.rnv";
    case NoisePart::stageCurrentPlus: return "r.xop1.rnp";
    case NoisePart::stageCurrentMinus: return "r.xop1.rnn";
    case NoisePart::potToP: return "ra1_" + b;
    case NoisePart::potToN: return "rb1_" + b;
    case NoisePart::r1: return "r1_1_" + b;
    case NoisePart::r2: return "r2_1_" + b;
    case NoisePart::followerVoltage: return "r.xf1_" + b + ".rnv";
    case NoisePart::followerCurrent: return "r.xf1_" + b + ".rnp";
  }
  return "";
}

struct SpiceNoise {
  std::vector<double> frequencies;
  std::vector<double> total;                           // V/√Hz
  std::map<std::string, std::vector<double>> sources;  // V/√Hz, "total" too
  double integrated = 0;                               // V RMS
  std::map<std::string, double> integratedSources;
};

// A number as ngspice writes it, "-nan" too (which >> refuses).
double value(std::istream& in) {
  std::string token;
  in >> token;
  return std::strtod(token.c_str(), nullptr);
}

// One circuit's .noise, from the netlist the program writes for it.
SpiceNoise runSpiceNoise(const design::report::Circuit& circuit, const std::vector<design::NoiseSource>& sources,
                         long perDecade) {
  testing_support::TemporaryDirectory t;
  std::ostringstream netlist;
  design::report::writeNetlist(netlist, "noise", {&circuit, 1}, design::Sweep{20, 20000, 101});
  std::string deck = netlist.str();
  const std::size_t ac = deck.find("\n.ac ");
  const std::size_t acEnd = deck.find('\n', ac + 1);
  deck.replace(ac + 1, acEnd - ac - 1, ".noise v(out1) VIN1 dec " + std::to_string(perDecade) + " 20 20000 1");
  // ngspice's command lines are bounded: a few vectors to each file.
  constexpr std::size_t perFile = 16;
  const std::size_t files = (sources.size() + 1 + perFile - 1) / perFile;
  std::string spectra, totals;
  for (std::size_t k = 0; k < files; ++k) {
    spectra += "wrdata " + (t.dir / ("spectra" + std::to_string(k))).string();
    totals += "wrdata " + (t.dir / ("totals" + std::to_string(k))).string();
    for (std::size_t v = k * perFile; v < std::min((k + 1) * perFile, sources.size() + 1); ++v) {
      spectra += v == 0 ? " onoise_spectrum" : " onoise_" + spiceName(sources[v - 1]);
      totals += v == 0 ? " onoise_total" : " onoise_total_" + spiceName(sources[v - 1]);
    }
    spectra += "\n";
    totals += "\n";
  }
  SpiceNoise run;
  const std::string failure =
      testing_support::runSpiceDeck(t, deck, "setplot noise1\n" + spectra + "setplot noise2\n" + totals);
  if (!failure.empty()) {
    ADD_FAILURE() << failure;
    return run;
  }
  const auto name = [&](std::size_t v) { return v == 0 ? std::string("total") : spiceName(sources[v - 1]); };
  for (std::size_t k = 0; k < files; ++k) {
    const std::size_t first = k * perFile, last = std::min((k + 1) * perFile, sources.size() + 1);
    std::ifstream in(t.dir / ("spectra" + std::to_string(k)));
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      double f = 0;
      if (!(fields >> f)) continue;
      if (k == 0) run.frequencies.push_back(f);
      for (std::size_t v = first; v < last; ++v) run.sources[name(v)].push_back(value(fields));
    }
    std::ifstream tin(t.dir / ("totals" + std::to_string(k)));
    double index = 0;
    tin >> index;
    for (std::size_t v = first; v < last; ++v) run.integratedSources[name(v)] = value(tin);
  }
  run.total = run.sources["total"];
  run.integrated = run.integratedSources["total"];
  return run;
}

double db(double ours, double theirs) { return 20 * std::log10(ours / theirs); }

TEST(NoiseAgainstSpice, EverySourceAndTheTotalWithinATenthOfADecibel) {
  // Octave and third-octave bands, each with its own Q.
  const auto octave = [](bool standard, const char* opAmp) {
    return stageOf(design::octaveBands(), design::qForOctaves(1), standard, opAmp);
  };
  const auto third = [](bool standard, const char* opAmp) {
    return stageOf(design::thirdOctaveBands(), design::qForOctaves(1.0 / 3), standard, opAmp);
  };
  const std::vector<Stage> stages{
      octave(false, "TL072"),   // 0
      octave(true, "NE5532"),   // 1
      third(false, "NE5532"),   // 2
      third(true, "TL072"),     // 3
      octave(false, "LM4562"),  // 4
      third(false, "generic"),  // 5
  };
  std::vector<double> mixed31(31);
  for (std::size_t i = 0; i < mixed31.size(); ++i) mixed31[i] = std::vector<double>{1, 0, 0.25, 0.5, 0.9, 0.1}[i % 6];
  std::vector<double> oneUp(31, 0.5);
  oneUp[17] = 1;  // 1 kHz
  const std::vector<design::report::Circuit> circuits{
      {&stages[0], std::vector<double>(10, 0.5), "octave, TL072, flat"},
      {&stages[0], std::vector<double>(10, 1), "octave, TL072, all boost"},
      {&stages[1], std::vector<double>(10, 1), "octave E24, NE5532, all boost"},
      {&stages[1], std::vector<double>(10, 0), "octave E24, NE5532, all cut"},
      {&stages[2], std::vector<double>(31, 0.5), "third, NE5532, flat"},
      {&stages[2], oneUp, "third, NE5532, 1 kHz boost"},
      {&stages[3], mixed31, "third E24, TL072, mixed"},
      {&stages[4], std::vector<double>(10, 0.8), "octave, LM4562, 80 %"},
      {&stages[5], std::vector<double>(31, 1), "third, generic, all boost"},
  };
  for (const auto& c : circuits) {
    const design::StageNoise probe = design::stageNoise(*c.stage, c.wipers, std::vector<double>{1000});
    const SpiceNoise spice = runSpiceNoise(c, probe.sources, 100);
    ASSERT_EQ(spice.frequencies.size(), 301u) << c.label;
    const design::StageNoise ours = design::stageNoise(*c.stage, c.wipers, spice.frequencies);
    const design::NoiseTotals totals = design::noiseTotals(ours);
    // ngspice integrates each source alone, as a power of f between points,
    // and sums them. Where a source's density dips to a null between two
    // points, that power overflows and its total is no number: then its own
    // density, ngspice's, by the trapezoid rule.
    const auto theirsOf = [&](const std::string& name) {
      const double v = spice.integratedSources.at(name);
      if (std::isfinite(v)) return v;
      const std::vector<double>& d = spice.sources.at(name);
      double sum = 0;
      for (std::size_t i = 0; i + 1 < d.size(); ++i)
        sum += (d[i] * d[i] + d[i + 1] * d[i + 1]) / 2 * (spice.frequencies[i + 1] - spice.frequencies[i]);
      return std::sqrt(sum);
    };
    double theirsTotal = spice.integrated;
    if (!std::isfinite(theirsTotal)) {
      double sum = 0;
      for (const auto& s : probe.sources) sum += std::pow(theirsOf(spiceName(s)), 2);
      theirsTotal = std::sqrt(sum);
    }
    EXPECT_NEAR(db(totals.flat, theirsTotal), 0, 0.1) << c.label;
    double worstTotal = 0;
    for (std::size_t i = 0; i < spice.frequencies.size(); ++i)
      worstTotal = std::max(worstTotal, std::fabs(db(std::sqrt(ours.total[i]), spice.total[i])));
    EXPECT_LT(worstTotal, 0.1) << c.label;
    // A source of less than a millionth of the power (a band's own parts at
    // flat, which cancel at the output) only to that bound.
    const double floor = totals.flat * totals.flat * 1e-6;
    for (std::size_t s = 0; s < ours.sources.size(); ++s) {
      const std::string name = spiceName(ours.sources[s]);
      const double theirs = theirsOf(name);
      if (totals.sourceFlat[s] * totals.sourceFlat[s] < floor) {
        EXPECT_LT(theirs * theirs, 10 * floor) << c.label << ": " << name;
        continue;
      }
      EXPECT_NEAR(db(totals.sourceFlat[s], theirs), 0, 0.1) << c.label << ": " << name;
      double worst = 0;
      for (std::size_t i = 0; i < spice.frequencies.size(); ++i) {
        const double theirsAt = spice.sources.at(name)[i];
        if (theirsAt * theirsAt < ours.total[i] * 1e-6) continue;
        worst = std::max(worst, std::fabs(db(std::sqrt(ours.at(s, i)), theirsAt)));
      }
      EXPECT_LT(worst, 0.1) << c.label << ": " << name;
    }
  }
}

}  // namespace
