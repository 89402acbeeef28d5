#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The Unicode glyph of every code page 437 code, as the PC console shows it:
// code 0 is a blank, codes 1-31 and 127 are the small pictures, not controls.
extern const std::array<char32_t, 256> cp437ToUnicode;

// The code page 437 code of a Unicode character, if the code page has one.
// Codes 0-31 are keys, not text, and come back as themselves.
std::optional<std::uint8_t> unicodeToCp437(char32_t c);

// The UTF-8 bytes of one code page 437 code's glyph (1 to 3 bytes).
std::string cp437ToUtf8(std::uint8_t code);

// Appends the UTF-8 encoding of c.
void appendUtf8(std::string& out, char32_t c);

}  // namespace platform
