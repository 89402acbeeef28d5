#include "platform/pure/renderer.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/pure/cp437.hpp"

namespace platform {

namespace {

constexpr std::string_view csi = "\x1b[";

// The PC's colours 0-7 (black, blue, green, cyan, red, magenta, brown, light
// grey) in ANSI's order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr std::array<int, 8> ansiColour = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t blinkBit = 0x80;

// Frames below this size are drawn with the cursor visible; above it, on a
// terminal that cannot hold the picture back, the cursor would be seen
// running over the screen.
constexpr std::size_t hideCursorAbove = 200;

// A frame this small reaches the terminal in one piece anyway; holding it
// back would more than double a typed character's cost.
constexpr std::size_t synchronizeAbove = 32;

constexpr std::size_t cellIndex(int row, int column) {
  return static_cast<std::size_t>((row - 1) * screenColumns + (column - 1));
}

// Code 0 shows as a blank: to the terminal it is the same as a space.
constexpr std::uint8_t shownCharacter(std::uint8_t code) { return code == 0 ? ' ' : code; }

constexpr bool isBlank(Cell c) { return shownCharacter(c.character) == ' '; }

// A blank that erasing can produce: erasing never sets blink.
constexpr bool isErasable(Cell c) { return isBlank(c) && (c.attribute & blinkBit) == 0; }

const std::string& glyph(std::uint8_t code) {
  static const auto table = [] {
    std::array<std::string, 256> t;
    for (std::size_t code = 0; code < t.size(); ++code) t[code] = cp437ToUtf8(static_cast<std::uint8_t>(code));
    return t;
  }();
  return table[code];
}

std::string sequence(int n, char final) {
  std::string s(csi);
  if (n != 1) s += std::to_string(n);
  s += final;
  return s;
}

std::string cursorPosition(int row, int column) {
  std::string s(csi);
  if (row != 1 || column != 1) s += std::to_string(row);
  if (column != 1) {
    s += ';';
    s += std::to_string(column);
  }
  s += 'H';
  return s;
}

void keepShorter(std::string& best, std::string candidate) {
  if (candidate.size() < best.size()) best = std::move(candidate);
}

// The shortest way from (fromRow, fromColumn) to (row, column) by cursor
// controls alone; fromRow 0 means the cursor's place is not known.
std::string cheapestMove(int fromRow, int fromColumn, int row, int column) {
  std::string best = cursorPosition(row, column);
  if (fromRow == 0) return best;
  if (fromRow == row) {
    if (column > fromColumn) keepShorter(best, sequence(column - fromColumn, 'C'));
    if (column < fromColumn) keepShorter(best, sequence(fromColumn - column, 'D'));
    if (column == 1) keepShorter(best, "\r");
    keepShorter(best, sequence(column, 'G'));
    return best;
  }
  const std::string vertical = row > fromRow ? sequence(row - fromRow, 'B') : sequence(fromRow - row, 'A');
  if (column == fromColumn) {
    keepShorter(best, vertical);
    keepShorter(best, sequence(row, 'd'));
  }
  if (column == 1) keepShorter(best, "\r" + vertical);
  return best;
}

// SGR parameters that take the pen from attribute `from` (-1: not known) to `to`.
std::string penChange(int from, std::uint8_t to) {
  std::string params;
  auto add = [&params](int p) {
    if (!params.empty()) params += ';';
    params += std::to_string(p);
  };
  const int foreground = to & 0x0F;
  const int background = (to >> 4) & 0x07;
  const bool blink = (to & blinkBit) != 0;
  const bool known = from >= 0;
  if (!known) add(0);
  if (!known || (from & 0x0F) != foreground)
    add((foreground < 8 ? 30 : 90) + ansiColour[static_cast<std::size_t>(foreground & 7)]);
  if (!known || ((from >> 4) & 0x07) != background) add(40 + ansiColour[static_cast<std::size_t>(background)]);
  if (blink && (!known || (from & blinkBit) == 0)) add(5);
  if (!blink && known && (from & blinkBit) != 0) add(25);
  return std::string(csi) + params + 'm';
}

}  // namespace

std::string tooSmallNotice(TerminalSize size) {
  return "gyrator needs a terminal of at least " + std::to_string(screenColumns) + "x" +
         std::to_string(screenRows) + "; this one is " + std::to_string(size.columns) + "x" +
         std::to_string(size.rows);
}

// Writes the bytes for one frame into `out` while keeping `state` in step
// with what the terminal will show.
class Renderer::Painter {
 public:
  Painter(State& state, std::string& out, const Frame& frame, TerminalSize size)
      : s_(state), out_(out), frame_(frame), size_(size) {}

  bool wroteLastColumn() const { return wroteLastColumn_; }

  // ED 2 in the background of `attribute` (which has no blink).
  void clearTo(std::uint8_t attribute) {
    setPen(attribute);
    out_ += csi;
    out_ += "2J";
    s_.cells.fill(ShownCell{' ', attribute, true});
  }

  // Rows 2-24 move up by n through a scrolling region of rows 1-24, so that
  // row 25 stays where it is.
  void scrollWindow(int n) {
    // The rows that come in are erased across the terminal's whole width in
    // the pen's background: the background those rows are to have where the
    // screen is the terminal's width, the terminal's own beyond it.
    const Cell fill = frame_.at(screenRows - 1, screenColumns);
    if (size_.columns > screenColumns) {
      if (s_.pen >= 0) {
        out_ += csi;
        out_ += "0m";
        s_.pen = -1;
      }
    } else if (isErasable(fill)) {
      setPen(fill.attribute);
    }
    out_ += csi;
    out_ += "1;" + std::to_string(screenRows - 1) + "r";
    out_ += cursorPosition(screenRows - 1, 1);
    out_.append(static_cast<std::size_t>(n), '\n');
    out_ += csi;
    out_ += 'r';
    const auto rowStart = [this](int row) { return s_.cells.begin() + static_cast<std::ptrdiff_t>(cellIndex(row, 1)); };
    std::copy(rowStart(1 + n), rowStart(screenRows), rowStart(1));
    const ShownCell erased = s_.pen >= 0 ? ShownCell{' ', static_cast<std::uint8_t>(s_.pen & ~blinkBit), true}
                                         : ShownCell{};
    std::fill(rowStart(screenRows - n), rowStart(screenRows), erased);
    // Setting and resetting the region homes the cursor on most terminals, but not all.
    s_.row = s_.column = 0;
  }

  // Sends every cell that differs from what the terminal shows.
  void drawChanges() {
    for (int row = 1; row <= screenRows; ++row) {
      for (int column = 1; column <= screenColumns; ++column) {
        if (isShown(row, column)) continue;
        if (const int end = eraseRun(row, column)) {
          column = end;
          continue;
        }
        moveTo(row, column);
        putCell(row, column);
      }
    }
  }

  void placeCursor() {
    if (frame_.cursorShape == CursorShape::hidden) {
      if (s_.cursorVisible != false) {
        out_ += csi;
        out_ += "?25l";
        s_.cursorVisible = false;
      }
      return;
    }
    moveTo(std::clamp(frame_.cursorRow, 1, screenRows), std::clamp(frame_.cursorColumn, 1, screenColumns));
    if (s_.cursorShape != frame_.cursorShape) {
      const int style = frame_.cursorShape == CursorShape::block ? blockCursorStyle : underlineCursorStyle;
      out_ += csi;
      out_ += std::to_string(style) + " q";
      s_.cursorShape = frame_.cursorShape;
    }
    if (s_.cursorVisible != true) {
      out_ += csi;
      out_ += "?25h";
      s_.cursorVisible = true;
    }
  }

 private:
  bool isShown(int row, int column) const {
    const ShownCell shown = s_.cells[cellIndex(row, column)];
    const Cell wanted = frame_.at(row, column);
    return shown.known && shown.character == shownCharacter(wanted.character) && shown.attribute == wanted.attribute;
  }

  void setPen(std::uint8_t attribute) {
    if (s_.pen == attribute) return;
    out_ += penChange(s_.pen, attribute);
    s_.pen = attribute;
  }

  void moveTo(int row, int column) {
    if (s_.row == row && s_.column == column) return;
    std::string best = cheapestMove(s_.row, s_.column, row, column);
    // Rewriting unchanged cells in the current pen may be shorter than a move.
    if (s_.row == row && s_.column < column && s_.pen >= 0 && column <= size_.columns) {
      std::string bridge;
      for (int c = s_.column; c < column && bridge.size() < best.size(); ++c) {
        if (!isShown(row, c) || frame_.at(row, c).attribute != s_.pen) {
          bridge.clear();
          break;
        }
        bridge += glyph(shownCharacter(frame_.at(row, c).character));
      }
      if (!bridge.empty() && bridge.size() < best.size()) best = std::move(bridge);
    }
    out_ += best;
    s_.row = row;
    s_.column = column;
  }

  // Writes the wanted cell at (row, column), where the cursor stands.
  void putCell(int row, int column) {
    const Cell wanted = frame_.at(row, column);
    setPen(wanted.attribute);
    const std::uint8_t character = shownCharacter(wanted.character);
    out_ += glyph(character);
    s_.cells[cellIndex(row, column)] = ShownCell{character, wanted.attribute, true};
    if (column == size_.columns) {
      // Autowrap is off for this frame; where the cursor stays after the
      // last column differs between terminals.
      wroteLastColumn_ = true;
      s_.row = s_.column = 0;
    } else {
      ++s_.column;
    }
  }

  // When the changed cell at (row, column) begins a run of blanks in one
  // attribute that erasing draws in fewer bytes than writing, erases it and
  // returns the run's last column; else returns 0.
  int eraseRun(int row, int column) {
    const Cell first = frame_.at(row, column);
    if (!isErasable(first)) return 0;
    int end = column;
    while (end < screenColumns && isBlank(frame_.at(row, end + 1)) && frame_.at(row, end + 1).attribute == first.attribute)
      ++end;
    int lastChanged = end;
    while (lastChanged > column && isShown(row, lastChanged)) --lastChanged;
    // Up to the terminal's last column EL is shortest; ECH stops at the screen's edge.
    const bool toLineEnd = end == screenColumns && size_.columns == screenColumns;
    const std::string erase = toLineEnd ? std::string(csi) + 'K' : sequence(end - column + 1, 'X');
    // Erasing leaves the cursor at the run's start: a later change on the row needs a move.
    const std::size_t eraseCost = erase.size() + (end < screenColumns ? 3 : 0);
    const std::size_t writeCost = static_cast<std::size_t>(lastChanged - column + 1);
    if (eraseCost >= writeCost) return 0;
    moveTo(row, column);
    setPen(first.attribute);
    out_ += erase;
    for (int c = column; c <= end; ++c) s_.cells[cellIndex(row, c)] = ShownCell{' ', first.attribute, true};
    return end;
  }

  State& s_;
  std::string& out_;
  const Frame& frame_;
  TerminalSize size_;
  bool wroteLastColumn_ = false;
};

Renderer::Renderer() = default;

void Renderer::invalidate() {
  drawn_ = false;
  noticeShown_ = false;
}

std::string Renderer::render(const Frame& frame, TerminalSize size, TerminalAbilities abilities) {
  if (size.rows <= 0 || size.columns <= 0) size = TerminalSize{};
  if (size != size_) {
    invalidate();
    size_ = size;
  }
  std::string body;
  if (size.rows < screenRows || size.columns < screenColumns) {
    if (!noticeShown_) body = noticeBytes(size);
  } else {
    noticeShown_ = false;
    body = screenBytes(frame, size, abilities.synchronizedOutput);
  }
  if (frame.bells > bells_) {
    const auto bells = std::min<std::uint64_t>(frame.bells - bells_, maxBellsPerFrame);
    body.append(static_cast<std::size_t>(bells), '\a');
  }
  bells_ = frame.bells;
  windowScrolls_ = frame.windowScrolls;
  clears_ = frame.clears;
  if (abilities.synchronizedOutput && body.size() > synchronizeAbove)
    body = std::string(csi) + "?2026h" + body + std::string(csi) + "?2026l";
  return body;
}

std::string Renderer::noticeBytes(TerminalSize size) {
  std::string out(csi);
  out += "0m";
  out += csi;
  out += "2J";
  out += csi;
  out += 'H';
  out += csi;
  out += "?7l";
  out += tooSmallNotice(size).substr(0, static_cast<std::size_t>(size.columns));
  out += csi;
  out += "?7h";
  out += csi;
  out += "?25l";
  state_ = State{};
  state_.cursorVisible = false;
  drawn_ = false;
  noticeShown_ = true;
  return out;
}

std::string Renderer::screenBytes(const Frame& frame, TerminalSize size, bool synchronized) {
  if (!drawn_) state_ = State{};

  // Each way of getting there is tried on a copy of the state; the shortest wins.
  auto attempt = [&](auto prelude) {
    State state = state_;
    const bool cursorWasVisible = state.cursorVisible == true;
    std::string cells;
    Painter cellPainter(state, cells, frame, size);
    prelude(cellPainter, cells);
    cellPainter.drawChanges();
    std::string out;
    const bool hideCursor = !synchronized && cursorWasVisible && cells.size() > hideCursorAbove;
    if (hideCursor) {
      out += csi;
      out += "?25l";
      state.cursorVisible = false;
    }
    // Writing the terminal's last column must not wrap, or on row 25 scroll.
    if (cellPainter.wroteLastColumn()) {
      out += csi;
      out += "?7l";
    }
    out += cells;
    if (cellPainter.wroteLastColumn()) {
      out += csi;
      out += "?7h";
    }
    Painter cursorPainter(state, out, frame, size);
    cursorPainter.placeCursor();
    return std::pair{std::move(out), std::move(state)};
  };
  auto best = attempt([&](Painter&, std::string& out) {
    if (drawn_) return;
    // Nothing stale may stay around the screen on a larger terminal.
    out += csi;
    out += "0m";
    out += csi;
    out += "2J";
  });
  auto consider = [&best](std::pair<std::string, State> candidate) {
    if (candidate.first.size() < best.first.size()) best = std::move(candidate);
  };

  // Where the screen is the whole terminal, one ED in the commonest blank's
  // background may beat erasing row by row.
  if (size == TerminalSize{}) {
    std::array<int, 128> blanks{};
    for (Cell c : frame.cells)
      if (isErasable(c)) ++blanks[c.attribute];
    const auto commonest = std::max_element(blanks.begin(), blanks.end());
    if (*commonest > 0) {
      const auto attribute = static_cast<std::uint8_t>(commonest - blanks.begin());
      consider(attempt([attribute](Painter& p, std::string&) { p.clearTo(attribute); }));
    }
  }

  if (drawn_ && frame.clears == clears_ && frame.windowScrolls > windowScrolls_ &&
      frame.windowScrolls - windowScrolls_ < static_cast<std::uint64_t>(screenRows - 1)) {
    const int n = static_cast<int>(frame.windowScrolls - windowScrolls_);
    consider(attempt([n](Painter& p, std::string&) { p.scrollWindow(n); }));
  }

  drawn_ = true;
  state_ = std::move(best.second);
  return std::move(best.first);
}

}  // namespace platform
