#pragma once

#include <cstdint>
#include <optional>

namespace base {

// The keys a keyboard can report. Characters (and the control codes that
// Ctrl with a letter gives) travel as KeyName::character with their code.
enum class KeyName : std::uint8_t {
  none,
  character,  // `code` holds the code page 437 code, 0 to 255
  enter,
  backspace,
  tab,
  escape,
  up,
  down,
  left,
  right,
  home,
  end,
  insert,
  del,
  pageUp,
  pageDown,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  printScreen,
  breakKey,    // Ctrl+Break, or a terminal's own break report
  unmappable,  // a typed character that code page 437 cannot hold
};

struct Key {
  KeyName name = KeyName::none;
  std::uint8_t code = 0;  // for KeyName::character
  bool ctrl = false;
  bool alt = false;
  bool shift = false;

  static constexpr Key character(std::uint8_t c, bool alt = false) {
    Key k{KeyName::character, c};
    k.alt = alt;
    return k;
  }
  static constexpr Key named(KeyName n, bool ctrl = false, bool alt = false, bool shift = false) {
    return Key{n, 0, ctrl, alt, shift};
  }
  friend constexpr bool operator==(const Key&, const Key&) = default;
};

// The control code that Ctrl gives with a character on a PC keyboard (the
// key decoder's rule, and the page's through page_entry.cpp).
constexpr std::optional<std::uint8_t> controlCodeOf(char32_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 1);
  if (c >= '@' && c <= '_') return static_cast<std::uint8_t>(c - '@');  // A-Z and @ [ \ ] ^ _
  if (c == ' ' || c == '2') return std::uint8_t{0};
  if (c == '6') return std::uint8_t{30};
  if (c == '-') return std::uint8_t{31};
  return std::nullopt;
}

}  // namespace base
