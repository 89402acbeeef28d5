/*
 * Solves the stage for the voltage at every op-amp output and derives peaks, headroom and input
 * impedance from it. sweepNodes and inputImpedance call solveNodes once per frequency and reuse
 * one StageNodes; worstNodes compares a sweep at full boost with one at full cut. In gains and
 * peaks, index 0 is the stage's output and k + 1 is band k's follower.
 */
#include "model/nodes.hpp"

#include <cmath>
#include <limits>
#include <numbers>

namespace design {

namespace {

using Complex = std::complex<double>;

}  // namespace

void solveNodes(const Stage& stage, std::span<const double> wipers, double frequency, StageNodes& nodes) {
  const std::size_t n = stage.bands.size();
  nodes.followers.resize(n);
  // Each follower's output over (Vp·rb + Vn·ra), its wiper's voltage times
  // the star's denominator, is kept in the answer's room until P and N are
  // known.
  StarSums sums;
  for (std::size_t i = 0; i < n; ++i) {
    const BranchAt branch = branchAt(stage.bands[i].parts, stage.opAmp, frequency);
    nodes.followers[i] = branch.follower * sums.add(branch.admittance, wipers[i], stage.pot);
  }
  // Needs the sums of all the bands, so P and N are known only after the first loop, and the
  // followers are completed in a second.
  const StageSolution solved = solveStage(stage, sums, frequency);
  for (std::size_t i = 0; i < n; ++i) {
    // With a 10 kΩ pot and the wiper at 0.25, ra is 2500 and rb 7500, so P weighs three times as
    // much as N.
    const double ra = wipers[i] * stage.pot;
    const double rb = (1 - wipers[i]) * stage.pot;
    nodes.followers[i] *= solved.p * rb + solved.n * ra;
  }
  nodes.output = solved.output;
  nodes.inputAdmittance = solved.inputAdmittance;
}

NodeSweep sweepNodes(const Stage& stage, std::span<const double> wipers, std::span<const double> frequencies) {
  const std::size_t outputs = opAmpOutputs(stage);
  NodeSweep sweep{std::vector<std::vector<double>>(outputs, std::vector<double>(frequencies.size())),
                  std::vector<NodePeak>(outputs)};
  StageNodes nodes;
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    solveNodes(stage, wipers, frequencies[i], nodes);
    // √norm, not abs: hypot's care for overflow costs more than the whole
    // solve, and these are gains of audio circuits, far within range.
    sweep.gains[0][i] = std::sqrt(std::norm(nodes.output));
    for (std::size_t k = 0; k + 1 < outputs; ++k) sweep.gains[k + 1][i] = std::sqrt(std::norm(nodes.followers[k]));
  }
  for (std::size_t k = 0; k < outputs; ++k) {
    NodePeak& peak = sweep.peaks[k];
    const std::vector<double>& gains = sweep.gains[k];
    for (std::size_t i = 0; i < gains.size(); ++i) {
      // Strictly greater, so the lowest index wins a tie. The assignment also clears atTop, which
      // is why that is set after the loop.
      if (gains[i] > peak.gain) peak = NodePeak{gains[i], frequencies[i], 0};
    }
    peak.atTop = gains.empty() ? 0 : gains.back();
  }
  return sweep;
}

WorstNodes worstNodes(const Stage& stage, std::span<const double> frequencies) {
  const std::size_t n = stage.bands.size();
  WorstNodes worst{sweepNodes(stage, std::vector<double>(n, 1.0), frequencies),
                   sweepNodes(stage, std::vector<double>(n, 0.0), frequencies),
                   {},
                   {}};
  for (std::size_t k = 0; k < opAmpOutputs(stage); ++k) {
    // A tie counts as boost.
    const bool boost = worst.boost.peaks[k].gain >= worst.cut.peaks[k].gain;
    worst.atBoost.push_back(boost);
    worst.peaks.push_back(boost ? worst.boost.peaks[k] : worst.cut.peaks[k]);
  }
  return worst;
}

Headroom headroomOf(std::span<const NodePeak> peaks, double swing, double topFrequency) {
  Headroom h;
  for (std::size_t k = 0; k < peaks.size(); ++k) {
    if (peaks[k].gain > peaks[h.limiting].gain) h.limiting = k;
  }
  // The input level at which the output with the highest gain just reaches the swing: 10 V over a
  // gain of 4 gives 2.5 V.
  h.level = peaks.empty() ? 0 : swing / peaks[h.limiting].gain;
  for (std::size_t k = 0; k < peaks.size(); ++k) {
    // A sine's steepest slope is 2πf times its amplitude: at 20 kHz, a gain of 2 and a level of
    // 2.5 V need about 0.63 V/µs, held here in V/s.
    h.slewRates.push_back(2 * std::numbers::pi * topFrequency * peaks[k].atTop * h.level);
    if (h.slewRates[k] > h.slewRates[h.fastest]) h.fastest = k;
  }
  return h;
}

InputImpedance inputImpedance(const Stage& stage, std::span<const double> wipers, std::span<const double> frequencies) {
  InputImpedance z;
  StageNodes nodes;
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    solveNodes(stage, wipers, frequencies[i], nodes);
    const Complex y = nodes.inputAdmittance;
    // Zero admittance becomes infinity outright, since a complex division by zero may give NaN,
    // which would lose every comparison below.
    z.ohms.push_back(y == 0.0 ? Complex(std::numeric_limits<double>::infinity(), 0) : 1.0 / y);
    if (std::abs(z.ohms[i]) < std::abs(z.ohms[z.lowest])) z.lowest = i;
  }
  return z;
}

}  // namespace design
