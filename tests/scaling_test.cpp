// Each band scaled into ranges of parts: the factor against a dense scan of
// every factor, its parts against the branch's own response, and the
// standard parts within the ranges against every candidate there.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <optional>
#include <random>
#include <variant>
#include <vector>

#include "model/circuit.hpp"
#include "model/eseries.hpp"
#include "model/plan.hpp"
#include "model/scaling.hpp"
#include "model/stage.hpp"

namespace {

using design::PartRanges;
using design::Parts;

bool inside(double value, double low, double high) { return value >= low * (1 - 1e-9) && value <= high * (1 + 1e-9); }

bool fits(const Parts& p, const PartRanges& r) {
  return inside(p.c1, r.cLow, r.cHigh) && inside(p.c2, r.cLow, r.cHigh) && inside(p.r1, r.rLow, r.rHigh) &&
         inside(p.r2, r.rLow, r.rHigh) && inside(p.r1, r.r1Low, r.r1High);
}

Parts times(const Parts& p, double k) { return Parts{p.c1 / k, p.c2 / k, p.r1 * k, p.r2 * k}; }

struct Case {
  Parts base;
  PartRanges ranges;
};

// Bands from 20 Hz to 20 kHz with a Q and R2/R1 as equalisers have them, and
// ranges from narrow to wide, some with R1's own range.
std::vector<Case> randomCases(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  const auto between = [&](double low, double high) { return low * std::pow(high / low, unit(random)); };
  std::vector<Case> cases;
  while (cases.size() < count) {
    const double q = between(0.5, 6);
    const double r1 = between(300, 5e3);
    const design::Targets t{between(20, 20e3), q, r1, r1 * 4 * q * q * between(1.1, 30)};
    Parts base;
    try {
      base = design::idealParts(t);
    } catch (const design::PlanRefusal&) {
      continue;
    }
    PartRanges r;
    r.cLow = between(100e-12, 10e-9);
    r.cHigh = r.cLow * between(3, 3000);
    r.rLow = between(10, 1e3);
    r.rHigh = r.rLow * between(100, 1e5);
    if (random() % 4 == 0) {
      r.r1Low = between(100, 3e3);
      r.r1High = r.r1Low * between(1.5, 10);
    }
    cases.push_back(Case{base, r});
  }
  return cases;
}

// Every factor from 10^-6 to 10^6 in steps of a thousandth of a decade: the
// chosen one fits, is no farther from 1 than any that fits, and where none
// is chosen none fits.
TEST(Scaling, TheFactorIsTheNearestToOneThatADenseScanFindsFitting) {
  constexpr int stepsPerDecade = 1000;
  constexpr double step = 1.0 / stepsPerDecade;
  int refused = 0;
  int moved = 0;
  for (const Case& c : randomCases(400, 26)) {
    std::optional<double> nearest;  // |log10 k| of the nearest fitting factor of the scan
    for (int i = -6 * stepsPerDecade; i <= 6 * stepsPerDecade; ++i) {
      const double k = std::pow(10.0, i * step);
      if (fits(times(c.base, k), c.ranges) && (!nearest || std::fabs(i * step) < *nearest))
        nearest = std::fabs(i * step);
    }
    const auto scaling = design::scaleWithin(c.base, c.ranges);
    if (const auto* conflict = std::get_if<design::ScalingConflict>(&scaling)) {
      ++refused;
      EXPECT_FALSE(nearest.has_value()) << "the scan found a factor that fits at 10^" << *nearest;
      EXPECT_GT(conflict->lower.factor, conflict->upper.factor);
      continue;
    }
    const design::Scaling s = std::get<design::Scaling>(scaling);
    const Parts p = design::scaledParts(c.base, s, c.ranges);
    EXPECT_TRUE(fits(p, c.ranges)) << s.factor;
    // The scan's grid may miss a narrow window of fitting factors, never a wider one.
    if (nearest) {
      EXPECT_LE(std::fabs(std::log10(s.factor)), *nearest + 1e-12);
    }
    EXPECT_EQ(s.limit == design::ScaleLimit::none, s.factor == 1);
    moved += s.factor != 1;
    // The same branch: R2/R1 and C1/C2 kept, and with them f and Q.
    const std::optional<design::Response> before = design::respond(c.base);
    const std::optional<design::Response> after = design::respond(p);
    ASSERT_TRUE(before && after);
    EXPECT_NEAR(after->frequency / before->frequency, 1, 1e-12);
    // A second way: the branch's admittance as the stage solves it, at any
    // frequency, is the one before over the factor, so its peak and width are too.
    for (const double f : {before->frequency / 3, before->frequency, before->frequency * 2.5}) {
      const std::complex<double> y = design::branchAdmittance(c.base, design::OpAmp{}, f);
      const std::complex<double> scaled = design::branchAdmittance(p, design::OpAmp{}, f) * s.factor;
      EXPECT_NEAR(std::abs(scaled / y - 1.0), 0, 1e-9) << f;
    }
    ASSERT_EQ(after->q.has_value(), before->q.has_value());
    if (before->q) {
      EXPECT_NEAR(*after->q / *before->q, 1, 1e-12);
    }
  }
  // Both kinds of answer, and bands moved as well as kept, were tried.
  EXPECT_GE(refused, 40);
  EXPECT_GE(moved, 100);
}

// What holds each factor: the octave bands' lowest held by C1 at its top,
// highest by C2 at its bottom, the middle ones at R1 as asked; the 1 kHz band
// at the least R1 where that is above its own, at the largest R2 below.
TEST(Scaling, EachLimitNamesThePartThatMeetsIt) {
  const PartRanges film{1e-9, 1e-6, 100, 1e6};
  const auto base = [](double frequency) { return design::idealParts({frequency, design::qForOctaves(1), 1e3, 1e5}); };
  const auto at = [&](double frequency, const PartRanges& r) {
    return std::get<design::Scaling>(design::scaleWithin(base(frequency), r));
  };
  EXPECT_EQ(at(31.62, film).limit, design::ScaleLimit::c1Top);
  EXPECT_EQ(design::scaledParts(base(31.62), at(31.62, film), film).c1, 1e-6);
  EXPECT_EQ(at(1000, film).limit, design::ScaleLimit::none);
  EXPECT_EQ(at(15849, film).limit, design::ScaleLimit::c2Bottom);
  EXPECT_NEAR(at(15849, film).factor, 0.145, 0.001);
  PartRanges high = film;
  high.rLow = 2e3;
  EXPECT_EQ(at(1000, high).limit, design::ScaleLimit::r1Least);
  EXPECT_EQ(design::scaledParts(base(1000), at(1000, high), high).r1, 2e3);
  PartRanges low = film;
  low.rHigh = 50e3;
  EXPECT_EQ(at(1000, low).limit, design::ScaleLimit::r2Most);
  EXPECT_DOUBLE_EQ(at(1000, low).factor, 0.5);
}

// The joint choice within the ranges: of every candidate (the capacitors'
// neighbours of the scaled ideal within the capacitors' range, every R1 of
// half to twice the band's own within the resistors', every R2 with R2/R1
// within jointRatios up to the largest R2) none scores less than the plan's,
// and the plan's parts lie within the ranges.
TEST(Scaling, TheJointChoiceIsTheBestOfEveryCandidateWithinTheRanges) {
  std::mt19937_64 random(2026);
  const std::vector<const char*> capacitorSeries{"E6", "E12", "E24"};
  const std::vector<const char*> resistorSeries{"E24", "E96"};
  int planned = 0;
  for (const Case& c : randomCases(150, 7)) {
    const design::Series cs = *design::findSeries(capacitorSeries[random() % 3]);
    const design::Series rs = *design::findSeries(resistorSeries[random() % 2]);
    const std::optional<design::Response> base = design::respond(c.base);
    ASSERT_TRUE(base && base->q);
    design::PlanRequest request{*base->q, c.base.r1, c.base.r2, design::PartChoice{}, std::nullopt, c.ranges};
    request.parts.capacitors = cs;
    request.parts.resistors = rs;
    const design::BandPlanner planner(request);
    std::optional<design::BandPlan> plan;
    try {
      plan = planner.plan(base->frequency);
    } catch (const design::PlanRefusal& refusal) {
      EXPECT_EQ(refusal.reason, design::PlanRefusal::Reason::noScaling);
      continue;
    }
    const design::Targets& t = plan->targets;
    const PartRanges& r = c.ranges;
    const double low = std::max(r.r1Low > 0 ? r.r1Low : t.r1 / 2, r.rLow);
    const double high = std::min(std::isfinite(r.r1High) ? r.r1High : 2 * t.r1, r.rHigh);
    const design::RatioRange ratios = design::jointRatios(t.q, t.r1, t.r2);
    const auto score = [&](const Parts& p) -> std::optional<double> {
      const std::optional<design::Response> got = design::respond(p);
      if (!got) return std::nullopt;
      const double q = got->q ? *got->q / t.q - 1 : 1e9;
      return std::pow(got->frequency / t.frequency - 1, 2) + q * q;
    };
    double best = std::numeric_limits<double>::infinity();
    const design::Neighbours n1 = design::neighbours(cs, plan->ideal.c1);
    const design::Neighbours n2 = design::neighbours(cs, plan->ideal.c2);
    for (const double c1 : {n1.below, n1.above}) {
      for (const double c2 : {n2.below, n2.above}) {
        if (!inside(c1, r.cLow, r.cHigh) || !inside(c2, r.cLow, r.cHigh)) continue;
        for (const double r1 : low <= high ? design::members(rs, low, high) : std::vector<double>{}) {
          for (const double r2 : design::members(rs, r1 * ratios.low, r1 * ratios.high)) {
            if (r2 > r.rHigh) continue;
            best = std::min(best, score({c1, c2, r1, r2}).value_or(best));
          }
        }
      }
    }
    if (!std::isfinite(best)) {
      EXPECT_FALSE(plan->standard.has_value());
      continue;
    }
    ++planned;
    ASSERT_TRUE(plan->standard.has_value());
    EXPECT_EQ(score(plan->standard->parts), best);
    EXPECT_TRUE(fits(plan->standard->parts, r));
  }
  EXPECT_GE(planned, 60);
}

}  // namespace
