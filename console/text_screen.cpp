/*
 * Draws program output into frame_, a grid of cells with a cursor and counts of bells, scrolls and
 * clears. Most drawing goes through writeCell and lineAdvance, which move a print position and
 * scroll the window above the bottom row; updateCursor then copies that position into the frame.
 * writeRaw is different: it places cells itself and can reach and scroll the bottom row. With an
 * output_, text and ends of line are handed on instead, while clears, colours and echoed keys
 * still act on the frame. Operations that draw or move first call applyPendingScroll, so a scroll
 * owed from the start comes before their own change.
 */
#include "console/text_screen.hpp"

#include <algorithm>
#include <string>

#include "console/error_trap.hpp"

namespace console {

namespace {

using base::Cell;
using base::CursorShape;

constexpr int rows = base::screenRows;
constexpr int columns = base::screenColumns;
// Rows 1 to windowBottom scroll; the row below them never does.
constexpr int windowBottom = 24;
constexpr int bottomRow = rows;
// The print column of a full row: the next character goes to the next row.
constexpr int rowFull = columns + 1;
constexpr int tabStop = 8;
// Each key of the key-label line has its number, its label field and a blank.
constexpr int keyLabelWidth = 8;
constexpr int labelledKeys = 10;

constexpr Location coloursRefused{segment::textScreen, 0x0001};
constexpr Location locateRefused{segment::textScreen, 0x0002};

// Packs both colours into one byte: blink in bit 7, background in bits 4 to 6, foreground in bits
// 0 to 3. Foreground 30 on background 1 gives 128 + 16 + 14 = 158. Backgrounds 8 to 15 give the
// same bits as 0 to 7.
constexpr std::uint8_t attributeOf(int foreground, int background) {
  const int blink = foreground >= 16 ? 0x80 : 0;
  return static_cast<std::uint8_t>(blink + 16 * (background % 8) + foreground % 16);
}

// An absent value passes, since it means that the setting stays as it is.
constexpr bool absentOrWithin(std::optional<int> value, int low, int high) {
  return !value || (*value >= low && *value <= high);
}

namespace code {
constexpr std::uint8_t bell = 7;
constexpr std::uint8_t tab = 9;
constexpr std::uint8_t lineFeed = 10;
constexpr std::uint8_t home = 11;
constexpr std::uint8_t formFeed = 12;
constexpr std::uint8_t carriageReturn = 13;
constexpr std::uint8_t right = 28;
constexpr std::uint8_t left = 29;
constexpr std::uint8_t up = 30;
constexpr std::uint8_t down = 31;
}  // namespace code

}  // namespace

TextScreen::TextScreen(int startRow, int startColumn, RedirectedOutput* output)
    : output_(output), printRow_(std::clamp(startRow, 1, rows)), printColumn_(std::clamp(startColumn, 1, columns)) {
  // The bottom line is outside the window: the window makes room for the
  // cursor's row once the program first touches the screen.
  if (printRow_ == bottomRow) {
    printRow_ = windowBottom;
    scrollPending_ = true;
  }
  // While the scroll is owed this stays null even with an output; applyPendingScroll sets it once
  // the scroll is done.
  inlineOutput_ = scrollPending_ ? nullptr : output_;
  updateCursor();
}

void TextScreen::setColours(std::optional<int> foreground, std::optional<int> background) {
  // Comes before the new colours are taken, so the row it blanks has the old ones. It also happens
  // when the call is then refused.
  applyPendingScroll();
  // Every value is checked before any is taken, so a refusal changes nothing.
  if (!foreground && !background) raiseError(error::illegalFunctionCall, coloursRefused);
  if (!absentOrWithin(foreground, 0, 31) || !absentOrWithin(background, 0, 15))
    raiseError(error::illegalFunctionCall, coloursRefused);
  if (foreground) foreground_ = *foreground;
  if (background) background_ = *background;
  cellAttribute_ = attributeOf(foreground_, background_);
}

void TextScreen::clearScreen() {
  applyPendingScroll();
  clearCells();
  updateCursor();
}

void TextScreen::locate(std::optional<int> row, std::optional<int> column, std::optional<int> cursor) {
  applyPendingScroll();
  // With the key labels shown, the bottom row is theirs and cannot be chosen.
  const int lastRow = keyLabelsShown_ ? windowBottom : bottomRow;
  if (!absentOrWithin(row, 1, lastRow) || !absentOrWithin(column, 1, columns) || !absentOrWithin(cursor, 0, 1))
    raiseError(error::illegalFunctionCall, locateRefused);
  if (row) printRow_ = *row;
  if (column) printColumn_ = *column;
  if (cursor) cursorShown_ = *cursor == 1;
  updateCursor();
}

// Moves to the target column by writing blanks, which overwrite what was there. From column 20 to
// target 10 it goes to the next row and writes nine blanks; already at the target, it writes
// nothing.
void TextScreen::tabToOnScreen(int n) {
  applyPendingScroll();
  if (output_ != nullptr) return tabTo(n);
  const int target = tabTarget(n);
  if (printColumn_ > target) lineAdvance();
  while (printColumn_ < target) writeCell(' ');
  updateCursor();
}

void TextScreen::writeTextOnScreen(std::string_view text) {
  applyPendingScroll();
  // By now inlineOutput_ is set again, so the call to writeText finds the output there.
  if (output_ != nullptr) return writeText(text);
  if (text.empty()) return;
  // The fit check comes once, before the first character; after that a long text wraps cell by
  // cell in writeCell.
  if (startsFreshRow(printColumn_, text.size())) lineAdvance();
  for (const char c : text) writeControlOrGlyph(static_cast<std::uint8_t>(c));
  updateCursor();
}

void TextScreen::endLineOnScreen() {
  applyPendingScroll();
  if (output_ != nullptr) return endLine();
  lineAdvance();
  updateCursor();
}

void TextScreen::restoreConsole() {
  applyPendingScroll();
  if (keyLabelsShown_) {
    keyLabelsShown_ = false;
    blankRow(bottomRow);
  }
  editCursor_.reset();
  // The cursor the console had at start: shown, as an underline.
  cursorShown_ = true;
  updateCursor();
}

// The label flag and the attribute have to be set before clearCells, which reads both: the bottom
// row is then blanked, not redrawn, and every cell gets grey on black.
void TextScreen::clearForShell(std::string_view message) {
  applyPendingScroll();
  keyLabelsShown_ = false;
  foreground_ = 7;
  background_ = 0;
  cellAttribute_ = 0x07;
  clearCells();
  // With an output_, writeRaw would send the message there and not to the screen, so only the
  // cursor is updated.
  if (output_ != nullptr || message.empty()) return updateCursor();
  writeRaw(message);
  writeRaw("\r\n");
}

// Unlike writeTextOnScreen it makes no fit check: a prompt starts where the print position is,
// even if it has to wrap.
void TextScreen::writePromptOnScreen(std::string_view text) {
  applyPendingScroll();
  if (output_ != nullptr) return writePrompt(text);
  for (const char c : text) writeControlOrGlyph(static_cast<std::uint8_t>(c));
  updateCursor();
}

// Goes straight to writeCell, so a control code is drawn as its glyph and not obeyed, and nothing
// reaches output_.
void TextScreen::echoGlyph(std::uint8_t code) {
  applyPendingScroll();
  writeCell(code);
  updateCursor();
}

void TextScreen::echoLineAdvance() {
  applyPendingScroll();
  lineAdvance();
  updateCursor();
}

// Moves back without erasing. From column 1 it goes to the last column of the row above, and at
// the top left corner it stays.
void TextScreen::stepBack() {
  applyPendingScroll();
  if (printColumn_ > 1) {
    --printColumn_;
  } else if (printRow_ > 1) {
    --printRow_;
    printColumn_ = columns;
  }
  updateCursor();
}

void TextScreen::setPrintPosition(int row, int column) {
  applyPendingScroll();
  printRow_ = std::clamp(row, 1, rows);
  // rowFull is allowed here, though not in locate, so a position with its wrap still waiting can
  // be set.
  printColumn_ = std::clamp(column, 1, rowFull);
  updateCursor();
}

void TextScreen::bell() { ++frame_.bells; }

void TextScreen::setKeyLabels(bool shown) {
  applyPendingScroll();
  keyLabelsShown_ = shown;
  if (shown) {
    drawKeyLabels();
  } else {
    blankRow(bottomRow);
  }
}

// While a shape is set it overrides the shown or hidden state chosen by locate; an empty value
// brings that state back.
void TextScreen::setEditCursor(std::optional<base::CursorShape> shape) {
  editCursor_ = shape;
  updateCursor();
}

void TextScreen::writeRaw(std::string_view text) {
  applyPendingScroll();
  if (output_ != nullptr) {
    output_->writeTeletype(text);
    return;
  }
  // A teletype: it starts where the cursor is seen and wraps at once.
  int row = printRow_;
  // A waiting wrap is given up: from rowFull the first character overwrites the row's last cell.
  int column = std::min(printColumn_, columns);
  const auto nextRow = [&] {
    if (row < bottomRow) {
      ++row;
    } else {
      scrollWholeScreen();
    }
  };
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == code::carriageReturn) {
      column = 1;
    } else if (byte == code::lineFeed) {
      nextRow();
    } else {
      frame_.at(row, column) = Cell{byte, cellAttribute_};
      clearedAs_.reset();
      if (column < columns) {
        ++column;
      } else {
        // No wrap waits here: after the last column the position moves on at once, and on the
        // bottom row this scrolls the whole screen, key labels included.
        column = 1;
        nextRow();
      }
    }
  }
  printRow_ = row;
  printColumn_ = column;
  updateCursor();
}

std::string TextScreen::rowText(int row) const {
  std::string text(static_cast<std::size_t>(columns), ' ');
  for (int column = 1; column <= columns; ++column)
    text[static_cast<std::size_t>(column - 1)] = static_cast<char>(frame_.at(row, column).character);
  return text;
}

void TextScreen::applyPendingScroll() {
  if (!scrollPending_) return;
  scrollPending_ = false;
  inlineOutput_ = output_;
  // Moves the picture up by one row, so that the cursor's line from the bottom of the window's
  // reach is followed by a blank row 24, where printing starts.
  scrollWindow();
}

void TextScreen::writeCell(std::uint8_t code) {
  // The wrap waits for the character after a row's 80th, so that filling
  // the last cell of row 24 does not scroll.
  if (printColumn_ == rowFull) lineAdvance();
  frame_.at(printRow_, printColumn_) = Cell{code, cellAttribute_};
  // Any drawn cell ends the cleared state; without this the next clearCells would skip its work
  // and leave the character standing.
  clearedAs_.reset();
  ++printColumn_;
}

// From row 24 or the bottom row the window scrolls and printing goes on in row 24, so the bottom
// row keeps its contents.
void TextScreen::lineAdvance() {
  printColumn_ = 1;
  if (printRow_ < windowBottom) {
    ++printRow_;
    return;
  }
  scrollWindow();
  printRow_ = windowBottom;
}

void TextScreen::scrollWindow() {
  const auto rowStart = [&](int row) { return frame_.cells.begin() + (row - 1) * columns; };
  // Copies rows 2 to 24 over rows 1 to 23. The ranges overlap, which a forward copy allows because
  // the destination starts first.
  std::copy(rowStart(2), rowStart(windowBottom + 1), rowStart(1));
  blankRow(windowBottom);
  ++frame_.windowScrolls;
}

void TextScreen::scrollWholeScreen() {
  std::copy(frame_.cells.begin() + columns, frame_.cells.end(), frame_.cells.begin());
  blankRow(bottomRow);
}

void TextScreen::blankRow(int row) {
  for (int column = 1; column <= columns; ++column) frame_.at(row, column) = Cell{' ', cellAttribute_};
  clearedAs_.reset();
}

void TextScreen::clearCells() {
  // Batch runs clear every pass with nothing drawn on the cells in between:
  // cells already cleared the same way are left as they are.
  const ClearedCells clear{cellAttribute_, keyLabelsShown_};
  // Both the attribute and the label state must match, as either one changes what a cleared screen
  // looks like.
  if (clearedAs_ != clear) {
    for (int row = 1; row <= windowBottom; ++row) blankRow(row);
    if (keyLabelsShown_) {
      drawKeyLabels();
    } else {
      blankRow(bottomRow);
    }
    // Has to follow the drawing, because blankRow resets clearedAs_.
    clearedAs_ = clear;
  }
  printRow_ = 1;
  printColumn_ = 1;
  // Counted even when the cells were left alone, so each clear shows in the frame.
  ++frame_.clears;
}

// At least one blank, up to the next tab stop.
void TextScreen::writeBlanksToTabStop() {
  // Writing comes before the test, so column 9, itself a stop, goes on to 17, and column 1 goes to
  // 9.
  do {
    writeCell(' ');
  } while ((printColumn_ - 1) % tabStop != 0);
}

void TextScreen::writeControlOrGlyph(std::uint8_t byte) {
  switch (byte) {
    case code::bell: bell(); break;
    case code::tab: writeBlanksToTabStop(); break;
    case code::lineFeed:
    // Either code alone moves to the start of the next row, whereas writeRaw treats them as two
    // separate movements.
    case code::carriageReturn: lineAdvance(); break;
    case code::home:
      printRow_ = 1;
      printColumn_ = 1;
      break;
    case code::formFeed: clearCells(); break;
    case code::right:
      // Cursor movements never scroll: at the end of row 24 or of the bottom row this one stays
      // put.
      if (printColumn_ < columns) {
        ++printColumn_;
      } else if (printRow_ < windowBottom) {
        ++printRow_;
        printColumn_ = 1;
      }
      break;
    case code::left:
      if (printColumn_ > 1) {
        --printColumn_;
      } else if (printRow_ > 1 && printRow_ != bottomRow) {
        --printRow_;
        printColumn_ = columns;
      }
      break;
    case code::up:
      if (printRow_ > 1 && printRow_ != bottomRow) --printRow_;
      break;
    case code::down:
      if (printRow_ < windowBottom) ++printRow_;
      break;
    default: writeCell(byte); break;
  }
}

void TextScreen::drawKeyLabels() {
  blankRow(bottomRow);
  // No key has a label: only the key numbers show, one every eight cells.
  for (int key = 1; key <= labelledKeys; ++key) {
    // Keys 1, 2 and 10 start in columns 1, 9 and 73.
    int column = (key - 1) * keyLabelWidth + 1;
    for (const char digit : std::to_string(key))
      frame_.at(bottomRow, column++) = Cell{static_cast<std::uint8_t>(digit), cellAttribute_};
  }
}

void TextScreen::updateCursor() {
  frame_.cursorRow = printRow_;
  // A full row has its print position one past the last column; the cursor is shown on the last
  // cell.
  frame_.cursorColumn = std::min(printColumn_, columns);
  if (editCursor_) {
    frame_.cursorShape = *editCursor_;
  } else {
    frame_.cursorShape = cursorShown_ ? CursorShape::underline : CursorShape::hidden;
  }
}

}  // namespace console
