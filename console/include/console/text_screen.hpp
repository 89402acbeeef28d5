#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/frame.hpp"
#include "console/redirected_output.hpp"

namespace console {

// The 80x25 text screen as a pure model: cells of a character and an
// attribute, the print position, the colours and the cursor. Rows 1-24 form
// the scrolling text window; row 25 stays outside it. When standard output is
// not the console, texts go to `output` as bytes instead of to the cells.
class TextScreen {
 public:
  // startRow/startColumn: the console's cursor at start (row 25 makes the
  // window scroll up once at the first operation). output: null when standard
  // output is the console.
  explicit TextScreen(int startRow = 1, int startColumn = 1, RedirectedOutput* output = nullptr);

  // Each argument optional, at least one given; refused values raise 5 and change nothing.
  void setColours(std::optional<int> foreground, std::optional<int> background = std::nullopt);
  void clearScreen();
  // Refused values raise 5 and leave the print position where it was.
  void locate(std::optional<int> row, std::optional<int> column = std::nullopt,
              std::optional<int> cursor = std::nullopt);
  // These four run for every item of redirected output, so that case is
  // handled inline; the screen's own work is in the implementation file.
  void tabTo(int n) {
    RedirectedOutput* const out = inlineOutput_;
    if (out == nullptr) return tabToOnScreen(n);
    const int target = tabTarget(n);
    if (out->column() > target) out->endLine();
    out->writeBlanks(static_cast<std::size_t>(target - out->column()));
  }
  void writeText(std::string_view text) {
    RedirectedOutput* const out = inlineOutput_;
    if (out == nullptr) return writeTextOnScreen(text);
    if (text.empty()) return;
    if (startsFreshRow(out->column(), text.size())) out->endLine();
    out->write(text);
  }
  void endLine() {
    RedirectedOutput* const out = inlineOutput_;
    if (out == nullptr) return endLineOnScreen();
    out->endLine();
  }
  // The end-of-run step: key-label line off, cursor back in its start shape.
  void restoreConsole();
  // Before a shell takes the terminal over: the cells cleared to the
  // console's own colours (light grey on black, the key-label line off),
  // `message` at the top in them where it was shown on the cells, and the
  // print position on the row below. Nothing goes to a redirected output.
  void clearForShell(std::string_view message);

  // --- What line entry needs ---
  // Writes character by character with no fit check (a prompt); control codes act.
  void writePrompt(std::string_view text) {
    RedirectedOutput* const out = inlineOutput_;
    if (out == nullptr) return writePromptOnScreen(text);
    out->write(text);
  }
  // Writes one code as its glyph on the cells (never a control), wrapping at column 81.
  void echoGlyph(std::uint8_t code);
  // A line advance on the cells (never to redirected output).
  void echoLineAdvance();
  // One cell back: from column c > 1 to c - 1, from column 1 to column 80 of the row above.
  void stepBack();
  int printRow() const { return printRow_; }
  int printColumn() const { return printColumn_; }
  void setPrintPosition(int row, int column);
  void bell();
  void setKeyLabels(bool shown);
  bool keyLabelsShown() const { return keyLabelsShown_; }
  // While line entry waits for a key the cursor is shown in its shape whatever
  // cursorShown says; nullopt gives the cursor back to the cursorShown rule.
  void setEditCursor(std::optional<base::CursorShape> shape);

  // Plain teletype output at the console's cursor, outside the text window
  // and its scrolling (the fatal report, "*Break*", the key prompt); CR and LF
  // act, the whole screen scrolls at the bottom. To the redirected output when there is one.
  void writeRaw(std::string_view text);

  // --- State (cursorShown is read by the tests only; the colours show in the cells) ---
  bool cursorShown() const { return cursorShown_; }
  bool outputIsConsole() const { return output_ == nullptr; }
  RedirectedOutput* redirectedOutput() const { return output_; }

  // The cells, the cursor as it is to be displayed now, and the event counters.
  const base::Frame& frame() const { return frame_; }
  base::Cell cell(int row, int column) const { return frame_.at(row, column); }
  // The 80 characters of a row, for tests and pictures.
  std::string rowText(int row) const;

 private:
  // ... implementation state (the implementation file owns the details) ...
  // The column that tabTo(n) goes to: below 1 gives 1, beyond 80 wraps.
  static constexpr int tabTarget(int n) { return ((n < 1 ? 1 : n) - 1) % base::screenColumns + 1; }
  // A text that does not fit in the rest of the row starts on a fresh one;
  // one that starts in column 1 is never moved.
  static constexpr bool startsFreshRow(long long column, std::size_t length) {
    return column > 1 && column + static_cast<long long>(length) - 1 > base::screenColumns;
  }
  void tabToOnScreen(int n);
  void writeTextOnScreen(std::string_view text);
  void endLineOnScreen();
  void writePromptOnScreen(std::string_view text);
  void applyPendingScroll();
  void writeCell(std::uint8_t code);
  void writeBlanksToTabStop();
  void lineAdvance();
  void scrollWindow();
  void scrollWholeScreen();
  void blankRow(int row);
  void clearCells();
  void writeControlOrGlyph(std::uint8_t code);
  void drawKeyLabels();
  void updateCursor();

  RedirectedOutput* output_;
  // output_ once no scroll of the cells waits; null while one does or
  // without a redirected output: the one test of the inline operations.
  RedirectedOutput* inlineOutput_ = nullptr;
  base::Frame frame_;
  int printRow_;
  int printColumn_;
  int foreground_ = 7;
  int background_ = 0;
  std::uint8_t cellAttribute_ = 0x07;
  bool cursorShown_ = false;
  bool keyLabelsShown_ = false;
  bool scrollPending_ = false;
  std::optional<base::CursorShape> editCursor_;
  // How the cells were last cleared, while nothing has been drawn on them since.
  struct ClearedCells {
    std::uint8_t attribute;
    bool keyLabels;
    friend constexpr bool operator==(ClearedCells, ClearedCells) = default;
  };
  std::optional<ClearedCells> clearedAs_;
};

}  // namespace console
