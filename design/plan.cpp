/*
 * Turns a centre frequency, a Q and two resistors into the capacitors of a band and, given a
 * series, picks the standard parts that come closest. BandPlanner does the work that does not
 * depend on frequency once, in its constructor: the largest Q, the unit solution and the resistor
 * pairs to try. Its plan method then scales that solution to each frequency, refuses targets that
 * cannot be met with an InputError worded in the user's own terms, and searches the standard
 * values. The free functions wrap a planner made for a single call.
 */
#include "design/plan.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "design/arguments.hpp"
#include "design/quantity.hpp"

namespace design {

namespace {

// One value when both neighbours coincide, otherwise the two around it, the lower first;
// chooseAmong relies on there being at most two to keep its search small.
std::vector<double> candidates(const Series& series, double value) {
  const Neighbours n = neighbours(series, value);
  if (n.below == n.above) return {n.below};
  return {n.below, n.above};
}

double score(const Choice& c) {
  // A set that gives no Q at all loses to any that does.
  const double q = c.qError ? *c.qError : 1e9;
  // Both errors are relative, so they weigh the same: 1% off in frequency and 2% in Q score
  // 0.0005, and lose to 2% in frequency with an exact Q, 0.0004.
  return c.frequencyError * c.frequencyError + q * q;
}

// The fewest digits, 4 or more, that show `below` as a text that reads as
// less than `above` and differs from the text of `above`.
int digitsToTellApart(double below, double above) {
  constexpr int mostDigits = 17;  // enough to tell any two doubles apart
  int digits = 4;
  for (; digits < mostDigits; ++digits) {
    const std::string shown = formatPlain(below, digits);
    // Both tests are needed. With 2.9996 below 3.00004, four digits show 3 for each: 3 does read
    // as less than 3.00004, but the texts are equal, so a fifth digit is taken.
    if (std::strtod(shown.c_str(), nullptr) < above && shown != formatPlain(above, digits)) break;
  }
  return digits;
}

}  // namespace

std::string resistorsText(double r1, double r2) {
  return "R1 " + formatQuantity(r1, Unit::ohm) + " and R2 " + formatQuantity(r2, Unit::ohm);
}

namespace {

// "a band 1/3 octave wide", for the messages about a width asked for in octaves.
std::string bandWidthText(const QAsked& q) {
  return "a band " + octavesText(*q.octaves) + " wide";
}

// The Q below which C1 would be more than a million times C2, whatever the frequency.
constexpr double widestSpread = 1e6;

// The Q depends on the ratio of the capacitors and not on their size, so 1 F and a millionth of it
// will do. Without a Q the result is 0, which no positive target falls below.
double qAtWidestSpread(double r1, double r2) {
  const std::optional<Response> r = respond(Parts{1, 1 / widestSpread, r1, r2});
  return r && r->q ? *r->q : 0;
}

[[noreturn]] void refuseOutOfReach(const Targets& t, const QAsked& q, const QLimit& limit) {
  const std::string resistors = resistorsText(t.r1, t.r2);
  if (limit.q > 0 && q.octaves) {
    // Shown rounded up, so that the width shown is one that can be had.
    const double narrowest = octavesForQ(limit.q);
    // One unit in the fourth significant digit: for 0.48312 the step is 0.0001, and rounding up
    // gives 0.4832.
    const double step = std::pow(10.0, std::floor(std::log10(narrowest)) - 3);
    throw InputError(q.argument + ": " + bandWidthText(q) + " is out of reach with " + resistors +
                     ": the narrowest band they give is " + formatPlain(std::ceil(narrowest / step) * step) +
                     " octaves; choose a wider band, a larger R2 or a smaller R1");
  }
  const int digits = digitsToTellApart(limit.q, t.q);
  std::string message = q.argument + ": Q " + formatPlain(t.q, digits) + " is out of reach with " + resistors;
  if (limit.q > 0) {
    message += ": the largest Q they give is " + formatPlain(limit.q, digits) +
               " (never more than \u00bd\u00b7\u221a(R2/R1) = " + formatPlain(0.5 * std::sqrt(t.r2 / t.r1)) +
               "); choose a larger R2 or a smaller R1";
  } else {
    message += ": they give no Q at all; choose an R2 many times R1";
  }
  throw InputError(message);
}

// What is too low: the Q, or for a width in octaves the band, too wide.
std::string tooLowText(const Targets& t, const QAsked& q) {
  const std::string resistors = resistorsText(t.r1, t.r2);
  if (q.octaves) return q.argument + ": " + bandWidthText(q) + " is too wide for " + resistors;
  return q.argument + ": Q " + formatPlain(t.q) + " is too low for " + resistors;
}

// A larger Q means a narrower band, so both answers ask for the same change in the words of the
// request.
std::string tooLowRemedy(const QAsked& q) { return q.octaves ? "choose a narrower band" : "choose a larger Q"; }

}  // namespace

Parts idealParts(const Targets& t, const std::string& frequencyArgument, const std::string& qArgument) {
  return idealParts(t, frequencyArgument, QAsked{qArgument, std::nullopt});
}

Parts idealParts(const Targets& t, const std::string& frequencyArgument, const QAsked& q) {
  return BandPlanner(PlanRequest{t.q, t.r1, t.r2, {}, q}).ideal(t.frequency, frequencyArgument);
}

// The checks run from the most basic cause to the most particular: a Q beyond the resistors,
// capacitors beyond the arithmetic, then a capacitor too small to use. The order decides which
// option the message blames.
Parts BandPlanner::ideal(double frequency, const std::string& frequencyArgument) const {
  const Targets t = targets(frequency);
  const QAsked& q = request_.asked;
  const std::string resistors = resistorsText(t.r1, t.r2);
  // The exact opposite of the constructor's test, so a Q for which no unit solution was sought
  // stops here; a NaN does too.
  if (!(t.q <= limit_.q)) refuseOutOfReach(t, q, limit_);
  const std::optional<Parts> parts = unit_ ? scaleTo(*unit_, frequency, t.q) : std::nullopt;
  if (!parts && t.q < qAtWidestSpread(t.r1, t.r2)) {
    // So low that no ratio of the capacitors within the arithmetic gives it.
    throw InputError(tooLowText(t, q) + ": C1 would be more than a million times C2 at any frequency; " +
                     tooLowRemedy(q));
  }
  if (!parts) {
    throw InputError(frequencyArgument + " with " + q.argument + " and " + resistors +
                     ": the capacitors would lie beyond the range of the arithmetic (about 1e\u00b1300)");
  }
  // On a tie the name below is C2.
  const double smaller = std::min(parts->c1, parts->c2);
  const double larger = std::max(parts->c1, parts->c2);
  const std::string smallerName = smaller == parts->c2 ? "C2" : "C1";
  // The ratio C1/C2 follows from the Q and R2/R1 alone: beyond a million to
  // one no frequency gives a pair of parts, and it is the Q that is too low.
  if (smaller < smallestCapacitor && larger / smaller > widestSpread) {
    // With C2 at 0.5 pF, a C1 of 1 µF is two million times as large and the Q is blamed; a C1 of
    // 50 nF is only 100,000 times and the frequency is blamed below. A wide spread with both
    // capacitors large enough is let through.
    throw InputError(tooLowText(t, q) + ": " + (smallerName == "C2" ? "C1" : "C2") +
                     " would be more than a million times " + smallerName + ", and at " + frequencyArgument + " " +
                     smallerName + " would be " + formatQuantity(smaller, Unit::farad) +
                     ", below 1 pF, where the board's own capacitance takes over; " + tooLowRemedy(q));
  }
  if (smaller < smallestCapacitor) {
    throw InputError(frequencyArgument + " is too high for " + (q.octaves ? bandWidthText(q) : "Q " + formatPlain(t.q)) +
                     " with " + resistors + ": " + smallerName + " would be " + formatQuantity(smaller, Unit::farad) +
                     ", below 1 pF, where the board's own capacitance takes over; choose a lower frequency, "
                     "smaller resistors or a " + (q.octaves ? "narrower band" : "larger Q"));
  }
  return *parts;
}

namespace {

// The capacitor series has to be set, as it is dereferenced at once. With rounding there are up to
// four pairs, each solved for its own capacitors; without it the one pair needs no solution, since
// the ideal parts already fit it.
std::vector<ResistorPair> resistorPairs(const PlanRequest& request) {
  const Series& series = *request.parts.capacitors;
  const bool rounded = request.parts.resistorsToo;
  const std::vector<double> r1s = rounded ? candidates(series, request.r1) : std::vector<double>{request.r1};
  const std::vector<double> r2s = rounded ? candidates(series, request.r2) : std::vector<double>{request.r2};
  std::vector<ResistorPair> pairs;
  for (const double r1 : r1s) {
    for (const double r2 : r2s) {
      // L is R1 times (R2 - R1) times C2, so a pair with R2 not above R1 would simulate no
      // positive inductance. Rounding can bring two close resistors to the same value.
      if (!(r2 > r1)) continue;
      pairs.push_back(ResistorPair{r1, r2, rounded ? solveUnit(request.q, r1, r2, largestQ(r1, r2)) : std::nullopt});
    }
  }
  return pairs;
}

// Tries every combination of the neighbouring values, at most 4 sets with fixed resistors and 16
// with rounded ones. The result is empty when no pair is left or no set gives a response.
std::optional<Choice> chooseAmong(const Targets& t, const Parts& ideal, const Series& series,
                                  const std::vector<ResistorPair>& pairs, bool resistorsToo) {
  std::optional<Choice> best;
  for (const ResistorPair& pair : pairs) {
    // With other resistors the ideal capacitors move too.
    const std::optional<Parts> base = !resistorsToo ? std::optional<Parts>(ideal)
                                      : pair.unit   ? scaleTo(*pair.unit, t.frequency, t.q)
                                                    : std::nullopt;
    // A pair without a solution of its own is still tried, around the capacitors of the unrounded
    // resistors.
    const Parts around = base ? *base : Parts{ideal.c1, ideal.c2, pair.r1, pair.r2};
    for (const double c1 : candidates(series, around.c1)) {
      for (const double c2 : candidates(series, around.c2)) {
        const Parts parts{c1, c2, pair.r1, pair.r2};
        const std::optional<Response> response = respond(parts);
        if (!response) continue;
        Choice choice{parts, *response, response->frequency / t.frequency - 1, std::nullopt};
        if (response->q) choice.qError = *response->q / t.q - 1;
        // Strictly less, so the first of equal sets stays.
        if (!best || score(choice) < score(*best)) best = choice;
      }
    }
  }
  return best;
}

}  // namespace

std::optional<Choice> chooseStandardParts(const Targets& t, const Parts& ideal, const Series& series,
                                          bool resistorsToo) {
  PlanRequest request{t.q, t.r1, t.r2, PartChoice{series, resistorsToo}, QAsked{}};
  return chooseAmong(t, ideal, series, resistorPairs(request), resistorsToo);
}

// limit_ is computed from request_, since the parameter has been moved from; request_ therefore
// has to be declared before limit_ in the class. A Q out of reach is not refused here but in
// ideal.
BandPlanner::BandPlanner(PlanRequest request)
    : request_(std::move(request)), limit_(largestQ(request_.r1, request_.r2)) {
  if (request_.q <= limit_.q) unit_ = solveUnit(request_.q, request_.r1, request_.r2, limit_);
  if (request_.parts.capacitors) {
    pairs_ = resistorPairs(request_);
  }
}

Targets BandPlanner::targets(double frequency) const { return Targets{frequency, request_.q, request_.r1, request_.r2}; }

BandPlan BandPlanner::plan(double frequency, const std::string& frequencyArgument) const {
  const Targets t = targets(frequency);
  BandPlan plan{t, ideal(frequency, frequencyArgument), 0, std::nullopt};
  // For R1 1k, R2 100k and C2 10 nF this is 1000 × 99000 × 1e-8 = 0.99 H.
  plan.idealInductance = plan.ideal.r1 * (plan.ideal.r2 - plan.ideal.r1) * plan.ideal.c2;
  if (request_.parts.capacitors) {
    plan.standard = chooseAmong(t, plan.ideal, *request_.parts.capacitors, pairs_, request_.parts.resistorsToo);
  }
  return plan;
}

BandPlan planBand(const Targets& targets, const std::optional<Series>& series, bool resistorsToo,
                  const std::string& frequencyArgument, const std::string& qArgument) {
  return planBand(targets, series, resistorsToo, frequencyArgument, QAsked{qArgument, std::nullopt});
}

BandPlan planBand(const Targets& targets, const std::optional<Series>& series, bool resistorsToo,
                  const std::string& frequencyArgument, const QAsked& q) {
  return BandPlanner(PlanRequest{targets.q, targets.r1, targets.r2, PartChoice{series, resistorsToo}, q})
      .plan(targets.frequency, frequencyArgument);
}

}  // namespace design
