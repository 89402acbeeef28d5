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

// The one-line fatal report, with its leading and trailing ends of line: the
// form below with the error's text and address in place of {error} and
// {address}. The module name is blank-padded to eight characters.
inline constexpr std::string_view fatalReportForm =
    "\r\n{error} in line No line number in module GYRATOR  at address {address}\r\n";
Text fatalReport(const RunError& error);

// The handler trap: one handler (the calculator's invalid-value path), armed
// before each calculation, busy from the delivery of an error until endHandler.
class ErrorTrap {
 public:
  // armHandler with a handler: an active handler stays active.
  void armHandler() noexcept { armed_ = true; }
  // Clears the busy state; the next error is delivered again.
  void endHandler() noexcept;
  // Offers an error: true when the handler takes it (it is then active).
  bool offer(const RunError& error) noexcept;
  // From the start of termination on, no error is trapped any more.
  void beginTermination() noexcept {
    active_ = true;
    terminating_ = true;
  }

  bool active() const noexcept { return active_; }

 private:
  bool armed_ = false;
  bool active_ = false;
  bool terminating_ = false;
};

}  // namespace console
