#pragma once

#include <array>
#include <cstddef>

namespace console {

// 5^22 < 2^53: 10^22 is the largest power of ten that is an exact double.
inline constexpr int maxExactPowerOfTen = 22;

// 10^0 up to 10^maxExactPowerOfTen in T, each one exact (so is every product
// by 10 on the way, in an integer type as in double).
template <typename T>
constexpr std::array<T, maxExactPowerOfTen + 1> powersOfTen() {
  std::array<T, maxExactPowerOfTen + 1> powers{};
  T p = 1;
  for (T& entry : powers) {
    entry = p;
    p *= 10;
  }
  return powers;
}

}  // namespace console
