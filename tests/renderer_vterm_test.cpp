/*
 * Feeds the bytes that protocol::Renderer produces into a libvterm terminal emulator and compares
 * the resulting screen, cell by cell, with the frame that was asked for. A test builds or edits a
 * Frame, renders it, feeds the bytes to the emulator and then checks glyphs, colours, blink and
 * cursor against expectations computed separately from the renderer. The renderer sends
 * differences from what it last drew, so one renderer and one emulator belong together and must
 * see the same frames in the same order. Other checks look at the bytes themselves: their number,
 * the sequences they contain, and the state in which they erase.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

extern "C" {
#include <vterm.h>
}

#include "base/cp437.hpp"
#include "base/frame.hpp"
#include "calculator/layout.hpp"
#include "calculator/main_loop.hpp"
#include "console/text_screen.hpp"
#include "protocol/renderer.hpp"

namespace {

using base::Cell;
using base::CursorShape;
using base::Frame;
using protocol::ColourDepth;
using protocol::Renderer;
using protocol::TerminalAbilities;
using protocol::TerminalSize;

// A terminal emulator to feed the renderer's bytes into.
class Emulator {
 public:
  // Rows come before columns here, as in libvterm and in TerminalSize. UTF-8 must be switched on
  // because the code page's glyphs arrive as multi-byte characters.
  Emulator(int rows, int columns) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps the pointer to this table rather than a copy, so the table has to outlive the
    // constructor. It holds no per-object data and can serve several emulators; `this`, passed
    // beside it, leads the callbacks back to the right one.
    static const VTermScreenCallbacks callbacks = [] {
      VTermScreenCallbacks c{};
      c.settermprop = &Emulator::onProperty;
      c.bell = &Emulator::onBell;
      c.sb_pushline = &Emulator::onScrollOff;
      return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // The screen must be reset before its first use. Doing it after the callbacks are set lets the
    // reset report the initial cursor properties to the fields below, whose initialisers have
    // already run by then.
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  // A copy would free the same VTerm twice, and the callbacks would go on reporting to the object
  // they were registered with.
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // The parser's state lives in the VTerm, so output may be fed in several pieces and colours set
  // by one piece still hold in the next.
  void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  void resize(int rows, int columns) { vterm_set_size(vt_, rows, columns); }

  // Takes 1-based positions like the Frame and the escape sequences do, and converts them to
  // libvterm's 0-based ones: cell(1, 1) reads position 0,0.
  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    return c;
  }
  // 1-based row and column of the cursor.
  std::pair<int, int> cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row + 1, pos.col + 1};
  }
  // Both ends are included, so rowText(25, 1, 17) gives 17 characters. A cell that was erased
  // holds 0 and comes out as a space, which makes erased and written blanks compare equal.
  std::u32string rowText(int row, int from, int to) const {
    std::u32string s;
    for (int c = from; c <= to; ++c) {
      const auto ch = cell(row, c).chars[0];
      s += ch == 0 ? U' ' : static_cast<char32_t>(ch);
    }
    return s;
  }

  bool cursorVisible = true;
  bool cursorBlinks = true;
  int cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;
  int bells = 0;
  int linesScrolledOff = 0;

 private:
  // Records the three cursor properties the tests ask about. The result is 1 for the others too,
  // because libvterm keeps a new property value only when the callback accepts it.
  static int onProperty(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<Emulator*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORBLINK) self->cursorBlinks = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = value->number;
    return 1;
  }
  static int onBell(void* user) {
    ++static_cast<Emulator*>(user)->bells;
    return 1;
  }
  // Called once for a line pushed off the top of the screen. Tests use the count to catch unwanted
  // scrolling, such as a wrap after the last cell, that a later redraw could hide from a
  // comparison of cells.
  static int onScrollOff(int, const VTermScreenCell*, void* user) {
    ++static_cast<Emulator*>(user)->linesScrolledOff;
    return 1;
  }

  // Owned, and freed in the destructor. The screen below belongs to this VTerm and goes with it,
  // so it is not freed separately.
  VTerm* vt_;
  VTermScreen* screen_;
};

// The ANSI colour numbers of the PC's colours 0-7, stated by name.
enum Ansi : int { black = 0, red = 1, green = 2, yellow = 3, blue = 4, magenta = 5, cyan = 6, white = 7 };
// The PC counts blue as 1 and red as 4, ANSI the other way round, so the two orders differ by
// swapping those bits. PC colour 1 becomes 4 (blue), and PC colour 6, red plus green, becomes 3
// (yellow).
constexpr std::array<int, 8> pcToAnsi = {black, blue, green, cyan, red, magenta, yellow, white};

// The low four bits are the foreground, with 8 and up being the bright half. For 0x1E the colour
// is 14: 14 & 7 is 6, which maps to 3, and 8 more gives 11, bright yellow.
int expectedForeground(std::uint8_t attribute) {
  const int pc = attribute & 0x0F;
  return pcToAnsi[static_cast<std::size_t>(pc & 7)] + (pc >= 8 ? 8 : 0);
}
// Bit 7 is blink and not part of the background, so there are just eight backgrounds: 0x9F gives 9
// & 7 = 1, which is ANSI 4, blue.
int expectedBackground(std::uint8_t attribute) { return pcToAnsi[static_cast<std::size_t>((attribute >> 4) & 7)]; }

// Light grey on black is shown in the terminal's own colours.
bool inDefaultColours(std::uint8_t attribute) { return (attribute & 0x7F) == 0x07; }

// The colour the emulator shows is PC colour `pc` as sent in `depth`.
bool showsColour(const VTermColor& got, int pc, bool foreground, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::direct: {
      // The value is packed as red, green, blue from the high byte down, so light grey, 170 in
      // each channel, is 0xAAAAAA. Red is compared without a mask, which relies on nothing being
      // set above bit 23.
      const std::uint32_t want = protocol::pcColourRgb(pc);
      return VTERM_COLOR_IS_RGB(&got) && got.rgb.red == (want >> 16) && got.rgb.green == ((want >> 8) & 0xFF) &&
             got.rgb.blue == (want & 0xFF);
    }
    case ColourDepth::indexed256:
      return VTERM_COLOR_IS_INDEXED(&got) && got.indexed.idx == protocol::nearest256(protocol::pcColourRgb(pc));
    case ColourDepth::basic: break;
  }
  // Reached for basic depth alone. The two helpers take a whole attribute, so a background colour
  // is first moved to the high bits: 4 becomes 0x40 and yields ANSI 1, red.
  const int ansi = foreground ? expectedForeground(static_cast<std::uint8_t>(pc))
                              : expectedBackground(static_cast<std::uint8_t>(pc << 4));
  return VTERM_COLOR_IS_INDEXED(&got) && got.indexed.idx == ansi;
}

bool showsColours(const VTermScreenCell& got, std::uint8_t attribute, ColourDepth depth) {
  // For 0x07, and 0x87 with blink, both colours must be the terminal's defaults at whatever depth.
  // As soon as one half differs, both must be sent as explicit colours: in 0x04 the black
  // background has to be index 0, not the default.
  if (inDefaultColours(attribute)) return VTERM_COLOR_IS_DEFAULT_FG(&got.fg) && VTERM_COLOR_IS_DEFAULT_BG(&got.bg);
  return showsColour(got.fg, attribute & 0x0F, true, depth) && showsColour(got.bg, (attribute >> 4) & 7, false, depth);
}

// Every cell of the screen's rows `first` to `last` shows the model's cell
// (glyph, colours, blink), `offset` rows higher on the terminal.
void expectShows(const Emulator& emulator, const Frame& frame, ColourDepth depth = ColourDepth::basic, int first = 1,
                 int last = base::screenRows, int offset = 0) {
  // Reporting stops at ten wrong cells, since a misplaced screen would otherwise print up to 2000
  // messages. The limit sits in the inner loop's condition, so the rows that remain are passed
  // over without looking at a cell.
  int faults = 0;
  for (int row = first; row <= last; ++row) {
    for (int column = 1; column <= base::screenColumns && faults < 10; ++column) {
      const Cell want = frame.at(row, column);
      // With an offset of 1, row 25 of the frame is looked for on the terminal's row 24. The
      // message below still names the frame's row.
      const VTermScreenCell got = emulator.cell(row - offset, column);
      const char32_t glyph = base::cp437ToUnicode[want.character];
      const bool blank = glyph == U' ';
      // A blank may have been written as a space or left behind by an erase, and the renderer is
      // free to choose. Its colours and blink are still checked below.
      const bool glyphOk = blank ? (got.chars[0] == 0 || got.chars[0] == U' ') : got.chars[0] == glyph;
      const bool coloursOk = showsColours(got, want.attribute, depth);
      const bool blinkOk = got.attrs.blink == ((want.attribute & 0x80) != 0);
      // Bright colours must come from the colour itself and not from bold, and a glyph two cells
      // wide would push the rest of its row out of place.
      const bool plain = !got.attrs.bold && !got.attrs.reverse && !got.attrs.underline && got.width == 1;
      if (!(glyphOk && coloursOk && blinkOk && plain)) {
        ++faults;
        ADD_FAILURE() << "cell " << row << "," << column << ": want code " << int{want.character} << " attr 0x"
                      << std::hex << int{want.attribute} << std::dec << ", got U+" << std::hex << got.chars[0] << " fg "
                      << std::dec << int{got.fg.indexed.idx} << " bg " << int{got.bg.indexed.idx} << " blink "
                      << got.attrs.blink;
      }
    }
  }
}

// For a hidden cursor the position is not compared, as nobody can see it. For a visible one the
// frame's row is compared unshifted, so tests whose view has moved down compare the cursor
// themselves.
void expectCursor(const Emulator& emulator, const Frame& frame) {
  if (frame.cursorShape == CursorShape::hidden) {
    EXPECT_FALSE(emulator.cursorVisible);
    return;
  }
  EXPECT_TRUE(emulator.cursorVisible);
  EXPECT_EQ(emulator.cursor(), std::pair(frame.cursorRow, frame.cursorColumn));
  EXPECT_EQ(emulator.cursorShape,
            frame.cursorShape == CursorShape::block ? VTERM_PROP_CURSORSHAPE_BLOCK : VTERM_PROP_CURSORSHAPE_UNDERLINE);
}

// The counters and the cursor stay at Frame's defaults. Tests that follow one such frame with
// another raise a counter by hand when the step is meant to be a clear or a scroll.
Frame filled(std::uint8_t attribute) {
  Frame f;
  f.cells.fill(Cell{' ', attribute});
  return f;
}

// The text holds code page 437 bytes, not UTF-8, and the cast keeps those above 0x7F from turning
// negative. There is no clipping or wrapping, so the text must fit between `column` and column 80.
void put(Frame& f, int row, int column, std::string_view text, std::uint8_t attribute) {
  for (char c : text) f.at(row, column++) = Cell{static_cast<std::uint8_t>(c), attribute};
}

// Rows 1-25 each with their own text, so that any movement shows.
Frame numberedRows(std::uint8_t attribute) {
  Frame f = filled(attribute);
  for (int row = 1; row <= base::screenRows; ++row) put(f, row, 1, "row " + std::to_string(row), attribute);
  return f;
}

// What the model does on a scroll of the text window: rows 2-24 up, row 24 blank.
void scrollWindow(Frame& f, int times, std::uint8_t attribute) {
  for (int i = 0; i < times; ++i) {
    // Goes from the top down so that a row is read before it is overwritten. The last copy is row
    // 24 into row 23; row 25 lies outside the window and is not touched.
    for (int row = 1; row < base::screenRows - 1; ++row)
      for (int column = 1; column <= base::screenColumns; ++column) f.at(row, column) = f.at(row + 1, column);
    for (int column = 1; column <= base::screenColumns; ++column) f.at(24, column) = Cell{' ', attribute};
    // Raised once per step, so a scroll by 3 adds 3. It goes together with the moved cells: the
    // frame tells the renderer how far the window moved as well as what it now holds.
    ++f.windowScrolls;
  }
}

// gtest builds a new fixture for each test, so both sides start fresh: an emulator just reset and
// a renderer that has drawn nothing yet.
struct RendererTest : ::testing::Test {
  Emulator emulator{25, 80};
  Renderer renderer;
  // Renders and feeds in one step so that the renderer's idea of the terminal and the emulator
  // stay the same. Tests that expect no bytes call the renderer directly, as there is then nothing
  // to feed.
  std::string show(const Frame& f, TerminalSize size = {}, TerminalAbilities abilities = {}) {
    std::string bytes = renderer.render(f, size, abilities);
    emulator.feed(bytes);
    return bytes;
  }
};

TEST_F(RendererTest, FullScreenOfLightGreyOnBlue) {
  Frame f = filled(0x17);
  put(f, 2, 1, "  Gyrator calculator", 0x17);
  put(f, 24, 45, "end of the diagram", 0x17);
  f.cursorShape = CursorShape::underline;
  f.cursorRow = 2;
  f.cursorColumn = 21;
  const std::string bytes = show(f);
  expectShows(emulator, f);
  expectCursor(emulator, f);
  EXPECT_EQ(emulator.linesScrolledOff, 0);
  // The screen has 2000 cells, so a limit of 200 bytes can be kept only if the blanks are erased
  // rather than written one by one.
  EXPECT_LT(bytes.size(), 200u);
}

TEST_F(RendererTest, FrameOfLightGreyOnBlack) {
  Frame f = filled(0x17);
  show(f);
  Frame end = filled(0x07);
  // Both frames start from the same defaults, so this one counts one clear more than the frame
  // before it, which is how the model reports that the screen was cleared.
  ++end.clears;
  end.cursorShape = CursorShape::underline;
  end.cursorRow = 2;
  show(end);
  expectShows(emulator, end);
  expectCursor(emulator, end);
}

TEST_F(RendererTest, EveryAttributeInItsColours) {
  Frame f = filled(0x07);
  // Cells are stored row by row, so attribute 0x17, number 23, stands on row 1, column 24, and the
  // last, 255, on row 4. The blanks from index 400 start at row 6, column 1, clear of them.
  for (int a = 0; a < 256; ++a) f.cells[static_cast<std::size_t>(a)] = Cell{'X', static_cast<std::uint8_t>(a)};
  // Blanks too: their background and blink must be right without a glyph.
  for (int a = 0; a < 256; ++a) f.cells[static_cast<std::size_t>(400 + a)] = Cell{' ', static_cast<std::uint8_t>(a)};
  show(f);
  expectShows(emulator, f);
}

TEST_F(RendererTest, NamedColoursLandOnTheirAnsiNumbers) {
  // The expected numbers are written out by hand here instead of coming from pcToAnsi, so a
  // mistake in that table cannot agree with the same mistake in the renderer.
  struct Case {
    std::uint8_t attribute;
    int foreground;
    int background;
  };
  constexpr std::array cases = {
      Case{0x01, blue, black},      Case{0x04, red, black},       Case{0x06, yellow, black},
      Case{0x03, cyan, black},      Case{0x08, black + 8, black}, Case{0x0E, yellow + 8, black},
      Case{0x0F, white + 8, black}, Case{0x17, white, blue},      Case{0x47, white, red},
      Case{0x70, black, white},     Case{0x9F, white + 8, blue},  Case{0x6C, red + 8, yellow},
  };
  Frame f = filled(0x07);
  for (std::size_t i = 0; i < cases.size(); ++i) f.at(1, static_cast<int>(i) + 1) = Cell{'#', cases[i].attribute};
  show(f);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto c = emulator.cell(1, static_cast<int>(i) + 1);
    EXPECT_EQ(c.fg.indexed.idx, cases[i].foreground) << "attribute " << int{cases[i].attribute};
    EXPECT_EQ(c.bg.indexed.idx, cases[i].background) << "attribute " << int{cases[i].attribute};
    EXPECT_FALSE(c.attrs.bold) << "bright colours are not bold";
  }
}

TEST_F(RendererTest, EveryCodePageGlyph) {
  // Glyphs stand three cells apart, the last at index 765, with blanks between them, so one that
  // took up the wrong width would show in its neighbours.
  Frame f = filled(0x17);
  for (int code = 0; code < 256; ++code)
    f.cells[static_cast<std::size_t>(code * 3)] = Cell{static_cast<std::uint8_t>(code), 0x1F};
  show(f);
  expectShows(emulator, f);
  // Index 0xC9 * 3 is 603, which is 7 full rows and 43 cells, hence row 8, column 44. The literal
  // code point checks the glyph without going through the cp437ToUnicode table.
  EXPECT_EQ(emulator.cell(8, 44).chars[0], 0x2554u);  // code 0xC9, a box drawing corner
  EXPECT_EQ(emulator.linesScrolledOff, 0);
}

TEST_F(RendererTest, UnchangedFrameSendsNothing) {
  Frame f = numberedRows(0x17);
  f.cursorShape = CursorShape::underline;
  show(f);
  EXPECT_EQ(renderer.render(f, {}), "");
  // Turning on synchronized output must not produce an empty pair of begin and end sequences
  // around nothing.
  EXPECT_EQ(renderer.render(f, {}, TerminalAbilities{true}), "");
}

// Random edits of cells, attributes and the cursor; after each frame the
// emulator must show exactly what a fresh renderer drawing the whole frame shows.
TEST_F(RendererTest, DiffsGiveTheSameScreenAsAFullRedraw) {
  // The seed is fixed so that a failing step can be repeated. The standard prescribes this
  // generator's numbers, and taking remainders avoids the distributions, whose results differ
  // between libraries.
  std::mt19937 random(2026);
  Frame f = numberedRows(0x17);
  show(f);
  // 0x17 is listed twice so that it is drawn twice as often as the others. 0x07 brings in the
  // terminal's default colours and 0x9E the blink bit.
  constexpr std::array<std::uint8_t, 6> attributes = {0x17, 0x1F, 0x07, 0x9E, 0x71, 0x17};
  for (int step = 0; step < 60; ++step) {
    // Nine steps in ten make 1 to 6 edits, and the tenth up to 300, so both small differences and
    // nearly complete redraws are covered.
    const int edits = 1 + static_cast<int>(random() % (step % 10 == 9 ? 300 : 6));
    for (int i = 0; i < edits; ++i) {
      const int row = 1 + static_cast<int>(random() % 25);
      const int column = 1 + static_cast<int>(random() % 80);
      const int length = 1 + static_cast<int>(random() % 30);
      const std::uint8_t attribute = attributes[random() % attributes.size()];
      const bool blanks = random() % 3 == 0;
      // A run is cut off at column 80: one that starts at column 75 with length 30 fills 75 to 80.
      for (int c = column; c <= std::min(80, column + length - 1); ++c)
        f.at(row, c) = Cell{blanks ? std::uint8_t{' '} : static_cast<std::uint8_t>(random() % 256), attribute};
    }
    f.cursorShape = static_cast<CursorShape>(random() % 3);
    f.cursorRow = 1 + static_cast<int>(random() % 25);
    f.cursorColumn = 1 + static_cast<int>(random() % 80);
    show(f);
    SCOPED_TRACE("step " + std::to_string(step));
    expectShows(emulator, f);
    expectCursor(emulator, f);

    Emulator fresh(25, 80);
    // This renderer has drawn nothing before, so it has to send the whole frame. If its screen is
    // wrong too, the trouble lies in drawing the frame and not in working out the difference.
    Renderer whole;
    fresh.feed(whole.render(f, {}));
    expectShows(fresh, f);
    // Later steps build on the same terminal, so after the first wrong screen they would mostly
    // repeat its errors.
    if (HasFailure()) break;
  }
  EXPECT_EQ(emulator.linesScrolledOff, 0);
}

TEST_F(RendererTest, CodeZeroAndSpaceLookTheSame) {
  Frame f = filled(0x17);
  show(f);
  Frame zeros = f;
  // The codes differ in all 2000 cells while the picture does not, so the renderer has to compare
  // what is seen and not the codes.
  for (Cell& c : zeros.cells) c.character = 0;
  EXPECT_EQ(renderer.render(zeros, {}), "");
}

TEST_F(RendererTest, LastCellsOfRows24And25ScrollNothing) {
  Frame f = numberedRows(0x17);
  show(f);
  // The first step writes a and x, the second b and y, so the last cells are changed again when
  // their neighbour in column 79 is already right. Writing in column 80 could otherwise wrap and,
  // on row 25, scroll the screen.
  for (int step = 0; step < 2; ++step) {
    f.at(24, 80) = Cell{static_cast<std::uint8_t>('a' + step), 0x1F};
    f.at(25, 80) = Cell{static_cast<std::uint8_t>('x' + step), 0x1F};
    f.at(25, 79) = Cell{0xDB, 0x1F};
    const std::string bytes = show(f);
    expectShows(emulator, f);
    EXPECT_EQ(emulator.linesScrolledOff, 0);
    // Autowrap is on again once the frame is drawn.
    EXPECT_NE(bytes.rfind("\x1b[?7h"), std::string::npos);
    // This also demands that autowrap was switched off at all: had that sequence been missing,
    // rfind would give npos, the largest value there is, and nothing is greater.
    EXPECT_GT(bytes.rfind("\x1b[?7h"), bytes.rfind("\x1b[?7l"));
  }
  // From a fresh start too, where everything is drawn at once.
  Emulator fresh(25, 80);
  Renderer whole;
  fresh.feed(whole.render(f, {}));
  expectShows(fresh, f);
  EXPECT_EQ(fresh.linesScrolledOff, 0);
}

struct ScrollCase {
  int scrolls;
  bool newText;  // text written on the rows that came in
};

// Printed by value: the default printer would dump the struct's bytes, padding included.
void PrintTo(const ScrollCase& c, std::ostream* out) { *out << c.scrolls << (c.newText ? " with text" : ""); }

class RendererScrollTest : public RendererTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(RendererScrollTest, WindowScrollsMoveRows2To24AndKeepRow25) {
  const ScrollCase c = GetParam();
  Frame f = numberedRows(0x17);
  put(f, 25, 1, "bottom line stays", 0x1E);
  // A piece of box drawing in the middle of a row shows whether glyphs outside ASCII move along
  // with the text.
  put(f, 10, 45, "\xC9\xCD\xCD\xBB", 0x17);
  show(f);
  scrollWindow(f, c.scrolls, 0x17);
  if (c.newText) put(f, 24, 1, "  C1 = 123.4567 nF", 0x17);
  const std::string bytes = show(f);
  expectShows(emulator, f);
  EXPECT_EQ(emulator.rowText(25, 1, 17), U"bottom line stays");
  EXPECT_NE(bytes.find("\x1b[1;24r"), std::string::npos) << "the scrolling region does the moving";
  // Rewriting the moved rows, with a cursor movement and a text for each, would not fit in 80
  // bytes, so the limit shows that they were really moved by the terminal.
  EXPECT_LT(bytes.size(), 80u);
  // The region is gone afterwards: a later full-screen frame still works.
  Frame next = numberedRows(0x71);
  show(next);
  expectShows(emulator, next);
}

// 23 is the largest scroll that still leaves something to move: old row 24 ends up on row 1 and
// the rest of the window is blank.
INSTANTIATE_TEST_SUITE_P(Scrolls, RendererScrollTest,
                         ::testing::Values(ScrollCase{1, false}, ScrollCase{1, true}, ScrollCase{3, false},
                                           ScrollCase{3, true}, ScrollCase{23, true}));

TEST_F(RendererTest, ManyScrollsRedrawInstead) {
  Frame f = numberedRows(0x17);
  show(f);
  // Thirty steps exceed the window's 24 rows, so no old text survives and moving rows would gain
  // nothing. Just the resulting screen is checked, not how it was drawn.
  scrollWindow(f, 30, 0x17);
  put(f, 24, 1, "after many lines", 0x17);
  show(f);
  expectShows(emulator, f);
}

TEST(RendererLargerTerminal, StaleContentAroundTheScreenIsCleared) {
  Emulator emulator(30, 100);
  // The red background is still in force when the renderer starts, so an erase without setting
  // colours first would paint the surroundings red.
  std::string stale = "\x1b[41m";
  for (int row = 1; row <= 30; ++row) stale += "\x1b[" + std::to_string(row) + ";1H" + std::string(100, 'Z');
  emulator.feed(stale);

  Renderer renderer;
  const TerminalSize size{30, 100};
  Frame f = filled(0x17);
  put(f, 3, 45, "\xDA\xC4\xC4\xBF", 0x17);
  put(f, 25, 1, "bottom", 0x17);
  emulator.feed(renderer.render(f, size));
  expectShows(emulator, f);

  // Rows ending in blanks, a scroll and a clear must not spill the screen's
  // background beyond column 80 or row 25.
  put(f, 5, 1, "short", 0x17);
  scrollWindow(f, 2, 0x17);
  emulator.feed(renderer.render(f, size));
  Frame cleared = filled(0x17);
  // Built from a new frame, so the clear count rises by one while windowScrolls drops from 2 back
  // to its default. The renderer must take the clear as it is and not be misled by the smaller
  // scroll count.
  ++cleared.clears;
  emulator.feed(renderer.render(cleared, size));
  expectShows(emulator, cleared);
  for (int row = 1; row <= 30; ++row) {
    for (int column = 1; column <= 100; ++column) {
      if (row <= 25 && column <= 80) continue;
      const auto c = emulator.cell(row, column);
      // Outside the 80 by 25 area the cells must have been erased, since a written space would
      // read as U+0020 and not 0. ASSERT stops at the first wrong cell, as 1000 cells are looked
      // at here.
      ASSERT_EQ(c.chars[0], 0u) << row << "," << column;
      ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&c.bg)) << row << "," << column;
    }
  }
}

TEST(RendererSmallTerminal, ShowsANoticeAndComesBack) {
  Emulator emulator(20, 70);
  emulator.feed("\x1b[44mstale stale stale");
  Renderer renderer;
  Frame f = numberedRows(0x17);
  f.cursorShape = CursorShape::underline;
  emulator.feed(renderer.render(f, {20, 70}));
  EXPECT_TRUE(renderer.showsNotice());
  // The notice gives columns before rows, while TerminalSize has rows first. The text is 61
  // characters long, followed by the 9 blanks that fill up the 70 columns and show that the stale
  // text is gone.
  EXPECT_EQ(emulator.rowText(1, 1, 70), U"gyrator needs a terminal of at least 80x22; this one is 70x20         ");
  for (int row = 2; row <= 20; ++row) EXPECT_EQ(emulator.rowText(row, 1, 70), std::u32string(70, U' '));
  EXPECT_FALSE(emulator.cursorVisible);
  EXPECT_EQ(renderer.render(f, {20, 70}), "") << "the notice is not sent again";

  // A narrower one gets the whole text over several lines.
  emulator.resize(10, 30);
  emulator.feed(renderer.render(f, {10, 30}));
  // Both lines are exactly 30 characters and so end in the terminal's last column. A wrap there
  // would leave a blank line between them or spill onto row 3.
  EXPECT_EQ(emulator.rowText(1, 1, 30), U"gyrator needs a terminal of at");
  EXPECT_EQ(emulator.rowText(2, 1, 30), U"least 80x22; this one is 30x10");
  EXPECT_EQ(emulator.rowText(3, 1, 30), std::u32string(30, U' '));
  EXPECT_EQ(emulator.linesScrolledOff, 0);

  emulator.resize(25, 80);
  // The frame is the one given before, yet the whole of it must be drawn, because the notice has
  // taken its place on the terminal.
  emulator.feed(renderer.render(f, {25, 80}));
  EXPECT_FALSE(renderer.showsNotice());
  expectShows(emulator, f);
  expectCursor(emulator, f);
}

// Undoes the notice's line breaks by putting one space back where a line ended, so that the result
// can be compared with the unbroken text.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
  return text;
}

// At every size below 80x22 the notice fits: no line wider than the terminal,
// no more lines than rows, nothing scrolled or wrapped, every word whole;
// from 20 columns and 4 rows on, the whole text.
TEST(RendererSmallTerminal, NoticeFitsEverySize) {
  // Rows come first in these sizes. Among the extremes, 21 by 80 is one row short, 40 by 79 one
  // column short, and 3 by 200 wide but far too low.
  for (const TerminalSize size :
       {TerminalSize{1, 1}, TerminalSize{1, 4}, TerminalSize{2, 5}, TerminalSize{1, 20}, TerminalSize{2, 20},
        TerminalSize{4, 20}, TerminalSize{4, 21}, TerminalSize{3, 33}, TerminalSize{2, 60}, TerminalSize{1, 79},
        TerminalSize{21, 80}, TerminalSize{40, 79}, TerminalSize{3, 200}}) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    const std::vector<std::string> lines = protocol::noticeLines(size);
    ASSERT_FALSE(lines.empty());
    EXPECT_LE(lines.size(), static_cast<std::size_t>(size.rows));
    for (const std::string& line : lines) EXPECT_LE(line.size(), static_cast<std::size_t>(size.columns));
    // At 20 columns the text just fits in 4 lines: "gyrator needs a", "terminal of at least" with
    // exactly 20 characters, "80x22; this one is" and "20x4".
    if (size.columns >= 20 && size.rows >= 4) {
      EXPECT_EQ(joined(lines), protocol::tooSmallNotice(size));
    }

    Emulator emulator(size.rows, size.columns);
    emulator.feed("\x1b[44mstale");
    Renderer renderer;
    emulator.feed(renderer.render(numberedRows(0x17), size));
    EXPECT_EQ(emulator.linesScrolledOff, 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The line is filled up with blanks to the full width, so leftovers of the stale text behind
      // a short line would be noticed.
      std::u32string want(static_cast<std::size_t>(size.columns), U' ');
      std::copy(lines[i].begin(), lines[i].end(), want.begin());
      EXPECT_EQ(emulator.rowText(static_cast<int>(i) + 1, 1, size.columns), want);
    }
    EXPECT_FALSE(emulator.cursorVisible);
  }
  EXPECT_EQ(protocol::noticeLines({1, 1}), std::vector<std::string>{"!"});
  // The short form for a single row is exactly 20 characters, so it fills this terminal to the
  // last column.
  EXPECT_EQ(protocol::noticeLines({1, 20}), std::vector<std::string>{"needs 80x22, is 20x1"});
}

// A terminal of 80x24 shows rows 1-24; row 25 comes as soon as it grows, and
// while the cursor is on row 25 the view shows rows 2-25 instead.
TEST(Renderer24Rows, ShowsRows1To24AndRow25WhenItGrows) {
  Emulator emulator(24, 80);
  Renderer renderer;
  Frame f = numberedRows(0x17);
  f.cursorShape = CursorShape::underline;
  f.cursorRow = 24;
  f.cursorColumn = 5;
  emulator.feed(renderer.render(f, {24, 80}));
  EXPECT_FALSE(renderer.showsNotice());
  expectShows(emulator, f, ColourDepth::basic, 1, 24);
  expectCursor(emulator, f);
  EXPECT_EQ(emulator.linesScrolledOff, 0);

  // Changes and a scroll of the text window, row 25 changed meanwhile.
  put(f, 25, 1, "1       2       3", 0x17);
  // The window's scroll leaves row 25 alone, so its new text stays in the frame and is checked
  // once the terminal has grown.
  scrollWindow(f, 2, 0x17);
  put(f, 24, 1, "after the scroll", 0x17);
  emulator.feed(renderer.render(f, {24, 80}));
  expectShows(emulator, f, ColourDepth::basic, 1, 24);
  EXPECT_EQ(emulator.linesScrolledOff, 2) << "the scroll itself, no more";

  // The cursor on row 25 (a report at the bottom): rows 2-25 on the terminal.
  f.cursorRow = 25;
  f.cursorColumn = 3;
  put(f, 25, 1, "Hit any key", 0x17);
  emulator.feed(renderer.render(f, {24, 80}));
  // The view starts at row 2, so row 25 of the frame is on the terminal's row 24. The cursor is
  // compared by hand below because expectCursor knows nothing of this shift.
  expectShows(emulator, f, ColourDepth::basic, 2, 25, 1);
  EXPECT_EQ(emulator.cursor(), std::pair(24, 3));
  f.cursorRow = 24;
  emulator.feed(renderer.render(f, {24, 80}));
  expectShows(emulator, f, ColourDepth::basic, 1, 24);

  emulator.resize(25, 80);
  // Nothing in the frame has changed since the last call; the new size alone must bring row 25 and
  // the cursor to their places.
  emulator.feed(renderer.render(f, {25, 80}));
  expectShows(emulator, f);
  expectCursor(emulator, f);
}

// 22 and 23 rows (a tmux pane with its status line, GNU screen with a
// caption): the view shows the top rows and moves down only as far as the
// cursor's row needs, so that the row being answered, and the results and
// messages above it, are on the terminal.
TEST(RendererFewerRows, TheViewFollowsTheCursorsRow) {
  // The first row shown is the cursor's row minus the rows plus one, but at least 1: with 23 rows
  // and the cursor on 25 it is 25 - 23 + 1 = 3, with 22 rows and the cursor on 22 it is 1.
  struct Case {
    int rows;
    int cursorRow;
    int firstShown;
  };
  for (const Case c : {Case{23, 11, 1}, Case{23, 23, 1}, Case{23, 25, 3}, Case{22, 11, 1}, Case{22, 22, 1},
                       Case{22, 23, 2}, Case{22, 25, 4}}) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, cursor on row " + std::to_string(c.cursorRow));
    Emulator emulator(c.rows, 80);
    Renderer renderer;
    Frame f = numberedRows(0x17);
    f.cursorShape = CursorShape::underline;
    // The first frame has the cursor on row 11, where the view starts at row 1. Moving the cursor
    // afterwards tests the shift on a terminal that already shows something.
    f.cursorRow = 11;
    f.cursorColumn = 13;
    emulator.feed(renderer.render(f, {c.rows, 80}));
    f.cursorRow = c.cursorRow;
    put(f, c.cursorRow, 1, "answered here", 0x17);
    emulator.feed(renderer.render(f, {c.rows, 80}));
    EXPECT_FALSE(renderer.showsNotice());
    const int last = c.firstShown + c.rows - 1;
    expectShows(emulator, f, ColourDepth::basic, c.firstShown, last, c.firstShown - 1);
    // The terminal's row is the frame's row less the rows hidden above: with row 3 shown first,
    // row 25 is on terminal row 23.
    EXPECT_EQ(emulator.cursor(), std::pair(c.cursorRow - (c.firstShown - 1), 13));
    EXPECT_EQ(emulator.linesScrolledOff, 0);
  }
}

// The bytes never rely on erasing filling with the current background: every
// erase (ED, EL, ECH, and a line feed that may scroll) happens while the
// background is the terminal's own, so a terminal without bce shows the same.
void expectErasesInDefaultBackground(std::string_view bytes) {
  // Each call starts without this knowledge, so a frame's own bytes must set the background before
  // they erase and may not count on what the frame before left behind.
  bool defaultBackground = false;  // not known at first
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] == '\n') {
      EXPECT_TRUE(defaultBackground) << "line feed at byte " << at;
      continue;
    }
    if (bytes.substr(at, 2) != "\x1b[") continue;
    // Collects digits, semicolons and question marks; the byte after them is taken as the final
    // one. A cursor shape such as "3 q" ends at its space here, which does no harm since only m,
    // J, K and X matter. The bytes must not stop in the middle of a sequence.
    std::size_t end = at + 2;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';' || bytes[end] == '?'))
      ++end;
    const std::string_view params = bytes.substr(at + 2, end - at - 2);
    const char final = bytes[end];
    if (final == 'm') {
      std::vector<int> p;
      std::size_t from = 0;
      for (;;) {
        // When no semicolon is left, find gives npos and min turns it into the end of the
        // parameters. A missing number counts as 0, so a bare "m" is read as a reset.
        const std::size_t semi = std::min(params.find(';', from), params.size());
        p.push_back(semi == from ? 0 : std::stoi(std::string(params.substr(from, semi - from))));
        if (semi == params.size()) break;
        from = semi + 1;
      }
      for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] == 0 || p[i] == 49) defaultBackground = true;
        if ((p[i] >= 40 && p[i] <= 47) || (p[i] >= 100 && p[i] <= 107)) defaultBackground = false;
        if (p[i] == 38 || p[i] == 48) {
          if (p[i] == 48) defaultBackground = false;
          // 38 and 48 are followed by 5 and an index, or by 2 and three channels, which must be
          // skipped so that they are not read as codes: in 38;5;44 the 44 is a palette index and
          // not a blue background.
          i += i + 1 < p.size() && p[i + 1] == 5 ? 2 : 4;
        }
      }
    } else if (final == 'J' || final == 'K' || final == 'X') {
      EXPECT_TRUE(defaultBackground) << "erase at byte " << at;
    }
    // Continues behind the final byte, as the loop itself adds one.
    at = end;
  }
}

TEST_F(RendererTest, WithoutBackgroundColourEraseBlanksAreWritten) {
  // libvterm fills erased cells with the current background, so its screen looks right even if the
  // renderer relies on that. This is why the bytes are examined here as well as the screen.
  TerminalAbilities noBce;
  noBce.eraseFillsBackground = false;
  console::TextScreen screen;
  screen.setColours(7, 1);
  screen.clearScreen();
  calculator::drawDiagram(screen);
  std::string bytes = show(screen.frame(), {}, noBce);
  expectErasesInDefaultBackground(bytes);
  expectShows(emulator, screen.frame());
  // A scroll, an erased line, a new clear, and the end screen.
  for (int i = 0; i < 3; ++i) screen.endLine();
  screen.writeText("typed");
  bytes = show(screen.frame(), {}, noBce);
  expectErasesInDefaultBackground(bytes);
  screen.locate(10, 1);
  screen.writeText(std::string(30, ' '));
  bytes = show(screen.frame(), {}, noBce);
  expectErasesInDefaultBackground(bytes);
  screen.clearScreen();
  bytes = show(screen.frame(), {}, noBce);
  expectErasesInDefaultBackground(bytes);
  expectShows(emulator, screen.frame());
  screen.setColours(7, 0);
  screen.clearScreen();
  bytes = show(screen.frame(), {}, noBce);
  expectErasesInDefaultBackground(bytes);
  expectShows(emulator, screen.frame());
  // With colours 7 on 0 the blanks are in the terminal's own background, so erasing the whole
  // screen is allowed even without background fill.
  EXPECT_NE(bytes.find("\x1b[2J"), std::string::npos) << "the terminal's own colours are erased to";
}

TEST(RendererColours, NearestOfThe256) {
  struct Case {
    int colour;
    int index;
  };
  // Blue and light grey: the cube's 0,0,175 and the grey of 168.
  constexpr std::array cases = {Case{0, 16}, Case{1, 19},   Case{7, 248},  Case{8, 240},
                                Case{9, 63}, Case{14, 227}, Case{15, 231}, Case{6, 130}};
  // Indices from 16 on form a cube with the levels 0, 95, 135, 175, 215 and 255, so 19 is 16 plus
  // blue level 3. Greys start at 232 with 8 and rise by 10, so 248 is 8 + 16 * 10 = 168, closer to
  // 170 than the cube's 175.
  for (const Case& c : cases) EXPECT_EQ(protocol::nearest256(protocol::pcColourRgb(c.colour)), c.index) << c.colour;
}

class RendererDepthTest : public RendererTest, public ::testing::WithParamInterface<ColourDepth> {};

TEST_P(RendererDepthTest, EveryAttributeInThePcColours) {
  TerminalAbilities abilities;
  abilities.colours = GetParam();
  Frame f = filled(0x17);
  for (int a = 0; a < 256; ++a) f.cells[static_cast<std::size_t>(a)] = Cell{'X', static_cast<std::uint8_t>(a)};
  for (int a = 0; a < 256; ++a) f.cells[static_cast<std::size_t>(400 + a)] = Cell{' ', static_cast<std::uint8_t>(a)};
  show(f, {}, abilities);
  expectShows(emulator, f, GetParam());
  // Changes from one colour to the next, in both directions.
  for (int a = 0; a < 256; ++a)
    f.cells[static_cast<std::size_t>(800 + a)] = Cell{'Y', static_cast<std::uint8_t>(255 - a)};
  // Here the renderer changes colours on a terminal it has already drawn. The attributes run
  // downwards from 255, so passing into and out of the default colours is covered in the other
  // order too.
  show(f, {}, abilities);
  expectShows(emulator, f, GetParam());
}

TEST_P(RendererDepthTest, LightGreyOnBlueAsSent) {
  TerminalAbilities abilities;
  abilities.colours = GetParam();
  const std::string bytes = show(filled(0x17), {}, abilities);
  // The texts leave out the start of the sequence, so a reset in front of the colours is accepted.
  // 248 and 19 are the nearest palette entries for light grey and blue.
  const std::string_view want = GetParam() == ColourDepth::direct       ? "38;2;170;170;170;48;2;0;0;170m"
                                : GetParam() == ColourDepth::indexed256 ? "38;5;248;48;5;19m"
                                                                        : "37;44m";
  EXPECT_NE(bytes.find(want), std::string::npos) << bytes;
}

INSTANTIATE_TEST_SUITE_P(Depths, RendererDepthTest,
                         ::testing::Values(ColourDepth::basic, ColourDepth::indexed256, ColourDepth::direct));

TEST_F(RendererTest, CursorShapesAndVisibility) {
  struct Case {
    CursorShape shape;
    int row;
    int column;
  };
  constexpr std::array cases = {
      Case{CursorShape::underline, 5, 10},  Case{CursorShape::block, 5, 11},     Case{CursorShape::hidden, 1, 1},
      Case{CursorShape::underline, 25, 80}, Case{CursorShape::underline, 24, 1}, Case{CursorShape::block, 1, 80},
  };
  // The cells stay the same throughout, so these frames differ in the cursor alone. After the
  // hidden one the cursor must be shown again and also be moved, to the screen's last cell.
  Frame f = filled(0x17);
  for (const Case& c : cases) {
    f.cursorShape = c.shape;
    f.cursorRow = c.row;
    f.cursorColumn = c.column;
    show(f);
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
    expectCursor(emulator, f);
    EXPECT_TRUE(emulator.cursorBlinks);
  }
}

// Where the block is drawn in the terminal's own colour, each shape comes
// with its colour, sent again only when the shape changes or the terminal's
// contents are not known; elsewhere no colour is sent at all.
TEST(RendererCursorColour, EachShapeWithItsColourWhereTheBlockIsInTheTerminalsOwn) {
  for (const bool own : {true, false}) {
    Renderer renderer;
    TerminalAbilities abilities;
    abilities.blockCursorInOwnColour = own;
    Frame f = filled(0x17);
    // Each call changes the one frame and renders it, so the results below depend on the order of
    // the calls. No emulator is needed, as the bytes themselves are compared.
    const auto shown = [&](CursorShape shape, int column) {
      f.cursorShape = shape;
      f.cursorColumn = column;
      return renderer.render(f, TerminalSize{}, abilities);
    };
    // Operating system command 12 sets the cursor's colour and 112 gives back the terminal's own.
    // Channels have 16 bits here, so light grey's 0xAA is written as aaaa.
    const std::string grey = "\x1b]12;rgb:aaaa/aaaa/aaaa\a";
    const std::string ownColour = "\x1b]112\a";
    const std::string first = shown(CursorShape::underline, 5);
    const std::string toBlock = shown(CursorShape::block, 5);
    const std::string moved = shown(CursorShape::block, 6);
    const std::string hidden = shown(CursorShape::hidden, 6);
    const std::string shownAgain = shown(CursorShape::block, 6);
    const std::string toUnderline = shown(CursorShape::underline, 6);
    renderer.invalidate();
    const std::string redrawn = shown(CursorShape::block, 6);
    SCOPED_TRACE(own ? "own colour for the block" : "one colour");
    // Comparing with `own` tests both directions at once: the shape must be followed directly by
    // its colour in the first round and must not be in the second. Shape 3 is the blinking
    // underline, shape 1 the blinking block.
    EXPECT_EQ(first.find("\x1b[3 q" + grey) != std::string::npos, own) << ::testing::PrintToString(first);
    EXPECT_EQ(toBlock.find("\x1b[1 q" + ownColour) != std::string::npos, own) << ::testing::PrintToString(toBlock);
    EXPECT_EQ(toUnderline.find("\x1b[3 q" + grey) != std::string::npos, own) << ::testing::PrintToString(toUnderline);
    EXPECT_EQ(redrawn.find("\x1b[1 q" + ownColour) != std::string::npos, own) << ::testing::PrintToString(redrawn);
    // Moving the cursor, hiding it and showing the same shape again must not send any operating
    // system command, even where the block has its own colour.
    for (const std::string* bytes : {&moved, &hidden, &shownAgain})
      EXPECT_EQ(bytes->find("\x1b]"), std::string::npos) << ::testing::PrintToString(*bytes);
    if (!own) {
      for (const std::string* bytes : {&first, &toBlock, &toUnderline, &redrawn})
        EXPECT_EQ(bytes->find("\x1b]"), std::string::npos) << ::testing::PrintToString(*bytes);
    }
  }
}

TEST_F(RendererTest, OneBellPerIncreaseAtMostAFew) {
  Frame f = filled(0x17);
  show(f);
  f.bells += 2;
  show(f);
  EXPECT_EQ(emulator.bells, 2);
  // A burst is cut to the limit for one frame. The last call renders the same count again and
  // shows that the rings left out are not made up for later.
  f.bells += 50;
  show(f);
  EXPECT_EQ(emulator.bells, 2 + Renderer::maxBellsPerFrame);
  show(f);
  EXPECT_EQ(emulator.bells, 2 + Renderer::maxBellsPerFrame);
}

TEST_F(RendererTest, SynchronizedOutputWrapsAllButTinyFrames) {
  Frame f = numberedRows(0x17);
  const std::string first = show(f, {}, TerminalAbilities{true});
  EXPECT_TRUE(first.starts_with("\x1b[?2026h"));
  EXPECT_TRUE(first.ends_with("\x1b[?2026l"));
  put(f, 3, 3, "a line long enough to be worth holding back", 0x1F);
  const std::string second = show(f, {}, TerminalAbilities{true});
  EXPECT_TRUE(second.starts_with("\x1b[?2026h"));
  EXPECT_TRUE(second.ends_with("\x1b[?2026l"));
  // One changed cell is cheaper to send than to wrap: the begin and end sequences have 8 bytes
  // each and would alone use up the 16 allowed below.
  f.at(3, 3).character = 'q';
  const std::string typed = show(f, {}, TerminalAbilities{true});
  EXPECT_EQ(typed.find("\x1b[?2026h"), std::string::npos);
  EXPECT_LE(typed.size(), 16u);
  expectShows(emulator, f);
}

TEST_F(RendererTest, TypedCharacterAtAPromptIsCheap) {
  Frame f = filled(0x17);
  put(f, 12, 1, "  Q = [3] ? ", 0x17);
  f.cursorShape = CursorShape::underline;
  f.cursorRow = 12;
  f.cursorColumn = 13;
  show(f);
  // The text before the cursor is 12 characters long, so typing starts in column 13. Each step
  // writes a cell and moves the cursor past it, where a terminal's cursor goes by itself after a
  // character.
  for (char typed : std::string_view("4.75")) {
    f.at(12, f.cursorColumn) = Cell{static_cast<std::uint8_t>(typed), 0x17};
    ++f.cursorColumn;
    EXPECT_LE(show(f).size(), 16u);
  }
  // Backspace-like edits: cursor back, cell blanked.
  --f.cursorColumn;
  f.at(12, f.cursorColumn) = Cell{' ', 0x17};
  EXPECT_LE(show(f).size(), 16u);
  expectShows(emulator, f);
  expectCursor(emulator, f);
}

TEST_F(RendererTest, InvalidateRedrawsEverything) {
  Frame f = numberedRows(0x17);
  show(f);
  // This goes to the emulator behind the renderer's back. Without the call to invalidate, the
  // unchanged frame would produce no bytes and the screen would stay empty.
  emulator.feed("\x1b[0m\x1b[2J");  // the terminal lost its contents
  renderer.invalidate();
  show(f);
  expectShows(emulator, f);
}

// The program's first screen, drawn by the screen model as the main loop draws it.
struct FirstScreenTest : RendererTest {
  console::TextScreen screen;
  FirstScreenTest() {
    namespace layout = calculator::layout;
    // The colours are set before the clear so that the blanks take them on; the tests below expect
    // blue in empty cells too.
    screen.setColours(layout::runForeground, layout::runBackground);
    screen.clearScreen();
    calculator::drawDiagram(screen);
  }
};

TEST_F(FirstScreenTest, DiagramStandsAtColumns45To74OfRows3To24) {
  namespace layout = calculator::layout;
  show(screen.frame());
  expectShows(emulator, screen.frame());
  EXPECT_EQ(emulator.linesScrolledOff, 0);
  // The diagram reaches down to row 24, the last of the text window, and drawing it must not
  // scroll the model either.
  EXPECT_EQ(screen.frame().windowScrolls, 0u);
  for (std::size_t i = 0; i < layout::diagramLines.size(); ++i) {
    const int row = layout::firstDiagramRow + static_cast<int>(i);
    const std::string_view line = layout::diagramLines[i];
    // Starts as a full row of blanks, so anything to the left or right of the diagram counts as an
    // error as well.
    std::u32string want(80, U' ');
    for (std::size_t k = 0; k < line.size(); ++k)
      want[static_cast<std::size_t>(layout::diagramColumn - 1) + k] =
          base::cp437ToUnicode[static_cast<std::uint8_t>(line[k])];
    EXPECT_EQ(emulator.rowText(row, 1, 80), want) << "row " << row;
    for (int column = 1; column <= 80; ++column) {
      const auto c = emulator.cell(row, column);
      ASSERT_EQ(c.fg.indexed.idx, white) << row << "," << column;
      ASSERT_EQ(c.bg.indexed.idx, blue) << row << "," << column;
    }
  }
  EXPECT_FALSE(emulator.cursorVisible);
}

TEST_F(FirstScreenTest, WholeFirstScreenAndTheEndScreen) {
  namespace layout = calculator::layout;
  // The third argument turns the cursor on: after drawing the diagram alone it is hidden, while
  // here it must be visible behind the prompt.
  screen.locate(layout::leftTextRow, 1, 1);
  for (std::string_view line : layout::leftTexts) {
    screen.writeText(line);
    screen.endLine();
  }
  screen.writeText(layout::qLabel);
  screen.writeText("3");
  screen.writeText(layout::labelEnd);
  screen.writeText("? ");
  const std::string bytes = show(screen.frame());
  // Two bytes per cell on average, which leaves room for the diagram's glyphs at three bytes
  // apiece but not for setting colours cell by cell.
  EXPECT_LE(bytes.size(), 4000u);
  expectShows(emulator, screen.frame());
  expectCursor(emulator, screen.frame());
  EXPECT_EQ(emulator.linesScrolledOff, 0);

  screen.setColours(layout::endForeground, layout::endBackground);
  screen.clearScreen();
  screen.locate(layout::endRow, 1, 1);
  show(screen.frame());
  expectShows(emulator, screen.frame());
  EXPECT_TRUE(emulator.cursorVisible);
  EXPECT_EQ(emulator.cursor(), std::pair(2, 1));
  // The end screen is the terminal's own colours, not a black block.
  const VTermScreenCell end = emulator.cell(13, 60);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&end.bg));
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&end.fg));
}

}  // namespace
