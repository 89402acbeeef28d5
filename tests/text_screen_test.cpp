/*
 * Checks what output calls do to a grid of 25 rows by 80 columns, its print position, cursor and
 * counters, and which bytes come out when output is redirected. Two fixtures supply the start
 * state, one a cleared screen in colours 7 on 1, the other a screen tied to a redirected output;
 * the remaining tests build their own screens. Results are read back through cell, rowText, frame
 * and the print position. Column 81 recurs throughout: it is the print position after a row has
 * been filled, with the wrap held back until something more is written.
 */
#include "console/text_screen.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "console/error_trap.hpp"

namespace {

using base::Cell;
using base::CursorShape;
using base::Frame;
using console::RedirectedOutput;
using console::RunError;
using console::TextScreen;

// Runs a call that must be refused with 5 from the text screen.
void expectRefused(const std::function<void()>& call) {
  // ADD_FAILURE records the failure without throwing, so a call that wrongly succeeds is reported
  // and the test goes on. An exception of another type is not caught here and fails the test
  // through the framework.
  try {
    call();
    ADD_FAILURE() << "not refused";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), console::error::illegalFunctionCall);
    // The code alone would not tell where the refusal came from, so the segment is compared as
    // well.
    EXPECT_EQ(error.location().segment, console::segment::textScreen);
  }
}

// Compares the cells and nothing else. Scroll, bell and clear counters and the cursor are not
// covered, so tests that care about them check them separately.
bool sameCells(const Frame& a, const Frame& b) { return a.cells == b.cells; }

// The attribute that a text written now takes: the screen's colours as its cells show them.
std::uint8_t attributeOfNewText(TextScreen& screen) {
  // The position is read before the write because the write moves it. This works only when the one
  // character fits at the current column: from column 81 it would land on the next row, and the
  // cell read here would be the wrong one. The x stays on the screen, so frame comparisons have to
  // come before this call.
  const int row = screen.printRow();
  const int column = screen.printColumn();
  screen.writeText("x");
  return screen.cell(row, column).attribute;
}

// Every row of the screen tagged with its own letter at column 1.
void tagRows(TextScreen& screen) {
  // Rows 1 to 25 get A to Y, so after a scroll the letter tells which row a line came from. Row 25
  // can be reached only while the key labels are off, since locate refuses it otherwise.
  for (int row = 1; row <= 25; ++row) {
    screen.locate(row, 1);
    screen.writeText(std::string(1, static_cast<char>('A' + row - 1)));
  }
}

// A print position, counted from 1. The column may be 81, which stands for a filled row that has
// not wrapped yet.
struct Position {
  int row;
  int column;
};

void expectAt(const TextScreen& screen, Position expected) {
  EXPECT_EQ(screen.printRow(), expected.row);
  EXPECT_EQ(screen.printColumn(), expected.column);
}

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() {
    // Colours 7 on 1 give attribute 0x17, which differs from the 0x07 of a new screen, so cells
    // that took the default by mistake stand out. The clear also counts, so tests of the clears
    // counter compare with a value read beforehand.
    screen.setColours(7, 1);
    screen.clearScreen();
  }
  // Leaves the print position at column 81 of the row.
  void fillRow(int row, char c = 'x') {
    // Starting at column 1 matters: 80 characters fit there exactly, whereas from any later column
    // the text would move to a fresh row first.
    screen.locate(row, 1);
    screen.writeText(std::string(80, c));
  }
  TextScreen screen;
};

// --- Colours and the cell attribute ---

struct AttributeCase {
  int foreground;
  int background;
  std::uint8_t attribute;
};

TEST(TextScreenColours, AttributeFromForegroundAndBackground) {
  // The low four bits of the foreground go into bits 0 to 3, the low three bits of the background
  // into bits 4 to 6, and a foreground of 16 or more sets bit 7. For 23 on 6 that is 7 + 0x60 +
  // 0x80 = 0xE7. Background 9 counts as 1, so 31 on 9 gives 0x9F, and background 8 counts as 0.
  constexpr std::array<AttributeCase, 7> cases{{
      {7, 1, 0x17},
      {7, 0, 0x07},
      {31, 9, 0x9F},
      {15, 15, 0x7F},
      {16, 0, 0x80},
      {0, 8, 0x00},
      {23, 6, 0xE7},
  }};
  for (const auto& c : cases) {
    TextScreen screen;
    screen.setColours(c.foreground, c.background);
    screen.clearScreen();
    EXPECT_EQ(screen.cell(1, 1).attribute, c.attribute);
    // The opposite corner is checked too, so a clear that stopped short of the last row or column
    // would show.
    EXPECT_EQ(screen.cell(25, 80).attribute, c.attribute);
  }
}

TEST(TextScreenColours, StartsLightGreyOnBlack) {
  TextScreen screen;
  EXPECT_EQ(attributeOfNewText(screen), 0x07);
}

TEST(TextScreenColours, ClearFillsEveryCellWithBlanksInCurrentColours) {
  TextScreen screen;
  screen.writeText("some text");
  for (const auto& [foreground, background, attribute] : {std::tuple{7, 1, 0x17}, std::tuple{7, 0, 0x07}}) {
    screen.setColours(foreground, background);
    screen.clearScreen();
    for (const Cell cell : screen.frame().cells) EXPECT_EQ(cell, (Cell{' ', static_cast<std::uint8_t>(attribute)}));
    expectAt(screen, {1, 1});
  }
}

TEST(TextScreenColours, OmittedValuesKeepTheirs) {
  TextScreen screen;
  screen.setColours(14, 2);
  // Only the background changes: 14 on 2 becomes 14 on 5, which is 0x5E. The next call changes
  // only the foreground and gives 0x53.
  screen.setColours(std::nullopt, 5);
  EXPECT_EQ(attributeOfNewText(screen), 0x5E);
  screen.setColours(3);
  EXPECT_EQ(attributeOfNewText(screen), 0x53);
}

TEST(TextScreenColours, CellsWrittenEarlierKeepTheirAttribute) {
  TextScreen screen;
  screen.setColours(7, 1);
  screen.writeText("a");
  screen.setColours(15, 4);
  screen.writeText("b");
  EXPECT_EQ(screen.cell(1, 1), (Cell{'a', 0x17}));
  EXPECT_EQ(screen.cell(1, 2), (Cell{'b', 0x4F}));
}

struct ColoursCase {
  std::optional<int> foreground;
  std::optional<int> background;
};

TEST(TextScreenColours, RefusedValuesChangeNothing) {
  // The accepted ranges are 0 to 31 for the foreground and 0 to 15 for the background, and leaving
  // out both is refused as well. Pairs such as 7 with 16 hold one good value, which must not be
  // taken over when the other is refused.
  constexpr std::array<ColoursCase, 7> cases{{
      {32, {}},
      {7, 16},
      {-1, {}},
      {7, -1},
      {{}, {}},
      {99, 1},
      {{}, 300},
  }};
  for (const auto& c : cases) {
    TextScreen screen;
    screen.setColours(3, 2);
    // A copy, so what the screen does afterwards cannot alter the state it is compared with.
    const Frame before = screen.frame();
    expectRefused([&] { screen.setColours(c.foreground, c.background); });
    EXPECT_TRUE(sameCells(screen.frame(), before));
    // The cells alone would not reveal changed colours, because colours act only on later output.
    // Writing a character shows that 3 on 2, attribute 0x23, is still in force.
    EXPECT_EQ(attributeOfNewText(screen), 0x23);
  }
}

// --- Writing and the fit check ---

TEST_F(ScreenTest, FullRowOnRow24WrapsOnlyWhenMoreFollows) {
  fillRow(24);
  expectAt(screen, {24, 81});
  EXPECT_EQ(screen.frame().windowScrolls, 0u);
  EXPECT_EQ(screen.cell(24, 80).character, 'x');

  // Two continuations start from the same full row, so one runs on a copy. Ending the line and
  // writing one more character must each scroll exactly once: the held-back wrap and the line end
  // do not add up to two advances.
  TextScreen ended = screen;
  ended.endLine();
  expectAt(ended, {24, 1});
  EXPECT_EQ(ended.frame().windowScrolls, 1u);
  EXPECT_EQ(ended.rowText(23), std::string(80, 'x'));
  EXPECT_EQ(ended.rowText(24), std::string(80, ' '));

  screen.writeText("y");
  expectAt(screen, {24, 2});
  EXPECT_EQ(screen.frame().windowScrolls, 1u);
  EXPECT_EQ(screen.cell(24, 1), (Cell{'y', 0x17}));
  EXPECT_EQ(screen.rowText(23), std::string(80, 'x'));
}

// One start column and text length, with the cell where the text begins and the print position it
// leaves behind.
struct FitCase {
  int startColumn;  // 81: after a full row
  std::size_t length;
  Position first;  // where the text's first character lands
  Position after;  // the print position afterwards
};

TEST_F(ScreenTest, TextThatDoesNotFitStartsOnAFreshRow) {
  // A text fits when start column + length - 1 is at most 80. From 71 ten characters end at 80 and
  // stay; from 75 they would end at 84, so the whole text moves to row 6. From column 1 a text is
  // never moved, however long: 100 characters fill row 5 and put 20 on row 6, leaving column 21.
  // The same text from column 2 moves to row 6 first and ends on row 7.
  constexpr std::array<FitCase, 7> cases{{
      {75, 10, {6, 1}, {6, 11}},
      {71, 10, {5, 71}, {5, 81}},
      {81, 5, {6, 1}, {6, 6}},
      {80, 1, {5, 80}, {5, 81}},
      {80, 2, {6, 1}, {6, 3}},
      {1, 100, {5, 1}, {6, 21}},
      {2, 100, {6, 1}, {7, 21}},
  }};
  for (const auto& c : cases) {
    screen.clearScreen();
    if (c.startColumn == 81) {
      fillRow(5, '.');
    } else {
      screen.locate(5, c.startColumn);
    }
    std::string text(c.length, 'x');
    // Marks the first character, so the check finds where the text begins and not merely that some
    // part of it covers the cell.
    text.front() = '<';
    screen.writeText(text);
    EXPECT_EQ(screen.cell(c.first.row, c.first.column).character, '<') << c.startColumn << " + " << c.length;
    expectAt(screen, c.after);
  }
}

TEST_F(ScreenTest, EachTextOfALineIsCheckedWhereItBegins) {
  screen.locate(5, 70);
  screen.writeText("abcde");  // 70-74
  screen.writeText("fghij");  // 75-79
  // Each call is checked by itself, from the column the previous one left. At column 80 two
  // characters would end at 81, so they go to row 6 and cell 80 of row 5 stays blank.
  screen.writeText("kl");     // does not fit at 80
  EXPECT_EQ(screen.rowText(5).substr(69), "abcdefghij ");
  EXPECT_EQ(screen.rowText(6).substr(0, 2), "kl");
}

TEST_F(ScreenTest, EmptyTextChangesNothingAlsoOnAFullRow) {
  fillRow(24);
  const Frame before = screen.frame();
  // An empty text must not trigger the wrap that is pending at column 81, which on row 24 would
  // scroll the window.
  screen.writeText("");
  expectAt(screen, {24, 81});
  EXPECT_TRUE(sameCells(screen.frame(), before));
  EXPECT_EQ(screen.frame().windowScrolls, before.windowScrolls);
}

TEST_F(ScreenTest, LongTextWrapsCellByCellAndScrollsAtTheBottom) {
  screen.locate(23, 1);
  // The 161 characters start at column 1 and so are not moved. The a's fill row 23, the b's row
  // 24, and the c forces one scroll that lifts both rows by one.
  screen.writeText(std::string(80, 'a') + std::string(80, 'b') + "c");
  EXPECT_EQ(screen.frame().windowScrolls, 1u);
  EXPECT_EQ(screen.rowText(22), std::string(80, 'a'));
  EXPECT_EQ(screen.rowText(23), std::string(80, 'b'));
  EXPECT_EQ(screen.rowText(24), "c" + std::string(79, ' '));
  expectAt(screen, {24, 2});
}

// --- Line advance and scrolling ---

TEST_F(ScreenTest, ScrollMovesRows2To24UpAndLeavesRow25) {
  tagRows(screen);
  screen.locate(24, 5);
  screen.endLine();
  EXPECT_EQ(screen.frame().windowScrolls, 1u);
  // Each row now holds the letter of the row below it: row 1 shows B and row 23 shows X. Row 25
  // lies outside the scrolled window and keeps its Y.
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(screen.cell(row, 1).character, 'A' + row) << "row " << row;
  EXPECT_EQ(screen.rowText(24), std::string(80, ' '));
  EXPECT_EQ(screen.cell(24, 1).attribute, 0x17);
  EXPECT_EQ(screen.cell(25, 1).character, 'Y');
  expectAt(screen, {24, 1});
}

TEST_F(ScreenTest, ScrolledInRowTakesTheCurrentAttribute) {
  screen.setColours(14, 4);
  screen.locate(24, 1);
  screen.endLine();
  // The blank row that comes in takes 14 on 4, which is 0x4E, while the row that moved up keeps
  // the 0x17 it was cleared with.
  EXPECT_EQ(screen.cell(24, 40), (Cell{' ', 0x4E}));
  EXPECT_EQ(screen.cell(23, 40), (Cell{' ', 0x17}));
}

TEST_F(ScreenTest, EndLineOnRow25ScrollsTheWindowAndGoesToRow24) {
  tagRows(screen);
  screen.locate(25, 10);
  // Row 25 has no row below it, and a line end there does not scroll it away: rows 1 to 24 scroll
  // and the print position goes to row 24.
  screen.endLine();
  EXPECT_EQ(screen.frame().windowScrolls, 1u);
  EXPECT_EQ(screen.cell(23, 1).character, 'X');
  EXPECT_EQ(screen.cell(24, 1).character, ' ');
  EXPECT_EQ(screen.cell(25, 1).character, 'Y');
  expectAt(screen, {24, 1});
}

TEST_F(ScreenTest, EndLineOnAFullRowAdvancesOneRow) {
  fillRow(7);
  // The wrap pending at column 81 and the line end together make one advance, to row 8 and not to
  // row 9.
  screen.endLine();
  expectAt(screen, {8, 1});
}

TEST_F(ScreenTest, LineAdvanceKeepsTextOnTheRightOfTheRow) {
  screen.locate(5, 45);
  screen.writeText("diagram");
  screen.locate(5, 1);
  screen.writeText("ab");
  // Ending a line moves the print position without erasing the rest of the row, so text placed
  // further right earlier survives.
  screen.endLine();
  EXPECT_EQ(screen.rowText(5).substr(0, 2), "ab");
  EXPECT_EQ(screen.rowText(5).substr(44, 7), "diagram");
  expectAt(screen, {6, 1});
}

TEST_F(ScreenTest, EveryScrollIsCounted) {
  screen.locate(24, 1);
  // After each scroll the print position is on row 24 again, so every pass scrolls once more. The
  // line end on row 10 has room below it and must leave the count at 5.
  for (int i = 0; i < 5; ++i) screen.endLine();
  screen.locate(10, 1);
  screen.endLine();
  EXPECT_EQ(screen.frame().windowScrolls, 5u);
}

// --- tabTo ---

struct TabCase {
  int startColumn;  // 81: after a full row
  int n;
  Position after;
  int firstBlank;  // first cell of the row tabTo started on that it blanked, 0 for none
};

TEST_F(ScreenTest, TabToWritesBlanksUpToItsColumn) {
  // Arguments above 80 wrap round by 80, so 125 means column 45 and 161 means column 1; 0 and
  // negative values count as 1. A target behind the print position is reached on the next row:
  // from 50, tabTo 45 leaves row 5 alone and blanks columns 1 to 44 of row 6. Standing on the
  // target already writes nothing.
  constexpr std::array<TabCase, 9> cases{{
      {1, 45, {5, 45}, 1},
      {45, 45, {5, 45}, 0},
      {50, 45, {6, 45}, 0},
      {10, 0, {6, 1}, 0},
      {10, -3, {6, 1}, 0},
      {1, 125, {5, 45}, 1},
      {30, 80, {5, 80}, 30},
      {81, 45, {6, 45}, 0},
      {20, 161, {6, 1}, 0},
  }};
  for (const auto& c : cases) {
    screen.clearScreen();
    fillRow(6, '.');
    fillRow(5, '.');  // leaves the print position on the full row 5
    if (c.startColumn != 81) screen.locate(5, c.startColumn);
    screen.tabTo(c.n);
    expectAt(screen, c.after);
    const std::string row5 = screen.rowText(5);
    const std::string row6 = screen.rowText(6);
    if (c.after.row == 5) {
      // With no blanks expected the range starts at the target column, which makes the blank
      // stretch below empty and requires dots all the way up to it.
      const int from = c.firstBlank == 0 ? c.after.column : c.firstBlank;
      EXPECT_EQ(row5.substr(0, static_cast<std::size_t>(from - 1)),
                std::string(static_cast<std::size_t>(from - 1), '.'));
      EXPECT_EQ(row5.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(c.after.column - from)),
                std::string(static_cast<std::size_t>(c.after.column - from), ' '))
          << c.startColumn << " tabTo " << c.n;
    } else {
      EXPECT_EQ(row5, std::string(80, '.')) << c.startColumn << " tabTo " << c.n;
      EXPECT_EQ(row6.substr(0, static_cast<std::size_t>(c.after.column - 1)),
                std::string(static_cast<std::size_t>(c.after.column - 1), ' '));
      // The target cell must still hold its dot: blanks stop one column before it.
      EXPECT_EQ(row6[static_cast<std::size_t>(c.after.column - 1)], '.');
    }
  }
}

TEST_F(ScreenTest, TabToBlanksTakeTheCurrentAttribute) {
  screen.setColours(2, 3);
  screen.locate(4, 1);
  screen.tabTo(45);
  EXPECT_EQ(screen.cell(4, 1), (Cell{' ', 0x32}));
  EXPECT_EQ(screen.cell(4, 44), (Cell{' ', 0x32}));
  // Column 45 is where the next text will go, so it keeps the attribute from the clear while
  // columns 1 to 44 take 0x32.
  EXPECT_EQ(screen.cell(4, 45), (Cell{' ', 0x17}));
}

// --- locate and the cursor ---

struct LocateCase {
  std::optional<int> row;
  std::optional<int> column;
  std::optional<int> cursor;
};

TEST_F(ScreenTest, RefusedLocateLeavesEverythingWhereItWas) {
  // Each case has at least one value out of range: rows run from 1 to 25, columns from 1 to 80 and
  // the cursor flag is 0 or 1. In the last case the flag 1 is valid but the column is not, so the
  // cursor must stay hidden. Column 81 can come about by filling a row but cannot be asked for
  // here.
  constexpr std::array<LocateCase, 8> cases{{
      {26, 1, {}},
      {0, 1, {}},
      {1, 0, {}},
      {1, 81, {}},
      {1, 1, 2},
      {1, 1, -1},
      {-5, {}, {}},
      {{}, 100, 1},
  }};
  screen.locate(7, 9, 0);
  for (const auto& c : cases) {
    const Frame before = screen.frame();
    expectRefused([&] { screen.locate(c.row, c.column, c.cursor); });
    expectAt(screen, {7, 9});
    EXPECT_FALSE(screen.cursorShown());
    EXPECT_TRUE(sameCells(screen.frame(), before));
  }
}

TEST_F(ScreenTest, Row25IsAllowedOnlyWhileTheKeyLabelsAreOff) {
  screen.locate(25, 1);
  expectAt(screen, {25, 1});
  // Moves off row 25 before the labels go on, so that the refused call below can be told apart
  // from one that succeeded.
  screen.locate(3, 3);
  screen.setKeyLabels(true);
  expectRefused([&] { screen.locate(25, 1); });
  expectAt(screen, {3, 3});
  screen.setKeyLabels(false);
  screen.locate(25, 80);
  expectAt(screen, {25, 80});
}

TEST_F(ScreenTest, LocateOmittedValuesKeepTheirs) {
  screen.locate(6, 30);
  screen.locate(std::nullopt, 12);
  expectAt(screen, {6, 12});
  screen.locate(9);
  expectAt(screen, {9, 12});
}

TEST_F(ScreenTest, CursorFlagShowsAndHidesForLaterOutput) {
  EXPECT_EQ(screen.frame().cursorShape, CursorShape::hidden);
  screen.locate(2, 1, 1);
  EXPECT_TRUE(screen.cursorShown());
  EXPECT_EQ(screen.frame().cursorShape, CursorShape::underline);
  // Without a third value the flag set earlier stays in force, so the cursor remains visible after
  // the move.
  screen.locate(20, 1);
  EXPECT_TRUE(screen.cursorShown());
  screen.writeText("abc");
  EXPECT_EQ(screen.frame().cursorShape, CursorShape::underline);
  EXPECT_EQ(screen.frame().cursorRow, 20);
  EXPECT_EQ(screen.frame().cursorColumn, 4);
  screen.locate(3, 1, 0);
  EXPECT_FALSE(screen.cursorShown());
  EXPECT_EQ(screen.frame().cursorShape, CursorShape::hidden);
  screen.clearScreen();
  EXPECT_FALSE(screen.cursorShown());
}

TEST_F(ScreenTest, CursorOfAFullRowStandsInColumn80) {
  screen.locate(9, 1, 1);
  screen.writeText(std::string(80, 'x'));
  EXPECT_EQ(screen.frame().cursorRow, 9);
  // The print position is 81 here, but the cursor reported in the frame has to lie on the screen
  // and is held at 80.
  EXPECT_EQ(screen.frame().cursorColumn, 80);
}

TEST_F(ScreenTest, EditCursorOverridesTheShownFlagUntilGivenBack) {
  screen.locate(4, 10, 0);
  screen.setEditCursor(CursorShape::block);
  EXPECT_EQ(screen.frame().cursorShape, CursorShape::block);
  screen.echoGlyph('a');
  EXPECT_EQ(screen.frame().cursorShape, CursorShape::block);
  EXPECT_EQ(screen.frame().cursorColumn, 11);
  // Hidden is itself an override, unlike nullopt, which removes the override and lets the flag
  // from locate decide again. Here both give a hidden cursor because that flag is 0; the lines
  // after it repeat the hand-back with the flag at 1.
  screen.setEditCursor(CursorShape::hidden);
  EXPECT_EQ(screen.frame().cursorShape, CursorShape::hidden);
  screen.setEditCursor(std::nullopt);
  EXPECT_EQ(screen.frame().cursorShape, CursorShape::hidden);
  screen.locate(std::nullopt, std::nullopt, 1);
  screen.setEditCursor(CursorShape::underline);
  screen.setEditCursor(std::nullopt);
  EXPECT_EQ(screen.frame().cursorShape, CursorShape::underline);
}

// --- Control codes ---

struct ControlCase {
  std::uint8_t code;
  Position start;
  Position after;
};

TEST_F(ScreenTest, ControlCodesMoveThePrintPosition) {
  // Tab goes to the next of columns 9, 17 and so on, and from 74 to 81, the end of the row. Codes
  // 10 and 13 both start the next row. Codes 28 to 31 move right, left, up and down; right and
  // left cross row ends within rows 1 to 24, and at the limits the position stays put. On row 25
  // they never leave the row. Code 7 does not move, and the other codes listed are ordinary glyphs
  // that advance one cell.
  constexpr std::array<ControlCase, 30> cases{{
      {9, {5, 1}, {5, 9}},      {9, {5, 8}, {5, 9}},      {9, {5, 9}, {5, 17}},    {9, {5, 74}, {5, 81}},
      {9, {5, 80}, {5, 81}},    {10, {5, 40}, {6, 1}},    {13, {5, 40}, {6, 1}},   {13, {24, 40}, {24, 1}},
      {11, {17, 40}, {1, 1}},   {28, {5, 40}, {5, 41}},   {28, {5, 80}, {6, 1}},   {28, {24, 80}, {24, 80}},
      {28, {25, 80}, {25, 80}}, {28, {25, 10}, {25, 11}}, {29, {5, 40}, {5, 39}},  {29, {5, 1}, {4, 80}},
      {29, {1, 1}, {1, 1}},     {29, {25, 1}, {25, 1}},   {29, {25, 10}, {25, 9}}, {30, {5, 40}, {4, 40}},
      {30, {1, 40}, {1, 40}},   {30, {25, 40}, {25, 40}}, {31, {5, 40}, {6, 40}},  {31, {24, 40}, {24, 40}},
      {31, {25, 40}, {25, 40}}, {7, {5, 40}, {5, 40}},    {1, {5, 40}, {5, 41}},   {27, {5, 40}, {5, 41}},
      {127, {5, 40}, {5, 41}},  {255, {5, 40}, {5, 41}},
  }};
  for (const auto& c : cases) {
    screen.clearScreen();
    screen.locate(c.start.row, c.start.column);
    const auto scrolls = screen.frame().windowScrolls;
    screen.writeText(std::string(1, static_cast<char>(c.code)));
    EXPECT_EQ(screen.printRow(), c.after.row)
        << "code " << int{c.code} << " at " << c.start.row << "," << c.start.column;
    EXPECT_EQ(screen.printColumn(), c.after.column)
        << "code " << int{c.code} << " at " << c.start.row << "," << c.start.column;
    // Only the line end on row 24 scrolls. Moving right or down at the bottom of the window must
    // not.
    EXPECT_EQ(screen.frame().windowScrolls - scrolls, c.code == 13 && c.start.row == 24 ? 1u : 0u);
  }
}

// A prompt, so that no fit check moves to the next row first.
TEST_F(ScreenTest, ControlCodesOnAFullRow) {
  fillRow(6);
  // Row 6 is filled first so that the print position ends on row 5 at column 81, with x's below it
  // to show what the tab overwrites.
  fillRow(5);
  screen.writePrompt("\t");
  // The tab first takes the pending wrap to row 6 and then advances from column 1 to 9, blanking
  // the eight cells it passes.
  expectAt(screen, {6, 9});
  EXPECT_EQ(screen.rowText(6).substr(0, 9), std::string(8, ' ') + "x");

  fillRow(5);
  screen.writePrompt("\x1c");  // right: from the full row to the next row
  expectAt(screen, {6, 1});

  fillRow(5);
  screen.writePrompt("\x1d");  // left: back into column 80
  expectAt(screen, {5, 80});
}

TEST_F(ScreenTest, TabWritesBlanksOverTheCells) {
  fillRow(5);
  screen.locate(5, 3);
  screen.writeText("\t!");
  // From column 3 the tab blanks columns 3 to 8, and the exclamation mark lands at 9. Column 10
  // keeps its x.
  EXPECT_EQ(screen.rowText(5).substr(0, 10), "xx      !x");
}

TEST_F(ScreenTest, GlyphCodesAreStoredNotActedOn) {
  screen.locate(5, 1);
  // Built from a character list because a string literal would end at the zero byte.
  screen.writeText(std::string{'\x01', '\x1b', '\x7f', '\xff', '\x00', '\x08'});
  const std::string row = screen.rowText(5);
  EXPECT_EQ(row.substr(0, 6), (std::string{'\x01', '\x1b', '\x7f', '\xff', '\x00', '\x08'}));
  expectAt(screen, {5, 7});
  EXPECT_EQ(screen.cell(5, 1).attribute, 0x17);
}

TEST_F(ScreenTest, BellAndFormFeedCodes) {
  screen.locate(5, 5);
  // The two bells are counted but take no cell, so a and b end up side by side.
  screen.writeText("a\ab\a");
  EXPECT_EQ(screen.frame().bells, 2u);
  EXPECT_EQ(screen.rowText(5).substr(4, 3), "ab ");

  const auto clears = screen.frame().clears;
  screen.setColours(std::nullopt, 2);
  // The form feed clears in the colours in force at that moment, 7 on 2 or 0x27, and the z after
  // it goes to the top left cell.
  screen.writeText("\fz");
  EXPECT_EQ(screen.frame().clears, clears + 1);
  EXPECT_EQ(screen.cell(1, 1), (Cell{'z', 0x27}));
  EXPECT_EQ(screen.cell(5, 5), (Cell{' ', 0x27}));
  expectAt(screen, {1, 2});
}

TEST_F(ScreenTest, ControlCodesCountInTheFitCheck) {
  screen.locate(5, 79);
  // The check counts bytes, not the cells they end up using: two from column 79 end at 80. Three
  // would end at 81, although the last one only moves left, so that text starts on row 6.
  screen.writeText("a\x1d");  // two bytes from column 79 fit
  expectAt(screen, {5, 79});
  screen.writeText("ab\x1d");  // three do not
  expectAt(screen, {6, 2});
}

// --- writePrompt ---

TEST_F(ScreenTest, PromptWrapsInsteadOfMovingToAFreshRow) {
  screen.locate(5, 75);
  // A prompt is not moved as a whole: six characters fill columns 75 to 80 and the other four
  // continue on row 6.
  screen.writePrompt("0123456789");
  EXPECT_EQ(screen.rowText(5).substr(74), "012345");
  EXPECT_EQ(screen.rowText(6).substr(0, 4), "6789");
  expectAt(screen, {6, 5});
  screen.writePrompt("\a\x1d\x1d");
  EXPECT_EQ(screen.frame().bells, 1u);
  expectAt(screen, {6, 3});
}

// --- Key-label line ---

TEST_F(ScreenTest, KeyLabelLineShowsTheKeyNumbers) {
  // Ten labels of eight cells each fill the row, so label 10 starts at column 73.
  const std::string labels = "1       2       3       4       5       6       7       8       9       10      ";
  screen.locate(7, 33);
  screen.setKeyLabels(true);
  EXPECT_TRUE(screen.keyLabelsShown());
  EXPECT_EQ(screen.rowText(25), labels);
  EXPECT_EQ(screen.cell(25, 74).attribute, 0x17);
  expectAt(screen, {7, 33});

  screen.setColours(0, 7);
  screen.writeText("a");
  // A clear draws the labels again while they are on, in the new colours: 0 on 7 gives 0x70.
  screen.clearScreen();
  EXPECT_EQ(screen.rowText(25), labels);
  EXPECT_EQ(screen.cell(25, 1), (Cell{'1', 0x70}));
  EXPECT_EQ(screen.cell(25, 2), (Cell{' ', 0x70}));

  screen.setColours(7, 1);
  screen.locate(7, 33);
  screen.setKeyLabels(false);
  EXPECT_FALSE(screen.keyLabelsShown());
  EXPECT_EQ(screen.rowText(25), std::string(80, ' '));
  EXPECT_EQ(screen.cell(25, 1).attribute, 0x17);
  expectAt(screen, {7, 33});
}

// --- Start on the console's cursor ---

TEST(TextScreenStart, TakesTheConsoleCursor) {
  TextScreen screen(12, 34);
  expectAt(screen, {12, 34});
  EXPECT_FALSE(screen.cursorShown());
  EXPECT_FALSE(screen.keyLabelsShown());
  EXPECT_EQ(screen.frame().cursorShape, CursorShape::hidden);
}

TEST(TextScreenStart, Row25ScrollsTheWindowOnceAtTheFirstOperation) {
  TextScreen screen(25, 10);
  // A start on row 25 is reported as row 24 at once, but the scroll this calls for waits until the
  // first operation. Even setColours, which writes nothing, sets it off, and it happens only once.
  expectAt(screen, {24, 10});
  EXPECT_EQ(screen.frame().windowScrolls, 0u);
  screen.setColours(7, 1);
  EXPECT_EQ(screen.frame().windowScrolls, 1u);
  expectAt(screen, {24, 10});
  screen.writeText("a");
  screen.locate(3, 3);
  EXPECT_EQ(screen.frame().windowScrolls, 1u);
  EXPECT_EQ(screen.cell(24, 10).character, 'a');
}

// --- Output that is not the console ---

class RedirectedTest : public ::testing::Test {
 protected:
  RedirectedTest() : screen(5, 7, &out) {}
  std::string_view bytes() const { return out.pending(); }
  // Has to stay above the screen: members are constructed in declaration order, and the screen's
  // constructor is given this object's address.
  RedirectedOutput out;
  TextScreen screen;
};

TEST_F(RedirectedTest, TextsAndLineEndsGoOutAsBytes) {
  const Frame before = screen.frame();
  screen.writeText("  Q = [");
  // Bell, form feed and tab go out as plain bytes here and are not acted on, which is why the bell
  // and clear counters below stay at 0.
  screen.writeText(std::string{'\x07', '\x0c', '\xc4', '\x09'});
  screen.endLine();
  screen.endLine();
  screen.writePrompt("? ");
  EXPECT_EQ(bytes(), std::string("  Q = [\x07\x0c\xc4\x09\r\n\r\n? "));
  EXPECT_TRUE(sameCells(screen.frame(), before));
  EXPECT_EQ(screen.frame().bells, 0u);
  EXPECT_EQ(screen.frame().clears, 0u);
  expectAt(screen, {5, 7});
}

TEST_F(RedirectedTest, FitCheckUsesTheOutputColumn) {
  screen.writeText(std::string(70, 'a'));
  // The count starts at output column 1, not at the screen's column 7; otherwise these ten
  // characters would already need a new line. The empty text after them must not produce one
  // either.
  screen.writeText("0123456789");  // ends in column 80: fits
  screen.writeText("");
  screen.writeText("x");  // column 81: a fresh line first
  screen.endLine();
  screen.writeText(std::string(100, 'b'));  // from column 1 never moved
  EXPECT_EQ(bytes(), std::string(70, 'a') + "0123456789\r\nx\r\n" + std::string(100, 'b'));
}

TEST(RedirectedUtf8, CharactersGoOutInUtf8AndTheColumnCountsThem) {
  RedirectedOutput out(nullptr, console::TranscriptEncoding::utf8Lf);
  TextScreen screen(1, 1, &out);
  // The column advances by characters, so these 210 bytes count as 70 columns and the next ten
  // characters still fit.
  screen.writeText(std::string(70, '\xc4'));  // 70 of U+2500, three bytes each
  screen.writeText("0123456789");             // ends in column 80: fits
  screen.writeText("x");                      // column 81: a fresh line first
  screen.endLine();
  screen.tabTo(3);
  screen.writeText("\x01\x7f\x82");
  // In this encoding the CR LF pairs of raw text come out as a single LF, whereas the default
  // output passes them on unchanged.
  screen.writeRaw("\r\nOverflow\r\n*Break*");
  std::string line;
  for (int i = 0; i < 70; ++i) line += "\u2500";
  EXPECT_EQ(out.pending(), line + "0123456789\nx\n  \u263a\u2302\u00e9\nOverflow\n*Break*");
}

TEST_F(RedirectedTest, PromptHasNoFitCheck) {
  screen.writeText(std::string(79, 'a'));
  screen.writePrompt("? ");
  EXPECT_EQ(bytes(), std::string(79, 'a') + "? ");
}

TEST_F(RedirectedTest, TabToWritesBlanksByTheOutputColumn) {
  screen.tabTo(45);
  screen.writeText("|");
  screen.tabTo(45);  // past it: a new line, then the blanks
  screen.writeText("|");
  screen.tabTo(46);  // already there: nothing
  // 125 means column 45, which lies behind the current column 46, so a new line and 44 blanks
  // follow.
  screen.tabTo(125);
  EXPECT_EQ(bytes(), std::string(44, ' ') + "|\r\n" + std::string(44, ' ') + "|\r\n" + std::string(44, ' '));
  EXPECT_TRUE(sameCells(screen.frame(), TextScreen(5, 7).frame()));
}

TEST_F(RedirectedTest, ColoursClearAndLocateStillActOnTheCells) {
  screen.setColours(7, 1);
  screen.clearScreen();
  EXPECT_EQ(screen.cell(12, 12), (Cell{' ', 0x17}));
  EXPECT_EQ(screen.frame().clears, 1u);
  screen.locate(23, 5, 1);
  expectAt(screen, {23, 5});
  EXPECT_EQ(screen.frame().cursorShape, CursorShape::underline);
  expectRefused([&] { screen.locate(0, 1); });
  EXPECT_TRUE(bytes().empty());
}

TEST_F(RedirectedTest, EchoActsOnTheCells) {
  // Echoed input goes to the cells even while output is redirected. The b wraps to row 6 and
  // leaves column 2, and the step back returns to column 1 without erasing it.
  screen.locate(5, 80);
  screen.echoGlyph('a');
  screen.echoGlyph('b');
  screen.stepBack();
  screen.echoLineAdvance();
  EXPECT_EQ(screen.cell(5, 80).character, 'a');
  EXPECT_EQ(screen.cell(6, 1).character, 'b');
  expectAt(screen, {7, 1});
  EXPECT_TRUE(bytes().empty());
}

// A clear leaves alone cells that are already cleared the same way: whatever
// came in between must still be cleared away, on the console and beside a
// redirected output alike.
struct BetweenClears {
  std::string_view name;
  std::function<void(TextScreen&)> act;
  int foreground;
  int background;
  bool keyLabels;
};

TEST(TextScreenClear, ClearsWhateverWasDrawnSinceTheLastClear) {
  const std::array<BetweenClears, 9> cases{{
      {"nothing", [](TextScreen&) {}, 7, 1, false},
      {"a text", [](TextScreen& s) { s.writeText("text"); }, 7, 1, false},
      {"an echoed glyph", [](TextScreen& s) { s.echoGlyph('a'); }, 7, 1, false},
      {"raw text", [](TextScreen& s) { s.writeRaw("*Break*"); }, 7, 1, false},
      {"tab blanks in other colours",
       [](TextScreen& s) {
         // The blanks look like cleared cells and differ only in attribute, so comparing
         // characters alone would miss them. The colours are set back so that the second clear
         // uses the same ones as the first.
         s.setColours(14, 4);
         s.tabTo(9);
         s.setColours(7, 1);
       },
       7, 1, false},
      {"other colours", [](TextScreen& s) { s.setColours(14, 4); }, 14, 4, false},
      {"the key labels on", [](TextScreen& s) { s.setKeyLabels(true); }, 7, 1, true},
      {"the key labels on and off",
       [](TextScreen& s) {
         s.setKeyLabels(true);
         s.setKeyLabels(false);
       },
       7, 1, false},
      {"a scroll of the window",
       [](TextScreen& s) {
         s.locate(24, 1);
         s.writeText("x");
         s.endLine();
       },
       7, 1, false},
  }};
  for (const bool redirected : {false, true}) {
    for (const BetweenClears& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (redirected ? ", output redirected" : ""));
      RedirectedOutput out;
      TextScreen screen(1, 1, redirected ? &out : nullptr);
      screen.setColours(7, 1);
      screen.clearScreen();
      c.act(screen);
      screen.clearScreen();
      // The expected picture comes from a new screen that never saw the action, cleared once with
      // the final colours and label state.
      TextScreen fresh;
      fresh.setColours(c.foreground, c.background);
      fresh.setKeyLabels(c.keyLabels);
      fresh.clearScreen();
      EXPECT_TRUE(sameCells(screen.frame(), fresh.frame()));
      // Both clears count, even in the case where nothing was drawn between them.
      EXPECT_EQ(screen.frame().clears, 2u);
    }
  }
}

TEST_F(RedirectedTest, RawBytesGoOutUnchanged) {
  const Frame before = screen.frame();
  screen.writeRaw("\r\nOverflow\r\n");
  EXPECT_EQ(bytes(), "\r\nOverflow\r\n");
  EXPECT_TRUE(sameCells(screen.frame(), before));
}

// --- Line entry's needs ---

TEST_F(ScreenTest, EchoGlyphWritesEveryCodeAsAGlyphAndWraps) {
  screen.locate(24, 79);
  screen.echoGlyph(7);
  // Codes 7 and 13 are stored as glyphs here, without a bell or a line end. The second one fills
  // row 24 and leaves column 81; the scroll comes only with the z.
  screen.echoGlyph(13);
  EXPECT_EQ(screen.frame().bells, 0u);
  EXPECT_EQ(screen.cell(24, 79).character, 7);
  EXPECT_EQ(screen.cell(24, 80).character, 13);
  expectAt(screen, {24, 81});
  EXPECT_EQ(screen.frame().windowScrolls, 0u);
  screen.echoGlyph('z');
  EXPECT_EQ(screen.frame().windowScrolls, 1u);
  EXPECT_EQ(screen.cell(24, 1).character, 'z');
  EXPECT_EQ(screen.cell(23, 80).character, 13);
}

struct StepCase {
  Position start;
  Position after;
};

TEST_F(ScreenTest, StepBackGoesOneCellBack) {
  constexpr std::array<StepCase, 4> cases{{
      {{5, 10}, {5, 9}},
      {{5, 81}, {5, 80}},
      {{5, 1}, {4, 80}},
      {{1, 1}, {1, 1}},
  }};
  for (const auto& c : cases) {
    // Used in place of locate because it accepts column 81, which one of the cases starts from.
    screen.setPrintPosition(c.start.row, c.start.column);
    const Frame before = screen.frame();
    screen.stepBack();
    expectAt(screen, c.after);
    EXPECT_TRUE(sameCells(screen.frame(), before));
  }
}

TEST_F(ScreenTest, SetPrintPositionHasNoOtherEffect) {
  const Frame before = screen.frame();
  screen.setPrintPosition(24, 81);
  expectAt(screen, {24, 81});
  EXPECT_TRUE(sameCells(screen.frame(), before));
  EXPECT_EQ(screen.frame().windowScrolls, 0u);
}

TEST_F(ScreenTest, BellIsCounted) {
  screen.bell();
  screen.bell();
  EXPECT_EQ(screen.frame().bells, 2u);
}

// --- writeRaw ---

TEST_F(ScreenTest, RawTextIsATeletypeAtTheCursor) {
  screen.locate(5, 81 - 3);
  // Unlike writeText, raw text does not hold back the wrap at column 81: after column 80 it is at
  // once on the next row.
  screen.writeRaw("abc");  // fills the row: wraps at once
  expectAt(screen, {6, 1});
  // CR returns to column 1 of the same row, so Z replaces x. LF goes down and keeps the column,
  // which is why the position ends at column 2 of row 7.
  screen.writeRaw("xy\rZ\n");
  expectAt(screen, {7, 2});
  EXPECT_EQ(screen.rowText(5).substr(77), "abc");
  EXPECT_EQ(screen.rowText(6).substr(0, 3), "Zy ");
  EXPECT_EQ(screen.frame().windowScrolls, 0u);
}

TEST_F(ScreenTest, RawTextOnAFullRowStartsInColumn80) {
  fillRow(5);
  // Raw text has no column 81, so it starts in column 80, replaces the x there and then wraps.
  screen.writeRaw("!");
  EXPECT_EQ(screen.cell(5, 80).character, '!');
  expectAt(screen, {6, 1});
}

TEST_F(ScreenTest, RawTextScrollsTheWholeScreenAtTheBottom) {
  tagRows(screen);
  screen.setColours(7, 0);
  screen.locate(24, 1);
  screen.writeRaw("\r\nHit\n");
  // Line feed on row 24 goes to row 25; the second scrolls all 25 rows.
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(screen.cell(row, 1).character, 'A' + row) << "row " << row;
  EXPECT_EQ(screen.rowText(24).substr(0, 4), "Hit ");
  EXPECT_EQ(screen.rowText(25), std::string(80, ' '));
  EXPECT_EQ(screen.cell(25, 1).attribute, 0x07);
  // The counter covers scrolls of rows 1 to 24 only; a scroll of all 25 rows leaves it alone.
  EXPECT_EQ(screen.frame().windowScrolls, 0u);
  expectAt(screen, {25, 4});

  // From column 4, 77 characters reach column 80. The wrap that follows at once scrolls again, so
  // the dashes end up on row 24 and Hit on row 23.
  screen.writeRaw(std::string(77, '-'));  // the 80th cell of row 25 scrolls too
  EXPECT_EQ(screen.rowText(23).substr(0, 4), "Hit ");
  EXPECT_EQ(screen.rowText(24), "   " + std::string(77, '-'));
  expectAt(screen, {25, 1});
}

// --- restoreConsole ---

TEST_F(ScreenTest, RestoreConsoleGivesBackTheStartCursor) {
  screen.locate(10, 20, 0);
  screen.setKeyLabels(true);
  screen.setEditCursor(CursorShape::block);
  screen.setColours(7, 0);
  // Undoes the hidden flag, the edit cursor and the label row together. Row 25 is blanked in the
  // current colours, 0x07, and the cursor becomes a visible underline at the present print
  // position.
  screen.restoreConsole();
  EXPECT_FALSE(screen.keyLabelsShown());
  EXPECT_EQ(screen.rowText(25), std::string(80, ' '));
  EXPECT_EQ(screen.cell(25, 1).attribute, 0x07);
  EXPECT_TRUE(screen.cursorShown());
  EXPECT_EQ(screen.frame().cursorShape, CursorShape::underline);
  EXPECT_EQ(screen.frame().cursorRow, 10);
  EXPECT_EQ(screen.frame().cursorColumn, 20);
}

TEST_F(ScreenTest, RestoreConsoleKeepsRow25WhenTheKeyLabelsAreOff) {
  screen.locate(25, 1);
  screen.writeText("bottom");
  // Row 25 is blanked only if it holds labels; with the labels off it is ordinary output and
  // stays.
  screen.restoreConsole();
  EXPECT_EQ(screen.rowText(25).substr(0, 6), "bottom");
}

// --- The program's own sequence ---

TEST_F(ScreenTest, ClearCountsAndResetsThePrintPosition) {
  const auto clears = screen.frame().clears;
  screen.locate(12, 40, 1);
  screen.clearScreen();
  expectAt(screen, {1, 1});
  // The clear resets the position but not the cursor flag that locate set.
  EXPECT_TRUE(screen.cursorShown());
  EXPECT_EQ(screen.frame().clears, clears + 1);
}

}  // namespace
