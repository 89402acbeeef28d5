#pragma once

// The double conversions of <charconv> that the page's C library lacks
// (Debian's emscripten ships a libc++ without them), made from the C
// library's exact printf and correctly rounded strtod. Their texts are those
// of std::to_chars and std::from_chars: tests/web_compat_test.cpp compares
// them with the native library's.

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace gyrator_compat {

// Copies a text that snprintf wrote into a buffer of capacity chars, its
// length as snprintf returned it. A negative length (snprintf failed) or one
// that left no room for the NUL (the text was cut) is no text to copy.
inline std::to_chars_result copyOut(char* first, char* last, const char* text, int length, std::size_t capacity) {
  if (length < 0 || static_cast<std::size_t>(length) >= capacity || last - first < length)
    return {last, std::errc::value_too_large};
  std::memcpy(first, text, static_cast<std::size_t>(length));
  return {first + length, std::errc{}};
}

// "d.ddde+XX" (no sign) one unit of its last digit further from zero.
inline void stepLastDigitUp(char* text) {
  char* e = std::strchr(text, 'e');
  for (char* digit = e - 1; digit >= text; --digit) {
    if (*digit == '.') continue;
    if (*digit != '9') {
      ++*digit;
      return;
    }
    *digit = '0';
  }
  // All nines: 9.99e+05 became 0.00e+05, and is 1.00e+06.
  text[0] = '1';
  const int exponent = std::atoi(e + 1) + 1;
  char exponentText[16];
  std::snprintf(exponentText, sizeof exponentText, "e%c%02d", exponent < 0 ? '-' : '+',
                exponent < 0 ? -exponent : exponent);
  std::strcpy(e, exponentText);
}

// The shortest text in scientific form that reads back as v, and of those
// the nearest to v, as std::to_chars(first, last, v, chars_format::scientific).
inline std::to_chars_result toCharsShortestScientific(char* first, char* last, double v) {
  char text[48];
  for (int precision = 0; precision < 17; ++precision) {
    const int length = std::snprintf(text, sizeof text, "%.*e", precision, v);
    const double back = std::strtod(text, nullptr);
    if (back == v) return copyOut(first, last, text, length, sizeof text);
    // The nearest text of this length missed. Where v is a power of two the
    // doubles below lie closer than those above, so the next text away from
    // zero may still read back as v (and is then the shortest).
    if (std::isfinite(v) && std::fabs(back) < std::fabs(v)) {
      char up[48];
      std::memcpy(up, text, sizeof up);
      stepLastDigitUp(up + (up[0] == '-' ? 1 : 0));
      if (std::strtod(up, nullptr) == v) return copyOut(first, last, up, static_cast<int>(std::strlen(up)), sizeof up);
    }
  }
  return copyOut(first, last, text, std::snprintf(text, sizeof text, "%.16e", v), sizeof text);
}

// The shortest text that reads back as v, fixed or scientific, whichever is
// shorter (fixed where they tie), as std::to_chars(first, last, v).
inline std::to_chars_result toCharsShortest(char* first, char* last, double v) {
  char scientific[48];
  // Room for the NUL that the reading below needs after the text.
  const std::to_chars_result s = toCharsShortestScientific(scientific, scientific + sizeof scientific - 1, v);
  if (s.ec != std::errc{}) return {last, s.ec};
  const int scientificLength = static_cast<int>(s.ptr - scientific);
  scientific[scientificLength] = '\0';
  if (!std::isfinite(v)) return copyOut(first, last, scientific, scientificLength, sizeof scientific);
  // Its digits and exponent give the fixed text with the same digits.
  const char* e = std::strchr(scientific, 'e');
  const char* point = std::strchr(scientific, '.');
  const int digits = point != nullptr && point < e ? static_cast<int>(e - point) : 1;
  const int exponent = static_cast<int>(std::strtol(e + 1, nullptr, 10));
  const int decimals = digits - 1 - exponent > 0 ? digits - 1 - exponent : 0;
  char fixed[400];
  const int fixedLength = std::snprintf(fixed, sizeof fixed, "%.*f", decimals, v);
  return fixedLength >= 0 && fixedLength <= scientificLength
             ? copyOut(first, last, fixed, fixedLength, sizeof fixed)
             : copyOut(first, last, scientific, scientificLength, sizeof scientific);
}

// As std::to_chars(first, last, v, chars_format::scientific, precision). The
// text can be as long as the caller's range (a precision of 800 gives more than
// 800 chars), so it is measured first and printed into a buffer of its size.
inline std::to_chars_result toCharsScientific(char* first, char* last, double v, int precision) {
  const int length = std::snprintf(nullptr, 0, "%.*e", precision, v);
  if (length < 0 || last - first < length) return {last, std::errc::value_too_large};
  std::vector<char> text(static_cast<std::size_t>(length) + 1);
  return copyOut(first, last, text.data(), std::snprintf(text.data(), text.size(), "%.*e", precision, v), text.size());
}

// As std::from_chars for a plain decimal text: out of range (beyond the
// largest double, or so small that it reads as zero) leaves value alone.
inline std::from_chars_result fromChars(const char* first, const char* last, double& value) {
  char text[128];
  const std::size_t length = static_cast<std::size_t>(last - first) < sizeof text - 1
                                 ? static_cast<std::size_t>(last - first)
                                 : sizeof text - 1;
  std::memcpy(text, first, length);
  text[length] = '\0';
  char* end = nullptr;
  errno = 0;
  const double result = std::strtod(text, &end);
  if (end == text) return {first, std::errc::invalid_argument};
  const char* stop = first + (end - text);
  if (errno == ERANGE && (result == 0.0 || std::isinf(result))) return {stop, std::errc::result_out_of_range};
  value = result;
  return {stop, std::errc{}};
}

}  // namespace gyrator_compat
