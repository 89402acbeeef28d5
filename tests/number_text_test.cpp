#include "console/number_format.hpp"
#include "console/number_parse.hpp"
#include "console/text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "console/error_trap.hpp"

namespace {

using console::formatNumber;
using console::parseNumber;

constexpr double largest = std::numeric_limits<double>::max();

double nearest(std::string_view decimal) {
  double value = 0;
  std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
  return value;
}

// The code of the error that f raises, or nothing; the location must lie in
// the number text service.
template <typename F>
std::optional<console::ErrorCode> raisedBy(F f) {
  try {
    f();
  } catch (const console::RunError& e) {
    EXPECT_EQ(e.location().segment, console::segment::numberText);
    return e.code();
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// formatNumber

struct FormatCase {
  double value;
  std::string_view text;
};

TEST(FormatNumber, StandardTexts) {
  const std::array cases{
      FormatCase{3, " 3"},
      FormatCase{1000, " 1000"},
      FormatCase{-2.5, "-2.5"},
      FormatCase{0.5, " .5"},
      FormatCase{0.1, " .1"},
      FormatCase{1.0 / 3, " .3333333333333333"},
      FormatCase{1e15, " 1000000000000000"},
      FormatCase{1e16, " 1D+16"},
      FormatCase{1e-16, " .0000000000000001"},
      FormatCase{1e-17, " 1D-17"},
      FormatCase{1.5e-16, " 1.5D-16"},
      FormatCase{0.01234567890123456, " 1.234567890123456D-02"},
      FormatCase{1e23, " 9.999999999999999D+22"},
      FormatCase{largest, " 1.797693134862316D+308"},
      FormatCase{std::numeric_limits<double>::denorm_min(), " 4.940656458412465D-324"},
      FormatCase{0.005021560088007, " .005021560088007"},
      FormatCase{std::nextafter(0.005021560088007, 1.0), " 5.021560088007001D-03"},
      FormatCase{0.0, " 0"},
      FormatCase{-0.0, " 0"},
      FormatCase{0.0009765625, " .0009765625"},
      FormatCase{0.00000095367431640625, " 9.5367431640625D-07"},
      FormatCase{1.0000000000000002, " 1"},
      FormatCase{0.9999999999999999, " .9999999999999999"},
      FormatCase{0.008582, " 8.581999999999999D-03"},
      FormatCase{6.2831854, " 6.2831854"},
      // Three exponent digits from 100 on, in both directions.
      FormatCase{1e100, " 1D+100"},
      FormatCase{-1.25e-100, "-1.25D-100"},
      FormatCase{123456789012345678.0, " 1.234567890123457D+17"},
      FormatCase{9999999999999998.0, " 9999999999999998"},
      FormatCase{-53.05164691357562, "-53.05164691357562"},
      // The rounding carries through every digit into the exponent.
      FormatCase{1e-305, " 1D-305"},
      FormatCase{0.3, " .3"},
      // The double above 10^23 shows as " 1D+23", which reads back as the
      // double below, shown in the finer grid of the decade below.
      FormatCase{0x1.52d02c7e14af7p+76, " 1D+23"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
}

TEST(FormatNumber, NonFiniteValuesStayPrintable) {
  EXPECT_EQ(formatNumber(std::numeric_limits<double>::infinity()), " Inf");
  EXPECT_EQ(formatNumber(-std::numeric_limits<double>::infinity()), "-Inf");
  EXPECT_EQ(formatNumber(std::numeric_limits<double>::quiet_NaN()), " NaN");
}

// The exact decimal expansion of a double, rounded to 16 digits with exact
// halfway cases toward zero: worked out digit by digit, independently of the
// shortcut that formatNumber takes.
struct Reference {
  std::string digits;  // 16 digits, trailing zeros kept
  int exponent = 0;
  bool tie = false;
};

Reference exactReference(double a) {
  std::array<char, 1000> buf{};
  // Every double's expansion ends within 767 significant digits.
  const auto end = std::to_chars(buf.data(), buf.data() + buf.size(), a, std::chars_format::scientific, 800).ptr;
  const std::string_view text(buf.data(), static_cast<std::size_t>(end - buf.data()));
  const std::size_t e = text.find('e');
  std::string all = std::string(1, text[0]) + std::string(text.substr(2, e - 2));
  Reference r;
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), end, r.exponent);
  r.digits = all.substr(0, 16);
  const std::string_view dropped = std::string_view(all).substr(16);
  const bool restZero = dropped.find_first_not_of('0', 1) == std::string_view::npos;
  r.tie = dropped[0] == '5' && restZero;
  if (dropped[0] > '5' || (dropped[0] == '5' && !restZero)) {
    int i = 15;
    while (i >= 0 && r.digits[static_cast<std::size_t>(i)] == '9') r.digits[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) {
      r.digits[0] = '1';
      ++r.exponent;
    } else {
      ++r.digits[static_cast<std::size_t>(i)];
    }
  }
  return r;
}

// The significant digits of a standard text, without trailing zeros.
std::string shownDigits(std::string_view text) {
  std::string digits;
  for (char c : text.substr(0, text.find('D')))
    if (c >= '0' && c <= '9') digits += c;
  digits.erase(0, digits.find_first_not_of('0'));
  digits.erase(digits.find_last_not_of('0') + 1);
  return digits;
}

std::string withoutTrailingZeros(std::string digits) {
  digits.erase(digits.find_last_not_of('0') + 1);
  return digits;
}

// formatNumber against the reference: the same digits, a text that reads
// back as the reference's decimal, and the shape of a standard text.
void checkAgainstReference(double v) {
  const Reference r = exactReference(std::fabs(v));
  const console::Text text = formatNumber(v);
  ASSERT_EQ(shownDigits(text), withoutTrailingZeros(r.digits)) << text;
  const double expected = nearest(r.digits + "e" + std::to_string(r.exponent - 15));
  ASSERT_EQ(parseNumber(text), v < 0 ? -expected : expected) << text;
  // Below a power of ten the read-back double may fall into the finer grid of
  // the decade below.
  if (withoutTrailingZeros(r.digits) != "1") {
    ASSERT_EQ(formatNumber(parseNumber(text)), text);
  }
  ASSERT_LE(text.size(), 23u);
  ASSERT_EQ(text[0], v < 0 ? '-' : ' ');
  ASSERT_NE(text.back(), ' ');
}

TEST(FormatNumber, RandomDoublesMatchTheExactRounding) {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> moderate(0.0, 1e6);
  for (int i = 0; i < 100000; ++i) {
    // Any bit pattern: every exponent range, subnormals included.
    const double any = std::bit_cast<double>(random());
    if (std::isfinite(any) && any != 0) checkAgainstReference(any);
    checkAgainstReference(moderate(random) + 1e-3);
    const auto subnormal = std::bit_cast<double>(random() & ((std::uint64_t{1} << 52) - 1));
    if (subnormal != 0) checkAgainstReference(subnormal);
  }
}

// Exact halfway cases: v = m * 2^(e-16) with m odd and v in [10^e, 10^(e+1)).
// With m < 2^53 they exist for e from -8 to 15 only.
TEST(FormatNumber, ExactTiesRoundTowardZeroAndTheirNeighboursDoNot) {
  std::mt19937_64 random(7);
  int ties = 0;
  for (int e = -8; e <= 15; ++e) {
    const double low = std::pow(10.0, e);
    const double high = std::pow(10.0, e + 1);
    const double lowM = std::ceil(std::ldexp(low, 16 - e));
    const double highM = std::min(std::ldexp(high, 16 - e), std::ldexp(1.0, 53));
    for (int i = 0; i < 200; ++i) {
      auto m = static_cast<std::uint64_t>(
          lowM + std::floor(static_cast<double>(random() % 1000000007) / 1000000007.0 * (highM - lowM)));
      m |= 1;
      const double v = std::ldexp(static_cast<double>(m), e - 16);
      if (v < low || v >= high) continue;
      const Reference r = exactReference(v);
      ASSERT_TRUE(r.tie) << v;
      ++ties;
      checkAgainstReference(v);
      checkAgainstReference(-v);
      checkAgainstReference(std::nextafter(v, 0.0));
      checkAgainstReference(std::nextafter(v, high));
      EXPECT_NE(formatNumber(v), formatNumber(std::nextafter(v, high)));
    }
  }
  EXPECT_GT(ties, 2000);
}

TEST(FormatNumber, HalfwayAndNearlyHalfwayValues) {
  const std::array cases{
      FormatCase{0.10001373291015625, " .1000137329101562"},
      FormatCase{std::nextafter(0.10001373291015625, 1.0), " .1000137329101563"},
      FormatCase{1000000000000000.5, " 1000000000000000"},
      // Toward zero, not to even.
      FormatCase{1000000000000001.5, " 1000000000000001"}, FormatCase{-1000000000000001.5, "-1000000000000001"},
      FormatCase{std::ldexp(1.0, -23), " 1.192092895507812D-07"},
      FormatCase{std::ldexp(1.0, -24), " 5.960464477539062D-08"},
      // Twenty-one digits end in "50000" but the exact value is no tie.
      FormatCase{0x1.54a29e485bd35p+9, " 681.2704554031721"},        // 681.27045540317214999959...
      FormatCase{0x1.7921b8ccd608cp+8, " 377.1317260763688"},        // 377.13172607636875000025...
      FormatCase{0x1.6db7cc64ca4ap-794, " 1.371165158053587D-239"},  // 1.37116515805358749999538...
      FormatCase{0x1.68e4c2b1fb43bp-800, " 2.11418349920702D-241"},  // 2.11418349920701950000169...
  };
  for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
}

// The shortest digits that read back as a double are its 16-digit rounding
// only where the doubles are spaced closer than that grid: in [1, 2) they
// are (2^-52 < 10^-15), in [8, 10) they are not (2^-49 > 10^-15), and so on
// in every decade. And a power of ten as the shortest digits may stand for a
// double just below it.
TEST(FormatNumber, ShortestDigitsOnlyWhereTheyAreTheExactRounding) {
  const std::array cases{
      // Spacing below the grid.
      FormatCase{1.1, " 1.1"},
      FormatCase{1.999999999999999, " 1.999999999999999"},
      FormatCase{1.234567890123456, " 1.234567890123456"},
      FormatCase{0x1.7eeff2903fb0bp+66, " 1.103741605731203D+20"},
      FormatCase{0x1.f87f74cfa5168p-34, " 1.147095363526501D-10"},
      // Spacing above the grid: the shortest digits are 8.18771917354847,
      // 8.9916244827637, 9.03292098514727e20 and 8.84293318455745e-10.
      FormatCase{0x1.0601cba3e7216p+3, " 8.187719173548469"},
      FormatCase{0x1.1fbb63446c41ap+3, " 8.991624482763701"},
      FormatCase{0x1.87bd918e051bap+69, " 9.032920985147269D+20"},
      FormatCase{0x1.e6253879d27dep-31, " 8.842933184557449D-10"},
      FormatCase{8.1, " 8.1"},
      FormatCase{9.999999999999998, " 9.999999999999998"},
      // Powers of ten and their neighbours.
      FormatCase{1000, " 1000"},
      FormatCase{999.9999999999999, " 999.9999999999999"},
      FormatCase{1e22, " 1D+22"},
      FormatCase{0x1.0f0cf064dd591p+73, " 9.999999999999998D+21"},
      FormatCase{0x1.0f0cf064dd593p+73, " 1D+22"},
      FormatCase{0.1, " .1"},
      FormatCase{0.09999999999999999, " 9.999999999999999D-02"},
      FormatCase{1e-5, " .00001"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
    checkAgainstReference(c.value);
  }
  // Every power of ten's double and its neighbours, in every decade.
  for (int e = -323; e <= 308; ++e) {
    double v = nearest("1e" + std::to_string(e));
    for (int i = 0; i < 3; ++i) v = std::nextafter(v, 0.0);
    for (int i = 0; i < 7; ++i, v = std::nextafter(v, largest)) checkAgainstReference(v);
  }
}

// ---------------------------------------------------------------------------
// parseNumber

struct ParseCase {
  std::string_view text;
  double value;
};

TEST(ParseNumber, DecimalForm) {
  const std::array cases{
      ParseCase{"3", 3},
      ParseCase{" 12 ", 12},
      ParseCase{".5", 0.5},
      ParseCase{"1.2.3", 1.2},
      ParseCase{"4.7k", 4.7},
      ParseCase{"1,5", 1},
      ParseCase{"2D-2", 0.02},
      ParseCase{"1e 3", 1000},
      ParseCase{"+7", 7},
      ParseCase{" 1 000", 1000},
      ParseCase{"- 5", -5},
      ParseCase{"\t\n 1\r2 . 5 d + 1", 125},
      ParseCase{"1E", 1},
      ParseCase{"1E+", 1},
      ParseCase{"1e-", 1},
      ParseCase{"", 0},
      ParseCase{"abc", 0},
      ParseCase{"-", 0},
      ParseCase{".", 0},
      ParseCase{"E5", 0},
      ParseCase{"0E99999", 0},
      ParseCase{"00012.50", 12.5},
      ParseCase{"0.000123", 0.000123},
      ParseCase{"1.7976931348623157E308", largest},
      ParseCase{"-1.7976931348623157E308", -largest},
      // Just below the first value that rounds to infinity, once cut to 18 digits.
      ParseCase{"1.797693134862315809E308", largest},
      ParseCase{"1E-400", 0},
      ParseCase{"1E-320", 1e-320},
      ParseCase{"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
      // Exactly half the smallest subnormal: the tie goes to even, zero.
      ParseCase{"2.4703282292062327208828439643411068e-324", 0},
      ParseCase{"1e-99999999999999999", 0},
      // The 18th significant digit is the last one that counts.
      ParseCase{"9007199254740993.00001", 9007199254740992.0},
      ParseCase{"1.00000000000000011102230246251566", 1.0},
      ParseCase{"1.000000000000000120", 1.0000000000000002},
      ParseCase{"12345678901234567891", 12345678901234567800.0},
      ParseCase{"0.00001234567890123456789", 0.0000123456789012345678},
      ParseCase{"5#", 5},
      ParseCase{"5!", 5},
      ParseCase{"2.5#", 2.5},
      ParseCase{"50%", 50},
      ParseCase{"5 %", 5},
      ParseCase{"12&", 12},
      ParseCase{"-32768%", -32768},
      ParseCase{"32767%", 32767},
      ParseCase{"-0%", 0},
      ParseCase{"2147483647&", 2147483647},
      ParseCase{"-2147483648&", -2147483648.0},
      ParseCase{"1.5?", 1.5},
  };
  for (const auto& c : cases) EXPECT_EQ(parseNumber(c.text), c.value) << c.text;
}

// Up to 2^53 with a power of ten up to 22 parseNumber takes a short way;
// every such number must read as the general decimal conversion reads it.
TEST(ParseNumber, ShortWayAgreesWithTheGeneralConversion) {
  std::mt19937_64 random(20261223);
  for (int i = 0; i < 200000; ++i) {
    // Every length up to the 18 digits that count, on both sides of the short
    // way's 2^53.
    const std::uint64_t mantissa = (random() >> (4 + random() % 60)) % 1000000000000000000;
    const int power = static_cast<int>(random() % 51) - 25;
    const std::string text = std::to_string(mantissa) + "e" + std::to_string(power);
    double general = 0;
    std::from_chars(text.data(), text.data() + text.size(), general);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(parseNumber(text)), std::bit_cast<std::uint64_t>(general)) << text;
  }
  for (const std::string_view edge : {"9007199254740992e22", "9007199254740992e-22", "1e-22", "9007199254740993"}) {
    double general = 0;
    std::from_chars(edge.data(), edge.data() + edge.size(), general);
    EXPECT_EQ(parseNumber(edge), general) << edge;
  }
}

TEST(ParseNumber, ZeroMantissaGivesPositiveZero) {
  for (std::string_view text : {"-0", "-", "-0.000E5", "- .", ""})
    EXPECT_FALSE(std::signbit(parseNumber(text))) << text;
}

struct ErrorCase {
  std::string_view text;
  console::ErrorCode code;
};

TEST(ParseNumber, RefusedValuesRaise) {
  using console::error::overflow;
  using console::error::typeMismatch;
  const std::array cases{
      ErrorCase{"1.797693134862316E308", overflow},
      ErrorCase{"-1.797693134862316E308", overflow},
      // Largest double plus half a unit in its last place: the first to round to infinity.
      ErrorCase{"1.79769313486231581E308", overflow},
      ErrorCase{"1E99999", overflow},
      ErrorCase{"1E309", overflow},
      ErrorCase{"1E400#", overflow},
      ErrorCase{"1E400xyz%", overflow},
      ErrorCase{"1E99999999999999999999999999-400", overflow},
      ErrorCase{"2.5%", typeMismatch},
      ErrorCase{"1E2%", typeMismatch},
      ErrorCase{"40000%", typeMismatch},
      ErrorCase{"32768%", typeMismatch},
      ErrorCase{"-32769%", typeMismatch},
      ErrorCase{"%", typeMismatch},
      ErrorCase{"-%", typeMismatch},
      ErrorCase{"5.&", typeMismatch},
      ErrorCase{"2147483648&", typeMismatch},
      ErrorCase{"-2147483649&", typeMismatch},
      ErrorCase{"12345678901234567890%", typeMismatch},
      // The suffix is judged before the size.
      ErrorCase{"1E400%", typeMismatch},
      ErrorCase{"1E400 &", typeMismatch},
  };
  for (const auto& c : cases) EXPECT_EQ(raisedBy([&] { parseNumber(c.text); }), c.code) << c.text;
}

TEST(ParseNumber, LeftoverDigitsStillCountForTheSize) {
  // A 1 with 40000 zeros before the point, times 10^-32767: 10^7233.
  const std::string huge = "1" + std::string(40000, '0') + "E-99999";
  EXPECT_EQ(raisedBy([&] { parseNumber(huge); }), console::error::overflow);
  // 40000 zeros after the point, then 1, times 10^32767: 10^-7234.
  EXPECT_EQ(parseNumber("." + std::string(40000, '0') + "1E99999"), 0.0);
  EXPECT_EQ(parseNumber("." + std::string(300, '0') + "25E302"), 25.0);
}

TEST(ParseNumber, EndlessInputIsReadInOnePass) {
  const std::string digits(1 << 20, '7');
  EXPECT_EQ(raisedBy([&] { parseNumber(digits); }), console::error::overflow);
  EXPECT_EQ(parseNumber("0." + digits), 0.777777777777777777);
  EXPECT_EQ(parseNumber("1E-" + digits), 0.0);
  EXPECT_EQ(parseNumber(std::string(1 << 20, ' ') + "5"), 5.0);
  EXPECT_EQ(parseNumber("&H" + digits), parseNumber("&H" + digits));
}

TEST(ParseNumber, RadixForm) {
  const std::array cases{
      ParseCase{"&H1F", 31},
      ParseCase{"&h1f", 31},
      ParseCase{"&o17", 15},
      ParseCase{"&17", 15},
      ParseCase{"&HFFFF", -1},
      ParseCase{"&H8000", -32768},
      ParseCase{"&HFFFF&", 65535},
      ParseCase{"&H10000", 65536},
      ParseCase{"&H-10", -16},
      ParseCase{"&H+10", 16},
      ParseCase{"  &H10", 16},
      ParseCase{"&HFFFF%", -1},
      ParseCase{"&HFFFF#", -1},
      ParseCase{"&HFFFFFFFF", -1},
      ParseCase{"&H7FFFFFFF&", 2147483647},
      ParseCase{"&H80000000", -2147483648.0},
      ParseCase{"&H-8000%", -32768},
      ParseCase{"&H-1%", -1},
      ParseCase{"&777", 511},
      ParseCase{"&18", 1},
      // Blanks end the radix form; what follows is ignored.
      ParseCase{"&H1F 5", 31},
      ParseCase{"&H1F %", 31},
      ParseCase{"&H", 0},
      ParseCase{"&8", 0},
      ParseCase{"&O8", 0},
      ParseCase{"&H-", 0},
      ParseCase{"&8&", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parseNumber(c.text), c.value) << c.text;
}

TEST(ParseNumber, RadixSuffixesThatDoNotFitRaise) {
  for (std::string_view text : {"&H%", "&%", "&&", "&H&", "&H10000%", "&H-8001%", "&HFFFFFFFF&", "&H-80000001&",
                                // A carriage return is not skipped before the "&": the decimal form
                                // reads no digits and takes the "&" as its suffix.
                                "\r&H10"})
    EXPECT_EQ(raisedBy([&] { parseNumber(text); }), console::error::typeMismatch) << text;
}

TEST(ParseNumber, TypedValuesComeBackWithTheirDigits) {
  const std::array<std::pair<std::string_view, std::string_view>, 6> cases{{
      {"2.2", " 2.2"},
      {"0.008582", " 8.581999999999999D-03"},
      {"9764781.8", " 9764781.800000001"},
      {"53.05164691357562", " 53.05164691357562"},
      {"-0.047", "-.047"},
      {"1E16", " 1D+16"},
  }};
  for (const auto& [typed, shown] : cases) EXPECT_EQ(formatNumber(parseNumber(typed)), shown) << typed;
}

// ---------------------------------------------------------------------------
// Text operations

TEST(TextOperations, ShapeNumberTexts) {
  EXPECT_EQ(console::leftChars(" 53.05164691357562", 7), " 53.051");
  EXPECT_EQ(console::leftChars("abc", 7), "abc");
  EXPECT_EQ(console::leftChars("abc", 0), "");
  EXPECT_EQ(console::leftChars("abc", 3), "abc");
  EXPECT_EQ(console::trimLeading(" 3"), "3");
  EXPECT_EQ(console::trimLeading("\tx"), "\tx");
  EXPECT_EQ(console::trimLeading("   "), "");
  EXPECT_EQ(console::trimLeading(""), "");
  EXPECT_EQ(console::trimLeading("  a b "), "a b ");
  EXPECT_EQ(console::trimTrailing("ab  "), "ab");
  EXPECT_EQ(console::trimTrailing("ab\t"), "ab\t");
  EXPECT_EQ(console::trimTrailing("   "), "");
  EXPECT_EQ(console::trimTrailing(""), "");
  EXPECT_EQ(console::blanks(40), std::string(40, ' '));
  EXPECT_EQ(console::blanks(0), "");
  EXPECT_EQ(console::blanks(32767).size(), 32767u);
}

TEST(TextOperations, RefusedCountsAndOversizedResultsRaise) {
  using console::error::illegalFunctionCall;
  using console::error::outOfStringSpace;
  const std::string oversized(console::maxTextLength + 1, 'x');
  EXPECT_EQ(raisedBy([] { console::leftChars("abc", -1); }), illegalFunctionCall);
  EXPECT_EQ(raisedBy([] { console::blanks(-1); }), illegalFunctionCall);
  EXPECT_EQ(raisedBy([] { console::blanks(40000); }), outOfStringSpace);
  EXPECT_EQ(raisedBy([&] { console::leftChars(oversized, 40000); }), outOfStringSpace);
  EXPECT_EQ(raisedBy([&] { console::trimLeading(oversized); }), outOfStringSpace);
  EXPECT_EQ(raisedBy([&] { console::trimTrailing(oversized); }), outOfStringSpace);
  EXPECT_EQ(console::leftChars(oversized, 10), "xxxxxxxxxx");
  EXPECT_EQ(console::trimTrailing(oversized.substr(1) + "  ").size(), console::maxTextLength);
}

}  // namespace
