#include "console/number_parse.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "console/error_trap.hpp"
#include "console/powers_of_ten.hpp"

namespace console {

namespace {

constexpr Location parseOverflow{segment::numberText, 0x0001};
constexpr Location decimalSuffixMismatch{segment::numberText, 0x0002};
constexpr Location radixSuffixMismatch{segment::numberText, 0x0003};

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

constexpr std::array<double, maxExactPowerOfTen + 1> exactPowersOfTen = powersOfTen<double>();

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

}  // namespace

double parseNumber(std::string_view s) {
  Reader in(s);
  while (in.peek() == ' ' || in.peek() == '\t' || in.peek() == '\n') in.advance();
  if (in.peek() == '&') {
    in.advance();
    return parseRadix(in);
  }
  return parseDecimal(in);
}

}  // namespace console
