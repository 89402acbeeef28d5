#include "platform/pure/key_decoder.hpp"

#include <algorithm>

#include "platform/pure/cp437.hpp"

namespace platform {
namespace {

constexpr std::uint8_t escapeByte = 0x1B;
constexpr int pasteStart = 200;
constexpr int pasteEnd = 201;

constexpr bool isControl(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }
constexpr bool isFinal(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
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

constexpr Key keyOf(KeyName name, std::uint8_t code, Modifiers m) {
  if (name == KeyName::character) return Key::character(code, m.alt);
  return Key::named(name, m.ctrl, m.alt, m.shift);
}

// An unmappable character rings the same with or without modifiers, so it
// never carries any.
constexpr Key withAlt(Key key) {
  if (key.name != KeyName::unmappable) key.alt = true;
  return key;
}

// How a sequence began: Esc [, Esc O, or the Linux console's Esc [ [.
enum class Form : std::uint8_t { csi, ss3, linuxConsole };

// One row of the sequence table. Letter forms are told apart by their final
// byte alone (number 0); numbered forms end in '~' and are told by the number
// in front of it.
struct SequenceKey {
  Form form;
  char final;
  int number;
  KeyName name;
  Modifiers implied{};
  std::uint8_t code = 0;  // for KeyName::character: what the keypad key types
};

constexpr SequenceKey letter(Form form, char final, KeyName name, Modifiers implied = {}) {
  return {form, final, 0, name, implied};
}
constexpr SequenceKey numbered(int number, KeyName name, Modifiers implied = {}) {
  return {Form::csi, '~', number, name, implied};
}
constexpr SequenceKey keypad(char final, char typed) {
  return {Form::ss3, final, 0, KeyName::character, {}, static_cast<std::uint8_t>(typed)};
}

constexpr std::array sequenceKeys{
    // Cursor keys, Home, End, F1-F4 and Shift+Tab of xterm and its followers
    // (VTE, konsole, kitty, alacritty, foot, Windows Terminal, iTerm2, tmux);
    // with modifiers they come as CSI 1 ; m A and so on.
    letter(Form::csi, 'A', KeyName::up),
    letter(Form::csi, 'B', KeyName::down),
    letter(Form::csi, 'C', KeyName::right),
    letter(Form::csi, 'D', KeyName::left),
    letter(Form::csi, 'H', KeyName::home),
    letter(Form::csi, 'F', KeyName::end),
    letter(Form::csi, 'P', KeyName::f1),
    letter(Form::csi, 'Q', KeyName::f2),
    letter(Form::csi, 'R', KeyName::f3),
    letter(Form::csi, 'S', KeyName::f4),
    letter(Form::csi, 'Z', KeyName::tab, withShift),
    // The same in application cursor mode, and F1-F4 unmodified.
    letter(Form::ss3, 'A', KeyName::up),
    letter(Form::ss3, 'B', KeyName::down),
    letter(Form::ss3, 'C', KeyName::right),
    letter(Form::ss3, 'D', KeyName::left),
    letter(Form::ss3, 'H', KeyName::home),
    letter(Form::ss3, 'F', KeyName::end),
    letter(Form::ss3, 'P', KeyName::f1),
    letter(Form::ss3, 'Q', KeyName::f2),
    letter(Form::ss3, 'R', KeyName::f3),
    letter(Form::ss3, 'S', KeyName::f4),
    // rxvt: Shift with the arrows in lower case, Ctrl with them after SS3.
    letter(Form::csi, 'a', KeyName::up, withShift),
    letter(Form::csi, 'b', KeyName::down, withShift),
    letter(Form::csi, 'c', KeyName::right, withShift),
    letter(Form::csi, 'd', KeyName::left, withShift),
    letter(Form::ss3, 'a', KeyName::up, withCtrl),
    letter(Form::ss3, 'b', KeyName::down, withCtrl),
    letter(Form::ss3, 'c', KeyName::right, withCtrl),
    letter(Form::ss3, 'd', KeyName::left, withCtrl),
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
    letter(Form::linuxConsole, 'A', KeyName::f1),
    letter(Form::linuxConsole, 'B', KeyName::f2),
    letter(Form::linuxConsole, 'C', KeyName::f3),
    letter(Form::linuxConsole, 'D', KeyName::f4),
    letter(Form::linuxConsole, 'E', KeyName::f5),
    // The VT220 editing keys: 1 and 4 are Home and End on the Linux console,
    // screen and tmux, 7 and 8 on rxvt.
    numbered(1, KeyName::home),
    numbered(2, KeyName::insert),
    numbered(3, KeyName::del),
    numbered(4, KeyName::end),
    numbered(5, KeyName::pageUp),
    numbered(6, KeyName::pageDown),
    numbered(7, KeyName::home),
    numbered(8, KeyName::end),
    // Function keys; 11-14 are F1-F4 on rxvt, PuTTY and the VT220 keyboards.
    numbered(11, KeyName::f1),
    numbered(12, KeyName::f2),
    numbered(13, KeyName::f3),
    numbered(14, KeyName::f4),
    numbered(15, KeyName::f5),
    numbered(17, KeyName::f6),
    numbered(18, KeyName::f7),
    numbered(19, KeyName::f8),
    numbered(20, KeyName::f9),
    numbered(21, KeyName::f10),
    numbered(23, KeyName::f11),
    numbered(24, KeyName::f12),
    // rxvt and the Linux console send Shift+F1-F10 as F11-F20, so Shift+F1
    // and Shift+F2 cannot be told from F11 and F12; the rest can.
    numbered(25, KeyName::f3, withShift),
    numbered(26, KeyName::f4, withShift),
    numbered(28, KeyName::f5, withShift),
    numbered(29, KeyName::f6, withShift),
    numbered(31, KeyName::f7, withShift),
    numbered(32, KeyName::f8, withShift),
    numbered(33, KeyName::f9, withShift),
    numbered(34, KeyName::f10, withShift),
};

constexpr const SequenceKey* findSequenceKey(Form form, char final, int number) {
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
  Key key;
};

constexpr std::array stCommandKeys{
    CommandKey{'h', 4, Key::named(KeyName::insert)},
    CommandKey{'l', 4, Key::named(KeyName::insert, false, false, true)},
    CommandKey{'L', 0, Key::named(KeyName::insert, true)},
    CommandKey{'P', 0, Key::named(KeyName::del)},
    CommandKey{'M', 0, Key::named(KeyName::del, true)},
    CommandKey{'K', 2, Key::named(KeyName::del, false, false, true)},
    CommandKey{'J', 0, Key::named(KeyName::end, true)},
    CommandKey{'K', 0, Key::named(KeyName::end, false, false, true)},
    CommandKey{'J', 2, Key::named(KeyName::home, false, false, true)},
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
  KeyName name;            // KeyName::character: the key types `plain`
  std::uint8_t plain = 0;  // what the key types without modifiers, if it is a character then
  bool needsCtrl = false;  // only with Ctrl is it a key at all
};

constexpr CodeKey typing(int code, char typed) {
  return {code, KeyName::character, static_cast<std::uint8_t>(typed)};
}

constexpr std::array codeKeys{
    CodeKey{8, KeyName::backspace},  // a Backspace key that sends ^H
    CodeKey{9, KeyName::tab, '\t'},
    CodeKey{13, KeyName::enter, '\r'},
    CodeKey{27, KeyName::escape},
    CodeKey{127, KeyName::backspace},
    CodeKey{57361, KeyName::printScreen},
    CodeKey{57362, KeyName::breakKey, 0, true},  // Pause: with Ctrl it is Ctrl+Break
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
    CodeKey{57414, KeyName::enter, '\r'},
    typing(57415, '='),
    typing(57416, ','),
    CodeKey{57417, KeyName::left},
    CodeKey{57418, KeyName::right},
    CodeKey{57419, KeyName::up},
    CodeKey{57420, KeyName::down},
    CodeKey{57421, KeyName::pageUp},
    CodeKey{57422, KeyName::pageDown},
    CodeKey{57423, KeyName::home},
    CodeKey{57424, KeyName::end},
    CodeKey{57425, KeyName::insert},
    CodeKey{57426, KeyName::del},
};

// kitty numbers its other keys (F13 on, media keys, the modifier keys
// themselves, Caps Lock...) in this private-use block; none is a PC key here.
constexpr int privateUseFirst = 0xE000;
constexpr int privateUseLast = 0xF8FF;
constexpr int releaseEvent = 3;

// A key reported by its Unicode number: the same key that the terminal would
// have sent as plain bytes, so that Ctrl+c is the control code 3 either way.
std::optional<Key> codepointKey(int code, int shiftedCode, Modifiers m, int event) {
  if (event == releaseEvent) return std::nullopt;
  auto character = static_cast<char32_t>(code);
  const auto row = std::find_if(codeKeys.begin(), codeKeys.end(), [code](const CodeKey& k) { return k.code == code; });
  if (row != codeKeys.end()) {
    if (row->needsCtrl && !m.ctrl) return std::nullopt;
    if (row->name != KeyName::character) {
      if (row->plain != 0 && !m.any()) return Key::character(row->plain);
      return Key::named(row->name, m.ctrl, m.alt, m.shift);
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
    if (const auto control = controlCodeOf(character)) return Key::character(*control, m.alt);
  }
  if (const auto typed = unicodeToCp437(character)) return Key::character(*typed, m.alt);
  return Key::named(KeyName::unmappable);
}

// The bytes between a sequence's introducer and its final byte: an optional
// private marker, fields separated by ';' with parts separated by ':' (empty
// ones read as 0), and at most one intermediate byte at the end.
struct Parameters {
  static constexpr int keptFields = 4;
  static constexpr int keptParts = 3;

  std::uint8_t marker = 0;
  std::uint8_t intermediate = 0;
  std::array<std::array<int, keptParts>, keptFields> fields{};
  int count = 0;  // fields given, also those beyond the kept ones
  bool valid = true;

  constexpr int at(int field, int part = 0) const {
    return field < std::min(count, keptFields) ? fields[static_cast<std::size_t>(field)][static_cast<std::size_t>(part)]
                                               : 0;
  }
};

// No key or report needs a larger number; stopping there keeps ints whole.
constexpr int largestNumber = 9'999'999;

constexpr Parameters parametersOf(std::string_view body) {
  Parameters p;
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
      if (p.count <= Parameters::keptFields && part < Parameters::keptParts) {
        int& value = p.fields[static_cast<std::size_t>(p.count - 1)][static_cast<std::size_t>(part)];
        value = std::min(value * 10 + (c - '0'), largestNumber);
      }
    } else {
      p.valid = false;  // a private marker in the middle
    }
  }
  return p;
}

static_assert(parametersOf("1;5").at(1) == 5);
static_assert(parametersOf("?62;c").marker == '?' && parametersOf("?62;").count == 2);
static_assert(parametersOf("97:65;3:1").at(0, 1) == 65 && parametersOf("97:65;3:1").at(1, 1) == 1);

std::optional<Key> commandKey(const Parameters& p, char final, KeyReports reports) {
  if (p.count > 1 || (final == 'P' && reports == KeyReports::kitty)) return std::nullopt;
  const int number = p.count == 0 ? 0 : p.at(0);
  if (p.count == 1 && number == 0) return std::nullopt;
  const auto row = std::find_if(stCommandKeys.begin(), stCommandKeys.end(),
                                [&](const CommandKey& k) { return k.final == final && k.number == number; });
  if (row == stCommandKeys.end()) return std::nullopt;
  return row->key;
}

std::optional<Key> sequenceKey(Form form, const Parameters& p, char final, KeyReports reports) {
  if (!p.valid || p.marker != 0) return std::nullopt;
  if (form == Form::csi && p.intermediate == 0) {
    // kitty's keyboard protocol and xterm's formatOtherKeys: CSI code[:shifted] ; mods[:event] u
    if (final == 'u' && p.count >= 1 && p.count <= 3)
      return codepointKey(p.at(0), p.at(0, 1), modifiersOf(p.at(1)), p.at(1, 1));
    // xterm's modifyOtherKeys: CSI 27 ; mods ; code ~
    if (final == '~' && p.count == 3 && p.at(0) == 27) return codepointKey(p.at(2), 0, modifiersOf(p.at(1)), 0);
  }
  if (p.intermediate != 0) return std::nullopt;
  if (form == Form::csi) {
    if (const auto key = commandKey(p, final, reports)) return key;
  }

  const SequenceKey* row = nullptr;
  Modifiers given;
  const auto suffix = std::find_if(rxvtSuffixes.begin(), rxvtSuffixes.end(), [final](Suffix s) { return s.final == final; });
  if (suffix != rxvtSuffixes.end()) {
    if (form != Form::csi || p.count != 1) return std::nullopt;
    row = findSequenceKey(Form::csi, '~', p.at(0));
    given = suffix->implied;
  } else if (final == '~') {
    if (form != Form::csi || p.count < 1 || p.count > 2) return std::nullopt;
    row = findSequenceKey(Form::csi, '~', p.at(0));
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
    ReportForm{'?', 0, 'u', TerminalReport::Kind::kittyKeyboard},
    ReportForm{'?', '$', 'y', TerminalReport::Kind::modeReport},
    ReportForm{'>', 0, 'm', TerminalReport::Kind::modifyOtherKeys},
};

std::optional<TerminalReport> reportOf(Form form, const Parameters& p, char final) {
  if (form != Form::csi || !p.valid) return std::nullopt;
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

// The bytes that may begin a UTF-8 character, with the range its first
// continuation byte must fall in: that range rules out overlong forms,
// surrogates and numbers past U+10FFFF.
struct Utf8Lead {
  int missing;
  char32_t bits;
  std::uint8_t lowest;
  std::uint8_t highest;
};

constexpr std::optional<Utf8Lead> utf8Lead(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return Utf8Lead{1, b & 0x1Fu, 0x80, 0xBF};
  if (b == 0xE0) return Utf8Lead{2, b & 0x0Fu, 0xA0, 0xBF};
  if (b == 0xED) return Utf8Lead{2, b & 0x0Fu, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return Utf8Lead{2, b & 0x0Fu, 0x80, 0xBF};
  if (b == 0xF0) return Utf8Lead{3, b & 0x07u, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return Utf8Lead{3, b & 0x07u, 0x80, 0xBF};
  if (b == 0xF4) return Utf8Lead{3, b & 0x07u, 0x80, 0x8F};
  return std::nullopt;
}

}  // namespace

KeyDecoder::KeyDecoder(std::uint8_t eraseByte) : eraseByte_(eraseByte) { held_.reserve(maxHeldBytes); }

void KeyDecoder::feed(std::uint8_t byte) {
  quiet_ = {};
  process(byte);
}

void KeyDecoder::feed(std::string_view bytes) {
  for (const char c : bytes) feed(static_cast<std::uint8_t>(c));
}

void KeyDecoder::elapse(std::chrono::milliseconds quiet) {
  if (!incomplete() || quiet.count() <= 0) return;
  quiet_ += quiet;
  if (quiet_ < patience()) return;
  quiet_ = {};
  resolveHeldBytes();
  // A paste arrives in one burst; a quiet this long means its end was lost.
  inPaste_ = false;
}

// Only a lone Esc outside a paste waits briefly: the rest of a sequence may
// be slow to come, but the key after an Esc is pressed by a person.
std::chrono::milliseconds KeyDecoder::patience() const {
  return state_ == State::escape && !inPaste_ ? escapeWait : sequenceTimeout;
}

std::chrono::milliseconds KeyDecoder::quietLeft() const {
  if (!incomplete()) return {};
  return std::max(patience() - quiet_, std::chrono::milliseconds{0});
}

std::optional<Key> KeyDecoder::nextKey() {
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

bool KeyDecoder::incomplete() const { return state_ != State::ground || inPaste_; }

std::optional<TerminalReport> KeyDecoder::nextReport() {
  if (answers_.empty()) return std::nullopt;
  const TerminalReport report = answers_.front();
  answers_.pop_front();
  return report;
}

// A paste still under way stays one: its end marker is yet to come and must
// not turn the rest of it into editing keys.
void KeyDecoder::clear() {
  keys_.clear();
  reset();
  quiet_ = {};
}

void KeyDecoder::reset() {
  state_ = State::ground;
  held_.clear();
  escapePrefix_ = false;
  stringEscape_ = false;
}

void KeyDecoder::emit(Key key) {
  // Pasted text is text: an editing key or an Alt key would act on the line.
  if (inPaste_ && (key.alt || (key.name != KeyName::character && key.name != KeyName::unmappable))) return;
  keys_.push_back(key);
}

void KeyDecoder::process(std::uint8_t byte) {
  switch (state_) {
    case State::ground:
      ground(byte, false);
      return;
    case State::escape:
      afterEscape(byte);
      return;
    case State::csi:
    case State::ss3:
      inSequence(byte);
      return;
    case State::skipping:
      skipSequence(byte);
      return;
    case State::utf8:
      inUtf8(byte);
      return;
    case State::dcs:
      inDeviceString(byte);
      return;
  }
}

void KeyDecoder::ground(std::uint8_t byte, bool alt) {
  if (byte == escapeByte) {
    state_ = State::escape;
    held_.assign(1, static_cast<char>(byte));
    return;
  }
  if (byte < 0x80) {
    if (inPaste_ && isControl(byte) && byte != '\t' && byte != '\r' && byte != '\n') return;
    emit(byte == eraseByte_ ? Key::named(KeyName::backspace, false, alt) : Key::character(byte, alt));
    return;
  }
  const auto lead = utf8Lead(byte);
  if (!lead) {
    emit(Key::named(KeyName::unmappable));
    return;
  }
  state_ = State::utf8;
  held_.assign(1, static_cast<char>(byte));
  utf8Alt_ = alt;
  utf8Missing_ = lead->missing;
  utf8Code_ = lead->bits;
  utf8Lowest_ = lead->lowest;
  utf8Highest_ = lead->highest;
}

void KeyDecoder::afterEscape(std::uint8_t byte) {
  if (byte == '[' || byte == 'O') {
    state_ = byte == '[' ? State::csi : State::ss3;
    held_.push_back(static_cast<char>(byte));
    return;
  }
  if (byte == 'P' && expectReports_ && !escapePrefix_) {
    state_ = State::dcs;
    held_.push_back(static_cast<char>(byte));
    return;
  }
  if (altReported()) {
    escapeThen(byte);
    return;
  }
  if (escapePrefix_) {
    // Esc Esc without a sequence after it: Alt+Esc, then the byte on its own.
    reset();
    emit(Key::named(KeyName::escape, false, true));
    process(byte);
    return;
  }
  if (byte == escapeByte) {
    escapePrefix_ = true;
    held_.push_back(static_cast<char>(byte));
    return;
  }
  reset();
  ground(byte, true);
}

namespace {

// The bytes after Esc [ or Esc O (and an Alt prefix Esc before them).
std::string_view sequenceBody(std::string_view held, bool escapePrefix) { return held.substr(escapePrefix ? 3 : 2); }

}  // namespace

void KeyDecoder::inSequence(std::uint8_t byte) {
  const bool ss3 = state_ == State::ss3;
  const std::string_view body = sequenceBody(held_, escapePrefix_);
  const bool linuxConsole = !ss3 && !body.empty() && body.front() == '[';
  if (!ss3 && body.empty() && byte == '[') {
    held_.push_back(static_cast<char>(byte));
    return;
  }
  if (isFinal(byte)) {
    finishSequence(byte);
    return;
  }
  const bool fits = ss3 ? isDigit(static_cast<char>(byte)) || byte == ';' : !linuxConsole && byte >= 0x20 && byte <= 0x3F;
  if (!fits) {
    // Not part of any sequence: the sequence is given up and the byte read anew.
    resolveHeldBytes();
    process(byte);
    return;
  }
  if (!ss3 && byte == '$' && !body.empty() && std::all_of(body.begin(), body.end(), isDigit)) {
    finishSequence(byte);  // rxvt's Shift suffix
    return;
  }
  if (held_.size() >= maxHeldBytes) {
    reset();
    state_ = State::skipping;
    return;
  }
  held_.push_back(static_cast<char>(byte));
}

void KeyDecoder::escapeThen(std::uint8_t byte) {
  reset();
  emit(Key::named(KeyName::escape));
  process(byte);
}

// A device control string runs to ST (Esc \); an Esc followed by anything
// else gives it up and begins anew. Only the start of a long one is kept.
void KeyDecoder::inDeviceString(std::uint8_t byte) {
  if (stringEscape_) {
    if (byte == '\\') {
      finishDeviceString();
      return;
    }
    reset();
    process(escapeByte);
    process(byte);
    return;
  }
  if (byte == escapeByte) {
    stringEscape_ = true;
    return;
  }
  if (held_.size() < maxHeldBytes) held_.push_back(static_cast<char>(byte));
}

void KeyDecoder::finishDeviceString() {
  const auto report = deviceStringReport(std::string_view(held_).substr(2));
  reset();
  if (report) answers_.push_back(*report);
}

void KeyDecoder::skipSequence(std::uint8_t byte) {
  if (byte >= 0x20 && byte <= 0x3F) return;
  reset();
  if (!isFinal(byte)) process(byte);
}

void KeyDecoder::inUtf8(std::uint8_t byte) {
  if (byte < utf8Lowest_ || byte > utf8Highest_) {
    // A broken character counts once; the byte that broke it starts afresh.
    resolveHeldBytes();
    process(byte);
    return;
  }
  held_.push_back(static_cast<char>(byte));
  utf8Code_ = (utf8Code_ << 6) | (byte & 0x3Fu);
  utf8Lowest_ = 0x80;
  utf8Highest_ = 0xBF;
  if (--utf8Missing_ > 0) return;
  const bool alt = utf8Alt_;
  const char32_t code = utf8Code_;
  reset();
  const auto typed = unicodeToCp437(code);
  emit(typed ? Key::character(*typed, alt) : Key::named(KeyName::unmappable));
}

void KeyDecoder::finishSequence(std::uint8_t final) {
  std::string_view body = sequenceBody(held_, escapePrefix_);
  Form form = state_ == State::ss3 ? Form::ss3 : Form::csi;
  if (form == Form::csi && !body.empty() && body.front() == '[') {
    form = Form::linuxConsole;
    body.remove_prefix(1);
  }
  const Parameters params = parametersOf(body);
  const bool alt = escapePrefix_;
  const auto finalChar = static_cast<char>(final);
  reset();

  if (expectReports_) {
    if (const auto report = reportOf(form, params, finalChar)) {
      answers_.push_back(*report);
      return;
    }
  }
  if (form == Form::csi && finalChar == '~' && params.valid && params.marker == 0 && params.intermediate == 0 &&
      params.count == 1 && (params.at(0) == pasteStart || params.at(0) == pasteEnd)) {
    inPaste_ = params.at(0) == pasteStart;
    return;
  }
  if (const auto key = sequenceKey(form, params, finalChar, reports_)) emit(alt ? withAlt(*key) : *key);
}

void KeyDecoder::resolveHeldBytes() {
  const State was = state_;
  const bool prefix = escapePrefix_;
  const std::size_t held = held_.size();
  const auto last = static_cast<std::uint8_t>(held_.empty() ? 0 : held_.back());
  reset();
  switch (was) {
    case State::ground:
    case State::skipping:
      return;
    case State::escape:
      emit(Key::named(KeyName::escape, false, prefix));
      return;
    case State::csi:
    case State::ss3:
    case State::dcs:
      // Esc [, Esc O or Esc P and nothing more was Alt with that character
      // (or the Esc key and the character, where Alt comes reported); a
      // sequence cut short after that is dropped.
      if (held == (prefix ? 3u : 2u)) {
        if (prefix) emit(Key::named(KeyName::escape, false, true));
        if (altReported()) emit(Key::named(KeyName::escape));
        ground(last, !prefix && !altReported());
      }
      return;
    case State::utf8:
      emit(Key::named(KeyName::unmappable));
      return;
  }
}

}  // namespace platform
