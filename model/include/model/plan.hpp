#pragma once

// From targets to parts: the ideal capacitors for a band, and the standard
// values nearest to them that keep its frequency and Q closest.

#include <optional>
#include <string>
#include <vector>

#include "model/circuit.hpp"
#include "model/eseries.hpp"
#include "model/scaling.hpp"
#include "model/tolerance.hpp"

namespace design {

struct Targets {
  double frequency = 0;  // Hz
  double q = 0;
  double r1 = 0;  // ohms
  double r2 = 0;
};

// Standard parts and what they really give.
struct Choice {
  Parts parts;
  Response response;
  double frequencyError = 0;     // relative: f / target − 1
  std::optional<double> qError;  // none when the parts give no Q
};

struct BandPlan {
  Targets targets;
  Parts ideal;
  double idealInductance = 0;
  std::optional<Choice> standard;
  // With tolerances: the spread of the builds of the standard parts (or of
  // the ideal ones, without a series).
  std::optional<Spread> spread;
  // Where the request scales each band into ranges: the band's factor and
  // what holds it; the targets' R1 and R2, and the ideal parts, are scaled.
  std::optional<Scaling> scaling = std::nullopt;
};

// The smallest capacitor this mode offers: below it the board's own stray
// capacitance is as large as the part.
inline constexpr double smallestCapacitor = 1e-12;

// Why a band cannot be planned, with the values that tell it; thrown by the
// planning functions below and worded by whoever asked.
struct PlanRefusal {
  enum class Reason {
    qOutOfReach,            // above the largest Q that R1 and R2 give (largestQ, 0 for none at all)
    qTooLowAtAnyFrequency,  // C1 would be more than a million times C2 at any frequency
    beyondArithmetic,       // the capacitors would lie beyond the range of doubles
    qTooLowHere,            // a million to one, and the smaller capacitor below smallestCapacitor
    frequencyTooHigh,       // the smaller capacitor below smallestCapacitor
    noScaling,              // no factor puts the band's parts within the ranges (`scaling` says why)
  };
  Reason reason = Reason::qOutOfReach;
  Targets targets;
  double largestQ = 0;  // qOutOfReach
  double smaller = 0;   // the smaller capacitor, for the last two
  bool smallerIsC2 = false;
  std::optional<ScalingConflict> scaling =
      std::nullopt;  // noScaling: the targets' R1 and R2 are the band's before scaling
};

// The ideal capacitors for the targets; throws PlanRefusal when the Q is out
// of reach of R1 and R2, or a capacitor would lie below smallestCapacitor:
// because the Q is so low that C1 and C2 lie more than a million to one
// apart, or else because the frequency is too high.
Parts idealParts(const Targets& targets);

// Each capacitor (and, with `resistorsToo`, each resistor) one of its two
// neighbours in `series`: the set whose frequency and Q are nearest to the
// targets, by the sum of the squares of their relative errors.
std::optional<Choice> chooseStandardParts(const Targets& targets, const Parts& ideal, const Series& series,
                                          bool resistorsToo);

// How the standard parts are chosen.
struct PartChoice {
  std::optional<Series> capacitors;  // none: the ideal parts alone
  bool resistorsToo = false;         // R1 and R2 from the same series, the capacitors solved again
  // R1 and R2 from a series of their own, chosen jointly with the capacitors:
  // R1 from r1Low to r1High, R2/R1 from what the Q needs to ten times R2/R1
  // as asked (jointRatios).
  std::optional<Series> resistors;
  double r1Low = 0;
  double r1High = 0;
};

// Parts from one series: the capacitors, and with `resistorsToo` the resistors.
PartChoice sameSeries(const std::optional<Series>& series, bool resistorsToo);

// The name of the standard parts' series: "E24", or "E12/E96" with the
// resistors from a series of their own.
std::string seriesLabel(const PartChoice& parts);

// The series the standard resistors come from; none when they are as given.
std::optional<Series> resistorSeries(const PartChoice& parts);

// The range of R2/R1 that the joint choice searches for a Q: from 4·Q², the
// least that can give it (Q ≤ ½·√(R2/R1)), to ten times R2/R1 as asked.
struct RatioRange {
  double low = 0;
  double high = 0;
};
RatioRange jointRatios(double q, double r1, double r2);

// Of the capacitors' neighbours of the ideal C1 and C2 in their series, and
// of every R1 of the resistors' series in its range, the set that brings f
// and Q closest to the targets (the least sum of the squares of their
// relative errors), with R2 from the resistors' series within jointRatios:
// the best of all those sets, though the search skips those that a bound
// shows cannot win. `r1s` are the members of the resistors' series in R1's range.
// Capacitors, and R2, outside `ranges` are not tried.
std::optional<Choice> chooseJointly(const Targets& targets, const Parts& ideal, const Series& capacitors,
                                    const Series& resistors, const std::vector<double>& r1s,
                                    const PartRanges& ranges = {});

// What the bands of one table share: the Q, the resistors, the way parts are chosen.
struct PlanRequest {
  double q = 0;
  double r1 = 0;  // ohms
  double r2 = 0;
  PartChoice parts;
  std::optional<Tolerances> tolerances;
  // Each band's R1 and R2 scaled together (scaleWithin) into these ranges,
  // and its standard parts chosen within them; none: R1 and R2 as given.
  std::optional<PartRanges> ranges = std::nullopt;
};

// A pair of resistors for the standard parts, and the branch with C1 = 1 F
// that has the Q with them: the ideal capacitors around which to look.
struct ResistorPair {
  double r1 = 0;
  double r2 = 0;
  std::optional<Parts> unit;
};

// Plans the bands of one request, with what follows from the request alone
// (the largest Q, the ratio of the capacitors) worked out once, so that a
// band costs the same whether it is the first or the millionth.
class BandPlanner {
 public:
  explicit BandPlanner(PlanRequest request);
  // The ideal parts, scaled where the request has ranges; throws
  // PlanRefusal as idealParts does, and where no scaling fits.
  Parts ideal(double frequency) const;
  // `index`, the band's place in its table, gives it draws of its own.
  BandPlan plan(double frequency, std::uint64_t index = 0) const;
  const PlanRequest& request() const { return request_; }

 private:
  Targets targets(double frequency) const;
  // The ideal parts with R1 and R2 as asked.
  Parts asked(double frequency) const;
  // The band as planned: its targets and ideal parts, scaled into the ranges where there are some.
  struct Band {
    Targets targets;
    Parts ideal;
    std::optional<Scaling> scaling;
  };
  Band band(double frequency) const;
  std::optional<Choice> standard(const Band& band) const;
  PlanRequest request_;
  QLimit limit_;
  std::optional<Parts> unit_;  // the ideal branch with C1 = 1 F
  std::vector<ResistorPair> pairs_;
  std::vector<double> jointR1s_;       // the members of R1's range, for the joint choice
  mutable std::vector<double> draws_;  // room for the builds of one band, reused
};

BandPlan planBand(const Targets& targets, const std::optional<Series>& series, bool resistorsToo);

}  // namespace design
