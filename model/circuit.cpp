#include "model/circuit.hpp"

#include <cmath>
#include <numbers>

#include "calculator/reactance.hpp"
#include "model/search.hpp"

namespace design {

namespace {

// The squared branch current against x = (ω/ω0)², up to a constant factor:
// F(x) = x·(1 + t²·x) / ((1 − x)² + b·x), with t² = C2·R1 / (C1·R2), the zero's
// place, and b = 1/Qp², Qp the Q of the denominator alone.
struct Shape {
  double t2 = 0;
  double b = 0;
  double at(double x) const { return x * (1 + t2 * x) / ((1 - x) * (1 - x) + b * x); }
};

// The Q of a branch whose C2/C1 is `ratio`, with R2/R1 `resistorRatio`:
// it depends on nothing else, since scaling both capacitors scales only the
// frequency. Zero where it is not defined, which is what the searches want.
double qOfRatio(double ratio, double resistorRatio) {
  const std::optional<Response> r = respond(Parts{1, ratio, 1, resistorRatio});
  return r && r->q ? *r->q : 0;
}

// The figures of the response that everything else follows from.
struct Scale {
  double w0 = 0;  // rad/s, 1 / √(R1·R2·C1·C2)
  Shape shape;
};

Scale scaleOf(const Parts& p) {
  const double poleQ = std::sqrt(p.r2 * p.c1 * p.c2 / p.r1) / (p.c1 + p.c2);
  return Scale{1 / std::sqrt(p.r1 * p.r2 * p.c1 * p.c2), Shape{p.c2 * p.r1 / (p.c1 * p.r2), 1 / (poleQ * poleQ)}};
}

bool isNormalOrZero(double value) { return value == 0 || std::isnormal(value); }

}  // namespace

bool withinRange(const Parts& p) {
  const Scale scale = scaleOf(p);
  if (!std::isnormal(scale.w0) || !std::isnormal(scale.shape.t2) || !std::isnormal(scale.shape.b)) return false;
  const std::optional<Response> r = respond(p);
  if (!r) return true;  // no peak, and none lost to the range
  return std::isnormal(r->frequency) && std::isnormal(r->inductance) && std::isnormal(r->shortcutQ) &&
         isNormalOrZero(r->lowEdge) && isNormalOrZero(r->highEdge) && (!r->q || std::isnormal(*r->q));
}

std::optional<Response> respond(const Parts& p) {
  const Scale scale = scaleOf(p);
  const double w0 = scale.w0;
  const Shape& shape = scale.shape;
  // dF/dx = 0 reduces to the quadratic c·x² − 2t²·x − 1 = 0 (the cubic terms
  // cancel); with c ≤ 0 the current only rises towards its value 1/R2 at
  // high frequencies and there is no peak.
  const double c = 1 + shape.t2 * (2 - shape.b);
  if (!(c > 0)) return std::nullopt;
  const double xPeak = (shape.t2 + std::sqrt(shape.t2 * shape.t2 + c)) / c;
  const double peak = shape.at(xPeak);

  Response response;
  constexpr double twoPi = 2 * std::numbers::pi;
  response.frequency = w0 * std::sqrt(xPeak) / twoPi;
  response.inductance = p.r1 * (p.r2 - p.r1) * p.c2;
  response.shortcutQ = std::sqrt(p.r1 * p.r2 * p.c2 / p.c1) / calculator::reactanceOhmsPerQ;

  // F(x) = peak/2 is, divided by the peak, the quadratic a·x² + bq·x + 1 = 0;
  // both roots are positive when the peak stands more than 3 dB above
  // F(∞) = t². The discriminant bq² − 4a is formed without the cancellation
  // of its two terms of about 4 each, which would cost digits at a high Q.
  const double a = 1 - 2 * shape.t2 / peak;
  const double bq = shape.b - 2 - 2 / peak;
  const double u = 2 / peak - shape.b;
  const double discriminant = 4 * (2 * (1 + shape.t2) / peak - shape.b) + u * u;
  if (!(a > 0) || !(bq < 0) || !(discriminant > 0)) {
    // The lower edge alone: the one positive root when a ≤ 0.
    const double root = a == 0 ? -1 / bq : (-bq - std::sqrt(bq * bq - 4 * a)) / (2 * a);
    response.lowEdge = std::isfinite(root) && root > 0 ? w0 * std::sqrt(root) / twoPi : 0;
    return response;
  }
  const double xHigh = (-bq + std::sqrt(discriminant)) / (2 * a);
  const double xLow = 1 / a / xHigh;  // the product of the roots, without cancellation
  response.lowEdge = w0 * std::sqrt(xLow) / twoPi;
  response.highEdge = w0 * std::sqrt(xHigh) / twoPi;
  // √xHigh − √xLow = (xHigh − xLow) / (√xHigh + √xLow), and xHigh − xLow = √disc / a.
  response.q = std::sqrt(xPeak) * (std::sqrt(xHigh) + std::sqrt(xLow)) * a / std::sqrt(discriminant);
  return response;
}

QLimit largestQ(double r1, double r2) {
  const double resistorRatio = r2 / r1;
  // A coarse scan over the ratio C2/C1, in quarters of a decade, then a
  // golden-section search around its best point: the Q has one maximum.
  constexpr double scanStep = 0.25;
  const Maximum found = findMaximum([&](double logRatio) { return qOfRatio(std::pow(10, logRatio), resistorRatio); },
                                    -48 * scanStep, scanStep, 64, 70);
  const double best = found.scanValue;
  const double ratio = std::pow(10, found.at);
  return QLimit{std::max(best, qOfRatio(ratio, resistorRatio)), ratio};
}

std::optional<Parts> solve(double frequency, double q, double r1, double r2) {
  return solve(frequency, q, r1, r2, largestQ(r1, r2));
}

std::optional<Parts> solve(double frequency, double q, double r1, double r2, const QLimit& limit) {
  const std::optional<Parts> unit = solveUnit(q, r1, r2, limit);
  return unit ? scaleTo(*unit, frequency, q) : std::nullopt;
}

std::optional<Parts> solveUnit(double q, double r1, double r2, const QLimit& limit) {
  const double resistorRatio = r2 / r1;
  if (!(q <= limit.q)) return std::nullopt;
  // Below the best ratio the Q rises with C2/C1 (from about √(ratio·R2/R1)
  // for a small C2): bisect there, on the logarithm of the ratio.
  double hi = std::log(limit.ratio);
  double lo = hi;
  constexpr double smallestLog = -690;  // a ratio of about 1e-300
  while (lo > smallestLog && qOfRatio(std::exp(lo), resistorRatio) >= q) lo = std::max(lo - 1, smallestLog);
  if (qOfRatio(std::exp(lo), resistorRatio) >= q) return std::nullopt;  // a Q too small to reach
  for (int i = 0; i < 200 && hi - lo > 1e-15; ++i) {
    const double mid = (lo + hi) / 2;
    (qOfRatio(std::exp(mid), resistorRatio) < q ? lo : hi) = mid;
  }
  const double ratio = std::exp((lo + hi) / 2);
  return Parts{1, ratio, r1, r2};
}

std::optional<Parts> scaleTo(const Parts& unit, double frequency, double q) {
  // With C1 = 1 F the branch peaks at f1; capacitors k times smaller peak k times higher.
  const std::optional<Response> atUnit = respond(unit);
  if (!atUnit) return std::nullopt;
  const double c1 = atUnit->frequency / frequency;
  const Parts parts{c1, unit.c2 * c1, unit.r1, unit.r2};
  if (!std::isfinite(c1) || !(parts.c2 > 0)) return std::nullopt;
  // Far out, where the arithmetic runs out of range, the search can end on a
  // ratio that is no answer: only parts that give the targets are returned.
  const std::optional<Response> check = respond(parts);
  const auto near = [](double value, double target) { return std::fabs(value / target - 1) < 1e-9; };
  if (!check || !check->q || !near(check->frequency, frequency) || !near(*check->q, q)) return std::nullopt;
  return parts;
}

double qForOctaves(double octaves) {
  // √r / (r − 1) with r = 2^N is 1 / (2·sinh(N·ln 2 / 2)): the same figure
  // without the overflow of r for a wide band or the cancellation of r − 1
  // for a narrow one.
  return 1 / (2 * std::sinh(octaves * std::numbers::ln2 / 2));
}

std::optional<double> bandwidthOctaves(const Response& response) {
  if (!response.q) return std::nullopt;
  return std::log2(response.highEdge / response.lowEdge);
}

double octavesForQ(double q) { return 2 * std::asinh(1 / (2 * q)) / std::numbers::ln2; }

}  // namespace design
