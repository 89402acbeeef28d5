#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "console/error_trap.hpp"
#include "console/keyboard.hpp"
#include "console/text.hpp"
#include "console/text_screen.hpp"

namespace console {

// The editor of one entered line. The text stands in consecutive cells from
// the print position at which the entry began; the editor keeps no screen
// coordinates of its own and moves the print position only by writing
// characters and by stepping back one cell at a time.
class LineEditor {
 public:
  static constexpr std::size_t maxLength = 255;
  // Characters that arrive faster than they are handled are entered this many at a time.
  static constexpr std::size_t groupSize = 16;

  LineEditor(TextScreen& screen, Keyboard& keyboard, ConsoleFlags flags);

  // Edits until Enter and returns the whole text, wherever the cursor stood.
  // Raises 62 when the input ends first, and the break on Ctrl+C and
  // Ctrl+Break; either way after carrying the cursor to the end of the text.
  Text run();

 private:
  void handle(base::Key key);
  void addToGroup(unsigned char code);
  void putGroup();
  // Puts characters into the text at the cursor, or rings when they would make it too long.
  void putText(std::string_view chars);
  void moveLeft();
  void moveRight();
  void backspace();
  void deleteUnderCursor();
  void deleteToEnd();
  void erase();
  void home();
  void end();
  void wordLeft();
  void wordRight();
  void finish();
  // Carries the cursor to the end of the text, then raises.
  [[noreturn]] void endWithError(ErrorCode code, Location where);

  // Screen side: every one does nothing when there is no echo.
  void redraw(std::size_t from, std::size_t printedAt, std::size_t oldLength);
  void writeRange(std::size_t from, std::size_t to);
  void stepBack(std::size_t cells);
  void wrapAtRowEnd();
  void carryToEnd();
  void showCursor(base::CursorShape shape);

  TextScreen& screen_;
  Keyboard& keyboard_;
  bool echo_;
  bool inputIsConsole_;
  Text text_;
  std::size_t cursor_ = 0;
  bool insert_ = false;
  // Held in place: an editor is made for every line.
  std::array<char, groupSize> group_{};
  std::size_t groupLength_ = 0;
  bool finished_ = false;
};

// Whether the editor takes `key` as the break (Ctrl+C, Ctrl+Break), by its
// own key table: the terminal's keyboard asks it of keys the editor never sees.
bool isBreakKey(const base::Key& key);

}  // namespace console
