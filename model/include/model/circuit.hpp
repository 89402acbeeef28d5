#pragma once

// The gyrator band as it really is: C2 from the band's node to the
// follower's input, R2 from that input to ground, R1 from the node to the
// follower's output, an ideal follower, and C1 in series with the whole.
//
// The gyrator's impedance is Zg = R1·(1 + s·C2·R2) / (1 + s·C2·R1)
//                               = R1 + (s·L ∥ (R2 − R1)),  L = R1·(R2 − R1)·C2,
// and the branch's admittance, with ω0² = 1 / (R1·R2·C1·C2),
//   Y = s·C1·(1 + s·C2·R1) / (1 + s·R1·(C1 + C2) + s²/ω0²).
// Its denominator alone would give the Q √(R2·C1·C2/R1) / (C1 + C2), at most
// ½·√(R2/R1); the zero at 1/(C2·R1) moves the current's peak and band edges a
// little, and the response below takes them exactly.

#include <optional>

namespace design {

struct Parts {
  double c1 = 0;  // farads
  double c2 = 0;
  double r1 = 0;  // ohms
  double r2 = 0;
};

// What a voltage across the branch drives through it.
struct Response {
  double frequency = 0;  // Hz, where the branch current peaks
  // The centre frequency over the width of the band within 3 dB of that peak;
  // none when the current stays within 3 dB of it above resonance.
  std::optional<double> q;
  double lowEdge = 0;  // Hz, the −3 dB points (highEdge 0 when q is none)
  double highEdge = 0;
  double inductance = 0;  // henries, R1·(R2 − R1)·C2
  double shortcutQ = 0;   // the Q that X = 1000·Q ohms takes these parts for
};

// The response of parts with positive values and R2 > R1; none when the
// branch current has no peak at all.
std::optional<Response> respond(const Parts& parts);

// The width of the band between its −3 dB points, in octaves; none where
// the response has no Q, and so no upper edge.
std::optional<double> bandwidthOctaves(const Response& response);

// Whether the response of these parts, and every figure on the way to it,
// lies within the range of a double: neither overflowed nor lost below it.
bool withinRange(const Parts& parts);

// The largest Q that R1 and R2 allow (R2 > R1), and the ratio C2/C1 there.
struct QLimit {
  double q = 0;
  double ratio = 0;
};
QLimit largestQ(double r1, double r2);

// C1 and C2 for which the branch with R1 and R2 peaks at `frequency` with
// `q`, the larger C1 of the two solutions; none when q exceeds largestQ, and
// when a capacitor would lie beyond the range of a double.
std::optional<Parts> solve(double frequency, double q, double r1, double r2);
// The same with largestQ(r1, r2) already at hand.
std::optional<Parts> solve(double frequency, double q, double r1, double r2, const QLimit& limit);
// The same in two steps, for many frequencies with the same Q and resistors:
// the branch with C1 = 1 F and that Q (C2/C1 depends on the Q and R2/R1
// alone), then both capacitors scaled to put its peak on `frequency`.
std::optional<Parts> solveUnit(double q, double r1, double r2, const QLimit& limit);
std::optional<Parts> scaleTo(const Parts& unit, double frequency, double q);

// The Q of a band `octaves` wide between its −3 dB points: √(2^N) / (2^N − 1).
double qForOctaves(double octaves);
// Its inverse: the width in octaves of a band with this Q.
double octavesForQ(double q);

}  // namespace design
