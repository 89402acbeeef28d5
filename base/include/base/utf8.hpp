#pragma once

// UTF-8 as this program writes and reads it: one encoder and one decoder,
// for the terminal, the transcript, the reports and the page alike. The
// decoder takes only well-formed characters (no overlong form, no surrogate,
// nothing past U+10FFFF); it is constexpr, so that texts in the source are
// read by it at compile time too.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// Appends the UTF-8 bytes of c (at most U+10FFFF, 1 to 4 bytes).
void appendUtf8(std::string& out, char32_t c);

// A byte that goes on a character begun before it, never begins one.
constexpr bool isUtf8Continuation(std::uint8_t byte) { return (byte & 0xC0u) == 0x80u; }

// The characters of a text, not its bytes: µ and Ω take two bytes and count
// once. A stray continuation byte counts as none.
constexpr std::size_t utf8Length(std::string_view text) {
  std::size_t characters = 0;
  for (const char c : text) characters += isUtf8Continuation(static_cast<std::uint8_t>(c)) ? 0 : 1;
  return characters;
}

// Reads characters a byte at a time, as they arrive.
class Utf8Decoder {
 public:
  enum class Step {
    done,     // the byte ended a character: character() holds it
    more,     // the byte began or went on with a character not yet whole
    refused,  // the byte begins no character (taken, and dropped)
    broken,   // the byte cannot go on with the character begun: that one is
              // lost, and the byte is not taken (it may begin another)
  };

  constexpr Step feed(std::uint8_t byte) {
    if (missing_ == 0) return begin(byte);
    if (byte < lowest_ || byte > highest_) {
      missing_ = 0;
      return Step::broken;
    }
    code_ = (code_ << 6) | (byte & 0x3Fu);
    lowest_ = 0x80;
    highest_ = 0xBF;
    return --missing_ > 0 ? Step::more : Step::done;
  }

  constexpr char32_t character() const { return code_; }
  constexpr bool inCharacter() const { return missing_ > 0; }

 private:
  // A lead byte: how many continuation bytes follow, its bits of the code,
  // and the range the first of them must fall in. That range is what rules
  // out overlong forms (after C0, C1, E0 and F0), surrogates (after ED) and
  // numbers past U+10FFFF (after F4 and above).
  constexpr Step begin(std::uint8_t b) {
    lowest_ = 0x80;
    highest_ = 0xBF;
    if (b < 0x80) {
      code_ = b;
      return Step::done;
    }
    if (b >= 0xC2 && b <= 0xDF) {
      missing_ = 1;
      code_ = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      missing_ = 2;
      code_ = b & 0x0Fu;
      if (b == 0xE0) lowest_ = 0xA0;
      if (b == 0xED) highest_ = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      missing_ = 3;
      code_ = b & 0x07u;
      if (b == 0xF0) lowest_ = 0x90;
      if (b == 0xF4) highest_ = 0x8F;
    } else {
      return Step::refused;
    }
    return Step::more;
  }

  int missing_ = 0;  // continuation bytes still to come
  char32_t code_ = 0;
  std::uint8_t lowest_ = 0x80;  // the range the next continuation byte must be in
  std::uint8_t highest_ = 0xBF;
};

// The character that a text begins with, and how many bytes it takes; none
// where the text is empty or does not begin with a well-formed character.
struct Utf8Character {
  char32_t character = 0;
  std::size_t length = 0;
};
constexpr std::optional<Utf8Character> firstUtf8Character(std::string_view text) {
  Utf8Decoder decoder;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (decoder.feed(static_cast<std::uint8_t>(text[i]))) {
      case Utf8Decoder::Step::done: return Utf8Character{decoder.character(), i + 1};
      case Utf8Decoder::Step::more: continue;
      case Utf8Decoder::Step::refused:
      case Utf8Decoder::Step::broken: return std::nullopt;
    }
  }
  return std::nullopt;  // cut short
}

}  // namespace base
