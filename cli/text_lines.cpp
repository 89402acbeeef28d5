/*
 * Reads a stream one line at a time and throws InputError as soon as a bound is passed or a
 * control byte turns up. next() starts a line and hands each character to take(), which counts,
 * checks and appends it. The byte and line counts run on from call to call, so the bounds hold for
 * the whole file.
 */
#include "cli/text_lines.hpp"

#include <cstdio>
#include <string>
#include <utility>

#include "cli/arguments.hpp"

namespace design::cli {

namespace {

// "1 MiB" for a whole number of MiB, else "1000 bytes".
std::string sizeText(std::size_t bytes) {
  constexpr std::size_t mib = std::size_t{1} << 20;
  if (bytes >= mib && bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
  return std::to_string(bytes) + " bytes";
}

bool isControl(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\r') || c == 0x7f; }

}  // namespace

TextLines::TextLines(std::istream& in, std::string name, TextBounds bounds)
    : in_(in), name_(std::move(name)), bounds_(bounds) {}

void TextLines::refuse(const std::string& why) const { throw InputError(name_ + why); }

void TextLines::refuseLine(const std::string& why) const {
  refuse(" line " + std::to_string(lineNumber_) + ": " + why);
}

// One more byte of the line, within the bounds.
void TextLines::take(char c, std::string& line) {
  // The '\n' counts here too, though it never enters the line. A file of exactly bounds_.bytes
  // passes.
  if (++bytes_ > bounds_.bytes) refuse(": more than " + sizeText(bounds_.bytes) + ", the most a file may hold");
  if (c == '\n') return;
  // As a signed char, 0x80 and above would be negative and pass for control bytes.
  const auto byte = static_cast<unsigned char>(c);
  if (isControl(byte)) {
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(byte));
    refuseLine("control byte " + std::string(code) + ": not a text file");
  }
  // Tested before appending, so a line of exactly lineBytes passes. A '\r' before the '\n' counts
  // and stays in the line.
  if (line.size() == bounds_.lineBytes) {
    refuseLine("more than " + sizeText(bounds_.lineBytes) + ", the most a line may hold");
  }
  line += c;
}

bool TextLines::next(std::string& line) {
  line.clear();
  char c = 0;
  // One character is tried first to tell the end from an empty line: "a\n" gives one line, "a\n\n"
  // two.
  if (!in_.get(c)) {
    if (in_.bad()) refuse(": cannot read the file");
    return false;
  }
  if (++lineNumber_ > bounds_.lines) {
    refuse(": more than " + std::to_string(bounds_.lines) + " lines, the most a file may hold");
  }
  for (take(c, line); c != '\n' && in_.get(c);) take(c, line);
  if (in_.bad()) refuse(": cannot read the file");
  return true;
}

}  // namespace design::cli
