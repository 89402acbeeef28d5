/*
 * Carries a run error from where it is raised to the handler or the fatal report. raiseError
 * throws it, ErrorTrap::offer decides whether the handler takes it, and fatalReport puts one into
 * words. The trap takes an error only while armed and idle, and then stays busy until endHandler.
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

constexpr Location disarmWhileActive{segment::errorTrap, 0x0001};

void appendHex4(std::string& out, std::uint16_t value) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  // Highest four bits first, leading zeros kept: 0x0200 becomes 0200.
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
  Text out = "\r\n";
  out += errorText(error.code());
  out += " in ";
  out += "line ";
  out += "No line number in ";
  out += "module ";
  out += moduleName;
  out += " at address ";
  out += formatLocation(error.location());
  out += "\r\n";
  return out;
}

void ErrorTrap::disarmHandler() {
  // Code 0 means that nothing is recorded; an overflow at a fixed place is thrown then.
  if (active_) {
    // The recorded error becomes fatal where it arose.
    const RunError error = recorded_.code() != 0 ? recorded_ : RunError(error::overflow, disarmWhileActive);
    throw error;
  }
  armed_ = false;
}

void ErrorTrap::endHandler() noexcept {
  // Once termination has begun the trap stays busy for good.
  if (terminating_) return;
  active_ = false;
  clearRecorded();
}

bool ErrorTrap::offer(const RunError& error) noexcept {
  // Recorded before the decision, so that a refused error is kept too.
  recorded_ = error;
  const bool trappable = error.code() >= 1 && error.code() <= 255;
  if (!trappable || !armed_ || active_) return false;
  active_ = true;
  return true;
}

}  // namespace console
