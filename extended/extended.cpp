#include "extended/extended.hpp"

#include <bit>
#include <cstdint>
#include <optional>

// Pure integer code: the results must not depend on whether the machine has
// an x87 unit or what its long double is.

namespace extended {

namespace {

// __extension__: the 128-bit integer is a GCC and Clang extension.
__extension__ typedef unsigned __int128 u128;

constexpr int bias = 16383;
constexpr std::uint16_t maxExponent = 0x7FFF;
constexpr std::uint16_t signBit = 0x8000;
constexpr std::uint64_t integerBit = std::uint64_t{1} << 63;
constexpr std::uint64_t quietBit = std::uint64_t{1} << 62;
// The exponent of a significand's lowest bit for the smallest exponent field
// (0 and 1 share it: 1 - bias - 63).
constexpr int denormalLsbExponent = 1 - bias - 63;

// The NaN that an invalid operation delivers (the x87 "real indefinite").
constexpr Extended defaultNaN = Extended::fromBits(signBit | maxExponent, integerBit | quietBit);

enum class Kind { zero, finite, infinity, nan, unsupported };

// An operand taken apart. For finite values the significand is normalised
// (its top bit set) and value = significand * 2^(exponent - 63).
struct Unpacked {
  Kind kind = Kind::zero;
  bool negative = false;
  int exponent = 0;
  std::uint64_t significand = 0;
};

Unpacked unpack(Extended e) {
  Unpacked u;
  u.negative = (e.signExponent() & signBit) != 0;
  const int field = e.signExponent() & maxExponent;
  const std::uint64_t sig = e.significand();
  if (field == maxExponent) {
    // An exponent of all ones without the integer bit (pseudo-infinity,
    // pseudo-NaN) is no valid operand on the x87 unit.
    if ((sig & integerBit) == 0) u.kind = Kind::unsupported;
    else u.kind = (sig == integerBit) ? Kind::infinity : Kind::nan;
    return u;
  }
  if (field == 0) {
    if (sig == 0) return u;
    // Denormals, and pseudo-denormals with the integer bit set, both have the
    // exponent of field 1.
    const int shift = std::countl_zero(sig);
    u.kind = Kind::finite;
    u.significand = sig << shift;
    u.exponent = 1 - bias - shift;
    return u;
  }
  if ((sig & integerBit) == 0) {
    u.kind = Kind::unsupported;  // an unnormal
    return u;
  }
  u.kind = Kind::finite;
  u.significand = sig;
  u.exponent = field - bias;
  return u;
}

constexpr Extended signedZero(bool negative) { return Extended::fromBits(negative ? signBit : 0, 0); }
constexpr Extended signedInfinity(bool negative) {
  return Extended::fromBits(static_cast<std::uint16_t>((negative ? signBit : 0) | maxExponent), integerBit);
}

bool isSignaling(Extended e) { return (e.significand() & quietBit) == 0; }
Extended quieted(Extended e) { return Extended::fromBits(e.signExponent(), e.significand() | quietBit); }

// The NaN result of an operation with at least one NaN operand, chosen as the
// x87 unit chooses it: a signalling NaN is invalid and comes out quiet; a
// quiet NaN wins over a signalling one; of two NaNs of the same kind the one
// with the larger significand wins, on a tie the positive one.
Extended propagateNaN(Extended a, const Unpacked& ua, Extended b, const Unpacked& ub, FpFlags& flags) {
  const bool aNaN = ua.kind == Kind::nan;
  const bool bNaN = ub.kind == Kind::nan;
  const bool aSignaling = aNaN && isSignaling(a);
  const bool bSignaling = bNaN && isSignaling(b);
  if (aSignaling || bSignaling) flags.invalid = true;
  if (!bNaN) return quieted(a);
  if (!aNaN) return quieted(b);
  if (aSignaling != bSignaling) return aSignaling ? b : a;
  if (a.significand() != b.significand()) return quieted(a.significand() > b.significand() ? a : b);
  return quieted(a.signExponent() < b.signExponent() ? a : b);
}

// Keeps `value >> shift`, rounded to nearest with ties to even; `sticky`
// stands for nonzero bits already dropped below `value`.
template <typename T>
T roundShift(T value, int shift, bool sticky) {
  constexpr int width = sizeof(T) * 8;
  if (shift <= 0) return value;
  if (shift > width) return T{0};  // below half of the last kept unit
  const T kept = shift == width ? T{0} : value >> shift;
  const T dropped = shift == width ? value : value & ((T{1} << shift) - 1);
  const T half = T{1} << (shift - 1);
  const bool up = dropped > half || (dropped == half && (sticky || (kept & 1) != 0));
  return kept + (up ? 1 : 0);
}

// The value m * 2^lsbExponent (plus a sticky fraction below it), rounded to an
// extended value. Results beyond the range become an infinity with
// `overflow`; results below the normal range are denormalised and rounded
// once at the denormal position, as the x87 unit does with underflow masked
// (underflow itself is not reported).
Extended roundToExtended(bool negative, u128 m, int lsbExponent, bool sticky, FpFlags& flags) {
  const std::uint16_t sign = negative ? signBit : 0;
  if (m == 0) return signedZero(negative);
  const auto high = static_cast<std::uint64_t>(m >> 64);
  const int top = high != 0 ? 127 - std::countl_zero(high) : 63 - std::countl_zero(static_cast<std::uint64_t>(m));
  const int leadExponent = lsbExponent + top;
  int shift = top - 63;  // bits to drop for 64 significant bits
  if (leadExponent + bias < 1) shift = denormalLsbExponent - lsbExponent;
  u128 rounded = shift >= 0 ? roundShift(m, shift, sticky) : m << -shift;
  int newLsb = lsbExponent + shift;
  if (rounded >> 64) {  // rounding carried into a 65th bit
    rounded >>= 1;
    ++newLsb;
  }
  const auto sig = static_cast<std::uint64_t>(rounded);
  if (sig == 0) return signedZero(negative);
  if ((sig & integerBit) == 0) return Extended::fromBits(sign, sig);  // denormal
  const int field = newLsb + 63 + bias;
  if (field >= maxExponent) {
    flags.overflow = true;
    return signedInfinity(negative);
  }
  return Extended::fromBits(static_cast<std::uint16_t>(sign | field), sig);
}

// (a * 2^64) / b for normal significands has 64 or 65 bits; one more quotient
// bit from the remainder gives at least a guard bit below the 64 kept, and
// what remains of the remainder is the exact sticky bit.
struct Quotient {
  u128 bits;
  bool sticky;
};

Quotient significandQuotient(std::uint64_t a, std::uint64_t b) {
  const u128 numerator = static_cast<u128>(a) << 64;
  u128 quotient = numerator / b;
  u128 remainder = numerator % b;
  remainder <<= 1;
  quotient <<= 1;
  if (remainder >= b) {
    remainder -= b;
    quotient |= 1;
  }
  return {quotient, remainder != 0};
}

// Zero, a subnormal, an infinity or a NaN.
Extended fromOtherDouble(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const bool negative = (bits >> 63) != 0;
  const std::uint16_t sign = negative ? signBit : 0;
  const int field = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (field == 0x7FF) {
    // Infinity keeps its sign; a NaN keeps sign and payload and comes out
    // quiet, as loading it onto the x87 unit makes it.
    if (fraction == 0) return signedInfinity(negative);
    return Extended::fromBits(sign | maxExponent, integerBit | quietBit | (fraction << 11));
  }
  if (fraction == 0) return signedZero(negative);
  // A double subnormal is a normal extended value.
  const int shift = std::countl_zero(fraction);
  const int exponent = -1022 - (shift - 11);
  return Extended::fromBits(static_cast<std::uint16_t>(sign | (exponent + bias)), fraction << shift);
}

// Both operations alike: an invalid encoding gives the default NaN, a NaN
// operand goes through; nothing otherwise.
std::optional<Extended> nanOperandResult(Extended a, const Unpacked& ua, Extended b, const Unpacked& ub,
                                         FpFlags& flags) {
  if (ua.kind == Kind::unsupported || ub.kind == Kind::unsupported) {
    flags.invalid = true;
    return defaultNaN;
  }
  if (ua.kind == Kind::nan || ub.kind == Kind::nan) return propagateNaN(a, ua, b, ub, flags);
  return std::nullopt;
}

}  // namespace

Extended Extended::fromDouble(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const int field = static_cast<int>((bits >> 52) & 0x7FF);
  // A normal double is its own significand with the integer bit made explicit;
  // ExtendedFromDouble.IsExact and every ExtendedHardware test check both ways
  // against the x87 unit's own loading.
  if (field == 0 || field == 0x7FF) return fromOtherDouble(v);
  const std::uint16_t sign = (bits >> 63) != 0 ? signBit : std::uint16_t{0};
  return fromBits(static_cast<std::uint16_t>(sign | (field - 1023 + bias)), integerBit | (bits << 11));
}

double Extended::toDouble(FpFlags& flags) const {
  const Extended e = *this;
  const Unpacked u = unpack(e);
  const std::uint64_t sign = u.negative ? std::uint64_t{1} << 63 : 0;
  constexpr std::uint64_t exponentMask = std::uint64_t{0x7FF} << 52;
  switch (u.kind) {
    case Kind::zero: return std::bit_cast<double>(sign);
    case Kind::infinity: return std::bit_cast<double>(sign | exponentMask);
    case Kind::nan:
      // A NaN reaching a stored value always means the calculation failed.
      flags.invalid = true;
      return std::bit_cast<double>(sign | exponentMask | ((e.significand() | quietBit) & ~integerBit) >> 11);
    case Kind::unsupported:
      flags.invalid = true;
      return std::bit_cast<double>((std::uint64_t{1} << 63) | exponentMask | (std::uint64_t{1} << 51));
    case Kind::finite: break;
  }
  // Normal doubles keep 53 bits; below 2^-1022 the last kept bit is 2^-1074,
  // so subnormals are rounded once, at their own position.
  const int lsbExponent = u.exponent - 63;
  const int shift = u.exponent >= -1022 ? 11 : -1074 - lsbExponent;
  std::uint64_t sig = roundShift(u.significand, shift, false);
  int exponent = u.exponent;
  if (u.exponent >= -1022 && sig >> 53) {  // carried into a 54th bit
    sig >>= 1;
    ++exponent;
  }
  if (exponent > 1023) {
    flags.overflow = true;
    return std::bit_cast<double>(sign | exponentMask);
  }
  if (u.exponent < -1022) return std::bit_cast<double>(sign | sig);  // a carry into bit 52 makes it normal
  return std::bit_cast<double>(sign | (static_cast<std::uint64_t>(exponent + 1023) << 52) |
                               (sig & ((std::uint64_t{1} << 52) - 1)));
}

Extended multiply(Extended a, Extended b, FpFlags& flags) {
  const Unpacked ua = unpack(a);
  const Unpacked ub = unpack(b);
  const bool negative = ua.negative != ub.negative;
  if (const auto nan = nanOperandResult(a, ua, b, ub, flags)) return *nan;
  if (ua.kind == Kind::infinity || ub.kind == Kind::infinity) {
    if (ua.kind == Kind::zero || ub.kind == Kind::zero) {
      flags.invalid = true;
      return defaultNaN;
    }
    return signedInfinity(negative);
  }
  if (ua.kind == Kind::zero || ub.kind == Kind::zero) return signedZero(negative);
  const int lsbExponent = ua.exponent + ub.exponent - 126;
  return roundToExtended(negative, static_cast<u128>(ua.significand) * ub.significand, lsbExponent, false, flags);
}

Extended divide(Extended a, Extended b, FpFlags& flags) {
  const Unpacked ua = unpack(a);
  const Unpacked ub = unpack(b);
  const bool negative = ua.negative != ub.negative;
  if (const auto nan = nanOperandResult(a, ua, b, ub, flags)) return *nan;
  if (ua.kind == Kind::infinity) {
    if (ub.kind == Kind::infinity) {
      flags.invalid = true;
      return defaultNaN;
    }
    return signedInfinity(negative);
  }
  if (ub.kind == Kind::infinity) return signedZero(negative);
  if (ub.kind == Kind::zero) {
    if (ua.kind == Kind::zero) {
      flags.invalid = true;
      return defaultNaN;
    }
    flags.divideByZero = true;
    return signedInfinity(negative);
  }
  if (ua.kind == Kind::zero) return signedZero(negative);
  const Quotient q = significandQuotient(ua.significand, ub.significand);
  const int lsbExponent = ua.exponent - ub.exponent - 65;
  return roundToExtended(negative, q.bits, lsbExponent, q.sticky, flags);
}

}  // namespace extended
