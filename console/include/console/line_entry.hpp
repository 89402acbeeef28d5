#pragma once

#include <string_view>

#include "console/keyboard.hpp"
#include "console/text.hpp"
#include "console/text_screen.hpp"

namespace console {

// The one field of a line, and whether the line held nothing after it.
struct Field {
  Text text;
  bool onlyField = true;
};

// The field rules: spaces skipped, a plain field up to a comma with trailing
// blanks removed, or a quoted field; anything but the end after it refuses the
// line. For the tests and the fuzz target: readLine applies the same rules
// but cuts the field out of the line in place.
Field fieldOf(std::string_view line);

// A new text with a-z made upper case; every other code unchanged.
Text toUpper(std::string_view text);
// Same length and the same code at every position.
bool textEquals(std::string_view a, std::string_view b);

// Line entry: the prompt, "? ", one edited line, one end of line, one field.
class LineEntry {
 public:
  LineEntry(TextScreen& screen, Keyboard& keyboard, ConsoleFlags flags);

  // Returns only a line with one field ("Redo from start" asks again).
  // Raises 62 when a redirected input ends, and the break (error::breakKey)
  // on Ctrl+C and Ctrl+Break.
  Text readLine(std::string_view prompt);

 private:
  TextScreen& screen_;
  Keyboard& keyboard_;
  ConsoleFlags flags_;
};

}  // namespace console
