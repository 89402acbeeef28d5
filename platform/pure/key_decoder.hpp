#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pure/key.hpp"

namespace platform {

// An answer of the terminal to one of our queries.
struct TerminalReport {
  enum class Kind : std::uint8_t {
    cursorPosition,    // CSI row ; column R
    deviceAttributes,  // CSI ? ... c  (the sentinel after every query)
    kittyKeyboard,     // CSI ? flags u
    modeReport,        // CSI ? mode ; value $ y  (DECRPM)
    modifyOtherKeys,   // CSI > 4 ; value m
  };
  Kind kind = Kind::deviceAttributes;
  std::array<int, 4> params{};
  int paramCount = 0;
};

// Turns the bytes a terminal sends into keys. A push state machine: it is fed
// bytes as they arrive and told how much time passed without one; it never
// blocks. A lone Esc becomes the Esc key once `escapeTimeout` has passed with
// no byte after it.
//
// Typed UTF-8 becomes code page 437 codes. Within a bracketed paste only text
// comes through: characters, Tab (9), CR (13) and LF (10); other control
// bytes and every escape sequence but the end marker are dropped. A paste
// also ends after `escapeTimeout` of quiet, should its end marker be lost.
class KeyDecoder {
 public:
  static constexpr std::chrono::milliseconds escapeTimeout{100};
  // The most bytes of one unfinished sequence ever held back; a longer
  // sequence is dropped whole. Room for the longest device attributes.
  static constexpr std::size_t maxHeldBytes = 64;

  // eraseByte: the byte the terminal's erase setting names (usually 127); it is Backspace.
  explicit KeyDecoder(std::uint8_t eraseByte = 127);

  void feed(std::uint8_t byte);
  void feed(std::string_view bytes);
  // Time passed since the last byte with none arriving.
  void elapse(std::chrono::milliseconds quiet);

  // Decoded keys, in order.
  bool hasKey() const { return !keys_.empty(); }
  std::optional<Key> nextKey();
  // Bytes held back while a sequence may still go on (the caller then waits
  // at most escapeTimeout for more before calling elapse).
  bool incomplete() const;
  // How many bytes are held back now (at most maxHeldBytes).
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
  };

  void process(std::uint8_t byte);
  void ground(std::uint8_t byte, bool alt);
  void afterEscape(std::uint8_t byte);
  void inSequence(std::uint8_t byte);
  void skipSequence(std::uint8_t byte);
  void inUtf8(std::uint8_t byte);
  void finishSequence(std::uint8_t final);
  void settle();
  void reset();
  void emit(Key key);

  std::uint8_t eraseByte_;
  bool expectReports_ = false;
  State state_ = State::ground;
  std::string held_;       // the bytes of the unfinished sequence or character
  bool escapePrefix_ = false;  // Esc Esc: the first Esc is Alt for what follows
  bool utf8Alt_ = false;   // the character being read had an Esc before it
  int utf8Missing_ = 0;    // continuation bytes still to come
  char32_t utf8Code_ = 0;
  std::uint8_t utf8Lowest_ = 0x80;   // the range the next continuation byte must be in
  std::uint8_t utf8Highest_ = 0xBF;
  std::chrono::milliseconds quiet_{0};
  bool inPaste_ = false;
  std::deque<Key> keys_;
  std::deque<TerminalReport> reports_;
};

}  // namespace platform
