#include "protocol/key_sequences.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

#include "base/cp437.hpp"

namespace protocol {
namespace {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;

  constexpr bool any() const { return shift || alt || ctrl; }
  friend constexpr Modifiers operator|(Modifiers a, Modifiers b) {
    return {a.shift || b.shift, a.alt || b.alt, a.ctrl || b.ctrl};
  }
};

constexpr Modifiers withShift{true, false, false};
constexpr Modifiers withCtrl{false, false, true};
constexpr Modifiers withCtrlShift{true, false, true};

// The modifier parameter is 1 plus a bit set: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta
// (xterm) or Super (kitty), 32 Meta (kitty). A PC keyboard has neither Meta
// nor Super, so both count as Alt; Hyper (16), Caps Lock (64) and Num Lock
// (128) change nothing.
constexpr Modifiers modifiersOf(int parameter) {
  if (parameter < 2) return {};
  const int bits = parameter - 1;
  return {(bits & 1) != 0, (bits & (2 | 8 | 32)) != 0, (bits & 4) != 0};
}

constexpr base::Key keyOf(base::KeyName name, std::uint8_t code, Modifiers m) {
  if (name == base::KeyName::character) return base::Key::character(code, m.alt);
  return base::Key::named(name, m.ctrl, m.alt, m.shift);
}

// One row of the sequence table. Letter forms are told apart by their final
// byte alone (number 0); numbered forms end in '~' and are told by the number
// in front of it.
struct SequenceKey {
  SequenceForm form;
  char final;
  int number;
  base::KeyName name;
  Modifiers implied{};
  std::uint8_t code = 0;  // for KeyName::character: what the keypad key types
};

constexpr SequenceKey letter(SequenceForm form, char final, base::KeyName name, Modifiers implied = {}) {
  return {form, final, 0, name, implied};
}
constexpr SequenceKey numbered(int number, base::KeyName name, Modifiers implied = {}) {
  return {SequenceForm::csi, '~', number, name, implied};
}
constexpr SequenceKey keypad(char final, char typed) {
  return {SequenceForm::ss3, final, 0, base::KeyName::character, {}, static_cast<std::uint8_t>(typed)};
}

constexpr std::array sequenceKeys{
    // Cursor keys, Home, End, F1-F4 and Shift+Tab of xterm and its followers
    // (VTE, konsole, kitty, alacritty, foot, Windows Terminal, iTerm2, tmux);
    // with modifiers they come as CSI 1 ; m A and so on.
    letter(SequenceForm::csi, 'A', base::KeyName::up),
    letter(SequenceForm::csi, 'B', base::KeyName::down),
    letter(SequenceForm::csi, 'C', base::KeyName::right),
    letter(SequenceForm::csi, 'D', base::KeyName::left),
    letter(SequenceForm::csi, 'H', base::KeyName::home),
    letter(SequenceForm::csi, 'F', base::KeyName::end),
    letter(SequenceForm::csi, 'P', base::KeyName::f1),
    letter(SequenceForm::csi, 'Q', base::KeyName::f2),
    letter(SequenceForm::csi, 'R', base::KeyName::f3),
    letter(SequenceForm::csi, 'S', base::KeyName::f4),
    letter(SequenceForm::csi, 'Z', base::KeyName::tab, withShift),
    // The same in application cursor mode, and F1-F4 unmodified.
    letter(SequenceForm::ss3, 'A', base::KeyName::up),
    letter(SequenceForm::ss3, 'B', base::KeyName::down),
    letter(SequenceForm::ss3, 'C', base::KeyName::right),
    letter(SequenceForm::ss3, 'D', base::KeyName::left),
    letter(SequenceForm::ss3, 'H', base::KeyName::home),
    letter(SequenceForm::ss3, 'F', base::KeyName::end),
    letter(SequenceForm::ss3, 'P', base::KeyName::f1),
    letter(SequenceForm::ss3, 'Q', base::KeyName::f2),
    letter(SequenceForm::ss3, 'R', base::KeyName::f3),
    letter(SequenceForm::ss3, 'S', base::KeyName::f4),
    // rxvt: Shift with the arrows in lower case, Ctrl with them after SS3.
    letter(SequenceForm::csi, 'a', base::KeyName::up, withShift),
    letter(SequenceForm::csi, 'b', base::KeyName::down, withShift),
    letter(SequenceForm::csi, 'c', base::KeyName::right, withShift),
    letter(SequenceForm::csi, 'd', base::KeyName::left, withShift),
    letter(SequenceForm::ss3, 'a', base::KeyName::up, withCtrl),
    letter(SequenceForm::ss3, 'b', base::KeyName::down, withCtrl),
    letter(SequenceForm::ss3, 'c', base::KeyName::right, withCtrl),
    letter(SequenceForm::ss3, 'd', base::KeyName::left, withCtrl),
    // The numeric keypad in application mode types its characters.
    keypad('M', '\r'),
    keypad('X', '='),
    keypad('j', '*'),
    keypad('k', '+'),
    keypad('l', ','),
    keypad('m', '-'),
    keypad('n', '.'),
    keypad('o', '/'),
    keypad('p', '0'),
    keypad('q', '1'),
    keypad('r', '2'),
    keypad('s', '3'),
    keypad('t', '4'),
    keypad('u', '5'),
    keypad('v', '6'),
    keypad('w', '7'),
    keypad('x', '8'),
    keypad('y', '9'),
    // The Linux console's F1-F5.
    letter(SequenceForm::linuxConsole, 'A', base::KeyName::f1),
    letter(SequenceForm::linuxConsole, 'B', base::KeyName::f2),
    letter(SequenceForm::linuxConsole, 'C', base::KeyName::f3),
    letter(SequenceForm::linuxConsole, 'D', base::KeyName::f4),
    letter(SequenceForm::linuxConsole, 'E', base::KeyName::f5),
    // The VT220 editing keys: 1 and 4 are Home and End on the Linux console,
    // screen and tmux, 7 and 8 on rxvt.
    numbered(1, base::KeyName::home),
    numbered(2, base::KeyName::insert),
    numbered(3, base::KeyName::del),
    numbered(4, base::KeyName::end),
    numbered(5, base::KeyName::pageUp),
    numbered(6, base::KeyName::pageDown),
    numbered(7, base::KeyName::home),
    numbered(8, base::KeyName::end),
    // Function keys; 11-14 are F1-F4 on rxvt, PuTTY and the VT220 keyboards.
    numbered(11, base::KeyName::f1),
    numbered(12, base::KeyName::f2),
    numbered(13, base::KeyName::f3),
    numbered(14, base::KeyName::f4),
    numbered(15, base::KeyName::f5),
    numbered(17, base::KeyName::f6),
    numbered(18, base::KeyName::f7),
    numbered(19, base::KeyName::f8),
    numbered(20, base::KeyName::f9),
    numbered(21, base::KeyName::f10),
    numbered(23, base::KeyName::f11),
    numbered(24, base::KeyName::f12),
    // rxvt and the Linux console send Shift+F1-F10 as F11-F20, so Shift+F1
    // and Shift+F2 cannot be told from F11 and F12; the rest can.
    numbered(25, base::KeyName::f3, withShift),
    numbered(26, base::KeyName::f4, withShift),
    numbered(28, base::KeyName::f5, withShift),
    numbered(29, base::KeyName::f6, withShift),
    numbered(31, base::KeyName::f7, withShift),
    numbered(32, base::KeyName::f8, withShift),
    numbered(33, base::KeyName::f9, withShift),
    numbered(34, base::KeyName::f10, withShift),
};

constexpr const SequenceKey* findSequenceKey(SequenceForm form, char final, int number) {
  for (const SequenceKey& row : sequenceKeys)
    if (row.form == form && row.final == final && row.number == number) return &row;
  return nullptr;
}

constexpr bool sequencesDistinct() {
  for (std::size_t i = 0; i < sequenceKeys.size(); ++i)
    if (findSequenceKey(sequenceKeys[i].form, sequenceKeys[i].final, sequenceKeys[i].number) != &sequenceKeys[i])
      return false;
  return true;
}
static_assert(sequencesDistinct(), "each sequence names one key");

// st with the keypad in normal mode sends some editing keys as the screen
// commands they stand for: Ins as "insert mode on", Del as "delete
// character", Ctrl+End as "erase below". kitty's flags make CSI P its F1.
struct CommandKey {
  char final;
  int number;  // the one parameter; 0 for none
  base::Key key;
};

constexpr std::array stCommandKeys{
    CommandKey{'h', 4, base::Key::named(base::KeyName::insert)},
    CommandKey{'l', 4, base::Key::named(base::KeyName::insert, false, false, true)},
    CommandKey{'L', 0, base::Key::named(base::KeyName::insert, true)},
    CommandKey{'P', 0, base::Key::named(base::KeyName::del)},
    CommandKey{'M', 0, base::Key::named(base::KeyName::del, true)},
    CommandKey{'K', 2, base::Key::named(base::KeyName::del, false, false, true)},
    CommandKey{'J', 0, base::Key::named(base::KeyName::end, true)},
    CommandKey{'K', 0, base::Key::named(base::KeyName::end, false, false, true)},
    CommandKey{'J', 2, base::Key::named(base::KeyName::home, false, false, true)},
};

// rxvt puts its modifiers in the final byte of the numbered keys: 7$ is
// Shift+Home, 7^ Ctrl+Home, 7@ Ctrl+Shift+Home.
struct Suffix {
  char final;
  Modifiers implied;
};
constexpr std::array rxvtSuffixes{Suffix{'$', withShift}, Suffix{'^', withCtrl}, Suffix{'@', withCtrlShift}};

// Keys that kitty's keyboard protocol (and xterm's modifyOtherKeys) report by
// a number of their own rather than as the character they type.
struct CodeKey {
  int code;
  base::KeyName name;      // KeyName::character: the key types `plain`
  std::uint8_t plain = 0;  // what the key types without modifiers, if it is a character then
  bool needsCtrl = false;  // only with Ctrl is it a key at all
};

constexpr CodeKey typing(int code, char typed) {
  return {code, base::KeyName::character, static_cast<std::uint8_t>(typed)};
}

constexpr std::array codeKeys{
    CodeKey{8, base::KeyName::backspace},  // a Backspace key that sends ^H
    CodeKey{9, base::KeyName::tab, '\t'},
    CodeKey{13, base::KeyName::enter, '\r'},
    CodeKey{27, base::KeyName::escape},
    CodeKey{127, base::KeyName::backspace},
    CodeKey{57361, base::KeyName::printScreen},
    CodeKey{57362, base::KeyName::breakKey, 0, true},  // Pause: with Ctrl it is Ctrl+Break
    typing(57399, '0'),
    typing(57400, '1'),
    typing(57401, '2'),
    typing(57402, '3'),
    typing(57403, '4'),
    typing(57404, '5'),
    typing(57405, '6'),
    typing(57406, '7'),
    typing(57407, '8'),
    typing(57408, '9'),
    typing(57409, '.'),
    typing(57410, '/'),
    typing(57411, '*'),
    typing(57412, '-'),
    typing(57413, '+'),
    CodeKey{57414, base::KeyName::enter, '\r'},
    typing(57415, '='),
    typing(57416, ','),
    CodeKey{57417, base::KeyName::left},
    CodeKey{57418, base::KeyName::right},
    CodeKey{57419, base::KeyName::up},
    CodeKey{57420, base::KeyName::down},
    CodeKey{57421, base::KeyName::pageUp},
    CodeKey{57422, base::KeyName::pageDown},
    CodeKey{57423, base::KeyName::home},
    CodeKey{57424, base::KeyName::end},
    CodeKey{57425, base::KeyName::insert},
    CodeKey{57426, base::KeyName::del},
};

// kitty numbers its other keys (F13 on, media keys, the modifier keys
// themselves, Caps Lock...) in this private-use block; none is a PC key here.
constexpr int privateUseFirst = 0xE000;
constexpr int privateUseLast = 0xF8FF;
constexpr int releaseEvent = 3;

// A key reported by its Unicode number: the same key that the terminal would
// have sent as plain bytes, so that Ctrl+c is the control code 3 either way.
std::optional<base::Key> codepointKey(int code, int shiftedCode, Modifiers m, int event) {
  if (event == releaseEvent) return std::nullopt;
  auto character = static_cast<char32_t>(code);
  const auto row = std::find_if(codeKeys.begin(), codeKeys.end(), [code](const CodeKey& k) { return k.code == code; });
  if (row != codeKeys.end()) {
    if (row->needsCtrl && !m.ctrl) return std::nullopt;
    if (row->name != base::KeyName::character) {
      if (row->plain != 0 && !m.any()) return base::Key::character(row->plain);
      return base::Key::named(row->name, m.ctrl, m.alt, m.shift);
    }
    character = row->plain;
  } else if (code >= privateUseFirst && code <= privateUseLast) {
    return std::nullopt;
  } else if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return std::nullopt;
  }
  if (m.shift) {
    if (shiftedCode > 0 && shiftedCode <= 0x10FFFF) {
      character = static_cast<char32_t>(shiftedCode);
    } else if (character >= 'a' && character <= 'z') {
      character -= 'a' - 'A';
    }
  }
  if (m.ctrl) {
    if (const auto control = base::controlCodeOf(character)) return base::Key::character(*control, m.alt);
  }
  if (const auto typed = base::unicodeToCp437(character)) return base::Key::character(*typed, m.alt);
  return base::Key::named(base::KeyName::unmappable);
}

// No key or report needs a larger number; stopping there keeps ints whole.
constexpr int largestNumber = 9'999'999;

constexpr SequenceParameters parse(std::string_view body) {
  SequenceParameters p;
  std::size_t i = 0;
  if (!body.empty() && body[0] >= '<' && body[0] <= '?') p.marker = static_cast<std::uint8_t>(body[i++]);
  int part = 0;
  for (; i < body.size(); ++i) {
    const char c = body[i];
    if (c >= 0x20 && c <= 0x2F) {
      if (p.intermediate != 0) p.valid = false;
      p.intermediate = static_cast<std::uint8_t>(c);
      continue;
    }
    if (p.intermediate != 0) p.valid = false;  // parameters after an intermediate
    if (p.count == 0) p.count = 1;
    if (c == ';') {
      ++p.count;
      part = 0;
    } else if (c == ':') {
      ++part;
    } else if (isDigit(c)) {
      if (p.count <= SequenceParameters::keptFields && part < SequenceParameters::keptParts) {
        int& value = p.fields[static_cast<std::size_t>(p.count - 1)][static_cast<std::size_t>(part)];
        value = std::min(value * 10 + (c - '0'), largestNumber);
      }
    } else {
      p.valid = false;  // a private marker in the middle
    }
  }
  return p;
}

static_assert(parse("1;5").at(1) == 5);
static_assert(parse("?62;c").marker == '?' && parse("?62;").count == 2);
static_assert(parse("97:65;3:1").at(0, 1) == 65 && parse("97:65;3:1").at(1, 1) == 1);

std::optional<base::Key> commandKey(const SequenceParameters& p, char final, KeyReports reports) {
  if (p.count > 1 || (final == 'P' && reports == KeyReports::kitty)) return std::nullopt;
  const int number = p.count == 0 ? 0 : p.at(0);
  if (p.count == 1 && number == 0) return std::nullopt;
  const auto row = std::find_if(stCommandKeys.begin(), stCommandKeys.end(),
                                [&](const CommandKey& k) { return k.final == final && k.number == number; });
  if (row == stCommandKeys.end()) return std::nullopt;
  return row->key;
}

}  // namespace

SequenceParameters parametersOf(std::string_view body) { return parse(body); }

std::optional<base::Key> sequenceKey(SequenceForm form, const SequenceParameters& p, char final, KeyReports reports) {
  if (!p.valid || p.marker != 0) return std::nullopt;
  if (form == SequenceForm::csi && p.intermediate == 0) {
    // kitty's keyboard protocol and xterm's formatOtherKeys: CSI code[:shifted] ; mods[:event] u
    if (final == 'u' && p.count >= 1 && p.count <= 3)
      return codepointKey(p.at(0), p.at(0, 1), modifiersOf(p.at(1)), p.at(1, 1));
    // xterm's modifyOtherKeys: CSI 27 ; mods ; code ~
    if (final == '~' && p.count == 3 && p.at(0) == 27) return codepointKey(p.at(2), 0, modifiersOf(p.at(1)), 0);
  }
  if (p.intermediate != 0) return std::nullopt;
  if (form == SequenceForm::csi) {
    if (const auto key = commandKey(p, final, reports)) return key;
  }

  const SequenceKey* row = nullptr;
  Modifiers given;
  const auto suffix =
      std::find_if(rxvtSuffixes.begin(), rxvtSuffixes.end(), [final](Suffix s) { return s.final == final; });
  if (suffix != rxvtSuffixes.end()) {
    if (form != SequenceForm::csi || p.count != 1) return std::nullopt;
    row = findSequenceKey(SequenceForm::csi, '~', p.at(0));
    given = suffix->implied;
  } else if (final == '~') {
    if (form != SequenceForm::csi || p.count < 1 || p.count > 2) return std::nullopt;
    row = findSequenceKey(SequenceForm::csi, '~', p.at(0));
    given = modifiersOf(p.at(1));
  } else {
    // No parameters, 1 ; modifiers, or (older terminals) the modifiers alone.
    if (p.count > 2 || (p.count == 2 && p.at(0) > 1)) return std::nullopt;
    row = findSequenceKey(form, final, 0);
    given = modifiersOf(p.count == 2 ? p.at(1) : p.at(0));
  }
  if (row == nullptr) return std::nullopt;
  return keyOf(row->name, row->code, row->implied | given);
}

struct ReportForm {
  std::uint8_t marker;
  std::uint8_t intermediate;
  char final;
  TerminalReport::Kind kind;
};

constexpr std::array reportForms{
    ReportForm{0, 0, 'R', TerminalReport::Kind::cursorPosition},
    ReportForm{'?', 0, 'c', TerminalReport::Kind::deviceAttributes},
    ReportForm{'>', 0, 'c', TerminalReport::Kind::secondaryAttributes},
    ReportForm{'?', 0, 'u', TerminalReport::Kind::kittyKeyboard},
    ReportForm{'?', '$', 'y', TerminalReport::Kind::modeReport},
    ReportForm{'>', 0, 'm', TerminalReport::Kind::modifyOtherKeys},
};

std::optional<TerminalReport> reportOf(SequenceForm form, const SequenceParameters& p, char final) {
  if (form != SequenceForm::csi || !p.valid) return std::nullopt;
  const auto match = std::find_if(reportForms.begin(), reportForms.end(), [&](const ReportForm& r) {
    return r.marker == p.marker && r.intermediate == p.intermediate && r.final == final;
  });
  if (match == reportForms.end()) return std::nullopt;
  using Kind = TerminalReport::Kind;
  if (match->kind == Kind::cursorPosition && p.count != 2) return std::nullopt;
  if (match->kind == Kind::modifyOtherKeys && p.at(0) != 4) return std::nullopt;
  TerminalReport report;
  report.kind = match->kind;
  report.paramCount = std::min(p.count, static_cast<int>(report.params.size()));
  for (int i = 0; i < report.paramCount; ++i) report.params[static_cast<std::size_t>(i)] = p.at(i);
  return report;
}

// The answer to DECRQSS for the cursor style, the bytes after Esc P:
// Ps $ r, then the setting as it would be set ("2 q") when Ps says valid.
// Terminals differ on which Ps means valid; the setting's presence tells.
std::optional<TerminalReport> deviceStringReport(std::string_view body) {
  const auto start = body.find("$r");
  if (start == std::string_view::npos || !std::all_of(body.begin(), body.begin() + static_cast<long>(start), isDigit))
    return std::nullopt;
  std::string_view setting = body.substr(start + 2);
  if (!setting.ends_with(" q")) return std::nullopt;
  setting.remove_suffix(2);
  if (setting.empty() || setting.size() > 2 || !std::all_of(setting.begin(), setting.end(), isDigit))
    return std::nullopt;
  TerminalReport report;
  report.kind = TerminalReport::Kind::cursorStyle;
  for (const char c : setting) report.params[0] = report.params[0] * 10 + (c - '0');
  report.paramCount = 1;
  return report;
}

namespace {

// One colour component of an X colour value (rgb:r/g/b): 1 to 4 hex
// digits, scaled to 16 bits (so "ff" and "ffff" are both 65535).
std::optional<int> colourComponent(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  unsigned value = 0;  // unsigned: from_chars then takes no sign
  const char* end = digits.data() + digits.size();
  if (const auto [stop, error] = std::from_chars(digits.data(), end, value, 16); error != std::errc() || stop != end)
    return std::nullopt;
  const unsigned top = (1u << (4 * digits.size())) - 1;
  return static_cast<int>(value * 65535u / top);
}

}  // namespace

std::optional<TerminalReport> commandStringReport(std::string_view body) {
  constexpr std::string_view prefix = "12;rgb:";
  if (!body.starts_with(prefix)) return std::nullopt;
  body.remove_prefix(prefix.size());
  TerminalReport report;
  report.kind = TerminalReport::Kind::cursorColour;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t end = i < 2 ? body.find('/') : body.size();
    if (end == std::string_view::npos) return std::nullopt;
    const auto component = colourComponent(body.substr(0, end));
    if (!component) return std::nullopt;
    report.params[i] = *component;
    body.remove_prefix(i < 2 ? end + 1 : end);
  }
  report.paramCount = 3;
  return report;
}

}  // namespace protocol
