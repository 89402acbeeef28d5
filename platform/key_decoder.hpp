#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key.hpp"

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
class KeyDecoder {
 public:
  static constexpr std::chrono::milliseconds escapeTimeout{100};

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

  // While a query is outstanding its answers become reports, not keys.
  void expectReports(bool on) { expectReports_ = on; }
  std::optional<TerminalReport> nextReport();

  // Drops every decoded key and any half-read sequence.
  void clear();

 private:
  // The implementation file owns the details of the state.
  std::uint8_t eraseByte_;
  bool expectReports_ = false;
  std::string held_;  // bytes of a sequence not finished yet
  std::chrono::milliseconds quiet_{0};
  bool inPaste_ = false;
  std::deque<Key> keys_;
  std::deque<TerminalReport> reports_;
};

}  // namespace platform
