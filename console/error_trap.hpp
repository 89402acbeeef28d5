#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "console/text.hpp"

namespace console {

using ErrorCode = int;

namespace error {
inline constexpr ErrorCode illegalFunctionCall = 5;
inline constexpr ErrorCode overflow = 6;
inline constexpr ErrorCode divisionByZero = 11;
inline constexpr ErrorCode typeMismatch = 13;
inline constexpr ErrorCode outOfStringSpace = 14;
inline constexpr ErrorCode inputPastEndOfFile = 62;
// Internal stops, above the trappable range so that no handler ever takes them.
inline constexpr ErrorCode breakKey = 0x10000;
}  // namespace error

// The text of a code, "Unprintable error" for codes without one.
std::string_view errorText(ErrorCode code);

// Where an error was raised. Every place that raises has its own fixed value;
// the segment names the service, the offset the step inside it.
struct Location {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  friend constexpr bool operator==(Location, Location) = default;
};

namespace segment {
inline constexpr std::uint16_t textScreen = 0x0100;
inline constexpr std::uint16_t lineEntry = 0x0200;
inline constexpr std::uint16_t numberText = 0x0300;
inline constexpr std::uint16_t components = 0x0400;
inline constexpr std::uint16_t errorTrap = 0x0600;
}  // namespace segment

// "SSSS:OOOO" in uppercase hexadecimal.
std::string formatLocation(Location where);

// The one exception type through which every failure of the run time travels.
class RunError : public std::exception {
 public:
  RunError(ErrorCode code, Location where) noexcept : code_(code), where_(where) {}
  ErrorCode code() const noexcept { return code_; }
  Location location() const noexcept { return where_; }
  bool isBreak() const noexcept { return code_ == error::breakKey; }
  const char* what() const noexcept override { return "run-time error"; }

 private:
  ErrorCode code_;
  Location where_;
};

// Reports a failure of the operation in progress; never returns to it.
[[noreturn]] void raiseError(ErrorCode code, Location where);

// The module name of the fatal report, blank-padded to exactly eight characters.
inline constexpr std::string_view moduleName = "GYRATOR ";

// The one-line fatal report, with its leading and trailing ends of line.
Text fatalReport(const RunError& error);

// The handler trap: one handler (the calculator's invalid-value path), armed
// before each calculation, busy from the delivery of an error until endHandler.
class ErrorTrap {
 public:
  // armHandler with a handler: an active handler stays active.
  void armHandler() noexcept { armed_ = true; }
  // armHandler with none: fatal at once if a handler is active. The calculator
  // never disarms; this completes the trap's rules, which its tests check.
  void disarmHandler();
  // Clears the recorded error and the busy state; the next error is delivered again.
  void endHandler() noexcept;
  // Offers an error: true when the handler takes it (it is then active).
  bool offer(const RunError& error) noexcept;
  // From the start of termination on, no error is trapped any more.
  void beginTermination() noexcept { active_ = true; terminating_ = true; }

  bool active() const noexcept { return active_; }
  void clearRecorded() noexcept { recorded_ = RunError(0, {}); }
  // Read by the tests only: whether a handler is armed, whether termination
  // has begun, and the code of the last error offered (0 for none).
  bool armed() const noexcept { return armed_; }
  bool terminating() const noexcept { return terminating_; }
  ErrorCode recordedCode() const noexcept { return recorded_.code(); }

 private:
  bool armed_ = false;
  bool active_ = false;
  bool terminating_ = false;
  RunError recorded_{0, {}};
};

}  // namespace console
