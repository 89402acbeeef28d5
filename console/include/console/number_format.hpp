#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "console/text.hpp"

namespace console {

// The standard text of a double: a blank or "-", at most 16 significant
// digits rounded exactly (halfway cases toward zero), fixed form or exponent
// form with the exponent letter.
Text formatNumber(double v);

inline constexpr int shownDigits = 16;
inline constexpr char exponentLetter = 'D';

// What a standard text shows of a finite double: its sign, its significant
// digits (1 to 16, no trailing zeros; "0" for zero) and the decimal exponent
// of the first digit, so that |v| is about d1.d2...dn x 10^exponent.
struct NumberDigits {
  bool negative = false;
  std::array<char, shownDigits> digits{};
  int count = 0;
  int exponent = 0;
};
NumberDigits numberDigits(double v);

// A standard text held in place, for callers that only look at it or cut it.
struct NumberChars {
  std::array<char, 24> chars{};
  std::size_t size = 0;
  std::string_view view() const { return {chars.data(), size}; }
};
// The standard text of those digits.
NumberChars standardText(const NumberDigits& d);
// Whether that text takes the exponent form: more than 16 places after the
// point or more than 16 integer digits.
bool takesExponentForm(const NumberDigits& d);
// The end of an exponent form: the letter, the sign, at least two digits.
Text exponentPart(int exponent);

}  // namespace console
