/*
 * Lets the user type and edit one line, key by key, and returns its text. run waits for a key,
 * actionOf turns it into an Action through two tables, and handle carries the action out on text_
 * and cursor_. Plain characters are first gathered in a small group, which goes into the text when
 * another kind of key arrives, when it is full or when no key waits. Between two keys the screen's
 * print position stands on the cell of cursor_, so each edit must move both together, mostly
 * through redraw. With echo_ off the text is edited just the same and only the drawing is left
 * out.
 */
#include "console/line_editor.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace console {

namespace {

using base::CursorShape;
using base::Key;
using base::KeyName;

// The two places an entry can report when it ends by an error instead of by a finished line.
constexpr Location endOfInputPlace{segment::lineEntry, 0x0001};
constexpr Location breakPlace{segment::lineEntry, 0x0002};

// What a key does to the entry, apart from which key it was, so that a control code and a named
// key can share one action.
enum class Action : std::uint8_t {
  enterCharacter,  // the key's own code
  enterRubout,     // code 127 (Ctrl+Backspace)
  finish,
  backspace,
  deleteChar,
  left,
  right,
  home,
  end,
  wordLeft,
  wordRight,
  deleteToEnd,
  erase,
  toggleInsert,
  tab,
  keyLabels,
  ignoreInsertOff,  // nothing, but insert mode goes off
  breakEntry,
  bell,
  ignore,
};

// What an action does to insert mode; handle applies it before the action itself runs.
enum class InsertEffect : std::uint8_t { kept, off, switched };

// Moves and the larger deletions end insert mode; characters, backspace, delete, tab and the bell
// fall to the default and leave it as it is.
constexpr InsertEffect insertEffect(Action action) {
  switch (action) {
    case Action::finish:
    case Action::left:
    case Action::right:
    case Action::home:
    case Action::end:
    case Action::wordLeft:
    case Action::wordRight:
    case Action::deleteToEnd:
    case Action::erase:
    case Action::ignoreInsertOff: return InsertEffect::off;
    case Action::toggleInsert: return InsertEffect::switched;
    default: return InsertEffect::kept;
  }
}

// Codes 0-31 as keys; 32-255 are all characters to enter.
constexpr std::array<Action, 32> controlCodes{
    Action::bell,             // 0  Ctrl+2
    Action::enterCharacter,   // 1  Ctrl+A
    Action::wordLeft,         // 2  Ctrl+B
    Action::breakEntry,       // 3  Ctrl+C
    Action::enterCharacter,   // 4  Ctrl+D
    Action::deleteToEnd,      // 5  Ctrl+E
    Action::wordRight,        // 6  Ctrl+F
    Action::bell,             // 7  Ctrl+G
    Action::backspace,        // 8  Ctrl+H
    Action::tab,              // 9  Ctrl+I
    Action::ignoreInsertOff,  // 10 Ctrl+J
    Action::home,             // 11 Ctrl+K
    Action::bell,             // 12 Ctrl+L
    Action::finish,           // 13 Ctrl+M
    Action::end,              // 14 Ctrl+N
    Action::enterCharacter,   // 15 Ctrl+O
    Action::enterCharacter,   // 16 Ctrl+P
    Action::enterCharacter,   // 17 Ctrl+Q
    Action::toggleInsert,     // 18 Ctrl+R
    Action::enterCharacter,   // 19 Ctrl+S
    Action::keyLabels,        // 20 Ctrl+T
    Action::erase,            // 21 Ctrl+U
    Action::enterCharacter,   // 22 Ctrl+V
    Action::enterCharacter,   // 23 Ctrl+W
    Action::enterCharacter,   // 24 Ctrl+X
    Action::enterCharacter,   // 25 Ctrl+Y
    Action::enterCharacter,   // 26 Ctrl+Z
    Action::erase,            // 27 Ctrl+[
    Action::right,            // 28 Ctrl+\ .
    Action::left,             // 29 Ctrl+]
    Action::bell,             // 30 Ctrl+^
    Action::bell,             // 31 Ctrl+_
};

// Named keys by modifier; Alt wins over Ctrl, Ctrl over Shift.
struct NamedKey {
  // Only compared with the row's index by tableInKeyOrder; the lookup itself goes by position.
  KeyName name;
  Action plain;
  Action shift;
  Action ctrl;
  Action alt;
};

// A function key alone does nothing and makes no sound; with any modifier it rings.
constexpr NamedKey bellWithModifier(KeyName functionKey) {
  return {functionKey, Action::ignore, Action::bell, Action::bell, Action::bell};
}

// Indexed directly by the value of KeyName, so a new name needs its row at the same place here.
// The row for character only keeps the positions right, since actionOf handles such keys by their
// code before it looks here.
constexpr std::array namedKeys{
    NamedKey{KeyName::none, Action::ignore, Action::ignore, Action::ignore, Action::ignore},
    NamedKey{KeyName::character, Action::ignore, Action::ignore, Action::ignore, Action::ignore},  // by code
    NamedKey{KeyName::enter, Action::finish, Action::finish, Action::ignoreInsertOff, Action::ignore},
    NamedKey{KeyName::backspace, Action::backspace, Action::backspace, Action::enterRubout, Action::ignore},
    NamedKey{KeyName::tab, Action::tab, Action::bell, Action::ignore, Action::ignore},
    NamedKey{KeyName::escape, Action::erase, Action::erase, Action::ignore, Action::ignore},
    NamedKey{KeyName::up, Action::bell, Action::bell, Action::ignore, Action::ignore},
    NamedKey{KeyName::down, Action::bell, Action::bell, Action::ignore, Action::ignore},
    NamedKey{KeyName::left, Action::left, Action::left, Action::wordLeft, Action::ignore},
    NamedKey{KeyName::right, Action::right, Action::right, Action::wordRight, Action::ignore},
    NamedKey{KeyName::home, Action::home, Action::home, Action::bell, Action::ignore},
    NamedKey{KeyName::end, Action::end, Action::end, Action::deleteToEnd, Action::ignore},
    NamedKey{KeyName::insert, Action::toggleInsert, Action::toggleInsert, Action::ignore, Action::ignore},
    NamedKey{KeyName::del, Action::deleteChar, Action::deleteChar, Action::ignore, Action::ignore},
    NamedKey{KeyName::pageUp, Action::bell, Action::bell, Action::bell, Action::ignore},
    NamedKey{KeyName::pageDown, Action::bell, Action::bell, Action::bell, Action::ignore},
    bellWithModifier(KeyName::f1),
    bellWithModifier(KeyName::f2),
    bellWithModifier(KeyName::f3),
    bellWithModifier(KeyName::f4),
    bellWithModifier(KeyName::f5),
    bellWithModifier(KeyName::f6),
    bellWithModifier(KeyName::f7),
    bellWithModifier(KeyName::f8),
    bellWithModifier(KeyName::f9),
    bellWithModifier(KeyName::f10),
    bellWithModifier(KeyName::f11),
    bellWithModifier(KeyName::f12),
    NamedKey{KeyName::printScreen, Action::ignore, Action::ignore, Action::bell, Action::ignore},
    NamedKey{KeyName::breakKey, Action::breakEntry, Action::breakEntry, Action::breakEntry, Action::breakEntry},
    NamedKey{KeyName::unmappable, Action::bell, Action::bell, Action::bell, Action::bell},
};

// Compares each row's name with its index; a table that merely stops too early still passes, which
// is why the size is checked as well.
constexpr bool tableInKeyOrder() {
  for (std::size_t i = 0; i < namedKeys.size(); ++i)
    if (static_cast<std::size_t>(namedKeys[i].name) != i) return false;
  return true;
}
static_assert(tableInKeyOrder(), "one row per KeyName, in declaration order");
// Catches rows left out at the end; this holds as long as unmappable stays the last KeyName.
static_assert(namedKeys.size() == static_cast<std::size_t>(KeyName::unmappable) + 1);

// Plain ASCII only: the accented letters of code page 437, all above 127, count as neither letter
// nor digit, so word moves stop at them as at punctuation.
constexpr bool isLetterOrDigit(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Alt with a letter or a top-row key has a meaning elsewhere (and rings here);
// Alt with anything else gives no key at all.
constexpr Action altCharacter(std::uint8_t c) {
  return isLetterOrDigit(c) || c == '-' || c == '=' ? Action::bell : Action::ignore;
}

// For a character key only Alt is looked at, because the code already tells the rest: 13 gives
// finish from controlCodes, while 65 lies beyond its 32 entries and is entered as it is.
constexpr Action actionOf(Key key) {
  if (key.name == KeyName::character) {
    if (key.alt) return altCharacter(key.code);
    return key.code < controlCodes.size() ? controlCodes[key.code] : Action::enterCharacter;
  }
  const auto index = static_cast<std::size_t>(key.name);
  // A value outside the enumeration is ignored instead of being read past the end of the table.
  if (index >= namedKeys.size()) return Action::ignore;
  const NamedKey& row = namedKeys[index];
  if (key.alt) return row.alt;
  if (key.ctrl) return row.ctrl;
  if (key.shift) return row.shift;
  return row.plain;
}

// Samples of the lookup checked at compile time: a character, a control code, and named keys with
// and without a modifier.
static_assert(actionOf(Key::character('a')) == Action::enterCharacter);
static_assert(actionOf(Key::character(13)) == Action::finish);
static_assert(actionOf(Key::named(KeyName::enter, true)) == Action::ignoreInsertOff);
static_assert(actionOf(Key::named(KeyName::f1)) == Action::ignore);
static_assert(actionOf(Key::named(KeyName::f1, false, false, true)) == Action::bell);

// Word moves treat only letters and digits as parts of a word.
constexpr bool isWordCharacter(char c) { return isLetterOrDigit(static_cast<std::uint8_t>(c)); }

}  // namespace

// Asks the same tables as the editor, so both agree on what a break is: code 3 without Alt, or the
// break key with any modifier.
bool isBreakKey(const base::Key& key) { return actionOf(key) == Action::breakEntry; }

// echo_ is off only when neither input nor output is the console; one of the two is enough to show
// the typing on the cells.
LineEditor::LineEditor(TextScreen& screen, Keyboard& keyboard, ConsoleFlags flags)
    : screen_(screen),
      keyboard_(keyboard),
      echo_(flags.inputIsConsole || flags.outputIsConsole),
      inputIsConsole_(flags.inputIsConsole) {}

// Runs until finish sets finished_, or leaves through endWithError at the end of input or on a
// break.
Text LineEditor::run() {
  // Whatever way the entry ends, the cursor goes back to the screen's own rule.
  struct CursorRelease {
    // A destructor does the release, so it also happens when an error leaves run without reaching
    // the return.
    LineEditor& editor;
    ~CursorRelease() {
      if (editor.echo_) editor.screen_.setEditCursor(std::nullopt);
    }
  } release{*this};

  // The prompt may have ended in column 80.
  wrapAtRowEnd();
  while (!finished_) {
    // From a file the bytes always wait; groups then fill up to their size.
    if (inputIsConsole_ && !keyboard_.keyWaiting()) putGroup();
    // The shape is chosen anew before each wait, which is how a switch of insert mode becomes
    // visible.
    showCursor(insert_ ? CursorShape::block : CursorShape::underline);
    const std::optional<Key> key = keyboard_.nextKey();
    // Hidden while the key is worked on, so the steps back and forth of a redraw are made without
    // a visible cursor.
    showCursor(CursorShape::hidden);
    // No key means the input has ended. What was typed so far is still put in and shown before the
    // error; endWithError must not return, as the empty key is dereferenced below.
    if (!key) {
      putGroup();
      endWithError(error::inputPastEndOfFile, endOfInputPlace);
    }
    handle(*key);
  }
  return text_;
}

// Characters are only collected here and reach the text later; any other key first empties the
// group, so its action sees the text and cursor_ up to date.
void LineEditor::handle(Key key) {
  const Action action = actionOf(key);
  if (action == Action::enterCharacter || action == Action::enterRubout) {
    addToGroup(action == Action::enterRubout ? 127 : key.code);
    return;
  }
  // The characters typed before this key go in first, in the mode they were typed in.
  putGroup();
  switch (insertEffect(action)) {
    case InsertEffect::off: insert_ = false; break;
    case InsertEffect::switched: insert_ = !insert_; break;
    case InsertEffect::kept: break;
  }
  switch (action) {
    case Action::enterCharacter:
    case Action::enterRubout: break;
    case Action::finish: finish(); break;
    case Action::backspace: backspace(); break;
    case Action::deleteChar: deleteUnderCursor(); break;
    case Action::left: moveLeft(); break;
    case Action::right: moveRight(); break;
    case Action::home: home(); break;
    case Action::end: end(); break;
    case Action::wordLeft: wordLeft(); break;
    case Action::wordRight: wordRight(); break;
    case Action::deleteToEnd: deleteToEnd(); break;
    case Action::erase: erase(); break;
    case Action::toggleInsert: break;  // the cursor shape follows at the next wait
    // Blanks up to the next multiple of 8, counted from the start of the text and not of the
    // screen row: cursor_ 3 gives 5 blanks, cursor_ 8 gives 8. Outside insert mode they overwrite
    // what stands there.
    case Action::tab: putText(Text(8 - cursor_ % 8, ' ')); break;
    case Action::keyLabels: screen_.setKeyLabels(!screen_.keyLabelsShown()); break;
    case Action::ignoreInsertOff: break;
    // Needs no break, since endWithError does not come back.
    case Action::breakEntry: endWithError(error::breakKey, breakPlace);
    case Action::bell: screen_.bell(); break;
    case Action::ignore: break;
  }
}

// A full group is put into the text first, so the write below stays inside group_.
void LineEditor::addToGroup(unsigned char code) {
  if (groupLength_ == groupSize) putGroup();
  group_[groupLength_++] = static_cast<char>(code);
}

// The group is emptied even when putText refuses it for length: its characters are then dropped
// together, with one bell.
void LineEditor::putGroup() {
  if (groupLength_ == 0) return;
  putText({group_.data(), groupLength_});
  groupLength_ = 0;
}

// Puts all of chars in at cursor_ or, when the text would pass maxLength, none of them.
// Overwriting three characters at cursor_ 5 of a text of 6 makes beyond 2 and the new length 8.
void LineEditor::putText(std::string_view chars) {
  const std::size_t n = chars.size();
  const std::size_t oldLength = text_.size();
  if (insert_) {
    if (oldLength + n > maxLength) {
      screen_.bell();
      return;
    }
    text_.insert(cursor_, chars);
  } else {
    // Only the characters that reach past the end make the text longer.
    const std::size_t beyond = cursor_ + n > oldLength ? cursor_ + n - oldLength : 0;
    if (oldLength + beyond > maxLength) {
      screen_.bell();
      return;
    }
    // replace stops at the end of the text by itself, so the same call both overwrites and
    // appends.
    text_.replace(cursor_, n, chars);
  }
  // The screen still stands at the old cursor_, so that is what redraw is told, while cursor_
  // already holds the place to end on.
  const std::size_t at = cursor_;
  cursor_ += n;
  redraw(at, at, oldLength);
}

void LineEditor::moveLeft() {
  if (cursor_ == 0) return;
  stepBack(1);
  --cursor_;
}

// At the end of the text the move enters a blank, subject to the length limit in putText.
// Elsewhere the character under the cursor is written again, which carries the print position one
// cell on.
void LineEditor::moveRight() {
  if (cursor_ == text_.size()) {
    putText(" ");
    return;
  }
  writeRange(cursor_, cursor_ + 1);
  ++cursor_;
  wrapAtRowEnd();
}

// At the start of the text it removes the first character, as the delete key would. Otherwise
// cursor_ goes back first and the screen is still one cell to its right, hence cursor_ + 1 for
// redraw.
void LineEditor::backspace() {
  if (text_.empty()) return;
  const std::size_t oldLength = text_.size();
  if (cursor_ == 0) {
    text_.erase(0, 1);
    redraw(0, 0, oldLength);
    return;
  }
  --cursor_;
  text_.erase(cursor_, 1);
  redraw(cursor_, cursor_ + 1, oldLength);
}

void LineEditor::deleteUnderCursor() {
  if (cursor_ == text_.size()) return;
  const std::size_t oldLength = text_.size();
  text_.erase(cursor_, 1);
  redraw(cursor_, cursor_, oldLength);
}

// Nothing is left to write after cursor_, so redraw only blanks the freed cells and steps back
// over them.
void LineEditor::deleteToEnd() {
  const std::size_t oldLength = text_.size();
  text_.resize(cursor_);
  redraw(cursor_, cursor_, oldLength);
}

void LineEditor::erase() {
  const std::size_t oldLength = text_.size();
  // Kept before cursor_ is reset, because redraw has to step back from where the screen still
  // stands.
  const std::size_t at = cursor_;
  text_.clear();
  cursor_ = 0;
  redraw(0, at, oldLength);
}

void LineEditor::home() {
  // Written out to the end and stepped back, like any update.
  const std::size_t at = cursor_;
  cursor_ = 0;
  redraw(at, at, text_.size());
}

void LineEditor::end() {
  writeRange(cursor_, text_.size());
  cursor_ = text_.size();
  wrapAtRowEnd();
}

// Passes the separators to the left, then the word before them: in "ab, cd" it goes from 4 to 0.
void LineEditor::wordLeft() {
  std::size_t i = cursor_;
  while (i > 0 && !isWordCharacter(text_[i - 1])) --i;
  while (i > 0 && isWordCharacter(text_[i - 1])) --i;
  stepBack(cursor_ - i);
  cursor_ = i;
}

// Passes the rest of the word and then the separators, so it lands on the next word or at the end
// of the text: in "ab, cd" from 0 to 4. Writing the characters passed over moves the screen along.
void LineEditor::wordRight() {
  std::size_t i = cursor_;
  while (i < text_.size() && isWordCharacter(text_[i])) ++i;
  while (i < text_.size() && !isWordCharacter(text_[i])) ++i;
  writeRange(cursor_, i);
  cursor_ = i;
  wrapAtRowEnd();
}

void LineEditor::finish() {
  // The whole line is shown before the entry ends; the end of line that
  // follows starts from the row the cursor stood on.
  if (echo_) {
    const int row = screen_.printRow();
    const int column = screen_.printColumn();
    writeRange(cursor_, text_.size());
    screen_.setPrintPosition(row, column);
  }
  // Ends the loop in run, which returns the whole text, including what stands right of the cursor.
  finished_ = true;
}

// The cursor is carried past the text first, so that later output at the print position does not
// overwrite the part right of it.
void LineEditor::endWithError(ErrorCode code, Location where) {
  carryToEnd();
  raiseError(code, where);
}

// Brings the cells in line with text_ after a change. from is the first offset to rewrite,
// printedAt the offset where the screen stands and never less than from, oldLength the length
// before the change. Backspace at 3 in "abcd" calls it with 2, 3 and 4: one step back, "d"
// written, one blank over the old last cell, one step back, and one more onto the "d".
void LineEditor::redraw(std::size_t from, std::size_t printedAt, std::size_t oldLength) {
  if (!echo_) return;
  stepBack(printedAt - from);
  writeRange(from, text_.size());
  if (text_.size() < oldLength) {
    const std::size_t freed = oldLength - text_.size();
    for (std::size_t i = 0; i < freed; ++i) screen_.echoGlyph(' ');
    stepBack(freed);
  }
  stepBack(text_.size() - cursor_);
  wrapAtRowEnd();
}

void LineEditor::writeRange(std::size_t from, std::size_t to) {
  if (!echo_) return;
  for (std::size_t i = from; i < to; ++i) screen_.echoGlyph(static_cast<std::uint8_t>(text_[i]));
}

// The count is unsigned, so callers must subtract the smaller offset from the larger one.
void LineEditor::stepBack(std::size_t cells) {
  if (!echo_) return;
  for (std::size_t i = 0; i < cells; ++i) screen_.stepBack();
}

void LineEditor::wrapAtRowEnd() {
  // A full row shows the cursor at the start of the next one at once.
  if (!echo_ || screen_.printColumn() <= base::screenColumns) return;
  // Column 81 means the row is full but not yet wrapped. Writing one more glyph forces the wrap,
  // and the step back leaves column 1 of the new row; using the character that belongs there keeps
  // the picture unchanged.
  screen_.echoGlyph(cursor_ < text_.size() ? static_cast<std::uint8_t>(text_[cursor_]) : ' ');
  screen_.stepBack();
}

void LineEditor::carryToEnd() {
  writeRange(cursor_, text_.size());
  cursor_ = text_.size();
  wrapAtRowEnd();
}

void LineEditor::showCursor(CursorShape shape) {
  if (echo_) screen_.setEditCursor(shape);
}

}  // namespace console
