#pragma once

// The noise at the stage's output: every resistor's thermal noise and each
// op-amp's voltage and current noise (with their 1/f corners), each carried
// to the output by a small-signal analysis of the circuit stageGain solves,
// the input driven from an ideal source (0 Ω). A follower's current noise
// at its − input, and the op-amps' at their outputs, flow into an output
// that holds its voltage, and so add nothing; they are not listed.

#include <cstddef>
#include <span>
#include <vector>

#include "model/stage.hpp"

namespace design {

// The temperature of the resistors' thermal noise, 4kTR: 25 °C.
inline constexpr double noiseCelsius = 25;
inline constexpr double boltzmann = 1.380649e-23;  // J/K
double thermalDensity(double ohms);                // V²/Hz, 4kTR at noiseCelsius

enum class NoisePart {
  rin,                // RIN
  rfb,                // RFB
  stageVoltage,       // the stage op-amp's voltage noise
  stageCurrentPlus,   // its current noise at the + input
  stageCurrentMinus,  // at the − input
  potToP,             // band's pot, the half from P to its wiper
  potToN,             // the half from the wiper to N
  r1,
  r2,
  followerVoltage,  // the band's follower's voltage noise
  followerCurrent,  // its current noise at the + input
};

struct NoiseSource {
  NoisePart part = NoisePart::rin;
  std::size_t band = 0;  // for a band's parts
  double ohms = 0;       // for a resistor
};

bool isResistor(NoisePart part);
bool isOpAmpVoltage(NoisePart part);  // the stage's or a follower's

struct StageNoise {
  std::vector<NoiseSource> sources;  // the stage's own, then band by band
  std::vector<double> frequencies;   // Hz
  // V²/Hz at the output: source s at frequency i is power[i·sources + s].
  std::vector<double> power;
  std::vector<double> total;  // V²/Hz, the sum of the sources at each frequency
  double at(std::size_t source, std::size_t i) const { return power[i * sources.size() + source]; }
};

// With `wipers[b]` of each band (0 to 1 from P). The op-amps' noise is that of
// stage.opAmp.model; a bare or ideal op-amp adds none of its own.
StageNoise stageNoise(const Stage& stage, std::span<const double> wipers, std::span<const double> frequencies);

// The A-weighting of IEC 61672 as a power ratio, 1 at 1 kHz.
double aWeighting(double frequency);

// ∫ density df over the frequencies (ascending) by the trapezoid rule in
// ln f (exact for 1/f noise; for white noise within (Δln f)²/12, as close to
// SPICE's integral of a power of f between points); with `weighted`, each
// point's density A-weighted first.
double integratedPower(std::span<const double> frequencies, std::span<const double> density, bool weighted = false);

// Each source's and the whole noise, as RMS volts over the frequencies.
struct NoiseTotals {
  double flat = 0;  // V RMS
  double aWeighted = 0;
  std::vector<double> sourceFlat;  // V RMS
  std::vector<double> sourceWeighted;
};
NoiseTotals noiseTotals(const StageNoise& noise);
// The same without the density kept: noiseTotals(stageNoise(...)).
NoiseTotals stageNoiseTotals(const Stage& stage, std::span<const double> wipers, std::span<const double> frequencies);

}  // namespace design
