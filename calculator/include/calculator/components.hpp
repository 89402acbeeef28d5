#pragma once

#include <optional>

#include "console/text.hpp"

namespace calculator {

// The four values the user designs with. r1 and r2 are ohms, kilohms only
// while the resistor prompts run.
struct DesignValues {
  double q = 3;
  double frequency = 1000;
  double r1 = 1000;
  double r2 = 100000;
};

struct ComponentValues {
  double c1 = 0;          // nanofarads
  double c2 = 0;          // nanofarads
  double inductance = 0;  // millihenries
};

// r1 and r2 from ohms to kilohms for the prompts.
void toKilohms(DesignValues& values);

// R1 and R2 back to ohms, then C1, C2 and the inductance, every operation in
// extended precision and every stored value rounded to double. Raises 11
// "Division by zero" or 6 "Overflow" at the step where a fault arises; the
// steps before it keep what they stored.
ComponentValues computeComponents(DesignValues& values);

// A kilohm value in ohms (one product, rounded to double), or nothing when
// the ohms would be beyond the double range.
std::optional<double> kilohmsToOhms(double kilohms);

// A result as the screen shows it: the standard text cut to 7 characters,
// but never with a wrong magnitude (whole integer part, or exponent kept).
console::Text resultText(double v);
// A bracketed default: the standard text without its leading blank.
console::Text defaultText(double v);

}  // namespace calculator
