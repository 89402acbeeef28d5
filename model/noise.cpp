#include "model/noise.hpp"

#include <cmath>
#include <complex>
#include <numbers>

#include "model/opamps.hpp"

namespace design {

namespace {

using Complex = std::complex<double>;

constexpr double kelvin = 273.15;

// 1/A(jω) of a single-pole op-amp; 0 for an ideal one (as stageGain takes it).
Complex inverseGain(const OpAmp& opAmp, double frequency) {
  if (!opAmp.gbw) return 0;
  return Complex(1 / opAmp.dcGain, frequency / *opAmp.gbw);
}

double squared(Complex z) { return std::norm(z); }

// The sources of the stage, in the order their powers are kept: none for a
// half of a pot of zero ohms, nor for an op-amp without noise figures.
std::vector<NoiseSource> sourcesOf(const Stage& stage, std::span<const double> wipers) {
  const OpAmpModel* m = stage.opAmp.model;
  std::vector<NoiseSource> sources{{NoisePart::rin, 0, stage.rin}, {NoisePart::rfb, 0, stage.rfb}};
  if (m && m->voltageNoise > 0) sources.push_back({NoisePart::stageVoltage, 0, 0});
  if (m && m->currentNoise > 0)
    sources.insert(sources.end(), {{NoisePart::stageCurrentPlus, 0, 0}, {NoisePart::stageCurrentMinus, 0, 0}});
  for (std::size_t b = 0; b < stage.bands.size(); ++b) {
    const double ra = wipers[b] * stage.pot;
    const double rb = (1 - wipers[b]) * stage.pot;
    if (ra > 0) sources.push_back({NoisePart::potToP, b, ra});
    if (rb > 0) sources.push_back({NoisePart::potToN, b, rb});
    const Parts& p = stage.bands[b].parts;
    sources.insert(sources.end(), {{NoisePart::r1, b, p.r1}, {NoisePart::r2, b, p.r2}});
    if (m && m->voltageNoise > 0) sources.push_back({NoisePart::followerVoltage, b, 0});
    if (m && m->currentNoise > 0) sources.push_back({NoisePart::followerCurrent, b, 0});
  }
  return sources;
}

}  // namespace

double thermalDensity(double ohms) { return 4 * boltzmann * (noiseCelsius + kelvin) * ohms; }

bool isResistor(NoisePart part) {
  switch (part) {
    case NoisePart::rin:
    case NoisePart::rfb:
    case NoisePart::potToP:
    case NoisePart::potToN:
    case NoisePart::r1:
    case NoisePart::r2: return true;
    default: return false;
  }
}

bool isOpAmpVoltage(NoisePart part) { return part == NoisePart::stageVoltage || part == NoisePart::followerVoltage; }

StageNoise stageNoise(const Stage& stage, std::span<const double> wipers, std::span<const double> frequencies) {
  StageNoise noise;
  noise.sources = sourcesOf(stage, wipers);
  noise.frequencies.assign(frequencies.begin(), frequencies.end());
  const std::size_t points = frequencies.size();
  noise.power.assign(noise.sources.size() * points, 0.0);
  noise.total.assign(points, 0.0);
  const OpAmpModel* model = stage.opAmp.model;
  const std::size_t bands = stage.bands.size();
  std::vector<Complex> y(bands), d(bands);
  const double gin = 1 / stage.rin;
  const double gf = 1 / stage.rfb;
  for (std::size_t i = 0; i < points; ++i) {
    const double f = frequencies[i];
    const Complex s(0, 2 * std::numbers::pi * f);
    const Complex beta = inverseGain(stage.opAmp, f);
    const Complex follower = 1.0 / (1.0 + beta);
    // The bands as stageGain folds them: conductances P to N, P and N to ground.
    Complex across = 0, fromP = 0, fromN = 0;
    for (std::size_t b = 0; b < bands; ++b) {
      y[b] = branchAdmittance(stage.bands[b].parts, stage.opAmp, f);
      const double ra = wipers[b] * stage.pot;
      const double rb = (1 - wipers[b]) * stage.pot;
      d[b] = stage.pot + ra * rb * y[b];
      across += 1.0 / d[b];
      fromP += y[b] * rb / d[b];
      fromN += y[b] * ra / d[b];
    }
    // With the input at 0 V, currents Ip into P and In into N and the stage
    // op-amp's voltage noise e at its + input give
    //   Vo = (M·e + (Ynn − across)·Ip − D·In) / (gf·D + β·M),
    // Ypp = gin + fromP + across, Ynn = gf + fromN + across, D = gin + fromP,
    // M = Ypp·Ynn − across².
    const Complex ypp = gin + fromP + across;
    const Complex ynn = gf + fromN + across;
    const Complex dd = gin + fromP;
    const Complex m = ypp * ynn - across * across;
    const Complex den = gf * dd + beta * m;
    const Complex zp = (ynn - across) / den;
    const Complex zn = -dd / den;
    const double en2 = model ? std::pow(voltageNoiseAt(*model, f), 2) : 0;
    const double in2 = model ? std::pow(currentNoiseAt(*model, f), 2) : 0;
    std::size_t k = 0;
    const auto put = [&](double p) {
      noise.power[k++ * points + i] = p;
      noise.total[i] += p;
    };
    put(squared(zp) * thermalDensity(stage.rin) / (stage.rin * stage.rin));
    put(squared(zn) * thermalDensity(stage.rfb) / (stage.rfb * stage.rfb));
    if (model && model->voltageNoise > 0) put(squared(m / den) * en2);
    if (model && model->currentNoise > 0) {
      put(squared(zp) * in2);
      put(squared(zn) * in2);
    }
    for (std::size_t b = 0; b < bands; ++b) {
      const Parts& p = stage.bands[b].parts;
      const double ra = wipers[b] * stage.pot;
      const double rb = (1 - wipers[b]) * stage.pot;
      // A pot half's noise voltage drives its wiper's star: into P and N
      // (the two grounded) −(1 + rb·Y)/d and 1/d of it for the half to P.
      if (ra > 0) put(squared((zn - zp * (1.0 + rb * y[b])) / d[b]) * thermalDensity(ra));
      if (rb > 0) put(squared((zp - zn * (1.0 + ra * y[b])) / d[b]) * thermalDensity(rb));
      // A source inside the branch, with its wiper grounded, drives the
      // current s·C1·Vg out through C1; the star parts it rb/d into P and
      // ra/d into N. Vg from the gyrator's two nodes G and F (the follower's
      // input), the follower's output (F + e)/(1 + β):
      //   G: (s(C1 + C2) + g1)·Vg − (s·C2 + g1·α)·Vf = I_G + g1·α·e
      //   F: −s·C2·Vg + (s·C2 + g2)·Vf = I_F
      const double g1 = 1 / p.r1, g2 = 1 / p.r2;
      const Complex a = s * (p.c1 + p.c2) + g1;
      const Complex fNode = s * p.c2 + g2;
      const Complex coupling = s * p.c2 + g1 * follower;
      const Complex det = a * fNode - s * p.c2 * coupling;
      const Complex toOutput = (zp * rb + zn * ra) / d[b] * s * p.c1 / det;
      put(squared(toOutput * fNode) / (p.r1 * p.r1) * thermalDensity(p.r1));
      put(squared(toOutput * coupling) / (p.r2 * p.r2) * thermalDensity(p.r2));
      if (model && model->voltageNoise > 0) put(squared(toOutput * g1 * follower * fNode) * en2);
      if (model && model->currentNoise > 0) put(squared(toOutput * coupling) * in2);
    }
  }
  return noise;
}

double aWeighting(double f) {
  // IEC 61672-1: poles at 20.6, 107.7, 737.9 and 12194 Hz, taken to 0 dB at
  // 1 kHz (the standard's +2.00 dB is that normalisation, rounded).
  const auto raw = [](double x) {
    const double x2 = x * x;
    const double p1 = 20.598997 * 20.598997, p2 = 107.65265 * 107.65265, p3 = 737.86223 * 737.86223,
                 p4 = 12194.217 * 12194.217;
    return p4 * x2 * x2 / ((x2 + p1) * std::sqrt((x2 + p2) * (x2 + p3)) * (x2 + p4));
  };
  const double ratio = raw(f) / raw(1000);
  return ratio * ratio;
}

double integratedPower(std::span<const double> frequencies, std::span<const double> density, bool weighted) {
  double sum = 0;
  for (std::size_t i = 0; i + 1 < frequencies.size(); ++i) {
    const double f1 = frequencies[i], f2 = frequencies[i + 1];
    const double s1 = density[i] * (weighted ? aWeighting(f1) : 1);
    const double s2 = density[i + 1] * (weighted ? aWeighting(f2) : 1);
    if (!(s1 > 0) || !(s2 > 0)) {
      sum += (s1 + s2) / 2 * (f2 - f1);
      continue;
    }
    const double ratio = std::log(f2 / f1);
    const double exponent = std::log(s2 / s1) / ratio + 1;  // of f in s·f
    sum += std::fabs(exponent) < 1e-9 ? s1 * f1 * ratio : s1 * f1 / exponent * (std::exp(exponent * ratio) - 1);
  }
  return sum;
}

NoiseTotals noiseTotals(const StageNoise& noise) {
  NoiseTotals totals;
  const std::size_t points = noise.frequencies.size();
  for (std::size_t s = 0; s < noise.sources.size(); ++s) {
    const std::span<const double> density(noise.power.data() + s * points, points);
    totals.sourceFlat.push_back(std::sqrt(integratedPower(noise.frequencies, density)));
    totals.sourceWeighted.push_back(std::sqrt(integratedPower(noise.frequencies, density, true)));
  }
  totals.flat = std::sqrt(integratedPower(noise.frequencies, noise.total));
  totals.aWeighted = std::sqrt(integratedPower(noise.frequencies, noise.total, true));
  return totals;
}

}  // namespace design
