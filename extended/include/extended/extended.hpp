#pragma once

#include <cstdint>

namespace extended {

// The floating-point exceptions that stop a calculation. Underflow and
// inexact results are not among them.
struct FpFlags {
  bool invalid = false;
  bool divideByZero = false;
  bool overflow = false;
  constexpr bool any() const { return invalid || divideByZero || overflow; }
};

// The x87 80-bit extended format, done in software so that every platform
// gives the same bits: sign, 15-bit biased exponent, 64-bit significand with
// an explicit integer bit. Each operation rounds to nearest, ties to even.
class Extended {
 public:
  constexpr Extended() = default;
  static Extended fromDouble(double v);  // exact
  static constexpr Extended fromBits(std::uint16_t signExponent, std::uint64_t significand) {
    Extended e;
    e.signExponent_ = signExponent;
    e.significand_ = significand;
    return e;
  }

  // Rounds to double (53 bits, ties to even, subnormals allowed). A result
  // beyond the largest double sets `overflow` (and gives an infinity); a NaN
  // sets `invalid`.
  double toDouble(FpFlags& flags) const;

  friend Extended multiply(Extended a, Extended b, FpFlags& flags);
  friend Extended divide(Extended a, Extended b, FpFlags& flags);

  std::uint16_t signExponent() const { return signExponent_; }
  std::uint64_t significand() const { return significand_; }
  friend constexpr bool operator==(Extended, Extended) = default;

 private:
  std::uint16_t signExponent_ = 0;
  std::uint64_t significand_ = 0;
};

Extended multiply(Extended a, Extended b, FpFlags& flags);
Extended divide(Extended a, Extended b, FpFlags& flags);

}  // namespace extended
