#include "protocol/key_decoder.hpp"

#include <algorithm>

#include "base/cp437.hpp"
#include "protocol/key_sequences.hpp"

namespace protocol {
namespace {

constexpr std::uint8_t escapeByte = 0x1B;
constexpr int pasteStart = 200;
constexpr int pasteEnd = 201;

constexpr bool isControl(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }
constexpr bool isFinal(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An unmappable character rings the same with or without modifiers, so it
// never carries any.
constexpr base::Key withAlt(base::Key key) {
  if (key.name != base::KeyName::unmappable) key.alt = true;
  return key;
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
// be slow to come, but the key after an Esc is pressed by a person. While
// the terminal's answers are awaited, an Esc is more likely the start of
// one that a slow line split.
std::chrono::milliseconds KeyDecoder::patience() const {
  return state_ == State::escape && !inPaste_ && !expectReports_ ? escapeWait : sequenceTimeout;
}

std::chrono::milliseconds KeyDecoder::quietLeft() const {
  if (!incomplete()) return {};
  return std::max(patience() - quiet_, std::chrono::milliseconds{0});
}

std::optional<base::Key> KeyDecoder::nextKey() {
  if (keys_.empty()) return std::nullopt;
  const base::Key key = keys_.front();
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
  utf8_ = {};
}

void KeyDecoder::emit(base::Key key) {
  // Pasted text is text: an editing key or an Alt key would act on the line.
  if (inPaste_ && (key.alt || (key.name != base::KeyName::character && key.name != base::KeyName::unmappable))) return;
  keys_.push_back(key);
}

void KeyDecoder::process(std::uint8_t byte) {
  switch (state_) {
    case State::ground: ground(byte, false); return;
    case State::escape: afterEscape(byte); return;
    case State::csi:
    case State::ss3: inSequence(byte); return;
    case State::skipping: skipSequence(byte); return;
    case State::utf8: inUtf8(byte); return;
    case State::dcs: inDeviceString(byte); return;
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
    if (byte == '\n' && lineFeedIsEnter_ && !inPaste_) byte = '\r';
    emit(byte == eraseByte_ ? base::Key::named(base::KeyName::backspace, false, alt) : base::Key::character(byte, alt));
    return;
  }
  if (utf8_.feed(byte) == base::Utf8Decoder::Step::refused) {
    emit(base::Key::named(base::KeyName::unmappable));
    return;
  }
  state_ = State::utf8;
  held_.assign(1, static_cast<char>(byte));
  utf8Alt_ = alt;
}

void KeyDecoder::afterEscape(std::uint8_t byte) {
  if (byte == '[' || byte == 'O') {
    state_ = byte == '[' ? State::csi : State::ss3;
    held_.push_back(static_cast<char>(byte));
    return;
  }
  if ((byte == 'P' || byte == ']') && expectReports_ && !escapePrefix_) {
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
    emit(base::Key::named(base::KeyName::escape, false, true));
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
  const bool fits =
      ss3 ? isDigit(static_cast<char>(byte)) || byte == ';' : !linuxConsole && byte >= 0x20 && byte <= 0x3F;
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
  emit(base::Key::named(base::KeyName::escape));
  process(byte);
}

// A device control string runs to ST (Esc \), an operating system command to
// ST or BEL; an Esc followed by anything else gives it up and begins anew.
// Only the start of a long one is kept.
void KeyDecoder::inDeviceString(std::uint8_t byte) {
  if (byte == 0x07 && held_.size() >= 2 && held_[1] == ']') {
    finishDeviceString();
    return;
  }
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
  const std::string_view body = std::string_view(held_).substr(2);
  const auto report = held_[1] == ']' ? commandStringReport(body) : deviceStringReport(body);
  reset();
  if (report) answers_.push_back(*report);
}

void KeyDecoder::skipSequence(std::uint8_t byte) {
  if (byte >= 0x20 && byte <= 0x3F) return;
  reset();
  if (!isFinal(byte)) process(byte);
}

void KeyDecoder::inUtf8(std::uint8_t byte) {
  const base::Utf8Decoder::Step step = utf8_.feed(byte);
  if (step == base::Utf8Decoder::Step::broken) {
    // A broken character counts once; the byte that broke it starts afresh.
    resolveHeldBytes();
    process(byte);
    return;
  }
  held_.push_back(static_cast<char>(byte));
  if (step == base::Utf8Decoder::Step::more) return;
  const bool alt = utf8Alt_;
  const char32_t code = utf8_.character();
  reset();
  const auto typed = base::unicodeToCp437(code);
  emit(typed ? base::Key::character(*typed, alt) : base::Key::named(base::KeyName::unmappable));
}

void KeyDecoder::finishSequence(std::uint8_t final) {
  std::string_view body = sequenceBody(held_, escapePrefix_);
  SequenceForm form = state_ == State::ss3 ? SequenceForm::ss3 : SequenceForm::csi;
  if (form == SequenceForm::csi && !body.empty() && body.front() == '[') {
    form = SequenceForm::linuxConsole;
    body.remove_prefix(1);
  }
  const SequenceParameters params = parametersOf(body);
  const bool alt = escapePrefix_;
  const auto finalChar = static_cast<char>(final);
  reset();

  if (expectReports_) {
    if (const auto report = reportOf(form, params, finalChar)) {
      answers_.push_back(*report);
      return;
    }
  }
  if (form == SequenceForm::csi && finalChar == '~' && params.valid && params.marker == 0 && params.intermediate == 0 &&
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
    case State::skipping: return;
    case State::escape: emit(base::Key::named(base::KeyName::escape, false, prefix)); return;
    case State::csi:
    case State::ss3:
    case State::dcs:
      // Esc [, Esc O or Esc P and nothing more was Alt with that character
      // (or the Esc key and the character, where Alt comes reported); a
      // sequence cut short after that is dropped.
      if (held == (prefix ? 3u : 2u)) {
        if (prefix) emit(base::Key::named(base::KeyName::escape, false, true));
        if (altReported()) emit(base::Key::named(base::KeyName::escape));
        ground(last, !prefix && !altReported());
      }
      return;
    case State::utf8: emit(base::Key::named(base::KeyName::unmappable)); return;
  }
}

}  // namespace protocol
