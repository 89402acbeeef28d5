/*
 * Tests software arithmetic on 80-bit extended values: exact conversion from double,
 * multiplication and division rounded to 64 bits, and a single rounding back to double. Tables
 * with results worked out by hand run on every platform and pin down ties, NaN choice, denormals
 * and flags. On x86-64 with a 64-bit long double, seeded random operands also go through both the
 * software and the x87 unit, and value and flags must agree bit for bit. Software operations add
 * to the flags object they are given, whereas the hardware helpers clear the processor's flags
 * around each operation, so chained hardware steps have to merge theirs.
 */
#include "extended/extended.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfenv>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

using extended::divide;
using extended::Extended;
using extended::FpFlags;
using extended::multiply;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint64_t one = std::uint64_t{1} << 63;  // the integer bit
// Exponents are stored with this bias, so 2^k has 0x3FFF + k: 2 has 0x4000, and -2 has 0xC000
// because the sign is bit 15.
constexpr std::uint16_t exponentOfOne = 0x3FFF;

// 2^-k as a significand bit below the integer bit.
constexpr std::uint64_t bit(int k) { return one >> k; }

constexpr Extended ext(std::uint16_t signExponent, std::uint64_t significand) {
  return Extended::fromBits(signExponent, significand);
}

std::string describe(Extended e) {
  char text[40];
  // Four digits, a colon and sixteen digits make 21 characters, well within the buffer with the
  // terminator.
  std::snprintf(text, sizeof text, "%04X:%016llX", e.signExponent(), static_cast<unsigned long long>(e.significand()));
  return text;
}

// Each name brings its own leading space, so callers append the result directly to other text
// without a separator.
std::string describe(FpFlags f) {
  std::string s;
  if (f.invalid) s += " invalid";
  if (f.divideByZero) s += " divideByZero";
  if (f.overflow) s += " overflow";
  return s.empty() ? " none" : s;
}

bool sameFlags(FpFlags a, FpFlags b) {
  return a.invalid == b.invalid && a.divideByZero == b.divideByZero && a.overflow == b.overflow;
}

// Union of the flags of two steps, for comparing a chain of hardware operations with software that
// gathered both steps in one object.
FpFlags either(FpFlags a, FpFlags b) {
  return {.invalid = a.invalid || b.invalid,
          .divideByZero = a.divideByZero || b.divideByZero,
          .overflow = a.overflow || b.overflow};
}

// ---------------------------------------------------------------------------
// Hand-made cases, the same on every machine.

struct FromDoubleCase {
  double value;
  Extended expected;
};

TEST(ExtendedFromDouble, IsExact) {
  // A double has 53 significant bits and the extended format 64, so the significand moves up 11
  // places and nothing is rounded. DBL_MAX has exponent 1023, giving 0x3FFF + 1023 = 0x43FE, and
  // its 53 ones end in 11 zero bits. The signalling NaN's payload 0x123 likewise becomes 0x91800,
  // with the quiet bit added.
  const std::array cases{
      FromDoubleCase{1, ext(exponentOfOne, one)},
      FromDoubleCase{-2, ext(0xC000, one)},
      FromDoubleCase{0.0, ext(0, 0)},
      FromDoubleCase{-0.0, ext(0x8000, 0)},
      FromDoubleCase{1 + 0x1p-52, ext(exponentOfOne, one | bit(52))},
      FromDoubleCase{DBL_MAX, ext(0x43FE, 0xFFFFFFFFFFFFF800)},
      FromDoubleCase{DBL_MIN, ext(0x3C01, one)},
      // Subnormal doubles become normalised extended values.
      FromDoubleCase{DBL_TRUE_MIN, ext(0x3FFF - 1074, one)},
      FromDoubleCase{-3 * DBL_TRUE_MIN, ext(0x8000 | (0x3FFF - 1073), one | bit(1))},
      FromDoubleCase{DBL_MIN - DBL_TRUE_MIN, ext(0x3C00, 0xFFFFFFFFFFFFF000)},
      FromDoubleCase{inf, ext(0x7FFF, one)},
      FromDoubleCase{-inf, ext(0xFFFF, one)},
      FromDoubleCase{nan, ext(0x7FFF, 0xC000000000000000)},
      // A signalling NaN keeps its payload and comes out quiet.
      FromDoubleCase{std::bit_cast<double>(std::uint64_t{0xFFF0000000000123}), ext(0xFFFF, 0xC000000000091800)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Extended::fromDouble(c.value), c.expected)
        << c.value << ": " << describe(Extended::fromDouble(c.value)) << " expected " << describe(c.expected);
}

enum class Op { multiply, divide };

struct OpCase {
  const char* what;
  Op op;
  Extended a;
  Extended b;
  Extended expected;
  // The complete set expected: a flag raised in excess fails the case just as a missing one does.
  FpFlags flags;
};

Extended run(Op op, Extended a, Extended b, FpFlags& flags) {
  return op == Op::multiply ? multiply(a, b, flags) : divide(a, b, flags);
}

// Because this conversion is exact, a double literal in the tables is the very operand meant.
Extended d(double v) { return Extended::fromDouble(v); }

TEST(ExtendedArithmetic, RoundsAndSignalsAsIeee) {
  // The negative quiet NaN with an empty payload, expected when an operation is invalid without a
  // NaN operand to pass on, as in 0 * infinity or 0 / 0.
  const Extended indefinite = ext(0xFFFF, 0xC000000000000000);
  const FpFlags none;
  const FpFlags invalid{.invalid = true};
  const FpFlags divideByZero{.divideByZero = true};
  const FpFlags overflow{.overflow = true};
  // All 64 significand bits set under the highest finite exponent, so that doubling it must leave
  // the range.
  const Extended largest = ext(0x7FFE, ~std::uint64_t{0});
  // Rounding and underflow leave no flag, which is why 1/3 expects none. In the row that
  // underflows to zero, 2^-16382 * 2^-64 = 2^-16446 is exactly half the smallest denormal,
  // 2^-16445, and the tie goes to the even neighbour, zero.
  const std::array cases{
      // (1 + 2^-32)^2 = 1 + 2^-31 + 2^-64: a tie at 64 bits, kept even.
      OpCase{"tie to even, down", Op::multiply, d(1 + 0x1p-32), d(1 + 0x1p-32), ext(exponentOfOne, one | bit(31)),
             none},
      // (1 + 2^-32)(1 + 3 * 2^-32) = 1 + 2^-30 + 2^-63 + 2^-64: a tie, kept odd.
      OpCase{"tie to even, up", Op::multiply, d(1 + 0x1p-32), d(1 + 0x3p-32),
             ext(exponentOfOne, one | bit(30) | bit(62)), none},
      // 1 + 2^-31 + 2^-52 + 2^-64 + 2^-84: just above the tie.
      OpCase{"above the tie", Op::multiply, d(1 + 0x1p-32), d(1 + 0x1p-32 + 0x1p-52),
             ext(exponentOfOne, one | bit(31) | bit(52) | bit(63)), none},
      OpCase{"signs", Op::multiply, d(-2), d(3), d(-6), none},
      OpCase{"signed zero", Op::multiply, d(-0.0), d(5), d(-0.0), none},
      OpCase{"infinity", Op::multiply, d(-inf), d(2), d(-inf), none},
      OpCase{"zero times infinity", Op::multiply, d(0), d(inf), indefinite, invalid},
      OpCase{"NaN passes", Op::multiply, d(nan), d(2), d(nan), none},
      OpCase{"larger NaN wins", Op::divide, d(-nan), ext(0x7FFF, 0xC000000000000001), ext(0x7FFF, 0xC000000000000001),
             none},
      OpCase{"of equal NaNs the positive", Op::multiply, ext(0xFFFF, 0xC000000000000001),
             ext(0x7FFF, 0xC000000000000001), ext(0x7FFF, 0xC000000000000001), none},
      OpCase{"quiet NaN wins over signalling", Op::multiply, ext(0x7FFF, 0xBFFFFFFFFFFFFFFF),
             ext(0xFFFF, 0xC000000000000000), ext(0xFFFF, 0xC000000000000000), invalid},
      OpCase{"signalling NaN comes out quiet", Op::multiply, d(1), ext(0x7FFF, 0x8000000000000001),
             ext(0x7FFF, 0xC000000000000001), invalid},
      OpCase{"unnormal operand", Op::multiply, ext(0x3FFF, 0x4000000000000000), d(1), indefinite, invalid},
      OpCase{"extended overflow", Op::multiply, largest, d(2), ext(0x7FFF, one), overflow},
      OpCase{"negative overflow", Op::multiply, largest, d(-2), ext(0xFFFF, one), overflow},
      // 2^-16382 * 2^-1 is the denormal 2^-16383.
      OpCase{"denormal result", Op::multiply, ext(0x0001, one), d(0.5), ext(0, bit(1)), none},
      // (2 - 2^-63) * 2^-16383 rounds at the denormal position: a tie, up to 2^-16382.
      OpCase{"denormal rounds into the normal range", Op::multiply, ext(0x0001, ~std::uint64_t{0}), d(0.5),
             ext(0x0001, one), none},
      OpCase{"underflow to zero", Op::multiply, ext(0x0001, one), d(0x1p-64), ext(0, 0), none},
      // 1/3 = 1.0101... * 2^-2: the first dropped bit is 1 and only the
      // remainder shows that it is no tie (a tie would keep ...AAAA).
      OpCase{"one third", Op::divide, d(1), d(3), ext(0x3FFD, 0xAAAAAAAAAAAAAAAB), none},
      OpCase{"two thirds", Op::divide, d(2), d(3), ext(0x3FFE, 0xAAAAAAAAAAAAAAAB), none},
      // (1 + 2^-63) / (1 + 2^-62) = 1 - 2^-63 + 2^-125 - ...
      OpCase{"remainder far below the last bit", Op::divide, ext(exponentOfOne, one | 1), ext(exponentOfOne, one | 2),
             ext(exponentOfOne - 1, 0xFFFFFFFFFFFFFFFE), none},
      OpCase{"exact quotient", Op::divide, d(6), d(-3), d(-2), none},
      OpCase{"nonzero by zero", Op::divide, d(5), d(0), d(inf), divideByZero},
      OpCase{"by negative zero", Op::divide, d(5), d(-0.0), d(-inf), divideByZero},
      OpCase{"zero by zero", Op::divide, d(0), d(0), indefinite, invalid},
      OpCase{"infinity by infinity", Op::divide, d(inf), d(-inf), indefinite, invalid},
      OpCase{"infinity by zero", Op::divide, d(-inf), d(0), d(-inf), none},
      OpCase{"by infinity", Op::divide, d(1), d(-inf), d(-0.0), none},
      OpCase{"zero by nonzero", Op::divide, d(-0.0), d(-7), d(0), none},
      OpCase{"quotient overflow", Op::divide, largest, d(0.5), ext(0x7FFF, one), overflow},
      OpCase{"quotient denormal", Op::divide, ext(0x0001, one), d(4), ext(0, bit(2)), none},
  };
  for (const auto& c : cases) {
    // Fresh for each case, because operations add to the flags and a leftover from one row would
    // fail the next.
    FpFlags flags;
    const Extended result = run(c.op, c.a, c.b, flags);
    EXPECT_EQ(result, c.expected) << c.what << ": " << describe(result) << " expected " << describe(c.expected);
    EXPECT_TRUE(sameFlags(flags, c.flags)) << c.what << ":" << describe(flags) << " expected" << describe(c.flags);
  }
}

struct ToDoubleCase {
  const char* what;
  Extended value;
  double expected;
  FpFlags flags;
};

TEST(ExtendedToDouble, RoundsOnceToNearestEven) {
  const FpFlags none;
  const FpFlags overflow{.overflow = true};
  // A double ends at bit(52), so bit(53) is half a unit. 1 + 2^-52 + 2^-53 lies midway between an
  // odd and an even last bit and goes up to 1 + 2^-51. At the top of the range the dropped part is
  // the low 11 bits, where half a unit is 0x400: a significand ending in FC00 is a tie above an
  // odd last bit and carries into infinity, while FBFF falls just short and stays DBL_MAX.
  const std::array cases{
      ToDoubleCase{"tie at 53 bits, kept even", ext(exponentOfOne, one | bit(53)), 1, none},
      ToDoubleCase{"tie at 53 bits, kept odd", ext(exponentOfOne, one | bit(52) | bit(53)), 1 + 0x1p-51, none},
      ToDoubleCase{"just above the tie", ext(exponentOfOne, one | bit(53) | bit(63)), 1 + 0x1p-52, none},
      ToDoubleCase{"just below the tie", ext(exponentOfOne, one | (bit(53) - 1)), 1, none},
      ToDoubleCase{"negative", ext(0x8000 | exponentOfOne, one | bit(52) | bit(53)), -1 - 0x1p-51, none},
      // Below 2^-1022 the last kept bit is 2^-1074, whatever the exponent.
      ToDoubleCase{"half the smallest subnormal", ext(0x3FFF - 1075, one), 0, none},
      ToDoubleCase{"above half the smallest subnormal", ext(0x3FFF - 1075, one | 1), DBL_TRUE_MIN, none},
      ToDoubleCase{"subnormal tie, kept odd", ext(0x3FFF - 1074, one | bit(1)), 2 * DBL_TRUE_MIN, none},
      // 1.5 - 2^-62 units: rounding first at 53 bits would make a tie and give 2 units.
      ToDoubleCase{"subnormal rounded once", ext(0x3FFF - 1074, 0xBFFFFFFFFFFFFFFE), DBL_TRUE_MIN, none},
      // DBL_MIN - half a unit: a tie between the largest subnormal and DBL_MIN.
      ToDoubleCase{"subnormal tie into the normal range", ext(0x3C00, 0xFFFFFFFFFFFFF800), DBL_MIN, none},
      ToDoubleCase{"just below that tie", ext(0x3C00, 0xFFFFFFFFFFFFF7FF), DBL_MIN - DBL_TRUE_MIN, none},
      ToDoubleCase{"extended denormal", ext(0, 1), 0, none},
      ToDoubleCase{"DBL_MAX rounds up to overflow", ext(0x43FE, 0xFFFFFFFFFFFFFC00), inf, overflow},
      ToDoubleCase{"DBL_MAX stays", ext(0x43FE, 0xFFFFFFFFFFFFFBFF), DBL_MAX, none},
      ToDoubleCase{"beyond the double range", ext(0xC3FF, one), -inf, overflow},
      ToDoubleCase{"infinity", ext(0x7FFF, one), inf, none},
      ToDoubleCase{"negative zero", ext(0x8000, 0), -0.0, none},
  };
  for (const auto& c : cases) {
    FpFlags flags;
    const double result = c.value.toDouble(flags);
    // Compared as bit patterns, since == would accept 0.0 for -0.0.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(result), std::bit_cast<std::uint64_t>(c.expected))
        << c.what << ": " << result << " expected " << c.expected;
    EXPECT_TRUE(sameFlags(flags, c.flags)) << c.what << ":" << describe(flags) << " expected" << describe(c.flags);
  }
}

// Even a quiet NaN raises invalid when it is converted to double, although multiply() and divide()
// pass it on without a flag. Sign and payload must survive.
TEST(ExtendedToDouble, NaNIsInvalid) {
  FpFlags flags;
  const double result = Extended::fromDouble(-nan).toDouble(flags);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(result), std::bit_cast<std::uint64_t>(-nan));
  EXPECT_TRUE(flags.invalid);
  EXPECT_FALSE(flags.overflow || flags.divideByZero);
}

// ---------------------------------------------------------------------------
// Against the x87 unit itself, where the machine has one.

#if defined(__x86_64__) && LDBL_MANT_DIG == 64

Extended fromLongDouble(long double x) {
  // The value fills the first ten bytes in little-endian order, eight of significand and then two
  // of sign and exponent. What follows is padding and is ignored.
  unsigned char bytes[sizeof x];
  std::memcpy(bytes, &x, sizeof x);
  std::uint64_t significand = 0;
  std::uint16_t signExponent = 0;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&signExponent, bytes + 8, 2);
  return Extended::fromBits(signExponent, significand);
}

long double toLongDouble(Extended e) {
  // Zeroed so that the padding after the ten value bytes is defined when the whole object is
  // copied below.
  unsigned char bytes[sizeof(long double)] = {};
  const std::uint64_t significand = e.significand();
  const std::uint16_t signExponent = e.signExponent();
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &signExponent, 2);
  long double x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}

// The three exceptions that FpFlags can express. Inexact and underflow are left out: they have no
// counterpart there, and rounding raises inexact so often that nearly every operation would need a
// clear.
constexpr int liveExceptions = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// The live exceptions raised since the last call, which clears them again
// (only when one is set: clearing is slow, and most operations raise none).
FpFlags takeRaisedFlags() {
  const int raised = std::fetestexcept(liveExceptions);
  if (raised != 0) std::feclearexcept(liveExceptions);
  return {.invalid = (raised & FE_INVALID) != 0,
          .divideByZero = (raised & FE_DIVBYZERO) != 0,
          .overflow = (raised & FE_OVERFLOW) != 0};
}

struct Hardware {
  Extended value;
  FpFlags flags;
};

// The volatile operands and result keep the operation inside the window in
// which the flags are looked at.
Hardware hardware(Op op, Extended a, Extended b) {
  volatile long double x = toLongDouble(a);
  volatile long double y = toLongDouble(b);
  // The returned flags are dropped on purpose: the call clears whatever earlier work raised, so
  // that the next reading belongs to this one operation.
  takeRaisedFlags();
  volatile long double r = op == Op::multiply ? x * y : x / y;
  const FpFlags flags = takeRaisedFlags();
  return {fromLongDouble(r), flags};
}

struct HardwareDouble {
  double value;
  FpFlags flags;
};

HardwareDouble hardwareToDouble(Extended e) {
  volatile long double x = toLongDouble(e);
  takeRaisedFlags();
  // The conversion to double is the operation under test here, rounding 64 bits to 53. Overflow or
  // a signalling NaN raises its flag at this point.
  volatile double r = static_cast<double>(x);
  return {r, takeRaisedFlags()};
}

// Operands across the whole double range: special values, subnormals, values
// with few significant bits (whose products and quotients are often exact or
// ties), and plain random bit patterns (which include huge and tiny values,
// infinities and NaNs).
class DoubleSource {
 public:
  // The low three bits of r choose the kind: one eighth special values, one eighth subnormals, a
  // quarter short significands and half raw patterns.
  double next() {
    const std::uint64_t r = engine_();
    switch (r % 8) {
      // The index comes from higher bits because the low three are known to be zero here; using r
      // itself would reach only the even entries.
      case 0: return specials_[(r >> 8) % specials_.size()];
      case 1:  // subnormal
        // The exponent field stays zero, which makes the value subnormal; setting the lowest
        // fraction bit keeps it from being a zero. The sign is the top bit of r.
        return std::bit_cast<double>((r & (std::uint64_t{1} << 63)) | ((engine_() >> 12) | 1));
      case 2:
      case 3: {  // a short significand
        const int keep = static_cast<int>((r >> 8) % 53);
        // Keeps the top `keep` of the 52 fraction bits, with keep from 0 to 52. At 0 the fraction
        // is empty and the value is a power of two; at 52 the mask clears nothing.
        const std::uint64_t fraction = (engine_() >> 12) & ~((std::uint64_t{1} << (52 - keep)) - 1);
        // From 1 to 2046, leaving out 0 (zeros and subnormals) and 2047 (infinities and NaNs), so
        // the value is a normal number.
        const std::uint64_t exponent = (r >> 16) % 2046 + 1;
        return std::bit_cast<double>((r & (std::uint64_t{1} << 63)) | exponent << 52 | fraction);
      }
      default: return std::bit_cast<double>(engine_());
    }
  }

 private:
  // The fixed seed gives every new source the same sequence, so a failure can be repeated.
  std::mt19937_64 engine_{20240611};
  std::array<double, 14> specials_{0.0,      -0.0,         inf,           -inf,    nan, -nan, DBL_MAX,
                                   -DBL_MAX, DBL_TRUE_MIN, -DBL_TRUE_MIN, DBL_MIN, 1,   1000, 6.2831854};
};

constexpr int samples = 1'000'000;

// Compares an extended result and its rounding to double with the hardware;
// false (after reporting) at the first difference.
bool matchesHardware(const char* group, Extended mine, FpFlags myFlags, Hardware hw) {
  // The extended result is settled first. Past this point both sides hold the same value, so a
  // later difference can only come from the conversion to double.
  if (mine != hw.value || !sameFlags(myFlags, hw.flags)) {
    ADD_FAILURE() << group << ": " << describe(mine) << describe(myFlags) << ", hardware " << describe(hw.value)
                  << describe(hw.flags);
    return false;
  }
  FpFlags flags;
  const double rounded = mine.toDouble(flags);
  HardwareDouble expected = hardwareToDouble(mine);
  // A NaN that reaches a stored value counts as invalid here, where the unit
  // only complains about signalling ones.
  if (expected.value != expected.value) expected.flags.invalid = true;
  if (std::bit_cast<std::uint64_t>(rounded) != std::bit_cast<std::uint64_t>(expected.value) ||
      !sameFlags(flags, expected.flags)) {
    ADD_FAILURE() << group << ": " << describe(mine) << " to double " << rounded << describe(flags) << ", hardware "
                  << expected.value << describe(expected.flags);
    // ADD_FAILURE() does not stop the test; the callers return on false, so one defect does not
    // produce up to a million reports.
    return false;
  }
  return true;
}

// Loading a double onto the unit is exact too.
bool convertsLikeHardware(double v) {
  // Volatile makes the conversion happen at run time instead of being folded by the compiler.
  volatile double x = v;
  // Flags are not examined here. Any that this load raises are cleared by hardware() before it
  // measures.
  const Extended expected = fromLongDouble(static_cast<long double>(x));
  if (Extended::fromDouble(v) == expected) return true;
  ADD_FAILURE() << "fromDouble(" << v << "): " << describe(Extended::fromDouble(v)) << ", hardware "
                << describe(expected);
  return false;
}

// The product of two finite doubles stays below 2^2048, far inside the extended range of about
// 2^16384, so overflow can appear only in the step to double.
TEST(ExtendedHardware, ProductsOfTwoDoubles) {
  DoubleSource source;
  for (int i = 0; i < samples; ++i) {
    const double a = source.next();
    const double b = source.next();
    if (!convertsLikeHardware(a) || !convertsLikeHardware(b)) return;
    FpFlags flags;
    const Extended mine = multiply(d(a), d(b), flags);
    if (!matchesHardware("a*b", mine, flags, hardware(Op::multiply, d(a), d(b)))) return;
  }
}

TEST(ExtendedHardware, ProductsOfThreeFactors) {
  DoubleSource source;
  for (int i = 0; i < samples; ++i) {
    const double a = source.next();
    const double b = source.next();
    const double c = source.next();
    FpFlags flags;
    // Software keeps the intermediate at 64 bits and passes the same flags object to both steps,
    // so the flags add up.
    const Extended ab = multiply(d(a), d(b), flags);
    const Hardware hwAb = hardware(Op::multiply, d(a), d(b));
    // Continues from the hardware's own intermediate value, which keeps the two chains independent
    // of each other.
    const Hardware hw = hardware(Op::multiply, hwAb.value, d(c));
    const Extended mine = multiply(ab, d(c), flags);
    // Without the union a flag from the first step would be lost: infinity * 0 is invalid, but
    // multiplying the resulting quiet NaN by an ordinary c raises nothing.
    if (!matchesHardware("(a*b)*c", mine, flags, {hw.value, either(hwAb.flags, hw.flags)})) return;
  }
}

TEST(ExtendedHardware, QuotientsByAProduct) {
  DoubleSource source;
  for (int i = 0; i < samples; ++i) {
    const double a = source.next();
    const double b = source.next();
    const double c = source.next();
    FpFlags flags;
    // The product can use all 64 significand bits, giving divisors that no single double could
    // supply.
    const Extended bc = multiply(d(b), d(c), flags);
    const Hardware hwBc = hardware(Op::multiply, d(b), d(c));
    const Hardware hw = hardware(Op::divide, d(a), hwBc.value);
    const Extended mine = divide(d(a), bc, flags);
    if (!matchesHardware("a/(b*c)", mine, flags, {hw.value, either(hwBc.flags, hw.flags)})) return;
  }
}

// Draws two values per round from the same seed as ProductsOfTwoDoubles, so it divides the very
// pairs that were multiplied there.
TEST(ExtendedHardware, QuotientsOfTwoDoubles) {
  DoubleSource source;
  for (int i = 0; i < samples; ++i) {
    const double a = source.next();
    const double b = source.next();
    FpFlags flags;
    const Extended mine = divide(d(a), d(b), flags);
    if (!matchesHardware("a/b", mine, flags, hardware(Op::divide, d(a), d(b)))) return;
  }
}

// Any 80-bit pattern as operand: extended denormals, overflow and underflow of
// the extended range, signalling NaNs and the encodings the unit refuses.
TEST(ExtendedHardware, ArbitraryExtendedOperands) {
  std::mt19937_64 engine{777};
  auto next = [&engine] {
    const std::uint64_t r = engine();
    auto signExponent = static_cast<std::uint16_t>(r);
    // Bits 16 and 17 choose the range and bits 20 to 25 the offset, apart from the low 16 bits
    // that supply sign and exponent. A quarter of the operands get exponents 0 to 63 and a quarter
    // 0x7FC0 to 0x7FFF; the rest keep their random exponent.
    if ((r >> 16) % 4 == 0) signExponent = (signExponent & 0x8000) | ((r >> 20) % 64);                // tiny
    else if ((r >> 16) % 4 == 1) signExponent = (signExponent & 0x8000) | (0x7FFF - (r >> 20) % 64);  // huge
    // The integer bit is random too, so about half the significands lack it, which is an invalid
    // encoding for any exponent but zero.
    return Extended::fromBits(signExponent, engine());
  };
  // A quarter of the usual count, as each round checks both a product and a quotient.
  for (int i = 0; i < samples / 4; ++i) {
    const Extended a = next();
    const Extended b = next();
    FpFlags product;
    if (!matchesHardware("extended a*b", multiply(a, b, product), product, hardware(Op::multiply, a, b))) return;
    // A second object, so that flags raised by the product do not count against the quotient.
    FpFlags quotient;
    if (!matchesHardware("extended a/b", divide(a, b, quotient), quotient, hardware(Op::divide, a, b))) return;
  }
}

#endif

}  // namespace
