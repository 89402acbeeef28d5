#include "calculator/components.hpp"
#include "calculator/reactance.hpp"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "console/error_trap.hpp"
#include "console/number_format.hpp"
#include "console/text.hpp"
#include "extended/extended.hpp"

namespace calculator {

namespace {

using extended::Extended;
using extended::FpFlags;

constexpr double ohmsPerKilohm = 1000;
// Twice pi to eight digits (2 x 3.1415927), not 2π to eight digits
// (6.2831853): the results the calculator shows, to their last digit, are
// those of this constant, 1.5e-8 above 2π.
constexpr double twoPi = 6.2831854;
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
const Extended extendedQToReactance = ext(reactanceOhmsPerQ);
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

// A result shows its sign character and six more.
constexpr int resultWidth = 7;
// A fixed form with this many integer digits or more would lose some in the cut.
constexpr int firstCutIntegerDigit = resultWidth - 1;
// A fixed form of a value below 10^-lastVisibleExponent shows only zeros in the cut.
constexpr int lastVisibleExponent = -resultWidth + 2;

// "d.dddd" cut to the result's width (a trailing point dropped), then the
// exponent part of the standard text.
console::Text cutExponentForm(const console::NumberDigits& d) {
  console::Text mantissa(1, d.negative ? '-' : ' ');
  mantissa += d.digits[0];
  if (d.count > 1) {
    mantissa += '.';
    mantissa.append(&d.digits[1], static_cast<std::size_t>(d.count - 1));
  }
  mantissa = console::leftChars(mantissa, resultWidth);
  if (mantissa.back() == '.') mantissa.pop_back();
  return mantissa + console::exponentPart(d.exponent);
}

}  // namespace

// A standard text is at most 23 characters, so no cut of it can run out of room.
console::Text resultText(double v) {
  if (!std::isfinite(v)) return console::formatNumber(v);
  const console::NumberDigits d = console::numberDigits(v);
  // A cut that would keep no nonzero digit, or the exponent itself: the
  // mantissa cut, the exponent kept.
  if (console::takesExponentForm(d) || d.exponent < lastVisibleExponent) return cutExponentForm(d);
  const console::NumberChars chars = console::standardText(d);
  const std::string_view standard = chars.view();
  // A cut that would drop integer digits: the whole integer part.
  if (d.exponent >= firstCutIntegerDigit)
    return console::Text(standard.substr(0, static_cast<std::size_t>(d.exponent) + 2));
  return console::trimTrailing(console::leftChars(standard, resultWidth));
}

// The standard text without its sign's blank: it has no other blanks to trim,
// so the text is cut in place rather than copied twice
// (DefaultText.IsTheTrimmedStandardTextForEveryDouble proves it the same).
console::Text defaultText(double v) {
  if (!std::isfinite(v)) return console::trimLeading(console::formatNumber(v));
  const console::NumberChars chars = console::standardText(console::numberDigits(v));
  std::string_view text = chars.view();
  if (text.starts_with(' ')) text.remove_prefix(1);
  return console::Text(text);
}

}  // namespace calculator
