/*
 * Raises, traps and words run-time errors. raiseError() throws a RunError, ErrorTrap::offer()
 * decides whether the armed handler takes it, and fatalReport() puts its text and address into the
 * fixed form.
 */
#include "console/error_trap.hpp"

#include <array>
#include <utility>

namespace console {

namespace {

constexpr std::array<std::pair<ErrorCode, std::string_view>, 6> errorTexts{{
    {error::illegalFunctionCall, "Illegal function call"},
    {error::overflow, "Overflow"},
    {error::divisionByZero, "Division by zero"},
    {error::typeMismatch, "Type mismatch"},
    {error::outOfStringSpace, "Out of string space"},
    {error::inputPastEndOfFile, "Input past end of file"},
}};

void appendHex4(std::string& out, std::uint16_t value) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  // The highest four bits come first and zeros are kept: 0x0200 gives "0200".
  for (int shift = 12; shift >= 0; shift -= 4) out += digits[(value >> shift) & 0xF];
}

}  // namespace

std::string_view errorText(ErrorCode code) {
  for (const auto& [known, text] : errorTexts)
    if (known == code) return text;
  return "Unprintable error";
}

std::string formatLocation(Location where) {
  std::string out;
  appendHex4(out, where.segment);
  out += ':';
  appendHex4(out, where.offset);
  return out;
}

void raiseError(ErrorCode code, Location where) { throw RunError(code, where); }

Text fatalReport(const RunError& error) {
  constexpr std::string_view errorSlot = "{error}";
  constexpr std::string_view addressSlot = "{address}";
  constexpr std::size_t errorAt = fatalReportForm.find(errorSlot);
  constexpr std::size_t addressAt = fatalReportForm.find(addressSlot);
  // npos is the largest value, so the two tests together prove that both slots exist and stand in
  // the order in which the pieces are joined below.
  static_assert(errorAt < addressAt && addressAt != std::string_view::npos);
  Text out(fatalReportForm.substr(0, errorAt));
  out += errorText(error.code());
  out += fatalReportForm.substr(errorAt + errorSlot.size(), addressAt - errorAt - errorSlot.size());
  out += formatLocation(error.location());
  out += fatalReportForm.substr(addressAt + addressSlot.size());
  return out;
}

void ErrorTrap::endHandler() noexcept {
  // active_ must stay set once termination has begun, or offer() would take errors again.
  if (terminating_) return;
  active_ = false;
}

bool ErrorTrap::offer(const RunError& error) noexcept {
  const bool trappable = error.code() >= 1 && error.code() <= 255;
  // breakKey, 0x10000, fails the range even with a handler armed. An error raised while the
  // handler is busy is refused too, until endHandler().
  if (!trappable || !armed_ || active_) return false;
  active_ = true;
  return true;
}

}  // namespace console
