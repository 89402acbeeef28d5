/*
 * Drives the line editor, the line entry built on it, the byte keyboard and the field rules with
 * scripted input, and checks the results on an in-memory screen. A script of keys goes in through
 * a recording keyboard, which copies the screen each time the editor waits. Since each key is
 * preceded by one wait, wait number n shows the screen after n keys, and the tests index the
 * recorded waits by counting keys. Scripts for the editor end in Enter, because its run returns
 * only when a line is accepted; entries that end in an error are caught and handed back for
 * checking. Redirected cases also compare the bytes left pending in the output.
 */
#include "console/line_entry.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/byte_keyboard.hpp"
#include "console/error_trap.hpp"
#include "console/line_editor.hpp"
#include "console/redirected_output.hpp"
#include "console/text_screen.hpp"
#include "posix/fd_io.hpp"
#include "support/script_keyboard.hpp"

namespace {

using base::CursorShape;
using base::Key;
using base::KeyName;
using console::ConsoleFlags;
using console::LineEditor;
using console::LineEntry;
using console::RunError;
using console::TextScreen;

using Keys = std::vector<Key>;

// The left side is taken by value, so it can be extended and returned while the caller's keys stay
// as they were. Scripts are chained from left to right in typing order.
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Keys typed(std::string_view s) { return testing_support::keysOf(s); }

Keys repeated(Key key, std::size_t times) { return Keys(times, key); }

constexpr Key code(std::uint8_t c) { return Key::character(c); }
constexpr Key named(KeyName n) { return Key::named(n); }
// The optional arguments of Key::named are Ctrl, Alt and Shift in that order, so the later
// modifiers must spell out false for the earlier ones.
constexpr Key ctrl(KeyName n) { return Key::named(n, true); }
constexpr Key alt(KeyName n) { return Key::named(n, false, true); }
constexpr Key shift(KeyName n) { return Key::named(n, false, false, true); }
constexpr Key altChar(char c) { return Key::character(static_cast<std::uint8_t>(c), true); }

constexpr Key enter = named(KeyName::enter);
constexpr Key left = named(KeyName::left);
constexpr Key right = named(KeyName::right);
constexpr Key home = named(KeyName::home);
constexpr Key del = named(KeyName::del);
constexpr Key ins = named(KeyName::insert);
constexpr Key esc = named(KeyName::escape);

// What the screen showed while the editor waited for one key.
struct Wait {
  // Row and column are the print position, taken from the screen itself and not from the frame.
  int row;
  int column;
  // Held by value, so that waits can be compared with each other after the screen has moved on.
  base::Frame frame;
};

// A script of keys, then the end of input, typed one at a time (none waiting
// when the editor looks) or all typed ahead; what the screen showed at every
// wait, and the cursor whenever the editor asked whether a key waits.
class RecordingKeyboard : public testing_support::ScriptKeyboard {
 public:
  // The callbacks capture this and the caller's screen by reference. The screen must outlive the
  // keyboard, and the keyboard must stay at the address where it was built.
  RecordingKeyboard(const TextScreen& screen, Keys keys, bool typedAhead = false)
      : ScriptKeyboard(std::move(keys), typedAhead ? Typing::typedAhead : Typing::byHand) {
    onWait([this, &screen] { waits.push_back({screen.printRow(), screen.printColumn(), screen.frame()}); });
    onAskedWaiting([this, &screen] { shapesWhenAsked.push_back(screen.frame().cursorShape); });
  }

  std::vector<Wait> waits;
  // Kept apart from the waits, because the editor also asks for waiting keys while it handles one,
  // when no wait is recorded.
  std::vector<CursorShape> shapesWhenAsked;
};

// The defaults stand for a keyboard and a screen. The tests below pass {false, true} for
// redirected input and {true, false} for redirected output.
constexpr ConsoleFlags onConsole{};

// Cells from the start of the entry: the offset of a print position.
int cellsFrom(int row0, int column0, int row, int column) { return (row - row0) * 80 + (column - column0); }

// Reads on over row ends, as an entry does on the screen: 11 cells from row 5, column 71 are ten
// cells up to column 80 and then row 6, column 1. The range must end within the screen.
std::string cellsOf(const base::Frame& frame, int row, int column, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    // Counted from 0, so that division and remainder by 80 give the row step and the column:
    // offset 80 is one row down, column 1.
    const int offset = column - 1 + static_cast<int>(i);
    out += static_cast<char>(frame.at(row + offset / 80, offset % 80 + 1).character);
  }
  return out;
}

// Reads with an empty prompt, so the entry shows only its own question mark and blank. The script
// must make the entry fail, by a break or by running out of keys.
RunError runUntilError(LineEntry& entry) {
  try {
    entry.readLine("");
  } catch (const RunError& error) {
    return error;
  }
  // Records the failure without leaving the test; the placeholder error below gives the caller a
  // value to go on with.
  ADD_FAILURE() << "readLine returned";
  return RunError(0, {});
}

// ---------------------------------------------------------------- key table

struct KeyCase {
  // Put into the failure trace, since one test runs the whole table.
  const char* what;
  std::string_view text;  // the state before the key
  // Offset from the start of the text, from 0 up to its length; at the length the cursor stands
  // behind the last character.
  std::size_t cursor;
  bool insert;
  Key key;
  std::string_view expectedText;  // and after it
  std::size_t expectedCursor;
  bool expectedInsert;
  // True asks for exactly one ring, false for none.
  bool bell;
};

// Each row gives a state, one key and the state after it. Control codes in the expected texts are
// octal escapes, which end after three digits: a hexadecimal \x01b would take the letter b into
// the number. Word moves go between word starts, so in "ab, cd" they stop at 0 and 4, and then at
// the end, 6. At offset 3 a Tab enters five spaces to reach 8, while at 8 it enters a full eight.
const std::array keyCases{
    // Characters: entered at the cursor, insert mode kept.
    KeyCase{"character overwrites", "abc", 1, false, code('x'), "axc", 2, false, false},
    KeyCase{"character inserts", "abc", 1, true, code('x'), "axbc", 2, true, false},
    KeyCase{"character at the end", "abc", 3, false, code(0xFF), "abc\xFF", 4, false, false},
    KeyCase{"Ctrl+A", "ab", 1, true, code(1), "a\001b", 2, true, false},
    KeyCase{"Ctrl+D", "ab", 1, true, code(4), "a\004b", 2, true, false},
    KeyCase{"Ctrl+O", "ab", 1, true, code(15), "a\017b", 2, true, false},
    KeyCase{"Ctrl+P", "ab", 1, true, code(16), "a\020b", 2, true, false},
    KeyCase{"Ctrl+Q", "ab", 1, true, code(17), "a\021b", 2, true, false},
    KeyCase{"Ctrl+S", "ab", 1, true, code(19), "a\023b", 2, true, false},
    KeyCase{"Ctrl+V", "ab", 1, true, code(22), "a\026b", 2, true, false},
    KeyCase{"Ctrl+W", "ab", 1, true, code(23), "a\027b", 2, true, false},
    KeyCase{"Ctrl+X", "ab", 1, true, code(24), "a\030b", 2, true, false},
    KeyCase{"Ctrl+Y", "ab", 1, true, code(25), "a\031b", 2, true, false},
    KeyCase{"Ctrl+Z", "ab", 1, true, code(26), "a\032b", 2, true, false},
    KeyCase{"code 127", "ab", 1, true, code(127), "a\177b", 2, true, false},
    KeyCase{"Ctrl+Backspace", "ab", 1, true, ctrl(KeyName::backspace), "a\177b", 2, true, false},
    // Backspace.
    KeyCase{"Backspace", "abc", 2, true, named(KeyName::backspace), "ac", 1, true, false},
    KeyCase{"Ctrl+H", "abc", 2, false, code(8), "ac", 1, false, false},
    KeyCase{"Shift+Backspace", "abc", 3, false, shift(KeyName::backspace), "ab", 2, false, false},
    KeyCase{"Backspace at the start", "abc", 0, true, named(KeyName::backspace), "bc", 0, true, false},
    KeyCase{"Backspace on nothing", "", 0, false, named(KeyName::backspace), "", 0, false, false},
    // Del.
    KeyCase{"Del", "abc", 1, true, del, "ac", 1, true, false},
    KeyCase{"Del at the end", "abc", 3, false, del, "abc", 3, false, false},
    // Cursor moves: insert mode off.
    KeyCase{"Left", "abc", 2, true, left, "abc", 1, false, false},
    KeyCase{"Ctrl+]", "abc", 2, true, code(29), "abc", 1, false, false},
    KeyCase{"Left at the start", "abc", 0, true, left, "abc", 0, false, false},
    KeyCase{"Right", "abc", 1, true, right, "abc", 2, false, false},
    KeyCase{"Ctrl+\\", "abc", 1, true, code(28), "abc", 2, false, false},
    KeyCase{"Right at the end enters a space", "abc", 3, true, right, "abc ", 4, false, false},
    KeyCase{"Home", "abc", 2, true, home, "abc", 0, false, false},
    KeyCase{"Ctrl+K", "abc", 2, true, code(11), "abc", 0, false, false},
    KeyCase{"End", "abc", 1, true, named(KeyName::end), "abc", 3, false, false},
    KeyCase{"Ctrl+N", "abc", 1, true, code(14), "abc", 3, false, false},
    KeyCase{"Ctrl+Left", "ab, cd", 6, true, ctrl(KeyName::left), "ab, cd", 4, false, false},
    KeyCase{"Ctrl+B", "ab, cd", 4, true, code(2), "ab, cd", 0, false, false},
    KeyCase{"Ctrl+Left inside a word", "ab, cd", 5, false, code(2), "ab, cd", 4, false, false},
    KeyCase{"Ctrl+Right", "ab, cd", 0, true, ctrl(KeyName::right), "ab, cd", 4, false, false},
    KeyCase{"Ctrl+F", "ab, cd", 4, true, code(6), "ab, cd", 6, false, false},
    // Deletions that switch insert mode off.
    KeyCase{"Ctrl+End", "abcdef", 2, true, ctrl(KeyName::end), "ab", 2, false, false},
    KeyCase{"Ctrl+E", "abcdef", 2, true, code(5), "ab", 2, false, false},
    KeyCase{"Esc", "abc", 2, true, esc, "", 0, false, false},
    KeyCase{"Shift+Esc", "abc", 2, false, shift(KeyName::escape), "", 0, false, false},
    KeyCase{"Ctrl+[", "abc", 2, true, code(27), "", 0, false, false},
    KeyCase{"Ctrl+U", "abc", 2, true, code(21), "", 0, false, false},
    // Insert mode.
    KeyCase{"Ins on", "abc", 1, false, ins, "abc", 1, true, false},
    KeyCase{"Ins off", "abc", 1, true, ins, "abc", 1, false, false},
    KeyCase{"Ctrl+R", "abc", 1, false, code(18), "abc", 1, true, false},
    // Tab: spaces to the next multiple of 8 from the start of the text.
    KeyCase{"Tab at 0", "", 0, false, named(KeyName::tab), "        ", 8, false, false},
    KeyCase{"Ctrl+I at 3", "abc", 3, true, code(9), "abc     ", 8, true, false},
    KeyCase{"Tab at 8", "abcdefgh", 8, false, named(KeyName::tab), "abcdefgh        ", 16, false, false},
    KeyCase{"Tab overwrites", "abcdefghij", 2, false, named(KeyName::tab), "ab      ij", 8, false, false},
    KeyCase{"Tab inserts", "abcd", 2, true, named(KeyName::tab), "ab      cd", 8, true, false},
    // Keys that do nothing.
    KeyCase{"Ctrl+T", "abc", 1, true, code(20), "abc", 1, true, false},
    KeyCase{"Ctrl+J", "abc", 1, true, code(10), "abc", 1, false, false},
    KeyCase{"Ctrl+Enter", "abc", 1, true, ctrl(KeyName::enter), "abc", 1, false, false},
    KeyCase{"F1", "abc", 1, true, named(KeyName::f1), "abc", 1, true, false},
    KeyCase{"F12", "abc", 1, true, named(KeyName::f12), "abc", 1, true, false},
    KeyCase{"Alt+Enter", "abc", 1, true, alt(KeyName::enter), "abc", 1, true, false},
    KeyCase{"Alt+Backspace", "abc", 1, true, alt(KeyName::backspace), "abc", 1, true, false},
    KeyCase{"Alt+Left", "abc", 1, true, alt(KeyName::left), "abc", 1, true, false},
    KeyCase{"Ctrl+Up", "abc", 1, true, ctrl(KeyName::up), "abc", 1, true, false},
    KeyCase{"Ctrl+Down", "abc", 1, true, ctrl(KeyName::down), "abc", 1, true, false},
    KeyCase{"Ctrl+Del", "abc", 1, true, ctrl(KeyName::del), "abc", 1, true, false},
    KeyCase{"Alt+.", "abc", 1, true, altChar('.'), "abc", 1, true, false},
    KeyCase{"PrtSc", "abc", 1, true, named(KeyName::printScreen), "abc", 1, true, false},
    // The bell, and nothing else.
    KeyCase{"Up", "abc", 1, true, named(KeyName::up), "abc", 1, true, true},
    KeyCase{"Down", "abc", 1, true, named(KeyName::down), "abc", 1, true, true},
    KeyCase{"Ctrl+^", "abc", 1, true, code(30), "abc", 1, true, true},
    KeyCase{"Ctrl+_", "abc", 1, true, code(31), "abc", 1, true, true},
    KeyCase{"Ctrl+Home", "abc", 1, true, ctrl(KeyName::home), "abc", 1, true, true},
    KeyCase{"Ctrl+L", "abc", 1, true, code(12), "abc", 1, true, true},
    KeyCase{"Ctrl+G", "abc", 1, true, code(7), "abc", 1, true, true},
    KeyCase{"Ctrl+2", "abc", 1, true, code(0), "abc", 1, true, true},
    KeyCase{"PgUp", "abc", 1, true, named(KeyName::pageUp), "abc", 1, true, true},
    KeyCase{"PgDn", "abc", 1, true, named(KeyName::pageDown), "abc", 1, true, true},
    KeyCase{"Ctrl+PgUp", "abc", 1, true, ctrl(KeyName::pageUp), "abc", 1, true, true},
    KeyCase{"Ctrl+PgDn", "abc", 1, true, ctrl(KeyName::pageDown), "abc", 1, true, true},
    KeyCase{"Shift+Tab", "abc", 1, true, shift(KeyName::tab), "abc", 1, true, true},
    KeyCase{"Ctrl+PrtSc", "abc", 1, true, ctrl(KeyName::printScreen), "abc", 1, true, true},
    KeyCase{"Alt+A", "abc", 1, true, altChar('A'), "abc", 1, true, true},
    KeyCase{"Alt+z", "abc", 1, true, altChar('z'), "abc", 1, true, true},
    KeyCase{"Alt+1", "abc", 1, true, altChar('1'), "abc", 1, true, true},
    KeyCase{"Alt+0", "abc", 1, true, altChar('0'), "abc", 1, true, true},
    KeyCase{"Alt+-", "abc", 1, true, altChar('-'), "abc", 1, true, true},
    KeyCase{"Alt+=", "abc", 1, true, altChar('='), "abc", 1, true, true},
    KeyCase{"Shift+F1", "abc", 1, true, shift(KeyName::f1), "abc", 1, true, true},
    KeyCase{"Ctrl+F5", "abc", 1, true, ctrl(KeyName::f5), "abc", 1, true, true},
    KeyCase{"Alt+F12", "abc", 1, true, alt(KeyName::f12), "abc", 1, true, true},
    KeyCase{"unmappable character", "abc", 1, true, named(KeyName::unmappable), "abc", 1, true, true},
};

// The keys that bring a fresh editor to a text, a cursor and a mode.
Keys reach(std::string_view text, std::size_t cursor, bool insert) {
  // Typing leaves the cursor at the end, and Left brings it back: "abc" with the cursor at 1 takes
  // three characters and two Lefts. The cursor must not exceed the length, because the subtraction
  // is unsigned.
  Keys keys = typed(text) + repeated(left, text.size() - cursor);
  // Ins has to come last, since each Left switches insert mode off.
  if (insert) keys.push_back(ins);
  return keys;
}

TEST(LineEditorKeys, EveryKeyOfTheTable) {
  constexpr int row = 5;
  constexpr int column = 11;
  for (const KeyCase& c : keyCases) {
    SCOPED_TRACE(c.what);
    TextScreen screen;
    screen.setPrintPosition(row, column);
    const Keys setup = reach(c.text, c.cursor, c.insert);
    // The closing Enter lets run return and also gives one more wait, which shows the state after
    // the tested key.
    RecordingKeyboard keyboard(screen, setup + Keys{c.key, enter});
    const std::string text = LineEditor(screen, keyboard, onConsole).run();

    EXPECT_EQ(text, c.expectedText);
    // One wait for each setup key, one for the tested key and one for Enter. The test stops here
    // on a mismatch, because the next lines index by this count.
    ASSERT_EQ(keyboard.waits.size(), setup.size() + 2);
    // With n setup keys, wait n comes just before the tested key, and the last wait just after it.
    const Wait& before = keyboard.waits[setup.size()];
    const Wait& after = keyboard.waits.back();
    EXPECT_EQ(cellsFrom(row, column, after.row, after.column), static_cast<int>(c.expectedCursor));
    EXPECT_EQ(after.frame.cursorShape, c.expectedInsert ? CursorShape::block : CursorShape::underline);
    // The screen's count of bells runs on, so the difference between the two waits is what this
    // key rang.
    EXPECT_EQ(after.frame.bells - before.frame.bells, c.bell ? 1u : 0u);
    // The cells show the text and nothing of what was deleted.
    EXPECT_EQ(cellsOf(after.frame, row, column, c.expectedText.size() + 8),
              std::string(c.expectedText) + std::string(8, ' '));
  }
}

TEST(LineEditorKeys, EnterAcceptsTheWholeTextAndLeavesThePrintPositionAtTheCursor) {
  constexpr std::array enters{enter, code(13), shift(KeyName::enter)};
  for (const Key& key : enters) {
    TextScreen screen;
    screen.setPrintPosition(5, 11);
    RecordingKeyboard keyboard(screen, typed("abcdef") + repeated(left, 4) + Keys{key});
    EXPECT_EQ(LineEditor(screen, keyboard, onConsole).run(), "abcdef");
    EXPECT_EQ(screen.printRow(), 5);
    // Six characters and four Lefts leave the cursor at offset 2, hence 11 + 2. The editor itself
    // does not end the line; that step belongs to LineEntry.
    EXPECT_EQ(screen.printColumn(), 13);
    EXPECT_TRUE(keyboard.exhausted());
  }
}

TEST(LineEditorKeys, BreakCarriesTheCursorToTheEndAndRaisesTheBreak) {
  constexpr std::array breaks{code(3), named(KeyName::breakKey), ctrl(KeyName::breakKey)};
  for (const Key& key : breaks) {
    TextScreen screen;
    screen.setPrintPosition(5, 11);
    // Home moves the cursor away from the end, so the carry back is visible. If the break did not
    // stop the entry at once, the z would overwrite the a.
    RecordingKeyboard keyboard(screen, typed("abcdef") + Keys{home, key, code('z')});
    LineEntry entry(screen, keyboard, onConsole);
    const RunError error = runUntilError(entry);
    EXPECT_TRUE(error.isBreak());
    EXPECT_EQ(error.location().segment, console::segment::lineEntry);
    EXPECT_EQ(screen.printRow(), 5);
    EXPECT_EQ(screen.printColumn(), 11 + 2 + 6);  // behind "? abcdef"
    EXPECT_EQ(cellsOf(screen.frame(), 5, 11, 9), "? abcdef ");
  }
}

TEST(LineEditorKeys, CursorIsUnderlineOrBlockWhileWaitingAndHiddenWhileHandling) {
  TextScreen screen;
  // The third argument 1 switches the cursor on, which the last check of this test depends on.
  screen.locate(5, 11, 1);
  RecordingKeyboard keyboard(screen, typed("a") + Keys{ins} + typed("b") + Keys{enter});
  LineEditor(screen, keyboard, onConsole).run();

  // Four keys, four waits: the Ins is the second key, so its effect first shows at wait 2, and
  // typing b leaves it as it is.
  ASSERT_EQ(keyboard.waits.size(), 4u);
  EXPECT_EQ(keyboard.waits[0].frame.cursorShape, CursorShape::underline);
  EXPECT_EQ(keyboard.waits[1].frame.cursorShape, CursorShape::underline);
  EXPECT_EQ(keyboard.waits[2].frame.cursorShape, CursorShape::block);
  EXPECT_EQ(keyboard.waits[3].frame.cursorShape, CursorShape::block);
  // Each look for a waiting key after the first comes while a key is handled.
  ASSERT_EQ(keyboard.shapesWhenAsked.size(), 4u);
  for (std::size_t i = 1; i < keyboard.shapesWhenAsked.size(); ++i)
    EXPECT_EQ(keyboard.shapesWhenAsked[i], CursorShape::hidden);
  // After the entry the screen's own rule applies again (the cursor is on).
  EXPECT_EQ(screen.frame().cursorShape, CursorShape::underline);
}

TEST(LineEditorKeys, CtrlTShowsAndRemovesTheKeyLabelLine) {
  TextScreen screen;
  screen.setPrintPosition(5, 11);
  const Key ctrlT = code(20);
  RecordingKeyboard keyboard(screen, typed("ab") + Keys{ctrlT, ctrlT, enter});
  EXPECT_EQ(LineEditor(screen, keyboard, onConsole).run(), "ab");

  ASSERT_EQ(keyboard.waits.size(), 5u);
  const Wait& shown = keyboard.waits[3];
  // Labels start eight columns apart: key 1 at column 1, key 2 at column 9 and key 10 at 1 + 9 * 8
  // = 73, where its two digits take columns 73 and 74. Drawing them must not move the print
  // position of the entry.
  EXPECT_EQ(shown.frame.at(25, 1).character, '1');
  EXPECT_EQ(shown.frame.at(25, 9).character, '2');
  EXPECT_EQ(shown.frame.at(25, 73).character, '1');
  EXPECT_EQ(shown.frame.at(25, 74).character, '0');
  EXPECT_EQ(shown.row, 5);
  EXPECT_EQ(shown.column, 13);
  EXPECT_EQ(cellsOf(keyboard.waits[4].frame, 25, 1, 80), std::string(80, ' '));
  EXPECT_FALSE(screen.keyLabelsShown());
}

// ---------------------------------------------------------------- the 255 limit

TEST(LineEditorLimit, FullTextRefusesGrowthButStillReplaces) {
  std::string full;
  // Neighbouring letters differ, so text that slipped by a cell would not compare equal.
  for (int i = 0; i < 255; ++i) full += static_cast<char>('a' + i % 26);
  TextScreen screen;
  screen.setPrintPosition(2, 1);
  RecordingKeyboard keyboard(
      screen, typed(full) + Keys{code('x'), right, named(KeyName::tab), home, code('y'), ins, code('z'), enter});
  const std::string text = LineEditor(screen, keyboard, onConsole).run();

  // Of the keys after the full text only y has an effect: it overwrites the first letter, which
  // keeps the length at 255.
  EXPECT_EQ(text, "y" + full.substr(1));
  const auto& waits = keyboard.waits;
  // The wait after the 255th character. Three keys further on, x, Right and Tab have been handled;
  // the last wait follows the z typed in insert mode.
  const std::size_t afterFull = full.size();
  // x, Right and Tab at the end each ring and change nothing.
  EXPECT_EQ(waits[afterFull + 3].frame.bells - waits[afterFull].frame.bells, 3u);
  EXPECT_EQ(cellsOf(waits[afterFull + 3].frame, 2, 1, 256), full + " ");
  // In insert mode the character is refused too.
  EXPECT_EQ(waits.back().frame.bells - waits[afterFull].frame.bells, 4u);
  EXPECT_EQ(cellsOf(screen.frame(), 2, 1, 255), text);
}

TEST(LineEditorLimit, OverwriteGroupReachingPastTheLimitIsDroppedWhole) {
  TextScreen screen;
  screen.setPrintPosition(2, 1);
  // At 248 in a text of 250, a group of 8 would make it 256 long and is
  // dropped whole; a group of 7 fits exactly.
  const Key separator = named(KeyName::f1);
  // F1 changes nothing by itself, but as a key that is no character it makes the editor put in the
  // group collected so far. Without it the letters and digits would form one group of 15 and be
  // judged together. Typing ahead is what makes the editor collect groups here at all.
  RecordingKeyboard keyboard(screen,
                             typed(std::string(250, '.')) + repeated(left, 2) + typed("ABCDEFGH") + Keys{separator} +
                                 typed("1234567") + Keys{enter},
                             true);
  const std::string result = LineEditor(screen, keyboard, onConsole).run();
  EXPECT_EQ(result, std::string(248, '.') + "1234567");
  // The dropped group rings once as a whole, not once for each of its eight characters.
  EXPECT_EQ(screen.frame().bells, 1u);
  EXPECT_EQ(cellsOf(screen.frame(), 2, 1, 256), result + " ");
}

// ---------------------------------------------------------------- screen updates

struct EditorOnScreen : ::testing::Test {
  // Declared before the keyboard, whose callbacks refer to it, and therefore destroyed after it.
  TextScreen screen;
  std::string run(int row, int column, Keys keys, bool typedAhead = false) {
    screen.setPrintPosition(row, column);
    // Builds the keyboard in place, because its callbacks hold its own address. It stays alive
    // after the run so that the test can look at the waits; a second run would replace them.
    keyboard.emplace(screen, std::move(keys), typedAhead);
    return LineEditor(screen, *keyboard, onConsole).run();
  }
  // Valid only after run has built the keyboard. An index past the last wait throws, which fails
  // the test.
  const Wait& wait(std::size_t i) const { return keyboard->waits.at(i); }
  std::optional<RecordingKeyboard> keyboard;
};

TEST_F(EditorOnScreen, FillingColumn80ShowsTheCursorAtTheStartOfTheNextRow) {
  run(5, 71, typed("0123456789ab") + Keys{enter});
  // Columns 71 to 80 hold ten characters. After nine the cursor is on column 80, and the tenth
  // takes it to row 6 without waiting for an eleventh.
  EXPECT_EQ(wait(9).column, 80);
  EXPECT_EQ(wait(10).row, 6);
  EXPECT_EQ(wait(10).column, 1);
  EXPECT_EQ(cellsOf(wait(10).frame, 5, 71, 11), "0123456789 ");
  EXPECT_EQ(cellsOf(wait(12).frame, 5, 71, 12), "0123456789ab");
  EXPECT_EQ(wait(12).column, 3);
  EXPECT_EQ(screen.frame().windowScrolls, 0u);
}

TEST_F(EditorOnScreen, FillingRow24ScrollsTheWindowAtOnce) {
  // Columns 75 to 80 hold the six characters, so the f fills the last cell of the window. The
  // scroll moves the text up to row 23 and leaves the cursor on an empty row 24.
  run(24, 75, typed("abcdef") + Keys{enter});
  EXPECT_EQ(wait(5).frame.windowScrolls, 0u);
  EXPECT_EQ(wait(6).frame.windowScrolls, 1u);
  EXPECT_EQ(wait(6).row, 24);
  EXPECT_EQ(wait(6).column, 1);
  EXPECT_EQ(cellsOf(wait(6).frame, 23, 75, 6), "abcdef");
}

TEST_F(EditorOnScreen, EditingAcrossARowBoundaryMovesTheCellsOnBothRows) {
  std::string line;
  for (int i = 0; i < 60; ++i) line += static_cast<char>('A' + i % 26);
  // 40 of the 60 characters stand on row 5 and 20 on row 6. Home is key 61, Del 62, Ins 63, the
  // two # 64 and 65, and Esc 66, which are the wait numbers used below.
  run(5, 41, typed(line) + Keys{home, del, ins, code('#'), code('#'), esc, enter});
  // Home: the cursor back at the start, on the row above.
  EXPECT_EQ(wait(61).row, 5);
  EXPECT_EQ(wait(61).column, 41);
  // Del: everything one cell left, the wrap included; the freed cell blank.
  EXPECT_EQ(cellsOf(wait(62).frame, 5, 41, 60), line.substr(1) + " ");
  // This character stood in the first cell of row 6 before the deletion, so it proves the shift
  // crosses the row end.
  EXPECT_EQ(wait(62).frame.at(5, 80).character, line[40]);
  // Insert mode pushes the text right again, over the row end.
  EXPECT_EQ(cellsOf(wait(65).frame, 5, 41, 62), "##" + line.substr(1) + " ");
  EXPECT_EQ(wait(65).column, 43);
  // Esc blanks both rows and leaves the cursor where the text began.
  EXPECT_EQ(cellsOf(wait(66).frame, 5, 41, 62), std::string(62, ' '));
  EXPECT_EQ(wait(66).row, 5);
  EXPECT_EQ(wait(66).column, 41);
}

TEST_F(EditorOnScreen, BackspaceAtTheStartOfASecondRowStepsBackOverTheWrap) {
  // Ten characters fill row 5, and a, b, c stand on row 6. Three Lefts put the cursor on the a,
  // and Backspace then removes the 9 from column 80 of the row above. It is key 13 + 3 + 1 = 17.
  run(5, 71, typed("0123456789abc") + repeated(left, 3) + Keys{named(KeyName::backspace), enter});
  EXPECT_EQ(cellsOf(wait(17).frame, 5, 71, 13), "012345678abc ");
  EXPECT_EQ(wait(17).row, 5);
  EXPECT_EQ(wait(17).column, 80);
}

TEST(LineEntryScreen, PromptEndingInColumn80StartsTheEntryOnTheNextRow) {
  struct Case {
    int row;
    int expectedRow;
    std::uint64_t scrolls;
  };
  // The question mark and blank fill columns 79 and 80. From row 10 the entry moves down to row
  // 11; from row 24 the window scrolls instead, so the entry stays on row 24 and its prompt ends
  // up on row 23.
  for (const Case& c : {Case{10, 11, 0}, Case{24, 24, 1}}) {
    TextScreen screen;
    screen.setPrintPosition(c.row, 79);
    RecordingKeyboard keyboard(screen, typed("7") + Keys{enter});
    LineEntry entry(screen, keyboard, onConsole);
    EXPECT_EQ(entry.readLine(""), "7");
    EXPECT_EQ(keyboard.waits[0].row, c.expectedRow);
    EXPECT_EQ(keyboard.waits[0].column, 1);
    EXPECT_EQ(keyboard.waits[0].frame.windowScrolls, c.scrolls);
    EXPECT_EQ(cellsOf(keyboard.waits[0].frame, c.expectedRow - 1, 79, 2), "? ");
  }
}

TEST(LineEntryScreen, AcceptedWithTheCursorOnTheFirstRowTheNextOutputBeginsOnTheSecond) {
  TextScreen screen;
  screen.setPrintPosition(10, 1);
  // The prompt takes two cells, so 78 of the 85 nines fit on row 10 and seven go to row 11. Enter
  // ends the line from the cursor's row, not from the end of the text, so later output starts on
  // top of those seven.
  RecordingKeyboard keyboard(screen, typed(std::string(85, '9')) + Keys{home, enter});
  LineEntry entry(screen, keyboard, onConsole);
  EXPECT_EQ(entry.readLine(""), std::string(85, '9'));
  EXPECT_EQ(screen.printRow(), 11);
  EXPECT_EQ(screen.printColumn(), 1);
  EXPECT_EQ(cellsOf(screen.frame(), 11, 1, 8), "9999999 ");
}

// ---------------------------------------------------------------- groups

struct GroupCase {
  const char* what;
  ConsoleFlags flags;
  bool typedAhead;
  // One number for each wait: twenty before the characters and one before Enter.
  std::array<std::size_t, 21> shownAtWait;  // characters on screen at each wait
};

constexpr std::array<std::size_t, 21> oneByOne{0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                                               11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
// Sixteen characters are held back until the seventeenth key has come, so wait 16 still shows
// none. The last four go in with Enter and are not seen at a wait.
constexpr std::array<std::size_t, 21> bySixteen{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 16, 16, 16};

// Input from a file is grouped even though no key is waiting when the editor looks, so the flag
// decides it there, not the typing.
const std::array groupCases{
    GroupCase{"typed one at a time", onConsole, false, oneByOne},
    GroupCase{"typed ahead", onConsole, true, bySixteen},
    GroupCase{"from a file", ConsoleFlags{false, true}, false, bySixteen},
};

TEST(LineEditorGroups, CharactersGoInAsTheyAreTypedOrSixteenAtATime) {
  const std::string line = "abcdefghijklmnopqrst";
  for (const GroupCase& c : groupCases) {
    SCOPED_TRACE(c.what);
    TextScreen screen;
    screen.setPrintPosition(5, 1);
    RecordingKeyboard keyboard(screen, typed(line) + Keys{enter}, c.typedAhead);
    EXPECT_EQ(LineEditor(screen, keyboard, c.flags).run(), line);
    ASSERT_EQ(keyboard.waits.size(), 21u);
    for (std::size_t i = 0; i < keyboard.waits.size(); ++i) {
      const std::size_t shown = c.shownAtWait[i];
      EXPECT_EQ(cellsOf(keyboard.waits[i].frame, 5, 1, 20), line.substr(0, shown) + std::string(20 - shown, ' '))
          << "at wait " << i;
    }
    // Checked after the run, because with groups the full line first appears once Enter is
    // handled.
    EXPECT_EQ(cellsOf(screen.frame(), 5, 1, 20), line);
  }
}

// The group xy goes in while insert mode is on and gives "xyabc". Left then puts the cursor on the
// y and switches insert mode off, so z overwrites it. Had xy waited until after Left, it would
// have overwritten letters instead of pushing them along.
TEST(LineEditorGroups, NonCharacterKeyPutsTheGroupInFirstInTheModeItWasTypedIn) {
  TextScreen screen;
  screen.setPrintPosition(5, 1);
  RecordingKeyboard keyboard(
      screen, typed("abc") + Keys{home, ins} + typed("xy") + Keys{left} + typed("z") + Keys{enter}, true);
  EXPECT_EQ(LineEditor(screen, keyboard, ConsoleFlags{false, true}).run(), "xzabc");
}

// ---------------------------------------------------------------- redirected

TEST(LineEntryRedirected, EndOfInputCarriesTheCursorToTheEndAndRaises62) {
  TextScreen screen;
  screen.setPrintPosition(5, 1);
  // "c" still waits in its group when the input ends; it goes in first.
  RecordingKeyboard keyboard(screen, typed("ab") + Keys{left, left} + typed("c"));
  LineEntry entry(screen, keyboard, ConsoleFlags{false, true});
  const RunError error = runUntilError(entry);
  EXPECT_EQ(error.code(), console::error::inputPastEndOfFile);
  EXPECT_EQ(error.location().segment, console::segment::lineEntry);
  // The c overwrites the a, which leaves the cursor at offset 1, column 4. Column 5 below
  // therefore shows that the cursor was carried on to the end of the text.
  EXPECT_EQ(cellsOf(screen.frame(), 5, 1, 5), "? cb ");
  EXPECT_EQ(screen.printRow(), 5);
  EXPECT_EQ(screen.printColumn(), 5);
}

TEST(LineEntryRedirected, OutputNotTheConsoleGetsTheAcceptedLineOnce) {
  console::RedirectedOutput output;
  TextScreen screen(5, 1, &output);
  RecordingKeyboard keyboard(
      screen, typed("1,2") + Keys{named(KeyName::backspace)} + Keys{enter} + typed("34") + Keys{left, del, enter});
  LineEntry entry(screen, keyboard, ConsoleFlags{true, false});
  EXPECT_EQ(entry.readLine("Q"), "3");
  // The transcript holds finished lines only, so the erased 2 and 4 do not appear. The comma gets
  // the first line refused, and its repeated prompt goes to the transcript too.
  EXPECT_EQ(output.pending(), "Q? 1,\r\n\r\nRedo from start\r\nQ? 3\r\n");
  // The console showed the typing and got an end of line after each line.
  EXPECT_EQ(cellsOf(screen.frame(), 5, 1, 3), "1, ");
  EXPECT_EQ(cellsOf(screen.frame(), 6, 1, 3), "3  ");
  // The two accepted or refused lines each moved the console down one row, from 5 to 7. The blank
  // line and the message went to the output alone.
  EXPECT_EQ(screen.printRow(), 7);
  EXPECT_EQ(screen.printColumn(), 1);
}

TEST(LineEntryRedirected, NeitherConsoleEchoesNothingAndLeavesTheCursorAlone) {
  console::RedirectedOutput output;
  TextScreen screen(5, 1, &output);
  const base::Frame before = screen.frame();
  RecordingKeyboard keyboard(screen, typed("12") + Keys{left} + typed("x") + Keys{named(KeyName::tab), enter});
  LineEntry entry(screen, keyboard, ConsoleFlags{false, false});
  EXPECT_EQ(entry.readLine("Q"), "1x");
  // The x overwrites the 2, and Tab fills up to offset 8 with six spaces. The output gets the line
  // as edited, spaces included, while the returned field has them trimmed.
  EXPECT_EQ(output.pending(), "Q? 1x      \r\n");
  for (const Wait& w : keyboard.waits) {
    EXPECT_EQ(w.row, 5);
    EXPECT_EQ(w.column, 1);
    EXPECT_EQ(w.frame.cursorShape, CursorShape::hidden);
  }
  EXPECT_EQ(screen.frame().cells, before.cells);
}

// Bytes as a redirected standard input: a file that holds them, read from its start.
class InputFile {
 public:
  // The reader works on the descriptor and knows nothing of the stream's buffer. The bytes must
  // therefore be flushed into the file and the shared position set back to its start before
  // anything is read.
  explicit InputFile(std::string_view bytes) : file_(std::tmpfile()) {
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
    std::fflush(file_);
    std::rewind(file_);
  }
  ~InputFile() { std::fclose(file_); }
  // A copy would close the same stream a second time.
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  base::ByteSource& source() { return source_; }

 private:
  // Must stay declared before the source, whose initialiser takes the descriptor from it. Closing
  // the stream also removes the temporary file and ends the use of that descriptor.
  std::FILE* file_;
  posix::FdSource source_{fileno(file_)};
};

// The keys that the bytes of a redirected input give, read to its end.
std::vector<Key> keysFromBytes(std::string_view bytes) {
  InputFile input(bytes);
  console::ByteKeyboard keyboard(input.source());
  std::vector<Key> keys;
  while (const std::optional<Key> key = keyboard.nextKey()) keys.push_back(*key);
  return keys;
}

TEST(ByteKeyboard, EveryLineEndIsOneEnter) {
  // The byte keyboard gives Enter as character code 13, not as the named key; the editor accepts
  // either.
  const Key enterCode = code(13);
  struct Case {
    std::string_view bytes;
    Keys keys;
  };
  // A line feed is dropped only directly behind a carriage return. The mixed case therefore counts
  // as feed, feed, pair, pair, return, return, which makes six, and a feed followed by a return
  // makes two.
  const std::array cases{
      Case{"1\r2\r", typed("1") + Keys{enterCode} + typed("2") + Keys{enterCode}},
      Case{"1\n2\n", typed("1") + Keys{enterCode} + typed("2") + Keys{enterCode}},
      Case{"1\r\n2\r\n", typed("1") + Keys{enterCode} + typed("2") + Keys{enterCode}},
      // An empty line is an Enter of its own in every form.
      Case{"\n\n\r\n\r\n\r\r", Keys(6, enterCode)},
      Case{"\n\r", Keys{enterCode, enterCode}},
      // Other control codes are the keys of their codes, as before.
      Case{"a\x08\x1b\t\x03", typed("a\x08\x1b\t\x03")},
  };
  for (const Case& c : cases) EXPECT_EQ(keysFromBytes(c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

TEST(ByteKeyboard, TheLineFeedOfACarriageReturnIsNoKeyWaiting) {
  InputFile input("1\r\n");
  console::ByteKeyboard keyboard(input.source());
  EXPECT_EQ(keyboard.nextKey(), code('1'));
  EXPECT_TRUE(keyboard.keyWaiting());
  EXPECT_EQ(keyboard.nextKey(), code(13));
  // Only the line feed is left in the file here. Counting it as a waiting key would promise the
  // editor a key, while the next read finds the end of the input.
  EXPECT_FALSE(keyboard.keyWaiting());
  EXPECT_EQ(keyboard.nextKey(), std::nullopt);
}

TEST(ByteKeyboard, CarriageReturnAndLineFeedInTwoBlocksCountOnce) {
  // The first block of 64 KiB ends with the 13; its 10 starts the next.
  const std::string bytes = std::string(64 * 1024 - 1, 'a') + "\r\nb";
  const std::vector<Key> keys = keysFromBytes(bytes);
  // Two line-end bytes give one key, so there is one key fewer than bytes. The indexing below
  // needs this count to hold.
  ASSERT_EQ(keys.size(), bytes.size() - 1);
  EXPECT_EQ(keys[64 * 1024 - 1], code(13));
  EXPECT_EQ(keys.back(), code('b'));
}

// ---------------------------------------------------------------- fields

struct FieldCase {
  std::string_view line;
  std::string_view field;
  // False when something follows the field, even a lone comma with nothing behind it; such a line
  // is refused.
  bool onlyField;
};

// Blanks around an unquoted field are dropped, but those inside it stay. A quote counts as one
// only at the start of the field, where it protects commas and blanks up to the closing quote;
// without a closing quote the rest of the line belongs to the field, trailing blanks included.
// Anything but blanks after the closing quote means the field is not the only one.
const std::array fieldCases{
    FieldCase{"", "", true},
    FieldCase{"     ", "", true},
    FieldCase{"  12  ", "12", true},
    FieldCase{"1 2", "1 2", true},
    FieldCase{"a\"b", "a\"b", true},
    FieldCase{"\"a, b\"", "a, b", true},
    FieldCase{"  \"  x  \"  ", "  x  ", true},
    FieldCase{"\"abc", "abc", true},
    FieldCase{"\"abc  ", "abc  ", true},
    FieldCase{"\"\"", "", true},
    FieldCase{"\"", "", true},
    FieldCase{" y ", "y", true},
    FieldCase{"1.5", "1.5", true},
    FieldCase{"1,5", "1", false},
    FieldCase{"\"1\" 5", "1", false},
    FieldCase{"\"1\",", "1", false},
    FieldCase{",", "", false},
    FieldCase{"a ,b", "a", false},
    FieldCase{"1,", "1", false},
};

TEST(FieldRules, OneFieldOfALine) {
  for (const FieldCase& c : fieldCases) {
    SCOPED_TRACE(std::string(c.line));
    const console::Field field = console::fieldOf(c.line);
    EXPECT_EQ(field.text, c.field);
    EXPECT_EQ(field.onlyField, c.onlyField);
  }
}

// Every refused line is answered with "Redo from start" two rows below it and
// the prompt on the row after; the next line is returned.
TEST(FieldRules, ReadLineReturnsAcceptedFieldsAndAsksAgainForRefusedLines) {
  for (const FieldCase& c : fieldCases) {
    SCOPED_TRACE(std::string(c.line));
    TextScreen screen;
    screen.setPrintPosition(10, 1);
    // Written ahead of the entry and not passed as its prompt, so a refusal does not repeat it:
    // the second attempt begins with the question mark alone.
    screen.writeText("  Q = [3] ");
    // The second line is read only if the first is refused; otherwise its keys stay in the script.
    RecordingKeyboard keyboard(screen, typed(c.line) + Keys{enter} + typed("1.5") + Keys{enter});
    LineEntry entry(screen, keyboard, onConsole);
    const std::string result = entry.readLine("");
    const std::string typedRow = "  Q = [3] ? " + std::string(c.line);
    EXPECT_EQ(screen.rowText(10).substr(0, typedRow.size()), typedRow);
    if (c.onlyField) {
      EXPECT_EQ(result, c.field);
      EXPECT_EQ(screen.printRow(), 11);
    } else {
      EXPECT_EQ(result, "1.5");
      EXPECT_EQ(screen.rowText(11), std::string(80, ' '));
      EXPECT_EQ(screen.rowText(12), "Redo from start" + std::string(65, ' '));
      EXPECT_EQ(screen.rowText(13).substr(0, 6), "? 1.5 ");
      // Row 10 holds the refused line, 11 is blank, 12 has the message and 13 the second attempt,
      // so the accepted line ends on row 14.
      EXPECT_EQ(screen.printRow(), 14);
    }
    EXPECT_EQ(screen.printColumn(), 1);
  }
}

TEST(FieldRules, RefusalAtTheRepeatQuestionScrollsTheWindowTwice) {
  TextScreen screen;
  screen.locate(23, 1);
  constexpr std::string_view prompt = "  Calculate Another (Y/N) ";
  // The first line takes four keys including Enter, so wait 4 is the first one of the second line.
  // The blanks around the second y are trimmed before the answer is compared.
  RecordingKeyboard keyboard(screen, typed("y,n") + Keys{enter} + typed(" y ") + Keys{enter});
  LineEntry entry(screen, keyboard, onConsole);
  const std::string answer = entry.readLine(prompt);
  EXPECT_TRUE(console::textEquals(console::toUpper(answer), "Y"));

  ASSERT_EQ(keyboard.waits.size(), 8u);
  const Wait& again = keyboard.waits[4];  // the first wait of the second line
  // The question stands on row 23 and Enter leads to row 24. The blank line and the message each
  // then end on row 24 and scroll once, which lifts the question to row 21 and puts its repeat on
  // row 24.
  EXPECT_EQ(again.frame.windowScrolls, 2u);
  EXPECT_EQ(cellsOf(again.frame, 21, 1, 30), std::string(prompt) + "? y,");
  EXPECT_EQ(cellsOf(again.frame, 22, 1, 80), std::string(80, ' '));
  EXPECT_EQ(cellsOf(again.frame, 23, 1, 16), "Redo from start ");
  EXPECT_EQ(cellsOf(again.frame, 24, 1, 29), std::string(prompt) + "?  ");
  EXPECT_EQ(again.row, 24);
  // The prompt has 26 characters and the question mark and blank add two, so typing starts at
  // column 29.
  EXPECT_EQ(again.column, 29);
}

TEST(FieldRules, RightArrowSpaceIsTrimmedAndInsertModeIsOffAgainAfterARefusal) {
  TextScreen screen;
  screen.setPrintPosition(5, 1);
  // Right at the end of the text enters a space, so the line is "5 " when Enter comes.
  RecordingKeyboard keyboard(screen, typed("5") + Keys{right, enter});
  EXPECT_EQ(LineEntry(screen, keyboard, onConsole).readLine(""), "5");

  RecordingKeyboard second(screen,
                           Keys{ins} + typed(",") + Keys{enter} + typed("ab") + Keys{home} + typed("c") + Keys{enter});
  // The lone comma is refused with insert mode on. In the second attempt c overwrites the a; had
  // the mode carried over, the result would be "cab".
  EXPECT_EQ(LineEntry(screen, second, onConsole).readLine(""), "cb");
}

// ---------------------------------------------------------------- text helpers

TEST(TextHelpers, ToUpperAndTextEquals) {
  EXPECT_EQ(console::toUpper("y"), "Y");
  EXPECT_EQ(console::toUpper("N2o"), "N2O");
  EXPECT_EQ(console::toUpper(""), "");
  // The first and last ASCII characters here lie just outside a to z, and the other bytes lie
  // above 127. None of them may change.
  EXPECT_EQ(console::toUpper("`az{\x80\xE1\xFF"), "`AZ{\x80\xE1\xFF");
  EXPECT_FALSE(console::textEquals("Y", "y"));
  EXPECT_TRUE(console::textEquals("", ""));
  // Trailing blanks count in the comparison, so an answer has to be trimmed beforehand, as the
  // field rules do.
  EXPECT_FALSE(console::textEquals("Y", "Y "));
  EXPECT_TRUE(console::textEquals("N", "N"));
}

}  // namespace
