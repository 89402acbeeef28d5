#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "base/key.hpp"
#include "base/utf8.hpp"

namespace protocol {

// An answer of the terminal to one of our queries.
struct TerminalReport {
  enum class Kind : std::uint8_t {
    cursorPosition,       // CSI row ; column R
    deviceAttributes,     // CSI ? ... c  (the sentinel after every query)
    secondaryAttributes,  // CSI > kind ; version ; ... c  (DA2: which terminal it is)
    kittyKeyboard,        // CSI ? flags u
    modeReport,           // CSI ? mode ; value $ y  (DECRPM)
    modifyOtherKeys,      // CSI > 4 ; value m
    cursorStyle,          // DCS Ps $ r style SP q ST  (DECRQSS of DECSCUSR)
    cursorColour,         // OSC 12 ; rgb:r/g/b ST or BEL: red, green, blue as 0-65535
  };
  Kind kind = Kind::deviceAttributes;
  std::array<int, 4> params{};
  int paramCount = 0;
};

// How the terminal was asked to report its keys. In the plain way Alt with
// a key comes as Esc and the key; the other two report Alt inside a sequence
// of their own, so that an Esc byte before a key is always the Esc key.
enum class KeyReports : std::uint8_t {
  plain,
  modifyOtherKeys,  // xterm's level 2: CSI 27 ; modifiers ; code ~
  kitty,            // kitty's flags: CSI code ; modifiers u
};

// Turns the bytes a terminal sends into keys. A push state machine: it is fed
// bytes as they arrive and told how much time passed without one; it never
// blocks. A lone Esc becomes the Esc key once `escapeWait` has passed with
// no byte after it; a key that comes later is a key of its own, not Alt with
// it. A terminal sends the bytes of one key together, so the wait only has to
// outlast a key's bytes on a slow line, while a person cannot press two keys
// that fast.
//
// Typed UTF-8 becomes code page 437 codes. Within a bracketed paste only text
// comes through: characters, Tab (9), CR (13) and LF (10); other control
// bytes and every escape sequence but the end marker are dropped. A paste
// also ends after `sequenceTimeout` of quiet, should its end marker be lost.
class KeyDecoder {
 public:
  static constexpr std::chrono::milliseconds escapeWait{20};
  // How long an unfinished sequence, character or paste waits for the rest.
  static constexpr std::chrono::milliseconds sequenceTimeout{100};
  // The most bytes of one unfinished sequence ever held back; a longer
  // sequence is dropped whole. Room for the longest device attributes.
  static constexpr std::size_t maxHeldBytes = 64;

  // eraseByte: the byte the terminal's erase setting names (usually 127); it is Backspace.
  explicit KeyDecoder(std::uint8_t eraseByte = 127);

  void feed(std::uint8_t byte);
  void feed(std::string_view bytes);
  // Time passed since the last byte (or the last call) with none arriving.
  void elapse(std::chrono::milliseconds quiet);
  // How much more quiet the bytes held back wait for before they are resolved.
  std::chrono::milliseconds quietLeft() const;

  void setKeyReports(KeyReports reports) { reports_ = reports; }
  // A terminal whose keypad Enter sends a line feed (alacritty): outside a
  // paste, LF is taken as Enter (Ctrl+J sends the same there).
  void setLineFeedIsEnter(bool lineFeedIsEnter) { lineFeedIsEnter_ = lineFeedIsEnter; }

  // Decoded keys, in order.
  bool hasKey() const { return !keys_.empty(); }
  std::optional<base::Key> nextKey();
  // Bytes held back while a sequence may still go on (the caller then waits
  // at most quietLeft() for more before calling elapse).
  bool incomplete() const;
  // How many bytes are held back now (at most maxHeldBytes): for the tests
  // and the fuzz target.
  std::size_t heldBytes() const { return held_.size(); }

  // While a query is outstanding its answers become reports, not keys.
  void expectReports(bool on) { expectReports_ = on; }
  std::optional<TerminalReport> nextReport();

  // Drops every decoded key and any half-read sequence.
  void clear();

 private:
  enum class State : std::uint8_t {
    ground,    // between keys
    escape,    // after Esc (or Esc Esc): a prefix, a sequence, or the Esc key
    csi,       // after Esc [
    ss3,       // after Esc O
    skipping,  // inside a sequence too long to keep: dropped up to its end
    utf8,      // inside a multi-byte character
    dcs,       // after Esc P or Esc ] while answers are expected: a device
               // control string or an operating system command
  };

  void process(std::uint8_t byte);
  void ground(std::uint8_t byte, bool alt);
  void afterEscape(std::uint8_t byte);
  void inSequence(std::uint8_t byte);
  void skipSequence(std::uint8_t byte);
  void inUtf8(std::uint8_t byte);
  void inDeviceString(std::uint8_t byte);
  void finishDeviceString();
  // The Esc key and then `byte` afresh: what an Esc before a key is where Alt comes reported.
  void escapeThen(std::uint8_t byte);
  bool altReported() const { return reports_ != KeyReports::plain; }
  std::chrono::milliseconds patience() const;
  void finishSequence(std::uint8_t final);
  void resolveHeldBytes();
  void reset();
  void emit(base::Key key);

  std::uint8_t eraseByte_;
  bool lineFeedIsEnter_ = false;
  bool expectReports_ = false;
  KeyReports reports_ = KeyReports::plain;
  State state_ = State::ground;
  std::string held_;           // the bytes of the unfinished sequence or character
  bool escapePrefix_ = false;  // Esc Esc: the first Esc is Alt for what follows
  base::Utf8Decoder utf8_;     // the character being read
  bool utf8Alt_ = false;       // it had an Esc before it
  std::chrono::milliseconds quiet_{0};
  bool inPaste_ = false;
  std::deque<base::Key> keys_;
  bool stringEscape_ = false;  // the device control string's last byte was Esc
  std::deque<TerminalReport> answers_;
};

}  // namespace protocol
