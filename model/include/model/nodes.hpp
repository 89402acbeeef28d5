#pragma once

// Every op-amp output of the stage and the load it puts on its source: the
// circuit of stage.hpp, the one that stageGain solves, solved for each node.
// How far each output stands above the input decides the largest input
// before an op-amp leaves its output swing, and how fast it must slew.

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "model/stage.hpp"

namespace design {

// The stage at one frequency, every figure over the source's voltage.
struct StageNodes {
  std::complex<double> output;                  // the stage's op-amp: the gain
  std::vector<std::complex<double>> followers;  // each band's follower, in the bands' order
  std::complex<double> inputAdmittance;         // siemens: the source's current; 0 where it drives none
};

// Into `nodes`, its followers sized to the bands, so that a sweep allocates once.
void solveNodes(const Stage& stage, std::span<const double> wipers, double frequency, StageNodes& nodes);

// The op-amp outputs by number: 0 the stage's, 1 + k band k's follower.
inline std::size_t opAmpOutputs(const Stage& stage) { return stage.bands.size() + 1; }

// How far one op-amp output stands above the input over a sweep.
struct NodePeak {
  double gain = 0;       // the largest |V / Vs|
  double frequency = 0;  // Hz, where (the first such point)
  double atTop = 0;      // |V / Vs| at the sweep's last frequency
};

// Every op-amp output over a sweep, as magnitudes over the input.
struct NodeSweep {
  std::vector<std::vector<double>> gains;  // [output][point]
  std::vector<NodePeak> peaks;             // [output]
};
NodeSweep sweepNodes(const Stage& stage, std::span<const double> wipers, std::span<const double> frequencies);

// Each output at the setting that lifts it most: every slider at full boost
// or every one at full cut, whichever peaks higher there. For ideal op-amps
// full boost is the worst a follower can see (its wiper then sits at the
// source's own voltage, which no other setting exceeds); for the stage's
// output and slow op-amps the tests search every corner of small stages.
struct WorstNodes {
  NodeSweep boost;              // all at full boost
  NodeSweep cut;                // all at full cut
  std::vector<bool> atBoost;    // [output]: full boost the worse
  std::vector<NodePeak> peaks;  // [output]: the worse of the two
};
WorstNodes worstNodes(const Stage& stage, std::span<const double> frequencies);

// The largest input before the first op-amp output reaches `swing` (volts
// peak), and what each output must slew at `topFrequency` for it.
struct Headroom {
  double level = 0;               // volts peak at the input
  std::size_t limiting = 0;       // the output that reaches the swing first
  std::vector<double> slewRates;  // [output]: V/s, 2π·f·|V| at the top, at that level
  std::size_t fastest = 0;        // the output that must slew fastest
};
Headroom headroomOf(std::span<const NodePeak> peaks, double swing, double topFrequency);

// What the source sees over a sweep.
struct InputImpedance {
  std::vector<std::complex<double>> ohms;  // infinite where the source drives no current
  std::size_t lowest = 0;                  // the point of the smallest magnitude (the first)
};
InputImpedance inputImpedance(const Stage& stage, std::span<const double> wipers, std::span<const double> frequencies);

}  // namespace design
