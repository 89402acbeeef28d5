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

// 1/z with one real division, not the library's careful complex one: these
// values are far from overflow.
Complex inverse(Complex z) {
  const double n = z.real() * z.real() + z.imag() * z.imag();
  return Complex(z.real() / n, -z.imag() / n);
}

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

namespace {

// Each source's power at the output at each frequency, in the order of
// sourcesOf, point by point: sink.put(power), then sink.done(point, total).
template <typename Sink>
void eachPower(const Stage& stage, std::span<const double> wipers, std::span<const double> frequencies, Sink& sink) {
  const std::size_t points = frequencies.size();
  const OpAmpModel* model = stage.opAmp.model;
  const bool voltageNoise = model && model->voltageNoise > 0;
  const bool currentNoise = model && model->currentNoise > 0;
  const std::size_t bands = stage.bands.size();
  // What each band's sources need of its own, per frequency.
  struct BandAt {
    Complex y, inverseD, fNode, coupling, throughC1;  // throughC1: s·C1/det
  };
  std::vector<BandAt> at(bands);
  const double gin = 1 / stage.rin;
  const double gf = 1 / stage.rfb;
  const double kT4 = thermalDensity(1);
  for (std::size_t i = 0; i < points; ++i) {
    const double f = frequencies[i];
    const Complex s(0, 2 * std::numbers::pi * f);
    const Complex beta = inverseGain(stage.opAmp, f);
    const Complex follower = inverse(1.0 + beta);
    // Each branch from its wiper, with the wiper grounded: the gyrator's two
    // nodes G and F (the follower's input), the follower's output (F + e)/(1 + β):
    //   G: (s(C1 + C2) + g1)·Vg − (s·C2 + g1·α)·Vf = I_G + s·C1·Vw + g1·α·e
    //   F: −s·C2·Vg + (s·C2 + g2)·Vf = I_F
    // Its admittance s·C1·(1 − s·C1·(s·C2 + g2)/det) is branchAdmittance's.
    // The bands then fold as stageGain folds them: conductances P to N, and
    // from P and from N to ground.
    Complex across = 0, fromP = 0, fromN = 0;
    for (std::size_t b = 0; b < bands; ++b) {
      const Parts& p = stage.bands[b].parts;
      BandAt& band = at[b];
      const double g1 = 1 / p.r1, g2 = 1 / p.r2;
      const Complex sc1 = s * p.c1, sc2 = s * p.c2;
      band.fNode = sc2 + g2;
      band.coupling = sc2 + g1 * follower;
      const Complex det = (sc1 + sc2 + g1) * band.fNode - sc2 * band.coupling;
      band.throughC1 = sc1 * inverse(det);
      band.y = sc1 * (1.0 - band.throughC1 * band.fNode);
      const double ra = wipers[b] * stage.pot;
      const double rb = (1 - wipers[b]) * stage.pot;
      band.inverseD = inverse(stage.pot + ra * rb * band.y);
      across += band.inverseD;
      fromP += band.y * rb * band.inverseD;
      fromN += band.y * ra * band.inverseD;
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
    const Complex inverseDen = inverse(gf * dd + beta * m);
    const Complex zp = (ynn - across) * inverseDen;
    const Complex zn = -dd * inverseDen;
    const double en2 = voltageNoise ? std::pow(voltageNoiseAt(*model, f), 2) : 0;
    const double in2 = currentNoise ? std::pow(currentNoiseAt(*model, f), 2) : 0;
    double total = 0;
    const auto put = [&](double p) {
      sink.put(p);
      total += p;
    };
    put(squared(zp) * kT4 * gin);
    put(squared(zn) * kT4 * gf);
    if (voltageNoise) put(squared(m * inverseDen) * en2);
    if (currentNoise) {
      put(squared(zp) * in2);
      put(squared(zn) * in2);
    }
    for (std::size_t b = 0; b < bands; ++b) {
      const Parts& p = stage.bands[b].parts;
      const BandAt& band = at[b];
      const double ra = wipers[b] * stage.pot;
      const double rb = (1 - wipers[b]) * stage.pot;
      // A pot half's noise voltage drives its wiper's star: into P and N
      // (the two grounded) −(1 + rb·Y)/d and 1/d of it for the half to P.
      if (ra > 0) put(squared((zn - zp * (1.0 + rb * band.y)) * band.inverseD) * kT4 * ra);
      if (rb > 0) put(squared((zp - zn * (1.0 + ra * band.y)) * band.inverseD) * kT4 * rb);
      // A source inside the branch drives the current s·C1·Vg out through C1
      // to the wiper, which the star parts rb/d into P and ra/d into N.
      const Complex toOutput = (zp * rb + zn * ra) * band.inverseD * band.throughC1;
      const double fromR2 = squared(toOutput * band.coupling);
      put(squared(toOutput * band.fNode) * kT4 / p.r1);
      put(fromR2 * kT4 / p.r2);
      if (voltageNoise) put(squared(toOutput * (1 / p.r1) * follower * band.fNode) * en2);
      if (currentNoise) put(fromR2 * in2);
    }
    sink.done(i, total);
  }
}

}  // namespace

StageNoise stageNoise(const Stage& stage, std::span<const double> wipers, std::span<const double> frequencies) {
  StageNoise noise;
  noise.sources = sourcesOf(stage, wipers);
  noise.frequencies.assign(frequencies.begin(), frequencies.end());
  noise.power.reserve(noise.sources.size() * frequencies.size());  // filled in order, point by point
  noise.total.assign(frequencies.size(), 0.0);
  struct Keep {
    StageNoise& noise;
    void put(double p) { noise.power.push_back(p); }
    void done(std::size_t i, double total) { noise.total[i] = total; }
  } keep{noise};
  eachPower(stage, wipers, frequencies, keep);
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
  // The trapezoid rule in ln f, ∫ s·f d(ln f): exact for 1/f noise, and for
  // white noise within (Δln f)²/12, 4·10⁻⁶ at 1,000 points over three decades.
  double sum = 0;
  for (std::size_t i = 0; i + 1 < frequencies.size(); ++i) {
    const double f1 = frequencies[i], f2 = frequencies[i + 1];
    const double a = density[i] * f1 * (weighted ? aWeighting(f1) : 1);
    const double b = density[i + 1] * f2 * (weighted ? aWeighting(f2) : 1);
    sum += (a + b) / 2 * std::log(f2 / f1);
  }
  return sum;
}

namespace {

// The trapezoid rule's weight of each point in ∫ s df (in ln f, as
// integratedPower), flat and A-weighted.
struct Weights {
  std::vector<double> flat, weighted;
};

Weights weightsOf(std::span<const double> f) {
  Weights w{std::vector<double>(f.size(), 0.0), std::vector<double>(f.size(), 0.0)};
  for (std::size_t i = 0; i + 1 < f.size(); ++i) {
    const double half = std::log(f[i + 1] / f[i]) / 2;
    w.flat[i] += half * f[i];
    w.flat[i + 1] += half * f[i + 1];
  }
  for (std::size_t i = 0; i < f.size(); ++i) w.weighted[i] = w.flat[i] * aWeighting(f[i]);
  return w;
}

// The sums of the powers, source by source, then their roots.
struct Sums {
  const Weights& w;
  std::vector<double> flat, weighted;
  double whole = 0, wholeWeighted = 0;
  std::size_t source = 0;
  void put(double p) {
    flat[source] += p * w.flat[point];
    weighted[source++] += p * w.weighted[point];
  }
  void done(std::size_t i, double total) {
    whole += total * w.flat[i];
    wholeWeighted += total * w.weighted[i];
    source = 0;
    ++point;
  }
  std::size_t point = 0;
  NoiseTotals totals() const {
    NoiseTotals t{std::sqrt(whole), std::sqrt(wholeWeighted), {}, {}};
    for (std::size_t s = 0; s < flat.size(); ++s) {
      t.sourceFlat.push_back(std::sqrt(flat[s]));
      t.sourceWeighted.push_back(std::sqrt(weighted[s]));
    }
    return t;
  }
};

}  // namespace

NoiseTotals noiseTotals(const StageNoise& noise) {
  const Weights w = weightsOf(noise.frequencies);
  const std::size_t count = noise.sources.size();
  Sums sums{w, std::vector<double>(count, 0.0), std::vector<double>(count, 0.0)};
  for (std::size_t i = 0; i < noise.frequencies.size(); ++i) {
    for (std::size_t s = 0; s < count; ++s) sums.put(noise.at(s, i));
    sums.done(i, noise.total[i]);
  }
  return sums.totals();
}

NoiseTotals stageNoiseTotals(const Stage& stage, std::span<const double> wipers, std::span<const double> frequencies) {
  const Weights w = weightsOf(frequencies);
  const std::size_t count = sourcesOf(stage, wipers).size();
  Sums sums{w, std::vector<double>(count, 0.0), std::vector<double>(count, 0.0)};
  eachPower(stage, wipers, frequencies, sums);
  return sums.totals();
}

}  // namespace design
