#include "console/number_text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

#include "console/error_trap.hpp"

namespace console {

namespace {

constexpr Location parseOverflow{segment::numberText, 0x0001};
constexpr Location decimalSuffixMismatch{segment::numberText, 0x0002};
constexpr Location radixSuffixMismatch{segment::numberText, 0x0003};
constexpr Location leftCharsNegative{segment::numberText, 0x0004};
constexpr Location leftCharsNoSpace{segment::numberText, 0x0005};
constexpr Location trimLeadingNoSpace{segment::numberText, 0x0006};
constexpr Location trimTrailingNoSpace{segment::numberText, 0x0007};
constexpr Location blanksNegative{segment::numberText, 0x0008};
constexpr Location blanksNoSpace{segment::numberText, 0x0009};

// ---------------------------------------------------------------------------
// Formatting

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

constexpr int maxExactPowerOfTen = 22;  // 5^22 < 2^53: 10^22 is still an exact double

constexpr std::array<u128, maxExactPowerOfTen + 1> integerPowersOfTen = [] {
  std::array<u128, maxExactPowerOfTen + 1> powers{};
  u128 p = 1;
  for (u128& entry : powers) {
    entry = p;
    p *= 10;
  }
  return powers;
}();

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
  for (int i = 1; i < shownDigits; ++i) r.digits[i] = buf[i + 1];
  r.exponent = readScientificExponent(buf.data() + 22, wide.ptr);
  const std::string_view rest(buf.data() + 2 + 15, 5);

  if (rest < "50000") return r;
  if (rest == "50000") {
    if (isExactTie(a, r.exponent)) return r;
    // Not a tie, so round-to-nearest of the exact value is unambiguous.
    const auto narrow = std::to_chars(buf.data(), buf.data() + buf.size(), a, std::chars_format::scientific, 15);
    r.digits[0] = buf[0];
    for (int i = 1; i < shownDigits; ++i) r.digits[i] = buf[i + 1];
    r.exponent = readScientificExponent(buf.data() + 17, narrow.ptr);
    return r;
  }
  // Above halfway: add one unit in the 16th digit.
  int i = shownDigits - 1;
  while (i >= 0 && r.digits[i] == '9') r.digits[i--] = '0';
  if (i >= 0) {
    ++r.digits[i];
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

// ---------------------------------------------------------------------------
// Parsing

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

int radixDigitValue(char c, unsigned radix) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value >= 0 && static_cast<unsigned>(value) < radix ? value : -1;
}

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}
  bool atEnd() const { return pos_ >= s_.size(); }
  char peek() const { return atEnd() ? '\0' : s_[pos_]; }
  void advance() { ++pos_; }
  // In the decimal form blanks are ignored wherever they stand.
  char peekPastBlanks() {
    while (!atEnd() && isBlank(s_[pos_])) ++pos_;
    return peek();
  }
  // The decimal digits from here up to the next other character, taken.
  std::string_view takeDigitRun() {
    const std::size_t first = pos_;
    while (!atEnd() && isDecimalDigit(s_[pos_])) ++pos_;
    return s_.substr(first, pos_ - first);
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

constexpr int keptDigits = 18;
constexpr int exponentLimit = 32767;

// A decimal number as written: kept digits N (at most 18) times 10^scale,
// with the written exponent and the shape that the type suffixes look at.
struct DecimalNumber {
  std::uint64_t mantissa = 0;  // N
  int kept = 0;
  std::int64_t scale = 0;
  int exponent = 0;
  bool negative = false;
  bool anyDigit = false;
  bool point = false;
  bool exponentLetter = false;

  bool integerForm() const { return anyDigit && !point && !exponentLetter; }

  // Whether the integer form's value lies in [-limit-1, limit].
  bool integerFits(std::uint64_t limit) const {
    if (scale > 0) return false;  // dropped integer digits: at least 10^18
    return mantissa <= (negative ? limit + 1 : limit);
  }
};

DecimalNumber readDecimal(Reader& in) {
  DecimalNumber n;
  char c = in.peekPastBlanks();
  if (c == '+' || c == '-') {
    n.negative = c == '-';
    in.advance();
  }
  // Locals rather than members of n: the compiler cannot keep those in
  // registers while it reads characters through a pointer.
  std::uint64_t mantissa = 0;
  int kept = 0;
  std::int64_t scale = 0;
  bool point = false;
  bool anyDigit = false;
  for (c = in.peekPastBlanks(); isDecimalDigit(c) || (c == '.' && !point); c = in.peekPastBlanks()) {
    if (c == '.') {
      in.advance();
      point = true;
      continue;
    }
    // A run of digits (up to a blank or the point): leading zeros, then the
    // digits kept, then the digits dropped.
    std::string_view run = in.takeDigitRun();
    anyDigit = true;
    if (kept == 0) {
      // Leading zeros do not count; after the point they only shift.
      const std::size_t zeros = std::min(run.find_first_not_of('0'), run.size());
      if (point) scale -= static_cast<std::int64_t>(zeros);
      run.remove_prefix(zeros);
    }
    const std::size_t taken = std::min(run.size(), static_cast<std::size_t>(keptDigits - kept));
    for (char digit : run.substr(0, taken)) mantissa = mantissa * 10 + static_cast<std::uint64_t>(digit - '0');
    kept += static_cast<int>(taken);
    if (point) scale -= static_cast<std::int64_t>(taken);
    // Dropped digits before the point still count for the size.
    else scale += static_cast<std::int64_t>(run.size() - taken);
  }
  n.mantissa = mantissa;
  n.kept = kept;
  n.scale = scale;
  n.point = point;
  n.anyDigit = anyDigit;
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    in.advance();
    n.exponentLetter = true;
    bool negativeExponent = false;
    c = in.peekPastBlanks();
    if (c == '+' || c == '-') {
      negativeExponent = c == '-';
      in.advance();
    }
    for (c = in.peekPastBlanks(); isDecimalDigit(c); c = in.peekPastBlanks()) {
      in.advance();
      // Saturates while reading, so that endless digits cannot overflow.
      n.exponent = std::min(n.exponent * 10 + (c - '0'), exponentLimit);
    }
    if (negativeExponent) n.exponent = -n.exponent;
  }
  return n;
}

constexpr std::uint64_t exactMantissaLimit = std::uint64_t{1} << 53;

// The same powers as doubles, every one exact.
constexpr std::array<double, maxExactPowerOfTen + 1> exactPowersOfTen = [] {
  std::array<double, maxExactPowerOfTen + 1> powers{};
  for (std::size_t i = 0; i < powers.size(); ++i) powers[i] = static_cast<double>(integerPowersOfTen[i]);
  return powers;
}();

// The nearest double to N x 10^(scale + exponent), ties to even.
double decimalValue(const DecimalNumber& n) {
  if (n.kept == 0) return 0.0;
  const std::int64_t power = n.scale + n.exponent;
  // The value lies in [10^(kept+power-1), 10^(kept+power)).
  const std::int64_t magnitude = power + n.kept;
  if (magnitude > 310) raiseError(error::overflow, parseOverflow);
  double value = 0.0;
  if (n.mantissa <= exactMantissaLimit && power >= -maxExactPowerOfTen && power <= maxExactPowerOfTen) {
    // The short way, for typed values with few digits (half the time of the
    // general one): both operands are exact doubles, so the one rounding of
    // the product or quotient is the correct one.
    // ParseNumber.ShortWayAgreesWithTheGeneralConversion proves it gives the
    // bits of the general way below.
    const double scaleFactor = exactPowersOfTen[static_cast<std::size_t>(power < 0 ? -power : power)];
    const auto exactMantissa = static_cast<double>(n.mantissa);
    value = power < 0 ? exactMantissa / scaleFactor : exactMantissa * scaleFactor;
  } else if (magnitude >= -330) {
    // "<N>e<power>": N has at most 18 digits, power at most 4 and a sign.
    std::array<char, 32> text{};
    char* digitsEnd = std::to_chars(text.data(), text.data() + 20, n.mantissa).ptr;
    *digitsEnd = 'e';
    const char* end = std::to_chars(digitsEnd + 1, text.data() + text.size(), power).ptr;
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Out of range leaves value alone: beyond the largest double, or below
    // half the smallest subnormal (which rounds to zero, no error).
    if (ec == std::errc::result_out_of_range) {
      if (magnitude > 0) raiseError(error::overflow, parseOverflow);
      value = 0.0;
    }
  }
  return n.negative ? -value : value;
}

double parseDecimal(Reader& in) {
  const DecimalNumber n = readDecimal(in);
  const char suffix = in.peekPastBlanks();
  if ((suffix == '%' && !(n.integerForm() && n.integerFits(32767))) ||
      (suffix == '&' && !(n.integerForm() && n.integerFits(2147483647))))
    raiseError(error::typeMismatch, decimalSuffixMismatch);
  return decimalValue(n);
}

// After the "&": "&H" hexadecimal, "&O" or a bare "&" octal.
double parseRadix(Reader& in) {
  unsigned radix = 8;
  const char letter = in.peek();
  if (letter == 'H' || letter == 'h') {
    radix = 16;
    in.advance();
  } else if (letter == 'O' || letter == 'o') {
    in.advance();
  }
  bool negative = false;
  if (in.peek() == '+' || in.peek() == '-') {
    negative = in.peek() == '-';
    in.advance();
  }
  // Wider digits wrap in P (their result is ours to choose); the written
  // value saturates, enough for the suffix ranges.
  std::uint32_t p = 0;
  std::uint64_t written = 0;
  constexpr std::uint64_t writtenCap = std::uint64_t{1} << 40;
  bool anyDigit = false;
  for (int d = radixDigitValue(in.peek(), radix); d >= 0; d = radixDigitValue(in.peek(), radix)) {
    in.advance();
    anyDigit = true;
    p = p * radix + static_cast<std::uint32_t>(d);
    written = std::min(written * radix + static_cast<std::uint64_t>(d), writtenCap);
  }
  if (negative) p = ~p + 1;
  const char suffix = in.peek();
  const bool shortForm = anyDigit && suffix != '&' && (p >> 16) == 0;
  if (suffix == '%' || suffix == '&') {
    const std::uint64_t limit = suffix == '%' ? 32767 : 2147483647;
    const bool fits = anyDigit && (shortForm || written <= (negative ? limit + 1 : limit));
    if (!fits) raiseError(error::typeMismatch, radixSuffixMismatch);
  }
  if (shortForm) return static_cast<std::int16_t>(static_cast<std::uint16_t>(p));
  return static_cast<std::int32_t>(p);
}

Text checkedText(std::string_view s, Location where) {
  if (s.size() > maxTextLength) raiseError(error::outOfStringSpace, where);
  return Text(s);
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

double parseNumber(std::string_view s) {
  Reader in(s);
  while (in.peek() == ' ' || in.peek() == '\t' || in.peek() == '\n') in.advance();
  if (in.peek() == '&') {
    in.advance();
    return parseRadix(in);
  }
  return parseDecimal(in);
}

Text leftChars(std::string_view s, int n) {
  if (n < 0) raiseError(error::illegalFunctionCall, leftCharsNegative);
  return checkedText(s.substr(0, static_cast<std::size_t>(n)), leftCharsNoSpace);
}

Text trimLeading(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  return checkedText(first == std::string_view::npos ? std::string_view{} : s.substr(first), trimLeadingNoSpace);
}

Text trimTrailing(std::string_view s) {
  const std::size_t last = s.find_last_not_of(' ');
  return checkedText(last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1),
                     trimTrailingNoSpace);
}

Text blanks(int n) {
  if (n < 0) raiseError(error::illegalFunctionCall, blanksNegative);
  if (static_cast<std::size_t>(n) > maxTextLength) raiseError(error::outOfStringSpace, blanksNoSpace);
  return Text(static_cast<std::size_t>(n), ' ');
}

}  // namespace console
