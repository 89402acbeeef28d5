#include "console/number_format.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "console/powers_of_ten.hpp"

namespace console {

namespace {

// |v| rounded to shownDigits significant digits: d1 d2 ... d16 x 10^(exponent-15).
struct RoundedDecimal {
  std::array<char, shownDigits> digits{};
  int exponent = 0;
};

// The exponent written by to_chars after its 'e': "e+05", "e-308".
int readScientificExponent(const char* e, const char* end) {
  int magnitude = 0;
  for (const char* c = e + 2; c < end; ++c) magnitude = magnitude * 10 + (*c - '0');
  return e[1] == '-' ? -magnitude : magnitude;
}

// __extension__: the 128-bit integer is a GCC and Clang extension.
__extension__ typedef unsigned __int128 u128;

constexpr std::array<u128, maxExactPowerOfTen + 1> integerPowersOfTen = powersOfTen<u128>();

// floor(p * log10(2)) for |p| <= 1650 (log10(2) in 18-bit fixed point).
constexpr int floorLog10Pow2(int p) { return (p * 78913) >> 18; }
static_assert(floorLog10Pow2(0) == 0 && floorLog10Pow2(3) == 0 && floorLog10Pow2(4) == 1);
static_assert(floorLog10Pow2(-1) == -1 && floorLog10Pow2(-3) == -1 && floorLog10Pow2(-4) == -2);

// Decimal digits two at a time, in 32-bit steps.
constexpr std::array<char, 200> digitPairs = [] {
  std::array<char, 200> table{};
  for (int i = 0; i < 100; ++i) {
    table[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    table[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return table;
}();

void putFourDigits(std::uint32_t x, char* out) {
  std::memcpy(out, &digitPairs[x / 100 * 2], 2);
  std::memcpy(out + 2, &digitPairs[x % 100 * 2], 2);
}

void putEightDigits(std::uint32_t x, char* out) {
  putFourDigits(x / 10000, out);
  putFourDigits(x % 10000, out + 4);
}

// The 16 digits of d (below 10^16).
void putSixteenDigits(std::uint64_t d, std::array<char, shownDigits>& out) {
  constexpr std::uint64_t eightDigits = 100'000'000;
  putEightDigits(static_cast<std::uint32_t>(d / eightDigits), out.data());
  putEightDigits(static_cast<std::uint32_t>(d % eightDigits), out.data() + 8);
}

// The short way to the exact rounding, by integer arithmetic, for a (normal)
// from 10^-7 up to 10^16, where a x 10^(15-E) is an integer of at most 127
// bits times a power of two: its integer part is the 16 digits before rounding
// and what is shifted out decides the rounding, exactly, halfway toward zero.
// It takes the calculator's own values (about 40 instead of 150 ns each).
// FormatNumber.RandomDoublesMatchTheExactRounding and
// FormatNumber.ExactTiesRoundTowardZeroAndTheirNeighboursDoNot prove it gives
// the digits of roundTo16Exactly: both ways against one exact reference, on
// values that take each of them.
std::optional<RoundedDecimal> roundTo16ByIntegers(double a) {
  const auto bits = std::bit_cast<std::uint64_t>(a);
  const int biased = static_cast<int>(bits >> 52);
  if (biased == 0) return std::nullopt;
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int e2 = biased - 1075;  // a = m x 2^e2
  // a lies in [2^p, 2^(p+1)), so its decimal exponent is E0 or E0 + 1.
  const int e0 = floorLog10Pow2(biased - 1023);
  if (e0 < -7 || e0 > shownDigits - 1) return std::nullopt;
  constexpr std::uint64_t sixteenDigits = 10'000'000'000'000'000;
  for (int e = e0; e <= e0 + 1 && e <= shownDigits - 1; ++e) {
    // a x 10^(15-e) = n x 2^e2
    const u128 n = m * integerPowersOfTen[static_cast<std::size_t>(shownDigits - 1 - e)];
    std::uint64_t d = 0;
    bool up = false;
    if (e2 >= 0) {
      d = static_cast<std::uint64_t>(n << e2);  // an integer below 2^54: nothing to round
    } else {
      // n >> (shift - 1) still fits in 64 bits: the digits and the halving
      // bit; above half when that bit is set and anything below it too.
      const int shift = -e2;  // at most 77 here
      const auto halves = static_cast<std::uint64_t>(n >> (shift - 1));
      d = halves >> 1;
      up = (halves & 1) != 0 && (static_cast<u128>(halves) << (shift - 1)) != n;
    }
    if (d >= sixteenDigits) continue;  // the exponent is e + 1
    RoundedDecimal r;
    r.exponent = e;
    if (up && ++d == sixteenDigits) {
      r.digits.fill('0');
      r.digits[0] = '1';
      ++r.exponent;
      return r;
    }
    putSixteenDigits(d, r.digits);
    return r;
  }
  return std::nullopt;
}

// Is a (finite, > 0) exactly halfway between two neighbours of the 16-digit
// grid of decimal exponent e? With a = m * 2^q, m odd, the halfway points are
// (2k+1) * 5^j * 2^(j-1) with j = e - 15, so a tie needs q == j - 1 and, for
// j >= 1, 5^j dividing m. The latter never happens: a >= 10^e would need
// m >= 2 * 10^15 * 5^j, beyond 2^53 for any j >= 1. For j <= 0 every odd m
// qualifies.
bool isExactTie(double a, int exponent) {
  const auto bits = std::bit_cast<std::uint64_t>(a);
  constexpr std::uint64_t fractionMask = (std::uint64_t{1} << 52) - 1;
  const int biased = static_cast<int>(bits >> 52);
  std::uint64_t m = bits & fractionMask;
  int q = -1074;
  if (biased != 0) {
    m |= std::uint64_t{1} << 52;
    q = biased - 1075;
  }
  q += std::countr_zero(m);
  const int j = exponent - 15;
  return j <= 0 && q == j - 1;
}

// Rounds the exact value of a (finite, > 0) to 16 significant digits, exact
// ties toward zero. Twenty-one correctly rounded digits settle the rounding
// unless digits 17 to 21 read "50000"; only then is the exact value consulted.
RoundedDecimal roundTo16Exactly(double a) {
  RoundedDecimal r;
  std::array<char, 40> buf{};
  // "d.dddddddddddddddddddde+XXX"
  const auto wide = std::to_chars(buf.data(), buf.data() + buf.size(), a, std::chars_format::scientific, 20);
  r.digits[0] = buf[0];
  for (std::size_t i = 1; i < r.digits.size(); ++i) r.digits[i] = buf[i + 1];
  r.exponent = readScientificExponent(buf.data() + 22, wide.ptr);
  const std::string_view rest(buf.data() + 2 + 15, 5);

  if (rest < "50000") return r;
  if (rest == "50000") {
    if (isExactTie(a, r.exponent)) return r;
    // Not a tie, so round-to-nearest of the exact value is unambiguous.
    const auto narrow = std::to_chars(buf.data(), buf.data() + buf.size(), a, std::chars_format::scientific, 15);
    r.digits[0] = buf[0];
    for (std::size_t i = 1; i < r.digits.size(); ++i) r.digits[i] = buf[i + 1];
    r.exponent = readScientificExponent(buf.data() + 17, narrow.ptr);
    return r;
  }
  // Above halfway: add one unit in the 16th digit.
  std::size_t i = r.digits.size();
  while (i > 0 && r.digits[i - 1] == '9') r.digits[--i] = '0';
  if (i > 0) {
    ++r.digits[i - 1];
  } else {
    r.digits[0] = '1';
    ++r.exponent;
  }
  return r;
}

// How many of the 16 digits are significant: all but the trailing zeros
// (the first digit is never zero).
int significantDigits(const std::array<char, shownDigits>& digits) {
  int n = shownDigits;
  while (n > 1 && digits[static_cast<std::size_t>(n - 1)] == '0') --n;
  return n;
}

RoundedDecimal roundTo16(double a) {
  if (const std::optional<RoundedDecimal> r = roundTo16ByIntegers(a)) return *r;
  return roundTo16Exactly(a);
}

Text formatNonFinite(double v) {
  // The calculator raises errors before such values arise; these texts only
  // keep a stray one printable.
  if (std::isnan(v)) return " NaN";
  return v < 0 ? "-Inf" : " Inf";
}

// The exponent part written at `out`: the letter, the sign, |e| in at least
// two digits (three from 100 on); returns its length.
std::size_t putExponentPart(int e, char* out) {
  char* at = out;
  *at++ = exponentLetter;
  *at++ = e < 0 ? '-' : '+';
  const int magnitude = e < 0 ? -e : e;
  if (magnitude >= 100) *at++ = static_cast<char>('0' + magnitude / 100);
  *at++ = static_cast<char>('0' + magnitude / 10 % 10);
  *at++ = static_cast<char>('0' + magnitude % 10);
  return static_cast<std::size_t>(at - out);
}

}  // namespace

Text formatNumber(double v) {
  if (!std::isfinite(v)) return formatNonFinite(v);
  return Text(standardText(numberDigits(v)).view());
}

NumberDigits numberDigits(double v) {
  NumberDigits d;
  d.negative = v < 0;  // negative zero gets a blank
  if (v == 0) {
    d.digits[0] = '0';
    d.count = 1;
    return d;
  }
  const RoundedDecimal r = roundTo16(std::fabs(v));
  d.digits = r.digits;
  d.count = significantDigits(r.digits);
  d.exponent = r.exponent;
  return d;
}

bool takesExponentForm(const NumberDigits& d) {
  const int placesAfterPoint = std::max(d.count - 1 - d.exponent, 0);
  return placesAfterPoint > shownDigits || d.exponent > shownDigits - 1;
}

Text exponentPart(int exponent) {
  std::array<char, 8> part{};
  return Text(part.data(), putExponentPart(exponent, part.data()));
}

NumberChars standardText(const NumberDigits& d) {
  const int n = d.count;
  const int e = d.exponent;
  // Whole runs of 16 digits are copied, from a padded copy into a scratch
  // area wide enough for them; the size says how many characters count.
  std::array<char, 2 * shownDigits> digits{};
  std::memcpy(digits.data(), d.digits.data(), shownDigits);
  std::array<char, 3 * shownDigits> out{};
  out[0] = d.negative ? '-' : ' ';
  std::size_t size = 0;
  if (!takesExponentForm(d)) {
    if (e >= n - 1) {
      // The digits and the zeros up to the units place: the first e + 1 of the 16.
      std::memcpy(&out[1], digits.data(), shownDigits);
      size = static_cast<std::size_t>(e + 2);
    } else if (e >= 0) {
      const auto point = static_cast<std::size_t>(e + 2);
      std::memcpy(&out[1], digits.data(), shownDigits);
      out[point] = '.';
      std::memcpy(&out[point + 1], &digits[point - 1], shownDigits);
      size = static_cast<std::size_t>(n + 2);
    } else {
      const auto first = static_cast<std::size_t>(1 - e);  // after the point and -e - 1 zeros
      out[1] = '.';
      std::memset(&out[2], '0', shownDigits);
      std::memcpy(&out[first], digits.data(), shownDigits);
      size = first + static_cast<std::size_t>(n);
    }
  } else {
    out[1] = digits[0];
    size = 2;
    if (n > 1) {
      out[2] = '.';
      std::memcpy(&out[3], &digits[1], shownDigits);
      size = static_cast<std::size_t>(n + 2);
    }
    size += putExponentPart(e, &out[size]);
  }
  NumberChars chars;
  std::memcpy(chars.chars.data(), out.data(), chars.chars.size());
  chars.size = size;
  return chars;
}

}  // namespace console
