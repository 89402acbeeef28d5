#include "calculator/components.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "console/error_trap.hpp"
#include "console/number_text.hpp"
#include "platform/pure/extended.hpp"

namespace calculator {

namespace {

using platform::Extended;
using platform::FpFlags;

constexpr double ohmsPerKilohm = 1000;
constexpr double qToReactance = 1000;
constexpr double twoPi = 6.2831854;  // the circuit's own value, not 2*pi
constexpr double nanoPerUnit = 1000000000;
constexpr double milliPerUnit = 1000;

constexpr console::Location stepLocation(std::uint16_t step) { return {console::segment::components, step}; }

// Stops the calculation at this step when it raised a live exception.
void checkStep(const FpFlags& flags, std::uint16_t step) {
  if (flags.divideByZero) console::raiseError(console::error::divisionByZero, stepLocation(step));
  if (flags.invalid || flags.overflow) console::raiseError(console::error::overflow, stepLocation(step));
}

Extended ext(double v) { return Extended::fromDouble(v); }

// The constant factors, loaded once.
const Extended extendedOhmsPerKilohm = ext(ohmsPerKilohm);
const Extended extendedQToReactance = ext(qToReactance);
const Extended extendedTwoPi = ext(twoPi);
const Extended extendedOne = ext(1);
const Extended extendedNanoPerUnit = ext(nanoPerUnit);
const Extended extendedMilliPerUnit = ext(milliPerUnit);

// a * b, rounded once to double when it is stored.
double storeProduct(double a, Extended b, std::uint16_t step) {
  FpFlags flags;
  const double result = multiply(ext(a), b, flags).toDouble(flags);
  checkStep(flags, step);
  return result;
}

// numerator / divisor with the divisor an unrounded extended product.
double storeQuotient(Extended numerator, Extended divisor, FpFlags flags, std::uint16_t step) {
  const double result = divide(numerator, divisor, flags).toDouble(flags);
  checkStep(flags, step);
  return result;
}

}  // namespace

void toKilohms(DesignValues& values) {
  values.r1 = values.r1 / ohmsPerKilohm;
  values.r2 = values.r2 / ohmsPerKilohm;
}

std::optional<double> kilohmsToOhms(double kilohms) {
  FpFlags flags;
  const double ohms = multiply(ext(kilohms), extendedOhmsPerKilohm, flags).toDouble(flags);
  if (flags.any()) return std::nullopt;
  return ohms;
}

ComponentValues computeComponents(DesignValues& values) {
  values.r1 = storeProduct(values.r1, extendedOhmsPerKilohm, 1);
  values.r2 = storeProduct(values.r2, extendedOhmsPerKilohm, 2);
  const double reactance = storeProduct(values.q, extendedQToReactance, 3);
  const Extended frequency = ext(values.frequency);
  const Extended extendedReactance = ext(reactance);

  FpFlags flags;
  const Extended angular = multiply(frequency, extendedTwoPi, flags);
  const double inductance = storeQuotient(extendedReactance, angular, flags, 4);

  flags = {};
  const Extended resistors = multiply(ext(values.r2), ext(values.r1), flags);
  const double c2 = storeQuotient(ext(inductance), resistors, flags, 5);

  flags = {};
  const Extended product = multiply(multiply(frequency, extendedReactance, flags), extendedTwoPi, flags);
  const double c1 = storeQuotient(extendedOne, product, flags, 6);

  ComponentValues result;
  result.c1 = storeProduct(c1, extendedNanoPerUnit, 7);
  result.c2 = storeProduct(c2, extendedNanoPerUnit, 8);
  result.inductance = storeProduct(inductance, extendedMilliPerUnit, 9);
  return result;
}

namespace {

// The parts of a standard text: its sign character, its significant digits and
// the decimal exponent of the first of them.
struct Digits {
  char sign = ' ';
  std::string digits;
  int exponent = 0;
};

Digits digitsOf(std::string_view text) {
  Digits d;
  d.sign = text.front();
  text.remove_prefix(1);
  const std::size_t dPos = text.find('D');
  std::string_view mantissa = text.substr(0, dPos);
  int exponent = 0;
  if (dPos != std::string_view::npos) {
    const std::string_view e = text.substr(dPos + 1);
    for (char c : e.substr(1)) exponent = exponent * 10 + (c - '0');
    if (e.front() == '-') exponent = -exponent;
  }
  const std::size_t point = mantissa.find('.');
  const int integerDigits = static_cast<int>(point == std::string_view::npos ? mantissa.size() : point);
  std::string all;
  for (char c : mantissa)
    if (c != '.') all += c;
  const std::size_t first = all.find_first_not_of('0');
  d.digits = all.substr(first);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  d.exponent = exponent + integerDigits - 1 - static_cast<int>(first);
  return d;
}

// "d.ddddD+ee" with the mantissa cut to 7 characters (a trailing point removed).
console::Text cutExponentForm(const Digits& d) {
  console::Text mantissa(1, d.sign);
  mantissa += d.digits.front();
  if (d.digits.size() > 1) {
    mantissa += '.';
    mantissa += d.digits.substr(1);
  }
  mantissa = console::leftChars(mantissa, 7);
  if (mantissa.back() == '.') mantissa.pop_back();
  const int magnitude = d.exponent < 0 ? -d.exponent : d.exponent;
  mantissa += 'D';
  mantissa += d.exponent < 0 ? '-' : '+';
  if (magnitude < 10) mantissa += '0';
  mantissa += std::to_string(magnitude);
  return mantissa;
}

// s without its trailing (leading) blanks, as trimTrailing (trimLeading) gives it.
std::string_view withoutTrailingBlanks(std::string_view s) {
  const std::size_t last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}
std::string_view withoutLeadingBlanks(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view{} : s.substr(first);
}

}  // namespace

// Both cut the standard text where it stands and keep only what they show:
// a standard text is at most 23 characters, so no cut of it can run out of room.
console::Text resultText(double v) {
  const console::NumberChars chars = console::formatNumberChars(v);
  const std::string_view standard = chars.view();
  const bool exponentForm = standard.find('D') != std::string_view::npos;
  if (exponentForm) return cutExponentForm(digitsOf(standard));
  const std::string_view cut = withoutTrailingBlanks(standard.substr(0, 7));
  const std::size_t point = standard.find('.');
  const std::size_t integerEnd = point == std::string_view::npos ? standard.size() : point;
  // The cut would drop integer digits: keep the whole integer part.
  if (integerEnd > cut.size()) return console::Text(standard.substr(0, integerEnd));
  // The cut would keep no nonzero digit: show the value with its exponent.
  const auto nonzeroDigit = [](char c) { return c >= '1' && c <= '9'; };
  if (std::ranges::none_of(cut, nonzeroDigit) && std::ranges::any_of(standard, nonzeroDigit))
    return cutExponentForm(digitsOf(standard));
  return console::Text(cut);
}

console::Text defaultText(double v) {
  const console::NumberChars chars = console::formatNumberChars(v);
  return console::Text(withoutLeadingBlanks(withoutTrailingBlanks(chars.view())));
}

}  // namespace calculator
