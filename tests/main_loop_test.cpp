// The main loop on the screen model: what each row shows after a pass, after
// an invalid value and at the end.
#include "calculator/main_loop.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "calculator/layout.hpp"
#include "calculator/session.hpp"
#include "console/keyboard.hpp"
#include "console/line_entry.hpp"
#include "console/text_screen.hpp"
#include "support/script_keyboard.hpp"

namespace {

using calculator::MainLoop;
namespace layout = calculator::layout;

using testing_support::ScriptKeyboard;

// Runs the calculator's main loop against an in-memory screen fed by a scripted keyboard, then
// checks characters, colours and cursor. Constructing the fixture does the whole run, so a test
// picks its moment by where its key script ends: the loop either returns or is stopped at the next
// key it asks for. The members are declared in dependency order, because the entry is built on the
// screen and keyboard, and the loop on the entry and trap. The last test calls the complete
// session function instead, to see how abnormal ends leave the screen.
struct Session {
  console::TextScreen screen;
  console::ErrorTrap trap;
  ScriptKeyboard keyboard;
  console::LineEntry entry;
  MainLoop loop;
  // Stays false when the script runs out first, which tells a finished loop from one still waiting
  // for a key.
  bool ended = false;

  explicit Session(std::string keys)
      : keyboard(testing_support::keysOf(keys), ScriptKeyboard::Typing::byHand, ScriptKeyboard::AtEnd::stop),
        entry(screen, keyboard, console::ConsoleFlags{}),
        loop(screen, entry, trap) {
    try {
      loop.run();
      ended = true;
    } catch (const ScriptKeyboard::Stopped&) {
      // The script is used up: the screen as the program waits for the next key.
    }
  }
  // The left part of a row, without trailing blanks.
  std::string left(int row, int width = 44) const {
    std::string text = screen.rowText(row).substr(0, static_cast<std::size_t>(width));
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased and the result is "".
    return text.erase(text.find_last_not_of(' ') + 1);
  }
  // Offset 44 is screen column 45, just past the 44 columns that left() covers, so the two never
  // overlap.
  std::string diagramPart(int row) const { return screen.rowText(row).substr(44, 30); }
};

// Brings a diagram line to exactly 30 characters, the width diagramPart() cuts out, so that
// trailing blanks compare equal.
std::string paddedDiagramLine(std::size_t i) {
  std::string line(layout::diagramLines[i]);
  line.resize(30, ' ');
  return line;
}

// Four Enters accept the defaults for Q, frequency, R1 and R2, and the script ends at the
// question. The expected figures agree with Q = 3, f = 1000 Hz, R1 = 1 K and R2 = 100 K:
// 1/(2π·f·Q·R1) is 53.05 nF and Q/(2π·f·R2) is 4.7746 nF.
TEST(MainLoopScreen, FirstPassWithTheDefaults) {
  const Session s("\r\r\r\r");
  const std::array<std::string_view, 25> left{"",
                                              "    Graphic Equaliser Gyrator Circuit",
                                              "      Component Calculation Program",
                                              layout::credit,
                                              "",
                                              "  Suggested Q for one octave filter = 3",
                                              "  Suggested Q for 1/3 octave filter = 8",
                                              "",
                                              "  Design Values",
                                              "  ~~~~~~~~~~~~~",
                                              "  Q = [3] ?",
                                              "  Frequency (Hz) = [1000] ?",
                                              "",
                                              "  Component Values",
                                              "  ~~~~~~~~~~~~~~~~",
                                              "  R1 (K) = [1] ?",
                                              "  R2 (K) = [100] ?",
                                              "  C1 = 53.051nF",
                                              "  C2 = 4.7746nF",
                                              "",
                                              "  Inductance of Gyrator = 477.46mH",
                                              "",
                                              "  Calculate Another (Y/N) ?",
                                              "",
                                              ""};
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.left(row), left[static_cast<std::size_t>(row - 1)]) << "row " << row;
  // The diagram starts on row 3, so line i belongs on row i + 3.
  for (std::size_t i = 0; i < layout::diagramLines.size(); ++i)
    EXPECT_EQ(s.diagramPart(static_cast<int>(i) + 3), paddedDiagramLine(i)) << "row " << i + 3;
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(s.screen.cell(row, column).attribute, 0x17);
  // The cursor waits behind "? " of the question.
  EXPECT_EQ(s.screen.printRow(), 23);
  // The prompt, with its trailing blank, fills 28 columns.
  EXPECT_EQ(s.screen.printColumn(), 29);
}

// A Q of 0 is accepted at its prompt and the other three still follow; the message appears only in
// place of the results. The run stops at the question with the trap still active.
TEST(MainLoopScreen, InvalidValueOnRow20AndNoResults) {
  const Session s("0\r\r\r\r");
  EXPECT_EQ(s.left(20), "  Invalid Value Entered");
  EXPECT_EQ(s.left(18), "");
  EXPECT_EQ(s.left(19), "");
  EXPECT_EQ(s.left(21), "");
  EXPECT_EQ(s.left(23), "  Calculate Another (Y/N) ?");
  EXPECT_TRUE(s.trap.active());
}

TEST(MainLoopScreen, NextPassAfterAnInvalidValueShowsWhatWasTyped) {
  // Defaults except for a frequency of 0, then y and one Enter at Q. The script thus stops at the
  // second pass's frequency prompt, where the 0 is now offered as the default.
  const Session s("\r0\r\r\ry\r\r");
  EXPECT_EQ(s.left(12), "  Frequency (Hz) = [0] ?");
  EXPECT_EQ(s.left(11), "  Q = [3] ?");
  EXPECT_FALSE(s.trap.active());
  // Armed again for the new pass: the next invalid value is taken, not fatal.
  console::ErrorTrap trap = s.trap;
  // The error is offered to a copy, so the state held by the const session is left alone.
  EXPECT_TRUE(trap.offer(console::RunError(console::error::divisionByZero, {})));
}

TEST(MainLoopScreen, QuestionRowIsBlankedOverFortyColumnsBeforeAskingAgain) {
  // A long answer: the part beyond column 40 stays, the rest is blanked.
  const Session s("\r\r\r\rmaybe-not-quite-sure-about-it\r");
  const std::string row = s.screen.rowText(23);
  EXPECT_EQ(row.substr(0, 28), "  Calculate Another (Y/N) ? ");
  // The 29-character answer starts in column 29. Its first 12 characters, up to column 40, are
  // blanked; the other 17 remain in columns 41 to 57.
  EXPECT_EQ(row.substr(28, 12), std::string(12, ' '));
  EXPECT_EQ(row.substr(40, 18), "ite-sure-about-it ");
}

TEST(MainLoopScreen, AnswerNLeavesABlankGreyOnBlackScreen) {
  const Session s("\r\r\r\rn\r");
  // Without this the blank-screen checks could be judging a run that merely stopped at a prompt.
  ASSERT_TRUE(s.ended);
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(s.screen.cell(row, column).character, ' ');
      ASSERT_EQ(s.screen.cell(row, column).attribute, 0x07);
    }
  EXPECT_EQ(s.screen.printRow(), 2);
  EXPECT_EQ(s.screen.printColumn(), 1);
  EXPECT_TRUE(s.screen.cursorShown());
}

TEST(MainLoopScreen, TypedTextReachingTheDiagramOverwritesItUntilTheNextPass) {
  const std::string longValue(40, '1');
  const Session typed(longValue + "\r");
  EXPECT_NE(typed.diagramPart(11), paddedDiagramLine(8));
  // The first Enter ends the long value, three accept defaults, and y starts the pass that redraws
  // the diagram.
  const Session redrawn(longValue + "\r\r\r\ry\r");
  EXPECT_EQ(redrawn.diagramPart(11), paddedDiagramLine(8));
}

// Where a shell takes the terminal over, every end leaves what N leaves: the
// screen in the console's own colours, with only the last message, at the
// top; without a shell (the web page) the screen stays as the run left it.
TEST(SessionEnd, AFatalErrorOrTheBreakLeavesOnlyItsMessageInTheConsolesColours) {
  struct Case {
    const char* name;
    std::string keys;
    console::ConsoleFlags flags;
    std::string_view message;
  };
  const std::string ctrlC(1, '\x03');
  const Case cases[] = {
      {"break", "12" + ctrlC + "x", {true, true}, "*Break*"},
      {"fatal", "8\r", {false, true}, "Input past end of file in line No line number in module GYRATOR  at"},
  };
  for (const Case& c : cases) {
    // Each ending runs both ways, so the plain colours are shown to depend on this flag and not on
    // the kind of error.
    for (const bool plainEnd : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (plainEnd ? ", plain end" : ", no plain end"));
      console::TextScreen screen;
      ScriptKeyboard keyboard(testing_support::keysOf(c.keys));
      calculator::runSession(screen, calculator::Edge{keyboard, c.flags, {}, calculator::noPause, plainEnd});
      // Gathered into one flag because with plainEnd false the expectation is reversed: at least
      // one cell must differ from 0x07.
      bool allPlain = true;
      for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) allPlain = allPlain && screen.cell(row, column).attribute == 0x07;
      EXPECT_EQ(allPlain, plainEnd);
      if (!plainEnd) continue;
      // Only the beginning is compared, since the fatal message continues after "at".
      EXPECT_TRUE(screen.rowText(1).starts_with(c.message)) << screen.rowText(1);
      // Blank rows are checked from the cursor's row and not from a fixed one, so the message may
      // take more than one row.
      const int after = screen.printRow();
      for (int row = after; row <= 25; ++row) EXPECT_EQ(screen.rowText(row), std::string(80, ' ')) << row;
      EXPECT_EQ(screen.printColumn(), 1);
      EXPECT_TRUE(screen.cursorShown());
    }
  }
}

}  // namespace
