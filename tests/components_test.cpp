/*
 * Checks the calculation that turns a Q, a frequency and two resistances into two capacitances and
 * an inductance, and the texts made from the results. A record built by typed() holds kilohms;
 * computeComponents rewrites its resistances to ohms in place, and toKilohms takes them back for
 * the next prompt. The tests therefore look at the record as well as at the returned values, also
 * after a fault, which arrives as a RunError whose offset is the number of the failing step. The
 * last tests cover the two text forms: defaultText with the full digits and resultText cut short.
 */
#include "calculator/components.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "calculator/reactance.hpp"
#include "console/error_trap.hpp"
#include "console/number_format.hpp"

namespace {

using calculator::ComponentValues;
using calculator::computeComponents;
using calculator::defaultText;
using calculator::DesignValues;
using calculator::resultText;

// from_chars rounds to the closest double, so exact comparisons with the result are meaningful.
// Text it cannot read leaves the value at 0, with no report.
double nearest(std::string_view decimal) {
  double value = 0;
  std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
  return value;
}

// The three result lines as the main loop prints them.
struct Lines {
  std::string c1;
  std::string c2;
  std::string inductance;
};

Lines linesOf(const ComponentValues& v) {
  // No blank follows the equals sign, because resultText brings its own first character, a blank
  // or a minus: "C1 = 53.051nF" but "C1 =-53.051nF".
  return {"  C1 =" + resultText(v.c1) + "nF", "  C2 =" + resultText(v.c2) + "nF",
          "  Inductance of Gyrator =" + resultText(v.inductance) + "mH"};
}

// Design values as the main loop holds them after the prompts: r1 and r2 in
// kilohms.
constexpr DesignValues typed(double q, double frequency, double r1, double r2) { return {q, frequency, r1, r2}; }

// Inputs in kilohms and the complete lines expected for them, label and unit included, so that a
// change in spacing fails too.
struct Example {
  DesignValues values;
  std::string_view c1;
  std::string_view c2;
  std::string_view inductance;
};

// C1 depends on Q and frequency alone, while C2 also divides by the product of the resistances. So
// R1 = -1 turns only C2 negative, and 10 with 10 kilohms gives the default results, since 10 * 10
// = 1 * 100.
TEST(ComputeComponents, WorkedExamples) {
  constexpr std::string_view defaultC1 = "  C1 = 53.051nF";
  constexpr std::string_view defaultC2 = "  C2 = 4.7746nF";
  constexpr std::string_view defaultL = "  Inductance of Gyrator = 477.46mH";
  const std::array cases{
      Example{typed(3, 1000, 1, 100), defaultC1, defaultC2, defaultL},
      Example{typed(8, 1000, 1, 100), "  C1 = 19.894nF", "  C2 = 12.732nF", "  Inductance of Gyrator = 1273.2mH"},
      Example{typed(3, 16000, 1, 100), "  C1 = 3.3157nF", "  C2 = .29841nF", "  Inductance of Gyrator = 29.841mH"},
      Example{typed(3, 31.25, 1, 100), "  C1 = 1697.6nF", "  C2 = 152.78nF", "  Inductance of Gyrator = 15278.mH"},
      // Exponent-form values keep their exponent.
      Example{typed(3, 1000000, 1, 100), "  C1 = 5.3051D-02nF", "  C2 = 4.7746D-03nF",
              "  Inductance of Gyrator = .47746mH"},
      // A value of a million or more keeps its whole integer part.
      Example{typed(3, 0.1, 1, 100), "  C1 = 530516nF", "  C2 = 47746.nF", "  Inductance of Gyrator = 4774648mH"},
      Example{typed(-3, 1000, 1, 100), "  C1 =-53.051nF", "  C2 =-4.7746nF", "  Inductance of Gyrator =-477.46mH"},
      Example{typed(3, 1000, -1, 100), defaultC1, "  C2 =-4.7746nF", defaultL},
      Example{typed(3, 1000, 10, 10), defaultC1, defaultC2, defaultL},
      // L underflows to zero, and with it C2.
      Example{typed(1e-300, 1e300, 1, 100), "  C1 = 159154nF", "  C2 = 0nF", "  Inductance of Gyrator = 0mH"},
      Example{typed(0.0552, 329.356, 61.767, 86), "  C1 = 8754.1nF", "  C2 = .00502nF",
              "  Inductance of Gyrator = 26.674mH"},
  };
  for (const auto& c : cases) {
    // A copy, because computeComponents changes r1 and r2 and the typed values are still needed
    // for the comparison below.
    DesignValues values = c.values;
    const Lines lines = linesOf(computeComponents(values));
    SCOPED_TRACE(testing::Message() << "Q " << c.values.q << ", frequency " << c.values.frequency << ", R1 "
                                    << c.values.r1 << ", R2 " << c.values.r2);
    EXPECT_EQ(lines.c1, c.c1);
    EXPECT_EQ(lines.c2, c.c2);
    EXPECT_EQ(lines.inductance, c.inductance);
    // Back in ohms for the next pass.
    EXPECT_EQ(values.r1, c.values.r1 * 1000);
    EXPECT_EQ(values.r2, c.values.r2 * 1000);
  }
}

TEST(ComputeComponents, DefaultsGiveExactDoubles) {
  DesignValues values = typed(3, 1000, 1, 100);
  const ComponentValues result = computeComponents(values);
  // Compared without tolerance: a result one bit off fails here even when its shortened text stays
  // the same.
  EXPECT_EQ(result.c1, nearest("53.05164691357562"));
  EXPECT_EQ(result.c2, nearest("4.774648222221805"));
  EXPECT_EQ(result.inductance, nearest("477.4648222221805"));
  EXPECT_EQ(console::formatNumber(result.c1), " 53.05164691357562");
  EXPECT_EQ(console::formatNumber(result.c2), " 4.774648222221805");
  EXPECT_EQ(console::formatNumber(result.inductance), " 477.4648222221805");
}

// The full texts behind some of the shortened lines above: 5.3051D-02 is cut from
// 5.305164691357561D-02, and 4774648 from 4774648.222221805.
TEST(ComputeComponents, StandardTextsWithAnExponentOrSevenIntegerDigits) {
  DesignValues fast = typed(3, 1000000, 1, 100);
  const ComponentValues high = computeComponents(fast);
  EXPECT_EQ(console::formatNumber(high.c1), " 5.305164691357561D-02");
  EXPECT_EQ(console::formatNumber(high.c2), " 4.774648222221805D-03");
  DesignValues slow = typed(3, 0.1, 1, 100);
  EXPECT_EQ(console::formatNumber(computeComponents(slow).inductance), " 4774648.222221805");
}

// With these values the last bit of c2 decides between the fixed and the
// exponent form, and plain double arithmetic gets that bit wrong.
TEST(ComputeComponents, ExtendedPrecisionDecidesTheLastBit) {
  DesignValues values = typed(0.0552, 329.356, 61.767, 86);
  const ComponentValues result = computeComponents(values);
  // Thirteen significant digits, which still fit the fixed form. The next double up needs sixteen
  // and changes to the exponent form.
  EXPECT_EQ(console::formatNumber(result.c2), " .005021560088007");

  // The skip comes after the check of the real result, which holds on every platform; only the
  // comparison with plain double needs expressions that are evaluated in double.
  if (FLT_EVAL_METHOD != 0) GTEST_SKIP() << "double arithmetic is not plain double here";
  // The same steps with every operation rounded to double.
  volatile double q = 0.0552;
  // volatile has the operands read at run time, so the compiler cannot work out the steps that use
  // them in advance.
  volatile double frequency = 329.356;
  const double r1 = 61.767 * 1000;
  const double r2 = 86.0 * 1000;
  const double reactance = q * calculator::reactanceOhmsPerQ;
  const double inductance = reactance / (frequency * 6.2831854);
  // The product, the quotient and the scaling each round here, and the order of the operations
  // matters: another grouping could end on a different last bit.
  const double c2 = inductance / (r2 * r1) * 1000000000;
  // The result is about 0.005, so stepping towards 1.0 means one double up.
  EXPECT_EQ(c2, std::nextafter(result.c2, 1.0));
  EXPECT_EQ(console::formatNumber(c2), " 5.021560088007001D-03");
  EXPECT_EQ(resultText(c2), " 5.0215D-03");
}

// ---------------------------------------------------------------------------
// Faults

struct Fault {
  const char* what;
  DesignValues values;
  console::ErrorCode code;
  // Counted from 1 and compared with the offset in the error's location. The table reaches each
  // step from 1 to 9.
  std::uint16_t step;
  // In ohms once the conversion of that resistance has succeeded, otherwise still as typed.
  double r1After;  // what the record holds afterwards
  double r2After;
};

// A nonzero value over 0 is division by zero, but 0 / 0 counts as overflow. With Q and frequency
// both 0, step 4 divides 0 by 0 and reports overflow; with Q alone 0 the inductance is simply 0,
// and the fault waits until step 6. Large values fail at the first result past about 1.8e308: R1 =
// 2e305 becomes 2e308 in step 1.
TEST(ComputeComponents, FaultsStopAtTheirStep) {
  // Subnormal but not zero, so it faults by size and not as a zero divisor. With both resistances
  // tiny, 1e-307 * 1e-307 is far below the smallest double, yet overflow is expected: the product
  // must not become 0 before the division.
  constexpr double tiny = 1e-310;
  const std::array cases{
      Fault{"Q 0", typed(0, 1000, 1, 100), console::error::divisionByZero, 6, 1000, 100000},
      Fault{"frequency 0", typed(3, 0, 1, 100), console::error::divisionByZero, 4, 1000, 100000},
      Fault{"Q and frequency 0", typed(0, 0, 1, 100), console::error::overflow, 4, 1000, 100000},
      Fault{"R1 0", typed(3, 1000, 0, 100), console::error::divisionByZero, 5, 0, 100000},
      Fault{"R2 0", typed(3, 1000, 1, 0), console::error::divisionByZero, 5, 1000, 0},
      Fault{"Q and R1 0", typed(0, 1000, 0, 100), console::error::overflow, 5, 0, 100000},
      Fault{"L underflowed to 0, R1 0", typed(1e-300, 1e300, 0, 100), console::error::overflow, 5, 0, 100000},
      Fault{"tiny frequency", typed(3, tiny, 1, 100), console::error::overflow, 4, 1000, 100000},
      // Step 1 leaves r1 as typed and r2 in kilohms; step 2 leaves r1 in ohms.
      Fault{"R1 too large", typed(3, 1000, 2e305, 100), console::error::overflow, 1, 2e305, 100},
      Fault{"negative R1 too large", typed(3, 1000, -2e305, 100), console::error::overflow, 1, -2e305, 100},
      Fault{"R2 too large", typed(3, 1000, 1, 2e305), console::error::overflow, 2, 1000, 2e305},
      Fault{"Q too large", typed(1e306, 1000, 1, 100), console::error::overflow, 3, 1000, 100000},
      Fault{"C2 quotient too large", typed(3, 1000, tiny, tiny), console::error::overflow, 5, tiny * 1000, tiny * 1000},
      Fault{"C1 quotient too large", typed(1e-110, tiny, 1, 100), console::error::overflow, 6, 1000, 100000},
      Fault{"c1 too large", typed(1e-10, 1e-300, 1, 100), console::error::overflow, 7, 1000, 100000},
      Fault{"c2 too large", typed(3, 1000, 1e-308, 100), console::error::overflow, 8, 1e-308 * 1000, 100000},
      Fault{"inductance too large", typed(1e300, 1e-4, 1, 100), console::error::overflow, 9, 1000, 100000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DesignValues values = c.values;
    // Keeps the error beyond the catch block, so that a case that raises nothing is noticed too.
    std::optional<console::RunError> raised;
    try {
      computeComponents(values);
    } catch (const console::RunError& e) {
      raised = e;
    }
    // Must be an ASSERT, since the lines below dereference the optional. A failure ends the whole
    // test, including the cases after this one.
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->code(), c.code);
    EXPECT_EQ(raised->location().segment, console::segment::components);
    EXPECT_EQ(raised->location().offset, c.step);
    EXPECT_EQ(values.r1, c.r1After);
    EXPECT_EQ(values.r2, c.r2After);
    EXPECT_EQ(values.q, c.values.q);
    EXPECT_EQ(values.frequency, c.values.frequency);
  }
}

// r2 is still 100 kilohms when step 1 fails, and toKilohms divides it all the same: 100 / 1000 is
// shown as .1.
TEST(ComputeComponents, AStepOneFaultLeavesR2InKilohms) {
  DesignValues values = typed(3, 1000, 2e305, 100);
  EXPECT_THROW(computeComponents(values), console::RunError);
  calculator::toKilohms(values);
  EXPECT_EQ(defaultText(values.r2), ".1");
}

TEST(ComputeComponents, KilohmsRoundTripThroughOhms) {
  // A fresh record already holds ohms, which is why toKilohms can come first and give 1 and 100.
  DesignValues values;
  calculator::toKilohms(values);
  EXPECT_EQ(defaultText(values.r1), "1");
  EXPECT_EQ(defaultText(values.r2), "100");
  // Stands for a typed answer: kilohms go in, 2200 ohms come out, and the next prompt offers 2.2
  // again.
  values.r1 = 2.2;
  computeComponents(values);
  EXPECT_EQ(values.r1, 2200);
  calculator::toKilohms(values);
  EXPECT_EQ(defaultText(values.r1), "2.2");
}

// ---------------------------------------------------------------------------
// Number texts

struct TextCase {
  double value;
  std::string_view text;
};

// Only the leading blank goes; a minus stays. 0.008582 shows that the default offered can differ
// from what was typed, as the standard text gives sixteen digits.
TEST(DefaultText, IsTheStandardTextWithoutItsBlank) {
  const std::array cases{
      TextCase{3, "3"},       TextCase{1000, "1000"}, TextCase{1, "1"},
      TextCase{100, "100"},   TextCase{0.47, ".47"},  TextCase{0.008582, "8.581999999999999D-03"},
      TextCase{-2.5, "-2.5"}, TextCase{0, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(defaultText(c.value), c.text) << c.value;
}

// defaultText cuts the standard text in place; trimming both ends of
// formatNumber's text is the general way, and gives the same text.
TEST(DefaultText, IsTheTrimmedStandardTextForEveryDouble) {
  const auto general = [](double v) { return console::trimLeading(console::trimTrailing(console::formatNumber(v))); };
  std::vector<double> values{0.0,
                             -0.0,
                             1e-300,
                             -1e300,
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
  // The fixed seed gives the same values in every run, so a failure can be repeated.
  std::mt19937_64 random(20270103);
  for (int i = 0; i < 20000; ++i) {
    // Random bits instead of a random number spread the values over all exponents and both signs,
    // subnormals included.
    const double v = std::bit_cast<double>(random());
    if (!std::isnan(v)) values.push_back(v);
  }
  // Texts are compared, not numbers, so NaN and -0.0 can be checked like the rest.
  for (const double v : values) EXPECT_EQ(defaultText(v), general(v)) << v;
}

// The cut keeps seven characters, sign or blank included, and drops digits without rounding.
// Cutting 4774648.2 there would leave 477464, a tenth of the value, so the integer part stays
// whole. Cutting .0000012345 would leave only zeros, so 1.2345D-06 is shown, while .00001 just
// fits.
TEST(ResultText, NeverShowsAWrongMagnitude) {
  const std::array cases{
      // The 7-character cut where it keeps the value right.
      TextCase{53.05164691357562, " 53.051"},
      TextCase{0.2984155138888628, " .29841"},
      TextCase{-4.774648222221805, "-4.7746"},
      TextCase{15278.87431110978, " 15278."},
      TextCase{0.005021560088007, " .00502"},
      TextCase{123456.7, " 123456"},
      TextCase{0.00001, " .00001"},
      TextCase{0, " 0"},
      TextCase{2, " 2"},
      // The whole integer part where the cut would drop integer digits.
      TextCase{4774648.222221805, " 4774648"},
      TextCase{-4774648.222221805, "-4774648"},
      TextCase{1000000, " 1000000"},
      // The exponent kept after the cut mantissa.
      TextCase{0.05305164691357561, " 5.3051D-02"},
      TextCase{-0.05305164691357561, "-5.3051D-02"},
      TextCase{1e20, " 1D+20"},
      TextCase{DBL_MAX, " 1.7976D+308"},
      // A fixed form whose cut keeps no nonzero digit takes the exponent form.
      TextCase{0.0000012345, " 1.2345D-06"},
      TextCase{-0.0000012345, "-1.2345D-06"},
      TextCase{0.000001, " 1D-06"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resultText(c.value), c.text) << "standard text \"" << console::formatNumber(c.value) << "\"";
}

}  // namespace
