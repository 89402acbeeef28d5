#include "model/stage.hpp"

#include <cmath>
#include <numbers>

namespace design {

namespace {

using Complex = std::complex<double>;

// 1/A(jω) of a single-pole op-amp, A = A0 / (1 + jf·A0/GBW); 0 for an ideal one.
Complex inverseGain(const OpAmp& opAmp, double frequency) {
  if (!opAmp.gbw) return 0;
  return Complex(1 / opAmp.dcGain, frequency / *opAmp.gbw);
}

// 1/z by its conjugate over its norm, in the innermost loop of every sweep:
// the library's division, several times the cost, only where the norm leaves
// the range of a double (values far beyond any audio stage's), which it
// scales for.
Complex reciprocal(Complex z) {
  const double norm = z.real() * z.real() + z.imag() * z.imag();
  if (!std::isnormal(norm)) return 1.0 / z;
  return Complex(z.real() / norm, -z.imag() / norm);
}

}  // namespace

BranchAt branchAt(const Parts& p, const OpAmp& opAmp, double frequency) {
  const Complex s(0, 2 * std::numbers::pi * frequency);
  const Complex follower = reciprocal(1.0 + inverseGain(opAmp, frequency));
  // C2 and R2 divide the gyrator node's voltage onto the follower's input;
  // the current is that through C2 (the input's over R2) and that through R1.
  const Complex divided = s * p.c2 * p.r2 * reciprocal(1.0 + s * p.c2 * p.r2);
  const Complex gyrator = divided / p.r2 + (1.0 - follower * divided) / p.r1;
  // C1 and the gyrator node divide the wiper's voltage.
  const Complex node = s * p.c1 * reciprocal(s * p.c1 + gyrator);
  return BranchAt{gyrator * node, follower * divided * node};
}

std::complex<double> branchAdmittance(const Parts& p, const OpAmp& opAmp, double frequency) {
  return branchAt(p, opAmp, frequency).admittance;
}

std::complex<double> StarSums::add(std::complex<double> y, double x, double pot) {
  // With the halves as resistances, ra = x·RPOT and rb = (1 − x)·RPOT, the
  // ends of the travel (a half of zero ohms) need no special case.
  const double ra = x * pot;
  const double rb = (1 - x) * pot;
  // One division for the three conductances: the slowest step of the sum.
  const Complex inverse = reciprocal(pot + ra * rb * y);
  across += inverse;
  fromP += y * rb * inverse;
  fromN += y * ra * inverse;
  return inverse;
}

StageSolution solveStage(const Stage& stage, const StarSums& sums, double frequency) {
  // Node P: (Vs − Vp)/RIN = fromP·Vp + across·(Vp − Vn); node N:
  // (Vo − Vn)/RFB = fromN·Vn + across·(Vn − Vp); the op-amp: Vp − Vn = β·Vo,
  // β = 1/A. With β = 0, Vp = Vn and Vo/Vs = (1 + RFB·fromN)/(1 + RIN·fromP).
  // The source's current is Vs·Yp/(1 + RIN·Yp), Yp all that P draws over Vp.
  if (!stage.opAmp.gbw) {
    // The gain as one quotient: flat with RIN = RFB is then exactly 1.
    const Complex load = 1.0 + stage.rin * sums.fromP;
    const Complex p = 1.0 / load;
    return StageSolution{p, p, (1.0 + stage.rfb * sums.fromN) / load, sums.fromP * p};
  }
  const Complex beta = inverseGain(stage.opAmp, frequency);
  const double gin = 1 / stage.rin;
  const double gf = 1 / stage.rfb;
  const Complex loop = gf + (gf + sums.fromN + sums.across) * beta;
  const Complex outOverP = (gf + sums.fromN) / loop;
  const Complex acrossCurrent = sums.across * (gf + sums.fromN) * beta / loop;  // across·(Vp − Vn)/Vp
  const Complex drawn = sums.fromP + acrossCurrent;
  const Complex p = gin / (gin + drawn);
  const Complex output = outOverP * p;
  return StageSolution{p, p - beta * output, output, drawn * p};
}

std::complex<double> stageGain(const Stage& stage, std::span<const double> wipers, double frequency) {
  StarSums sums;
  for (std::size_t i = 0; i < stage.bands.size(); ++i)
    sums.add(branchAdmittance(stage.bands[i].parts, stage.opAmp, frequency), wipers[i], stage.pot);
  return solveStage(stage, sums, frequency).output;
}

double decibels(std::complex<double> gain) { return 20 * std::log10(std::abs(gain)); }

double degrees(std::complex<double> gain) { return std::arg(gain) * 180 / std::numbers::pi; }

std::vector<double> frequenciesOf(const Sweep& sweep) {
  if (sweep.points < 2) return {sweep.from};
  std::vector<double> f;
  f.reserve(sweep.points);
  const double step = std::log(sweep.to / sweep.from) / static_cast<double>(sweep.points - 1);
  for (std::size_t i = 0; i + 1 < sweep.points; ++i) f.push_back(sweep.from * std::exp(step * static_cast<double>(i)));
  f.push_back(sweep.to);
  return f;
}

}  // namespace design
