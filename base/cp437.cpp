#include "base/cp437.hpp"

#include <algorithm>
#include <utility>

#include "base/utf8.hpp"

namespace base {

namespace {

// Characters that look the same as a code page 437 glyph but have another
// code point; typed ones are taken as that glyph.
constexpr std::pair<char32_t, std::uint8_t> lookAlikes[] = {
    {0x03B2, 0xE1},  // Greek beta for sharp s
    {0x03BC, 0xE6},  // Greek mu for micro sign
    {0x2126, 0xEA},  // ohm sign for Greek omega
    {0x2205, 0xED},  // empty set for phi
    {0x220A, 0xEE},  // small element-of for epsilon
    {0x2211, 0xE4},  // n-ary summation for Sigma
    {0x00F8, 0xED},  // o with stroke for phi
};

struct ReverseTable {
  std::array<std::pair<char32_t, std::uint8_t>, 256 - 32 + std::size(lookAlikes)> entries{};
  ReverseTable() {
    std::size_t n = 0;
    for (std::size_t code = 32; code < 256; ++code)
      entries[n++] = {cp437ToUnicode[code], static_cast<std::uint8_t>(code)};
    // Code 32 and 255 both map to a space-like glyph; the plain space must win.
    for (auto alike : lookAlikes) entries[n++] = alike;
    std::stable_sort(entries.begin(), entries.end(), [](auto a, auto b) { return a.first < b.first; });
  }
};

const ReverseTable& reverseTable() {
  static const ReverseTable table;
  return table;
}

}  // namespace

std::optional<std::uint8_t> unicodeToCp437(char32_t c) {
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  const auto& entries = reverseTable().entries;
  auto it = std::lower_bound(entries.begin(), entries.end(), c, [](auto e, char32_t v) { return e.first < v; });
  if (it != entries.end() && it->first == c) return it->second;
  return std::nullopt;
}

std::string cp437ToUtf8(std::uint8_t code) {
  std::string out;
  appendUtf8(out, cp437ToUnicode[code]);
  return out;
}

}  // namespace base
