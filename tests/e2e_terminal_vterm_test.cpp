// The real executable in a real terminal emulator on a pseudo-terminal: what
// the user sees, colours and cursor included, and the exit status.
#include <gtest/gtest.h>

#include <string>

#include "support/vterm_session.hpp"

namespace {

using testing_support::VtermSession;

constexpr int ansiBlue = 4;
constexpr int ansiWhite = 7;  // the PC's light grey

bool allCells(const VtermSession& s, int foreground, int background, int rows = 25, int columns = 80) {
  for (int row = 1; row <= rows; ++row)
    for (int column = 1; column <= columns; ++column) {
      const auto cell = s.cell(row, column);
      if (cell.foreground != foreground || cell.background != background) return false;
    }
  return true;
}

std::string left(const VtermSession& s, int row) {
  // The left part is ASCII: its UTF-8 is its characters.
  std::string text = s.rowText(row).substr(0, 44);
  return text.erase(text.find_last_not_of(' ') + 1);
}

TEST(TerminalSession, FirstScreenCalculationInvalidValueAndEnd) {
  VtermSession s;
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? "));
  EXPECT_EQ(s.rowText(2).substr(0, 37), "    Graphic Equaliser Gyrator Circuit");
  EXPECT_EQ(s.rowText(24).substr(44), "───┴─── 0V" + std::string(26, ' '));
  EXPECT_EQ(left(s, 7), "  Suggested Q for 1/3 octave filter = 8");
  EXPECT_TRUE(allCells(s, ansiWhite, ansiBlue));
  EXPECT_EQ(s.scrolledOffTop(), 0);
  EXPECT_EQ(s.cursorRow(), 11);
  EXPECT_EQ(s.cursorColumn(), 13);
  EXPECT_TRUE(s.cursorVisible());

  s.send("8\r\r\r\r");
  ASSERT_TRUE(s.waitForText(23, "  Calculate Another (Y/N) ? "));
  EXPECT_EQ(left(s, 18), "  C1 = 19.894nF");
  EXPECT_EQ(left(s, 19), "  C2 = 12.732nF");
  EXPECT_EQ(left(s, 21), "  Inductance of Gyrator = 1273.2mH");

  s.send("y\r0\r\r\r\r");
  ASSERT_TRUE(s.waitForText(20, "  Invalid Value Entered"));
  ASSERT_TRUE(s.waitForText(23, "  Calculate Another (Y/N) ? "));
  EXPECT_EQ(left(s, 11), "  Q = [8] ? 0");
  EXPECT_EQ(left(s, 18), "");
  EXPECT_TRUE(allCells(s, ansiWhite, ansiBlue));

  s.send("n\r");
  EXPECT_EQ(s.waitExit(), 0);
  EXPECT_TRUE(allCells(s, -1, -1)) << "the end screen is in the terminal's own colours";
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(left(s, row), "") << row;
  EXPECT_EQ(s.cursorRow(), 2);
  EXPECT_EQ(s.cursorColumn(), 1);
  EXPECT_TRUE(s.cursorVisible());
  EXPECT_EQ(s.scrolledOffTop(), 0);
}

TEST(TerminalSession, EditingKeysOfARealTerminal) {
  VtermSession s;
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? "));
  // 12, Left, Left, Ins, 9 → 912; Home, Del → 12; End, Backspace → 1; then 5 → 15.
  s.send(
      "12\x1b[D\x1b[D\x1b[2~9\x1b[H\x1b[3~\x1b[F\x7f"
      "5");
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? 15 "));
  s.send("\r");
  ASSERT_TRUE(s.waitForText(12, "  Frequency (Hz) = [1000] ? "));
  s.send("\x03");
  ASSERT_TRUE(s.waitForText(12, "*Break*"));
  ASSERT_TRUE(s.waitForText(13, "Hit any key to return to system"));
  // Keys pressed during the short pause after the prompt are dropped: wait it out.
  s.waitFor([] { return false; }, std::chrono::milliseconds(600));
  EXPECT_FALSE(s.exited());
  s.send("x");
  EXPECT_EQ(s.waitExit(), 130);
}

TEST(TerminalSession, RefusedEntryInTheFirstPassShowsInvalidValue) {
  VtermSession s;
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? "));
  s.send("1e999\r");
  ASSERT_TRUE(s.waitForText(23, "  Calculate Another (Y/N) ? "));
  EXPECT_EQ(left(s, 20), "  Invalid Value Entered");
  s.send("N\r");
  EXPECT_EQ(s.waitExit(), 0);
}

// The size most terminals open at: rows 1-24 are the calculator, whole; the
// key-label line of row 25 waits until the terminal has the row.
TEST(TerminalSession, EightyByTwentyFourRunsTheCalculator) {
  VtermSession::Options options;
  options.rows = 24;
  VtermSession s(options);
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? ")) << s.rowText(1);
  EXPECT_EQ(s.rowText(24).substr(44), "───┴─── 0V" + std::string(26, ' '));
  EXPECT_TRUE(allCells(s, ansiWhite, ansiBlue, 24));
  s.send("\x14");  // Ctrl+T: the key labels on row 25, which this terminal lacks
  s.send("8\r\r\r\r");
  ASSERT_TRUE(s.waitForText(23, "  Calculate Another (Y/N) ? "));
  EXPECT_EQ(left(s, 18), "  C1 = 19.894nF");
  EXPECT_EQ(s.scrolledOffTop(), 0);
  s.resize(25, 80);
  ASSERT_TRUE(s.waitForText(25, "1       2       3")) << "the row comes as soon as the terminal has it";
  EXPECT_TRUE(allCells(s, ansiWhite, ansiBlue));
  s.send("n\r");
  EXPECT_EQ(s.waitExit(), 0);
}

}  // namespace
