/*
 * Reads and writes numbers with SI prefixes and units. For reading, readQuantity splits a text
 * into sign, digits, prefix and unit and rebuilds a plain decimal text, which readDecimal converts
 * in one go; parseQuantity and beyondRange each run it anew and return one half of the result. For
 * writing, formatQuantity gives prefixed values and formatPlain bare ones, and plainNumber and
 * compactQuantity strip trailing zeros from what these return. Both directions share one prefix
 * table, which formatQuantity indexes by place, so its order and its middle entry matter.
 */
#include "report/quantity.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace design::report {

namespace {

struct Prefix {
  std::string_view text;
  int exponent;
};

// The prefixes written, each a group of three decimal places; every one is
// read back.
constexpr std::array<Prefix, 11> prefixes{{{"f", -15},
                                           {"p", -12},
                                           {"n", -9},
                                           {"\u00b5", -6},  // micro sign
                                           {"m", -3},
                                           {"", 0},
                                           {"k", 3},
                                           {"M", 6},
                                           {"G", 9},
                                           {"T", 12},
                                           {"P", 15}}};

// Other ways of writing them, read too, tried first: "meg" before "m" and
// "Meg" before "M".
constexpr std::array<Prefix, 6> otherPrefixes{{{"Meg", 6},  // mega as SPICE writes it, beside M
                                               {"meg", 6},
                                               {"MEG", 6},
                                               {"u", -6},
                                               {"\u03bc", -6},  // Greek mu
                                               {"K", 3}}};

std::string_view symbol(Unit unit) {
  switch (unit) {
    case Unit::hertz: return "Hz";
    case Unit::farad: return "F";
    case Unit::ohm: return "\u03a9";
    case Unit::henry: return "H";
    case Unit::none: break;
  }
  return "";
}

// ASCII digits only, whatever the locale, and defined for the negative chars of UTF-8 bytes, which
// std::isdigit is not.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return lower;
}

// Without a match `text` stays as it was, so callers can try one start after another.
bool consume(std::string_view& text, std::string_view start) {
  if (!text.starts_with(start)) return false;
  text.remove_prefix(start.size());
  return true;
}

// The prefix that `rest` starts with, taken off it: its exponent, or none.
std::optional<int> takePrefix(std::string_view& rest) {
  for (const std::span<const Prefix> table :
       {std::span<const Prefix>(otherPrefixes), std::span<const Prefix>(prefixes)}) {
    for (const Prefix& p : table) {
      // The empty prefix is passed over: it would match any text and report a prefix where there
      // is none.
      if (!p.text.empty() && consume(rest, p.text)) return p.exponent;
    }
  }
  return std::nullopt;
}

// The unit symbols a value may end with.
bool isUnitSymbol(std::string_view rest, Unit unit) {
  // A bare number needs no unit, and for Unit::none this is the only form accepted.
  if (rest.empty()) return true;
  switch (unit) {
    case Unit::hertz: return rest == "Hz" || rest == "hz";
    case Unit::farad: return rest == "F";
    case Unit::ohm: return rest == "\u03a9" || lowerCase(rest) == "ohm" || lowerCase(rest) == "ohms";
    case Unit::henry: return rest == "H";
    case Unit::none: break;
  }
  return false;
}

// What a text reads as: its value, or none, and then whether it was a
// number beyond the range of a double.
struct Reading {
  std::optional<double> value;
  bool beyondRange = false;
};

// The decimal text `mantissa` times 10^exponent, correctly rounded once.
Reading readDecimal(const std::string& mantissa, int exponent) {
  // The exponent goes into the text, since multiplying a parsed 4.7 by 1e-6 would round a second
  // time: "4.7" with -6 is read as "4.7e-6".
  const std::string text = exponent == 0 ? mantissa : mantissa + "e" + std::to_string(exponent);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A well-formed number such as 1e400 ends here, told apart from a text that is no number.
  if (error == std::errc::result_out_of_range) return {std::nullopt, true};
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return {};
  return {value};
}

// "1.50000" as "1.5"; in "1.00000e+20" only the significand's zeros go.
std::string withoutTrailingZeros(const std::string& number) {
  const std::size_t exponent = std::min(number.find_first_of("eE"), number.size());
  std::string significand = number.substr(0, exponent);
  if (significand.find('.') != std::string::npos) {
    // The search stops at the decimal point at the latest: "10.000" becomes "10.", and then the
    // point goes too.
    significand.erase(significand.find_last_not_of('0') + 1);
    if (significand.back() == '.') significand.pop_back();
  }
  return significand + number.substr(exponent);
}

Reading readQuantity(std::string_view text, Unit unit) {
  std::string mantissa;
  if (consume(text, "-")) {
    mantissa = "-";
  } else {
    // std::from_chars takes a leading minus but no plus, so the minus is kept for the mantissa and
    // the plus dropped.
    consume(text, "+");
  }
  // This also turns away a second sign and the words inf and nan, which std::from_chars would
  // accept.
  if (text.empty() || !(isDigit(text.front()) || text.front() == '.')) return {};
  double ignored = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ignored);
  // This pass only measures how long the number is. One out of range is let through, since a
  // prefix may bring it back; readDecimal judges the whole.
  if (error != std::errc{} && error != std::errc::result_out_of_range) return {};
  const std::string_view number = text.substr(0, static_cast<std::size_t>(end - text.data()));
  std::string_view rest = text.substr(number.size());
  mantissa += number;
  const bool plainDigits = number.find_first_not_of("0123456789") == std::string_view::npos;

  const std::optional<int> prefix = takePrefix(rest);
  const int exponent = prefix.value_or(0);
  bool prefixed = prefix.has_value();
  if (!prefixed && unit == Unit::ohm && (consume(rest, "R") || consume(rest, "r"))) {
    // 4R7: R stands for the decimal point of a value in ohms; a lone R is the unit.
    prefixed = isDigit(rest.empty() ? ' ' : rest.front());
  }
  // An exponent in the number would clash with the one readDecimal appends.
  if (prefixed && number.find_first_of("eE") != std::string_view::npos) return {};  // 1e3k
  // The prefix stands where the decimal point would: 4k7 gives "4", exponent 3 and "7", read as
  // "4.7e3" or 4700. In 4.7k5 the number has its point already, so the 5 stays in `rest` and fails
  // as a unit.
  if (prefixed && plainDigits && !rest.empty() && isDigit(rest.front())) {
    const std::size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
    mantissa += '.';
    mantissa += rest.substr(0, digits);
    rest.remove_prefix(digits);
  }
  if (!isUnitSymbol(rest, unit)) return {};
  return readDecimal(mantissa, exponent);
}

}  // namespace

std::optional<double> parseQuantity(std::string_view text, Unit unit) { return readQuantity(text, unit).value; }

bool beyondRange(std::string_view text, Unit unit) { return readQuantity(text, unit).beyondRange; }

std::string formatQuantity(double value, Unit unit, int digits) {
  if (value == 0 || !std::isfinite(value)) return formatPlain(value, digits) + " " + std::string(symbol(unit));
  if (value < 0) return "-" + formatQuantity(-value, unit, digits);
  // The digits, correctly rounded, and the decimal exponent of the first one.
  std::array<char, 40> buffer{};
  // Rounding comes before the choice of prefix: 999.96 in four digits prints as 1.000e+03 and so
  // becomes 1.000 with a k, not 1000 without one.
  std::snprintf(buffer.data(), buffer.size(), "%.*e", digits - 1, value);
  const std::string_view printed(buffer.data());
  const std::size_t e = printed.find('e');
  std::string significand;
  for (char c : printed.substr(0, e))
    if (isDigit(c)) significand += c;
  const int exponent = std::atoi(printed.data() + e + 1);

  // Division rounded down, where C++ rounds towards zero: exponent -8 gives -(10 / 3) = -3, the
  // place of "n", so 4.7e-8 F in three digits is 47.0 nF.
  const int group = exponent >= 0 ? exponent / 3 : -((2 - exponent) / 3);
  constexpr int unprefixed = static_cast<int>(prefixes.size() / 2);  // the place of ""
  if (group < -unprefixed || group > unprefixed)
    return std::string(printed) + " " + std::string(symbol(unit));  // beyond them
  const int integerDigits = exponent - 3 * group + 1;               // 1 to 3
  std::string text;
  // Too few digits to reach the decimal point: 470 in two digits has "47" but three integer
  // digits, so one zero is added.
  if (static_cast<std::size_t>(integerDigits) >= significand.size()) {
    text += significand + std::string(static_cast<std::size_t>(integerDigits) - significand.size(), '0');
  } else {
    const auto split = static_cast<std::size_t>(integerDigits);
    text += significand.substr(0, split) + "." + significand.substr(split);
  }
  text += ' ';
  // The entry at place group + unprefixed must have the exponent 3 * group, so the table can only
  // grow by one prefix at each end, with no gap.
  text += prefixes[static_cast<std::size_t>(group + unprefixed)].text;
  text += symbol(unit);
  return text;
}

// Fixed notation from 0.0001 to below ten million, an exponent outside that. Digits before the
// point are not cut: 123456 in three digits stays 123456.
std::string formatPlain(double value, int digits) {
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
  const int magnitude = value == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(value))));
  if (magnitude < -4 || magnitude > 6) {
    std::array<char, 40> exponentForm{};
    std::snprintf(exponentForm.data(), exponentForm.size(), "%.*e", digits - 1, value);
    return exponentForm.data();
  }
  int decimals = std::max(0, digits - 1 - magnitude);
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
  // 9.9996 rounds up to 10.000: one digit too many.
  std::string text(buffer.data());
  // In four digits 9.9996 has magnitude 0 and three decimals; printed it reaches 10, so it is
  // printed again with two, as 10.00. Without decimals there is none to give up.
  if (decimals > 0 && value != 0 && std::fabs(std::strtod(text.c_str(), nullptr)) >= std::pow(10.0, magnitude + 1)) {
    --decimals;
    std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
    text = buffer.data();
  }
  return text;
}

std::string fullPrecision(double value) {
  std::array<char, 32> buffer{};
  // Without a precision std::to_chars writes the shortest text that reads back as the same double,
  // which fits the buffer.
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return error == std::errc{} ? std::string(buffer.data(), end) : std::string("nan");
}

std::string formatPercent(double relative) {
  std::array<char, 32> buffer{};
  // Less than half a hundredth shows as +0.00%, never as -0.00%.
  const double percent = std::fabs(relative) < 0.00005 ? 0.0 : relative * 100;
  std::snprintf(buffer.data(), buffer.size(), "%+.2f%%", percent);
  return buffer.data();
}

std::string plainNumber(double value, int digits) { return withoutTrailingZeros(formatPlain(value, digits)); }

std::string compactQuantity(double value, Unit unit, int digits) {
  const std::string text = formatQuantity(value, unit, digits);
  // Every form formatQuantity returns has a blank after the number, so one is found here; what
  // follows it, prefix and unit, is kept as it is.
  const std::size_t blank = text.find(' ');
  return withoutTrailingZeros(text.substr(0, blank)) + text.substr(blank);
}

std::string octavesText(double octaves) {
  const double thirds = octaves * 3;
  // Only 1/3 and 2/3 are written as fractions. The bounds leave out 0 and whole octaves, so 1
  // reads "1 octave" and 0.5 "0.5 octaves".
  const bool fewThirds = std::fabs(thirds - std::round(thirds)) < 1e-12 && thirds < 3 && thirds > 0.5;
  const std::string width =
      fewThirds ? std::to_string(static_cast<int>(std::round(thirds))) + "/3" : plainNumber(octaves);
  return width + (width == "1" || fewThirds ? " octave" : " octaves");
}

}  // namespace design::report
