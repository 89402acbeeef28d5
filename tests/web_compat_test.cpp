// The web page's stand-ins for the double conversions of <charconv>
// (web/compat/double_chars.hpp) give the texts and values of the real ones.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "web/compat/double_chars.hpp"

namespace {

// Pairs of helpers write the same double, one through std::to_chars and the other through
// gyrator_compat, and the tests demand identical characters. sampleDoubles feeds the tests of the
// shortest forms and of the moderate precisions, while the high precisions, the exact buffer sizes
// and the reading use values picked by hand. Where a test calls the conversions directly, it also
// checks the error code or the end pointer, which are part of the contract as much as the text is.
std::string realShortest(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  return {buf, r.ptr};
}
// The error code is checked here because a refused conversion returns the end of the buffer as
// ptr, and the text alone would not say why it differs.
std::string compatShortest(double v) {
  char buf[64];
  const auto r = gyrator_compat::toCharsShortestScientific(buf, buf + sizeof buf, v);
  EXPECT_EQ(r.ec, std::errc{});
  return {buf, r.ptr};
}
// With no format given, the shorter of fixed and scientific wins: 100000 gives "1e+05", five chars
// against six.
std::string realPlain(double v) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return {buf, r.ptr};
}
std::string compatPlain(double v) {
  char buf[400];
  const auto r = gyrator_compat::toCharsShortest(buf, buf + sizeof buf, v);
  EXPECT_EQ(r.ec, std::errc{});
  return {buf, r.ptr};
}
// Besides the decimals, a text needs at most 8 chars: sign, first digit, point, 'e', exponent sign
// and three exponent digits. The 32 spare chars cover that.
std::string realPrecise(double v, int precision) {
  std::string buf(static_cast<std::size_t>(precision) + 32, '\0');
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific, precision);
  return {buf.data(), r.ptr};
}
std::string compatPrecise(double v, int precision) {
  char buf[128];
  const auto r = gyrator_compat::toCharsScientific(buf, buf + sizeof buf, v, precision);
  return {buf, r.ptr};
}

// Random bit patterns, powers of two (where the shortest text is hardest),
// the edges of the range and some everyday values.
std::vector<double> sampleDoubles() {
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0,
                                0.1,
                                0.3,
                                2.5,
                                1e23,
                                5e-324,
                                2.2250738585072014e-308,
                                std::numeric_limits<double>::max(),
                                9.5,
                                0.95,
                                999999999999999.9};
  // From the smallest subnormal, 2^-1074, to the largest finite power of two, 2^1023; ldexp gives
  // each exactly.
  for (int e = -1074; e <= 1023; ++e) values.push_back(std::ldexp(1.0, e));
  // The fixed seed repeats the same samples on each run, so a failure can be reproduced.
  std::mt19937_64 random(13);
  for (int i = 0; i < 40000; ++i) {
    const double v = std::bit_cast<double>(random());
    // Patterns whose exponent bits are all ones are infinities or NaNs, about 1 in 2048, and are
    // dropped.
    if (std::isfinite(v)) values.push_back(v);
  }
  // Random bit patterns spread over all exponents and rarely land in this ordinary range, so it
  // gets samples of its own.
  std::uniform_real_distribution<double> everyday(0.0, 1e6);
  for (int i = 0; i < 10000; ++i) values.push_back(everyday(random));
  return values;
}

// For 5e-324 the first try, with no decimals, already reads back. ASSERT stops at the first
// mismatch instead of reporting thousands, and hexfloat shows the exact double.
TEST(WebCompat, ShortestScientificTextIsTheLibrarys) {
  for (const double v : sampleDoubles()) ASSERT_EQ(compatShortest(v), realShortest(v)) << std::hexfloat << v;
}

// For 2.5 the scientific "2.5e+00" has two digits and exponent 0, hence one decimal and the
// shorter "2.5"; 1e23 stays "1e+23" because its fixed text has 24 chars.
TEST(WebCompat, ShortestPlainTextIsTheLibrarys) {
  for (const double v : sampleDoubles()) ASSERT_EQ(compatPlain(v), realPlain(v)) << std::hexfloat << v;
}

TEST(WebCompat, ScientificTextsOfAGivenPrecisionAreTheLibrarys) {
  for (const double v : sampleDoubles()) {
    ASSERT_EQ(compatPrecise(v, 15), realPrecise(v, 15)) << std::hexfloat << v;
    // Past the 17 digits that identify a double, its exact expansion shows: 0.1 gives
    // 1.00000000000000005551e-01.
    ASSERT_EQ(compatPrecise(v, 20), realPrecise(v, 20)) << std::hexfloat << v;
  }
}

// Texts longer than any fixed buffer: a double's exact decimal expansion
// reaches 767 significant digits, and a precision may ask for more.
TEST(WebCompat, ScientificTextsOfAHighPrecisionAreTheLibrarys) {
  const std::vector<double> values = {
      5e-324, -2.2250738585072014e-308, std::numeric_limits<double>::max(), 0.1, 1.0 / 3.0,
      -0.0,   std::ldexp(1.0, -1000)};
  for (const double v : values) {
    // The largest double is an integer of 309 digits, so even at 400 decimals the text must be
    // padded with zeros.
    for (const int precision : {400, 767, 1000}) {
      std::string real(1100, '\0');
      std::string compat(1100, '\0');
      const auto r = std::to_chars(real.data(), real.data() + real.size(), v, std::chars_format::scientific, precision);
      const auto c = gyrator_compat::toCharsScientific(compat.data(), compat.data() + compat.size(), v, precision);
      ASSERT_EQ(c.ec, std::errc{}) << std::hexfloat << v << " precision " << precision;
      ASSERT_EQ(std::string(compat.data(), c.ptr), std::string(real.data(), r.ptr))
          << std::hexfloat << v << " precision " << precision;
    }
  }
}

// As the library's: a range just long enough takes the text with no room for a
// NUL, and one char less takes nothing and says so.
TEST(WebCompat, AScientificTextFillsARangeOfItsLengthAndRefusesAShorterOne) {
  // At precision 15 the text of -1/7 has 22 chars, sign and "e-01" included, so 22 must be
  // accepted and 21 refused.
  for (const int precision : {15, 500}) {
    const std::string expected = realPrecise(-1.0 / 7.0, precision);
    std::string exact(expected.size(), '#');
    const auto fits =
        gyrator_compat::toCharsScientific(exact.data(), exact.data() + exact.size(), -1.0 / 7.0, precision);
    EXPECT_EQ(fits.ec, std::errc{});
    EXPECT_EQ(fits.ptr, exact.data() + exact.size());
    EXPECT_EQ(exact, expected);
    std::string shorter(expected.size() - 1, '#');
    const auto refused =
        gyrator_compat::toCharsScientific(shorter.data(), shorter.data() + shorter.size(), -1.0 / 7.0, precision);
    EXPECT_EQ(refused.ec, std::errc::value_too_large);
    EXPECT_EQ(refused.ptr, shorter.data() + shorter.size());
  }
}

TEST(WebCompat, ReadingGivesTheLibrarysValueAndRangeErrors) {
  // 9007199254740993 is 2^53 + 1, halfway between two doubles, and rounds to the even
  // 9007199254740992. 3e-324 rounds up to the smallest subnormal while 2e-324 falls to zero and is
  // a range error; 0e999 is a true zero and no error.
  const std::vector<std::string> texts = {"1e5",
                                          "123456789012345678e-20",
                                          "17976931348623157e292",
                                          "2e308",
                                          "1e-400",
                                          "4e-324",
                                          "2e-324",
                                          "3e-324",
                                          "0e999",
                                          "5e-325",
                                          "9007199254740993e0",
                                          "1e-320"};
  for (const std::string& text : texts) {
    double real = -1.0;
    // A range error leaves the value alone, so both sides must still hold this -1.0 afterwards.
    double compat = -1.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), real);
    const auto c = gyrator_compat::fromChars(text.data(), text.data() + text.size(), compat);
    EXPECT_EQ(c.ec, r.ec) << text;
    EXPECT_EQ(c.ptr, r.ptr) << text;
    // Comparing bits also tells 0.0 from -0.0, which == would treat as equal.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(compat), std::bit_cast<std::uint64_t>(real)) << text;
  }
}

}  // namespace
