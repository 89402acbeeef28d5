#include "model/plan.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <utility>
#include <variant>
#include <vector>

namespace design {

namespace {

// The neighbours of `value` in the series, those within low to high.
std::vector<double> candidates(const Series& series, double value, double low = 0,
                               double high = std::numeric_limits<double>::infinity()) {
  const Neighbours n = neighbours(series, value);
  std::vector<double> within;
  for (const double v : {n.below, n.above})
    if (withinLimits(v, low, high) && (within.empty() || within.back() != v)) within.push_back(v);
  return within;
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

Parts BandPlanner::asked(double frequency) const {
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
  const PartRanges ranges = request.ranges.value_or(PartRanges{});
  const std::vector<double> r1s =
      rounded ? candidates(series, request.r1, ranges.rLow, ranges.rHigh) : std::vector<double>{request.r1};
  const std::vector<double> r2s =
      rounded ? candidates(series, request.r2, ranges.rLow, ranges.rHigh) : std::vector<double>{request.r2};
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
                                  const std::vector<ResistorPair>& pairs, bool resistorsToo, const PartRanges& ranges) {
  std::optional<Choice> best;
  for (const ResistorPair& pair : pairs) {
    // With other resistors the ideal capacitors move too.
    const std::optional<Parts> base = !resistorsToo ? std::optional<Parts>(ideal)
                                      : pair.unit   ? scaleTo(*pair.unit, t.frequency, t.q)
                                                    : std::nullopt;
    const Parts around = base ? *base : Parts{ideal.c1, ideal.c2, pair.r1, pair.r2};
    for (const double c1 : candidates(series, around.c1, ranges.cLow, ranges.cHigh)) {
      for (const double c2 : candidates(series, around.c2, ranges.cLow, ranges.cHigh)) {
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

// The joint search rests on two properties of the branch, which
// Plan.TheFrequencyFallsAndTheQRisesWithR2OverR1 checks: for given
// capacitors and R1, the frequency falls and the Q rises with R2/R1, and a
// peak (then a Q) begins at one ratio and holds above it. So between two sets
// that differ only in R2, every f and Q lies between theirs, and no set there
// can score less than the nearest those ranges come to the targets: a bound
// that discards ranges of R2, and ranges of R1, without trying them.

// One set's errors as the bounds read them.
struct Errors {
  bool peaks = false;
  std::optional<double> f;  // f / target − 1; none without a peak
  std::optional<double> q;  // Q / target − 1; none without a Q
};

Errors errorsOf(const std::optional<Choice>& c) {
  if (!c) return {};
  return Errors{true, c->frequencyError, c->qError};
}

// How near to zero a value from `low` to `high` can come, less what rounding may hide.
double nearestToZero(double low, double high) {
  constexpr double rounding = 1e-9;
  const double distance = low > 0 ? low : high < 0 ? -high : 0;
  return std::max(0.0, distance - rounding);
}

// The least score of any set between `left` and `right` (a smaller R2/R1 and
// a larger); any f above −100 % without a peak on the left, any Q above it
// without a Q on the right.
double leastBetween(const Errors& left, const Errors& right) {
  if (!left.peaks && !right.peaks) return std::numeric_limits<double>::infinity();  // none between them peaks
  const double f = nearestToZero(right.f.value_or(-1), left.f.value_or(std::numeric_limits<double>::infinity()));
  const double q = nearestToZero(left.q.value_or(-1), right.q.value_or(std::numeric_limits<double>::infinity()));
  return f * f + q * q;
}

// Whether `middle` lies between `left` and `right` as the bound assumes;
// where it does not, the range is tried member by member.
bool inOrder(const Errors& left, const Errors& middle, const Errors& right) {
  constexpr double rounding = 1e-12;
  const auto within = [](const std::optional<double>& low, const std::optional<double>& value,
                         const std::optional<double>& high) {
    return !value || ((!low || *low <= *value + rounding) && (!high || *value <= *high + rounding));
  };
  if ((left.peaks && !middle.peaks) || (middle.peaks && !right.peaks)) return false;
  if ((left.q && !middle.q) || (middle.q && !right.q)) return false;
  return within(right.f, middle.f, left.f) && within(left.q, middle.q, right.q);
}

// The search for one pair of capacitors: R2 from `r2s` (ascending).
struct JointSearch {
  const Targets& targets;
  double c1 = 0;
  double c2 = 0;
  const std::vector<double>& r2s;
  std::optional<Choice>& best;

  Errors at(double r1, std::size_t i) const {
    const std::optional<Choice> c = evaluate(targets, Parts{c1, c2, r1, r2s[i]});
    keepBetter(best, c);
    return errorsOf(c);
  }

  bool hopeless(double least) const { return best && least >= score(*best); }

  // The members strictly between i and j, whose sets are `left` and `right`.
  void between(double r1, std::size_t i, const Errors& left, std::size_t j, const Errors& right) const {
    if (j - i < 2 || hopeless(leastBetween(left, right))) return;
    const std::size_t m = i + (j - i) / 2;
    const Errors middle = at(r1, m);
    if (!inOrder(left, middle, right)) {
      for (std::size_t k = i + 1; k < j; ++k)
        if (k != m) at(r1, k);
      return;
    }
    between(r1, i, left, m, middle);
    between(r1, m, middle, j, right);
  }

  // Every member from `first` to `last`.
  void within(double r1, std::size_t first, std::size_t last) const {
    const Errors low = at(r1, first);
    if (last == first) return;
    between(r1, first, low, last, at(r1, last));
  }
};

// The members of `r2s` (ascending) that members(series, low, high) would give.
std::pair<std::size_t, std::size_t> membersWithin(const std::vector<double>& r2s, double low, double high) {
  constexpr double slack = 1e-9;  // as members() allows
  const auto first = std::lower_bound(r2s.begin(), r2s.end(), low * (1 - slack));
  const auto end = std::upper_bound(first, r2s.end(), high * (1 + slack));
  return {static_cast<std::size_t>(first - r2s.begin()), static_cast<std::size_t>(end - r2s.begin())};
}

// Ratios R2/R1 from `low` to `high`, finest around `centre`, where the best
// sets lie: the cells whose bounds rule out most R1 at once.
std::vector<double> cellEdges(double centre, double low, double high) {
  centre = std::clamp(centre, low, high);
  const auto away = [&](int i) { return std::exp(0.01 * i * i); };
  std::vector<double> edges{low};
  std::vector<double> below;
  for (int i = 1; centre / away(i) > low; ++i) below.push_back(centre / away(i));
  edges.insert(edges.end(), below.rbegin(), below.rend());
  if (centre > low && centre < high) edges.push_back(centre);
  for (int i = 1; centre * away(i) < high; ++i) edges.push_back(centre * away(i));
  edges.push_back(high);
  return edges;
}

// A cell's set with R1 = 1 Ω: the frequency of any R1 is this one's over R1
// (in ohms), for the same R2/R1, and the Q is the same.
struct UnitSet {
  std::optional<Response> response;
  std::optional<double> q;  // Q / target − 1
};

// The R1 of `r1s` that the cells of R2/R1 cannot rule out: those for which
// some cell's bound is below the best so far. Each cell rules out all R1
// outside an interval, for its f scales as 1/R1 and its Q not at all.
std::vector<bool> hopefulR1s(const Targets& t, const std::vector<UnitSet>& cells, const std::vector<double>& r1s,
                             const std::optional<Choice>& best) {
  std::vector<bool> hopeful(r1s.size(), !best);
  if (!best) return hopeful;
  const double least = score(*best);
  constexpr double rounding = 1e-9;
  for (std::size_t k = 0; k + 1 < cells.size(); ++k) {
    const UnitSet& left = cells[k];
    const UnitSet& right = cells[k + 1];
    if (!left.response && !right.response) continue;
    const double q = nearestToZero(left.q.value_or(-1), right.q.value_or(std::numeric_limits<double>::infinity()));
    if (q * q >= least) continue;
    // f/target − 1 within ±room: R1 between the right end's frequency over
    // (1 + room) and the left end's over (1 − room), each per target.
    const double room = std::sqrt(least - q * q) + 2 * rounding;
    const double fastest = left.response ? left.response->frequency : std::numeric_limits<double>::infinity();
    const double slowest = right.response ? right.response->frequency : 0;
    const double lowR1 = slowest / (t.frequency * (1 + room)) * (1 - rounding);
    const double highR1 =
        room >= 1 ? std::numeric_limits<double>::infinity() : fastest / (t.frequency * (1 - room)) * (1 + rounding);
    const auto first = std::lower_bound(r1s.begin(), r1s.end(), lowR1);
    const auto end = std::upper_bound(first, r1s.end(), highR1);
    std::fill(hopeful.begin() + (first - r1s.begin()), hopeful.begin() + (end - r1s.begin()), true);
  }
  return hopeful;
}

}  // namespace

std::optional<Choice> chooseJointly(const Targets& t, const Parts& ideal, const Series& capacitors,
                                    const Series& resistors, const std::vector<double>& r1s, const PartRanges& ranges) {
  const RatioRange ratios = jointRatios(t.q, t.r1, t.r2);
  std::optional<Choice> best;
  if (r1s.empty()) return best;
  const std::vector<double> r2s =
      members(resistors, r1s.front() * ratios.low, std::min(r1s.back() * ratios.high, ranges.rHigh));
  const double w = 2 * std::numbers::pi * t.frequency;
  // The cells of R2/R1 reach beyond the slack within which a member's R2/R1 is in range.
  const double lowestRatio = ratios.low * (1 - 1e-8);
  const double highestRatio = ratios.high * (1 + 1e-8);
  std::vector<std::pair<double, std::size_t>> order;  // (distance from the likely best R1, its place)
  for (const double c1 : candidates(capacitors, ideal.c1, ranges.cLow, ranges.cHigh)) {
    for (const double c2 : candidates(capacitors, ideal.c2, ranges.cLow, ranges.cHigh)) {
      const JointSearch search{t, c1, c2, r2s, best};
      const auto tryR1 = [&](std::size_t i) {
        const auto [first, end] = membersWithin(r2s, r1s[i] * ratios.low, r1s[i] * ratios.high);
        if (first < end) search.within(r1s[i], first, end - 1);
      };
      // For R2 ≫ R1 the best R1 is near 1/(ω·Q·(C1 + C2)), R2/R1 near
      // Q²·(C1 + C2)²/(C1·C2): that R1 first, for a best set to bound the rest by.
      const double likelyR1 = 1 / (w * t.q * (c1 + c2));
      order.clear();
      for (std::size_t i = 0; i < r1s.size(); ++i) order.emplace_back(std::fabs(std::log(r1s[i] / likelyR1)), i);
      std::sort(order.begin(), order.end());
      tryR1(order.front().second);
      const double likelyRatio = t.q * t.q * (c1 + c2) * (c1 + c2) / (c1 * c2);
      std::vector<UnitSet> cells;
      for (const double ratio : cellEdges(likelyRatio, lowestRatio, highestRatio)) {
        const std::optional<Response> r = respond(Parts{c1, c2, 1, ratio});
        cells.push_back(UnitSet{r, r && r->q ? std::optional<double>(*r->q / t.q - 1) : std::nullopt});
      }
      const std::vector<bool> hopeful = hopefulR1s(t, cells, r1s, best);
      for (std::size_t k = 1; k < order.size(); ++k)
        if (hopeful[order[k].second]) tryR1(order[k].second);
    }
  }
  return best;
}

std::optional<Choice> chooseStandardParts(const Targets& t, const Parts& ideal, const Series& series,
                                          bool resistorsToo) {
  PlanRequest request{t.q, t.r1, t.r2, sameSeries(series, resistorsToo), std::nullopt};
  return chooseAmong(t, ideal, series, resistorPairs(request), resistorsToo, PartRanges{});
}

BandPlanner::BandPlanner(PlanRequest request)
    : request_(std::move(request)), limit_(largestQ(request_.r1, request_.r2)) {
  if (request_.q <= limit_.q) unit_ = solveUnit(request_.q, request_.r1, request_.r2, limit_);
  const PartChoice& parts = request_.parts;
  // Scaled bands have resistors of their own, and so pairs and R1s of their own.
  if (request_.ranges) return;
  if (parts.capacitors && !parts.resistors) pairs_ = resistorPairs(request_);
  if (parts.resistors) jointR1s_ = members(*parts.resistors, parts.r1Low, parts.r1High);
}

Targets BandPlanner::targets(double frequency) const {
  return Targets{frequency, request_.q, request_.r1, request_.r2};
}

Parts BandPlanner::ideal(double frequency) const { return band(frequency).ideal; }

BandPlanner::Band BandPlanner::band(double frequency) const {
  const Parts base = asked(frequency);
  if (!request_.ranges) return Band{targets(frequency), base, std::nullopt};
  const std::variant<Scaling, ScalingConflict> scaling = scaleWithin(base, *request_.ranges);
  if (const ScalingConflict* conflict = std::get_if<ScalingConflict>(&scaling)) {
    PlanRefusal refusal{PlanRefusal::Reason::noScaling, targets(frequency)};
    refusal.scaling = *conflict;
    throw refusal;
  }
  const Scaling& s = std::get<Scaling>(scaling);
  const Parts ideal = scaledParts(base, s, *request_.ranges);
  return Band{Targets{frequency, request_.q, ideal.r1, ideal.r2}, ideal, s};
}

std::optional<Choice> BandPlanner::standard(const Band& b) const {
  const PartChoice& parts = request_.parts;
  if (!parts.capacitors) return std::nullopt;
  const Targets& t = b.targets;
  if (!request_.ranges) {
    if (parts.resistors) return chooseJointly(t, b.ideal, *parts.capacitors, *parts.resistors, jointR1s_);
    return chooseAmong(t, b.ideal, *parts.capacitors, pairs_, parts.resistorsToo, PartRanges{});
  }
  // The band's own resistors: R1's range, where none is given, half to twice its R1.
  const PartRanges& ranges = *request_.ranges;
  if (parts.resistors) {
    const double low = std::max(ranges.r1Low > 0 ? ranges.r1Low : t.r1 / 2, ranges.rLow);
    const double high = std::min(std::isfinite(ranges.r1High) ? ranges.r1High : 2 * t.r1, ranges.rHigh);
    const std::vector<double> r1s = low <= high ? members(*parts.resistors, low, high) : std::vector<double>{};
    return chooseJointly(t, b.ideal, *parts.capacitors, *parts.resistors, r1s, ranges);
  }
  PlanRequest own = request_;
  own.r1 = t.r1;
  own.r2 = t.r2;
  return chooseAmong(t, b.ideal, *parts.capacitors, resistorPairs(own), parts.resistorsToo, ranges);
}

BandPlan BandPlanner::plan(double frequency, std::uint64_t index) const {
  const Band b = band(frequency);
  const Targets& t = b.targets;
  BandPlan plan{t, b.ideal, 0, standard(b), std::nullopt, b.scaling};
  plan.idealInductance = plan.ideal.r1 * (plan.ideal.r2 - plan.ideal.r1) * plan.ideal.c2;
  if (request_.tolerances) {
    const Parts& built = plan.standard ? plan.standard->parts : plan.ideal;
    plan.spread = spreadOf(built, t.frequency, t.q, *request_.tolerances, index, draws_);
  }
  return plan;
}

BandPlan planBand(const Targets& targets, const std::optional<Series>& series, bool resistorsToo) {
  return BandPlanner(PlanRequest{targets.q, targets.r1, targets.r2, sameSeries(series, resistorsToo), std::nullopt})
      .plan(targets.frequency);
}

}  // namespace design
