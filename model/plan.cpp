#include "model/plan.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace design {

namespace {

std::vector<double> candidates(const Series& series, double value) {
  const Neighbours n = neighbours(series, value);
  if (n.below == n.above) return {n.below};
  return {n.below, n.above};
}

double score(const Choice& c) {
  // A set that gives no Q at all loses to any that does.
  const double q = c.qError ? *c.qError : 1e9;
  return c.frequencyError * c.frequencyError + q * q;
}

}  // namespace

namespace {

// The Q below which C1 would be more than a million times C2, whatever the frequency.
constexpr double widestSpread = 1e6;

double qAtWidestSpread(double r1, double r2) {
  const std::optional<Response> r = respond(Parts{1, 1 / widestSpread, r1, r2});
  return r && r->q ? *r->q : 0;
}

}  // namespace

Parts idealParts(const Targets& t) {
  return BandPlanner(PlanRequest{t.q, t.r1, t.r2, {}, std::nullopt}).ideal(t.frequency);
}

Parts BandPlanner::ideal(double frequency) const {
  const Targets t = targets(frequency);
  if (!(t.q <= limit_.q)) throw PlanRefusal{PlanRefusal::Reason::qOutOfReach, t, limit_.q};
  const std::optional<Parts> parts = unit_ ? scaleTo(*unit_, frequency, t.q) : std::nullopt;
  if (!parts && t.q < qAtWidestSpread(t.r1, t.r2)) {
    // So low that no ratio of the capacitors within the arithmetic gives it.
    throw PlanRefusal{PlanRefusal::Reason::qTooLowAtAnyFrequency, t};
  }
  if (!parts) throw PlanRefusal{PlanRefusal::Reason::beyondArithmetic, t};
  const double smaller = std::min(parts->c1, parts->c2);
  const double larger = std::max(parts->c1, parts->c2);
  const bool smallerIsC2 = smaller == parts->c2;
  // The ratio C1/C2 follows from the Q and R2/R1 alone: beyond a million to
  // one no frequency gives a pair of parts, and it is the Q that is too low.
  if (smaller < smallestCapacitor && larger / smaller > widestSpread) {
    throw PlanRefusal{PlanRefusal::Reason::qTooLowHere, t, 0, smaller, smallerIsC2};
  }
  if (smaller < smallestCapacitor) {
    throw PlanRefusal{PlanRefusal::Reason::frequencyTooHigh, t, 0, smaller, smallerIsC2};
  }
  return *parts;
}

namespace {

std::vector<ResistorPair> resistorPairs(const PlanRequest& request) {
  const Series& series = *request.parts.capacitors;
  const bool rounded = request.parts.resistorsToo;
  const std::vector<double> r1s = rounded ? candidates(series, request.r1) : std::vector<double>{request.r1};
  const std::vector<double> r2s = rounded ? candidates(series, request.r2) : std::vector<double>{request.r2};
  std::vector<ResistorPair> pairs;
  for (const double r1 : r1s) {
    for (const double r2 : r2s) {
      if (!(r2 > r1)) continue;
      pairs.push_back(ResistorPair{r1, r2, rounded ? solveUnit(request.q, r1, r2, largestQ(r1, r2)) : std::nullopt});
    }
  }
  return pairs;
}

std::optional<Choice> chooseAmong(const Targets& t, const Parts& ideal, const Series& series,
                                  const std::vector<ResistorPair>& pairs, bool resistorsToo) {
  std::optional<Choice> best;
  for (const ResistorPair& pair : pairs) {
    // With other resistors the ideal capacitors move too.
    const std::optional<Parts> base = !resistorsToo ? std::optional<Parts>(ideal)
                                      : pair.unit   ? scaleTo(*pair.unit, t.frequency, t.q)
                                                    : std::nullopt;
    const Parts around = base ? *base : Parts{ideal.c1, ideal.c2, pair.r1, pair.r2};
    for (const double c1 : candidates(series, around.c1)) {
      for (const double c2 : candidates(series, around.c2)) {
        const Parts parts{c1, c2, pair.r1, pair.r2};
        const std::optional<Response> response = respond(parts);
        if (!response) continue;
        Choice choice{parts, *response, response->frequency / t.frequency - 1, std::nullopt};
        if (response->q) choice.qError = *response->q / t.q - 1;
        if (!best || score(choice) < score(*best)) best = choice;
      }
    }
  }
  return best;
}

std::optional<Choice> evaluate(const Targets& t, const Parts& parts) {
  const std::optional<Response> response = respond(parts);
  if (!response) return std::nullopt;
  Choice choice{parts, *response, response->frequency / t.frequency - 1, std::nullopt};
  if (response->q) choice.qError = *response->q / t.q - 1;
  return choice;
}

void keepBetter(std::optional<Choice>& best, const std::optional<Choice>& candidate) {
  if (candidate && (!best || score(*candidate) < score(*best))) best = candidate;
}

}  // namespace

PartChoice sameSeries(const std::optional<Series>& series, bool resistorsToo) {
  PartChoice choice;
  choice.capacitors = series;
  choice.resistorsToo = resistorsToo;
  return choice;
}

std::string seriesLabel(const PartChoice& parts) {
  std::string label(parts.capacitors ? parts.capacitors->name : "");
  if (parts.resistors) label += "/" + std::string(parts.resistors->name);
  return label;
}

std::optional<Series> resistorSeries(const PartChoice& parts) {
  if (parts.resistors) return parts.resistors;
  return parts.resistorsToo ? parts.capacitors : std::nullopt;
}

RatioRange jointRatios(double q, double r1, double r2) { return RatioRange{4 * q * q, 10 * r2 / r1}; }

namespace {

// The best R2 of `resistors` for C1, C2 and R1 within [lowest, highest]
// (logarithms of ohms), kept in `best` if it beats it.
void chooseR2(const Targets& t, double c1, double c2, double r1, const Series& resistors, double lowest, double highest,
              std::optional<Choice>& best) {
  // For R2 ≫ R1 the frequency goes as 1/√R2 and the Q as √R2: the least sum
  // of squares lies near the geometric mean of the R2 that gives the
  // frequency and the one that gives the Q. Around it, a golden-section
  // search on the real parts' errors finds the best R2, and the members of
  // the series on either side of it are tried.
  const double w = 2 * std::numbers::pi * t.frequency;
  const double forF = 1 / (w * w * r1 * c1 * c2);
  const double forQ = t.q * t.q * r1 * (c1 + c2) * (c1 + c2) / (c1 * c2);
  const double centre = (std::log(forF) + std::log(forQ)) / 2;
  constexpr double reach = 1.3862943611198906;  // ln 4
  double lo = std::clamp(centre - reach, lowest, highest);
  double hi = std::clamp(centre + reach, lowest, highest);
  const auto at = [&](double logR2) {
    const std::optional<Choice> c = evaluate(t, Parts{c1, c2, r1, std::exp(logR2)});
    return c ? score(*c) : std::numeric_limits<double>::infinity();
  };
  constexpr double golden = 0.6180339887498949;
  double m1 = hi - golden * (hi - lo);
  double m2 = lo + golden * (hi - lo);
  double s1 = at(m1);
  double s2 = at(m2);
  for (int i = 0; i < 24; ++i) {
    if (s1 < s2) {
      hi = m2;
      m2 = m1;
      s2 = s1;
      m1 = hi - golden * (hi - lo);
      s1 = at(m1);
    } else {
      lo = m1;
      m1 = m2;
      s1 = s2;
      m2 = lo + golden * (hi - lo);
      s2 = at(m2);
    }
  }
  // Two members on either side: the best member need not be next to the best real value.
  const Neighbours near = neighbours(resistors, std::exp((lo + hi) / 2));
  constexpr double past = 1e-7;  // beyond the slack within which a value is a member
  const std::array<double, 4> tried{neighbours(resistors, near.below * (1 - past)).below, near.below, near.above,
                                    neighbours(resistors, near.above * (1 + past)).above};
  const double lowR2 = std::exp(lowest) * (1 - 1e-12);
  const double highR2 = std::exp(highest) * (1 + 1e-12);
  for (const double r2 : tried) {
    if (r2 >= lowR2 && r2 <= highR2) keepBetter(best, evaluate(t, Parts{c1, c2, r1, r2}));
  }
}

}  // namespace

std::optional<Choice> chooseJointly(const Targets& t, const Parts& ideal, const Series& capacitors,
                                    const Series& resistors, const std::vector<double>& r1s) {
  const RatioRange ratios = jointRatios(t.q, t.r1, t.r2);
  const double w = 2 * std::numbers::pi * t.frequency;
  std::optional<Choice> best;
  std::vector<std::pair<double, double>> order;  // (distance from the best R1, R1)
  for (const double c1 : candidates(capacitors, ideal.c1)) {
    for (const double c2 : candidates(capacitors, ideal.c2)) {
      // With the best R2 for each, the sum of squares goes about as
      // ln²(R1/R1*)/2, R1* = 1/(ω·Q·(C1 + C2)): the R1 nearest to R1* come
      // first, and the search stops where even that estimate, with a wide
      // margin, is four times the best set found.
      const double bestR1 = 1 / (w * t.q * (c1 + c2));
      order.clear();
      for (const double r1 : r1s) order.emplace_back(std::fabs(std::log(r1 / bestR1)), r1);
      std::sort(order.begin(), order.end());
      for (const auto& [distance, r1] : order) {
        if (best && distance * distance / 2 > 4 * score(*best) + 1e-9) break;
        chooseR2(t, c1, c2, r1, resistors, std::log(r1 * ratios.low), std::log(r1 * ratios.high), best);
      }
    }
  }
  return best;
}

std::optional<Choice> chooseStandardParts(const Targets& t, const Parts& ideal, const Series& series,
                                          bool resistorsToo) {
  PlanRequest request{t.q, t.r1, t.r2, sameSeries(series, resistorsToo), std::nullopt};
  return chooseAmong(t, ideal, series, resistorPairs(request), resistorsToo);
}

BandPlanner::BandPlanner(PlanRequest request)
    : request_(std::move(request)), limit_(largestQ(request_.r1, request_.r2)) {
  if (request_.q <= limit_.q) unit_ = solveUnit(request_.q, request_.r1, request_.r2, limit_);
  const PartChoice& parts = request_.parts;
  if (parts.capacitors && !parts.resistors) pairs_ = resistorPairs(request_);
  if (parts.resistors) jointR1s_ = members(*parts.resistors, parts.r1Low, parts.r1High);
}

Targets BandPlanner::targets(double frequency) const {
  return Targets{frequency, request_.q, request_.r1, request_.r2};
}

BandPlan BandPlanner::plan(double frequency, std::uint64_t band) const {
  const Targets t = targets(frequency);
  BandPlan plan{t, ideal(frequency), 0, std::nullopt, std::nullopt};
  plan.idealInductance = plan.ideal.r1 * (plan.ideal.r2 - plan.ideal.r1) * plan.ideal.c2;
  const PartChoice& parts = request_.parts;
  if (parts.capacitors && parts.resistors) {
    plan.standard = chooseJointly(t, plan.ideal, *parts.capacitors, *parts.resistors, jointR1s_);
  } else if (parts.capacitors) {
    plan.standard = chooseAmong(t, plan.ideal, *parts.capacitors, pairs_, parts.resistorsToo);
  }
  if (request_.tolerances) {
    const Parts& built = plan.standard ? plan.standard->parts : plan.ideal;
    plan.spread = spreadOf(built, t.frequency, t.q, *request_.tolerances, band, draws_);
  }
  return plan;
}

BandPlan planBand(const Targets& targets, const std::optional<Series>& series, bool resistorsToo) {
  return BandPlanner(PlanRequest{targets.q, targets.r1, targets.r2, sameSeries(series, resistorsToo), std::nullopt})
      .plan(targets.frequency);
}

}  // namespace design
