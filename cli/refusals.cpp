/*
 * Turns a PlanRefusal thrown by a BandPlanner into an InputError that quotes the argument at
 * fault, gives the figures and says what to choose instead. The two wrappers at the end call the
 * planner and catch the refusal; refusalText builds the message and refusedOptions the options to
 * blame. Both switch on the same reason, so a new reason needs a case in each. The wording follows
 * how the user asked: in octaves where QAsked has them, otherwise as a Q.
 */
#include "cli/refusals.hpp"

#include <cmath>
#include <cstdlib>

#include "cli/arguments.hpp"
#include "cli/part_ranges.hpp"
#include "report/quantity.hpp"

namespace design::cli {

namespace {

// The fewest digits, 4 or more, that show `below` as a text that reads as
// less than `above` and differs from the text of `above`.
int digitsToTellApart(double below, double above) {
  constexpr int mostDigits = 17;  // enough to tell any two doubles apart
  int digits = 4;
  // Tries 4 to 16 digits and falls through to 17 without a test. With 4.99996 below 5, rounding to
  // 4 or 5 digits gives 5, which is not less; 6 digits show 4.99996.
  for (; digits < mostDigits; ++digits) {
    const std::string shown = report::formatPlain(below, digits);
    // The text is read back because rounding may lift it to `above`. Comparing the texts as well
    // covers 4.9996 against 5.0004, which both round to 5 at 4 digits although 5 is less than
    // 5.0004.
    if (std::strtod(shown.c_str(), nullptr) < above && shown != report::formatPlain(above, digits)) break;
  }
  return digits;
}

// "a band 1/3 octave wide", for the messages about a width asked for in octaves.
std::string bandWidthText(const QAsked& q) { return "a band " + report::octavesText(*q.octaves) + " wide"; }

std::string outOfReachText(const Targets& t, const QAsked& q, double largestQ) {
  const std::string resistors = resistorsText(t.r1, t.r2);
  // Where the resistors give no Q there is no narrowest band to quote, so a width in octaves is
  // then reported as a Q below.
  if (largestQ > 0 && q.octaves) {
    // Shown rounded up, so that the width shown is one that can be had.
    const double narrowest = octavesForQ(largestQ);
    // One unit of the fourth significant digit. For 0.123456 the step is 10^(-1-3) = 0.0001, and
    // rounding up gives 0.1235; rounding down would offer a band that is still out of reach.
    const double step = std::pow(10.0, std::floor(std::log10(narrowest)) - 3);
    return q.argument + ": " + bandWidthText(q) + " is out of reach with " + resistors +
           ": the narrowest band they give is " + report::formatPlain(std::ceil(narrowest / step) * step) +
           " octaves; choose a wider band, a larger R2 or a smaller R1";
  }
  // Both numbers share these digits, so the Q asked for does not read as equal to the largest one.
  const int digits = digitsToTellApart(largestQ, t.q);
  std::string message = q.argument + ": Q " + report::formatPlain(t.q, digits) + " is out of reach with " + resistors;
  if (largestQ > 0) {
    // The bound depends on the ratio alone: R2 at 100 times R1 gives half of 10, which is 5.
    message += ": the largest Q they give is " + report::formatPlain(largestQ, digits) +
               " (never more than \u00bd\u00b7\u221a(R2/R1) = " + report::formatPlain(0.5 * std::sqrt(t.r2 / t.r1)) +
               "); choose a larger R2 or a smaller R1";
  } else {
    message += ": they give no Q at all; choose an R2 many times R1";
  }
  return message;
}

// What is too low: the Q, or for a width in octaves the band, too wide.
std::string tooLowText(const Targets& t, const QAsked& q) {
  const std::string resistors = resistorsText(t.r1, t.r2);
  if (q.octaves) return q.argument + ": " + bandWidthText(q) + " is too wide for " + resistors;
  return q.argument + ": Q " + report::formatPlain(t.q) + " is too low for " + resistors;
}

std::string tooLowRemedy(const QAsked& q) { return q.octaves ? "choose a narrower band" : "choose a larger Q"; }

}  // namespace

// Blames both options where frequency and Q together cause the refusal, and one where changing the
// other would not help.
std::vector<std::string_view> refusedOptions(const PlanRefusal& refusal, const FrequencyAsked& f, const QAsked& q) {
  switch (refusal.reason) {
    case PlanRefusal::Reason::qOutOfReach:
    case PlanRefusal::Reason::qTooLowAtAnyFrequency: return {q.option};
    case PlanRefusal::Reason::beyondArithmetic:
    case PlanRefusal::Reason::qTooLowHere: return {f.option, q.option};
    case PlanRefusal::Reason::frequencyTooHigh: return {f.option};
    case PlanRefusal::Reason::noScaling: return noScalingOptions(refusal);
  }
  return {};
}

std::string resistorsText(double r1, double r2) {
  return "R1 " + report::formatQuantity(r1, report::Unit::ohm) + " and R2 " +
         report::formatQuantity(r2, report::Unit::ohm);
}

std::string refusalText(const PlanRefusal& refusal, const std::string& frequencyArgument, const QAsked& q) {
  const Targets& t = refusal.targets;
  // The refusal marks which capacitor came out smaller, and the two names must stay opposite,
  // since one message uses both.
  const std::string smallerName = refusal.smallerIsC2 ? "C2" : "C1";
  const std::string largerName = refusal.smallerIsC2 ? "C1" : "C2";
  switch (refusal.reason) {
    case PlanRefusal::Reason::qOutOfReach: return outOfReachText(t, q, refusal.largestQ);
    // The ratio of the capacitors does not depend on frequency here, so the message leaves the
    // frequency out.
    case PlanRefusal::Reason::qTooLowAtAnyFrequency:
      return tooLowText(t, q) + ": C1 would be more than a million times C2 at any frequency; " + tooLowRemedy(q);
    case PlanRefusal::Reason::beyondArithmetic:
      return frequencyArgument + " with " + q.argument + " and " + resistorsText(t.r1, t.r2) +
             ": the capacitors would lie beyond the range of the arithmetic (about 1e\u00b1300)";
    case PlanRefusal::Reason::qTooLowHere:
      // Two limits are broken at once here, the ratio of a million and the floor of 1 pF, so both
      // are explained. The remedy is about the Q, although the frequency is quoted too.
      return tooLowText(t, q) + ": " + largerName + " would be more than a million times " + smallerName + ", and at " +
             frequencyArgument + " " + smallerName + " would be " +
             report::formatQuantity(refusal.smaller, report::Unit::farad) +
             ", below 1 pF, where the board's own capacitance takes over; " + tooLowRemedy(q);
    case PlanRefusal::Reason::frequencyTooHigh:
      return frequencyArgument + " is too high for " +
             (q.octaves ? bandWidthText(q) : "Q " + report::formatPlain(t.q)) + " with " + resistorsText(t.r1, t.r2) +
             ": " + smallerName + " would be " + report::formatQuantity(refusal.smaller, report::Unit::farad) +
             ", below 1 pF, where the board's own capacitance takes over; choose a lower frequency, "
             "smaller resistors or a " +
             (q.octaves ? "narrower band" : "larger Q");
    case PlanRefusal::Reason::noScaling: return noScalingText(refusal, frequencyArgument);
  }
  return {};
}

// Translates PlanRefusal alone; other exceptions pass through unchanged. The refusal is caught by
// reference and its text built before the new exception leaves.
Parts idealOrRefuse(const BandPlanner& planner, double frequency, const FrequencyAsked& f, const QAsked& q) {
  try {
    return planner.ideal(frequency);
  } catch (const PlanRefusal& refusal) {
    throw InputError(refusalText(refusal, f.argument, q), refusedOptions(refusal, f, q));
  }
}

BandPlan planOrRefuse(const BandPlanner& planner, double frequency, const FrequencyAsked& f, const QAsked& q,
                      std::uint64_t band) {
  try {
    return planner.plan(frequency, band);
  } catch (const PlanRefusal& refusal) {
    throw InputError(refusalText(refusal, f.argument, q), refusedOptions(refusal, f, q));
  }
}

}  // namespace design::cli
