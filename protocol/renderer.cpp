#include "protocol/renderer.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/cp437.hpp"
#include "base/palette.hpp"

namespace protocol {

namespace {

constexpr std::string_view csi = "\x1b[";

// The PC's colours 0-7 (black, blue, green, cyan, red, magenta, brown, light
// grey) in ANSI's order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr std::array<int, 8> ansiColour = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t blinkBit = 0x80;

// Light grey on black: the console's own colours, shown in the terminal's.
constexpr std::uint8_t consoleDefault = 0x07;

// Frames below this size are drawn with the cursor visible; above it, on a
// terminal that cannot hold the picture back, the cursor would be seen
// running over the screen.
constexpr std::size_t hideCursorAbove = 200;

// A frame this small reaches the terminal in one piece anyway; holding it
// back would more than double a typed character's cost.
constexpr std::size_t synchronizeAbove = 32;

constexpr std::size_t cellIndex(int row, int column) {
  return static_cast<std::size_t>((row - 1) * base::screenColumns + (column - 1));
}

// Code 0 shows as a blank: to the terminal it is the same as a space.
constexpr std::uint8_t shownCharacter(std::uint8_t code) { return code == 0 ? ' ' : code; }

constexpr bool isBlank(base::Cell c) { return shownCharacter(c.character) == ' '; }

constexpr bool sameLook(base::Cell a, base::Cell b) {
  return shownCharacter(a.character) == shownCharacter(b.character) && a.attribute == b.attribute;
}

// The pen's colours as sent: -1 the terminal's default, else a PC colour.
struct PenColours {
  int foreground;
  int background;
  bool blink;
};

constexpr PenColours penColours(int attribute) {
  const bool blink = (attribute & blinkBit) != 0;
  if ((attribute & ~blinkBit) == consoleDefault) return {-1, -1, blink};
  return {attribute & 0x0F, (attribute >> 4) & 0x07, blink};
}

// A blank that erasing draws: erasing never sets blink, and where it does
// not fill with the current background, only the terminal's own colours.
constexpr bool isErasable(base::Cell c, bool eraseFillsBackground) {
  return isBlank(c) && (c.attribute & blinkBit) == 0 && (eraseFillsBackground || c.attribute == consoleDefault);
}

const std::string& glyph(std::uint8_t code) {
  static const auto table = [] {
    std::array<std::string, 256> t;
    for (std::size_t each = 0; each < t.size(); ++each) t[each] = base::cp437ToUtf8(static_cast<std::uint8_t>(each));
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
// controls alone; fromRow 0 means the cursor's place is not known. Rows are
// the terminal's.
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

void addParameter(std::string& params, std::string_view p) {
  if (!params.empty()) params += ';';
  params += p;
}

// The SGR parameter of PC colour `colour` (-1: the terminal's default) as a
// foreground (base 30) or background (base 40) in the terminal's depth.
std::string colourParameter(int colour, int base, ColourDepth depth) {
  if (colour < 0) return std::to_string(base + 9);
  switch (depth) {
    case ColourDepth::direct: {
      const std::uint32_t rgb = base::pcPalette[static_cast<std::size_t>(colour)];
      return std::to_string(base + 8) + ";2;" + std::to_string(rgb >> 16) + ';' + std::to_string((rgb >> 8) & 0xFF) +
             ';' + std::to_string(rgb & 0xFF);
    }
    case ColourDepth::indexed256:
      return std::to_string(base + 8) + ";5;" +
             std::to_string(nearest256(base::pcPalette[static_cast<std::size_t>(colour)]));
    case ColourDepth::basic: break;
  }
  const int ansi = ansiColour[static_cast<std::size_t>(colour & 7)];
  return std::to_string((colour >= 8 ? base + 60 : base) + ansi);
}

// SGR parameters that take the pen from attribute `from` (-1: not known) to `to`.
std::string penChange(int from, std::uint8_t to, ColourDepth depth) {
  const PenColours want = penColours(to);
  std::string params;
  if (from < 0) {
    params = "0";
    if (want.foreground >= 0) addParameter(params, colourParameter(want.foreground, 30, depth));
    if (want.background >= 0) addParameter(params, colourParameter(want.background, 40, depth));
    if (want.blink) addParameter(params, "5");
  } else {
    const PenColours was = penColours(from);
    if (was.foreground != want.foreground) addParameter(params, colourParameter(want.foreground, 30, depth));
    if (was.background != want.background) addParameter(params, colourParameter(want.background, 40, depth));
    if (want.blink && !was.blink) addParameter(params, "5");
    if (!want.blink && was.blink) addParameter(params, "25");
  }
  return std::string(csi) + params + 'm';
}

// Breaks `text` at blanks into lines of at most `width`; empty when a word is wider.
std::vector<std::string> wrapAtBlanks(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, end - at);
    if (word.size() > width) return {};
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    at = end + 1;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

std::uint32_t pcColourRgb(int colour) { return base::pcPalette[static_cast<std::size_t>(colour & 0x0F)]; }

int nearest256(std::uint32_t rgb) {
  // The 6x6x6 cube (16-231) and the 24 greys (232-255); the first 16 are
  // the terminal's own theme and so no fixed colour.
  constexpr std::array<int, 6> levels = {0, 95, 135, 175, 215, 255};
  const int channel[3] = {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
                          static_cast<int>(rgb & 0xFF)};
  const auto distance = [&channel](int r, int g, int b) {
    return (r - channel[0]) * (r - channel[0]) + (g - channel[1]) * (g - channel[1]) +
           (b - channel[2]) * (b - channel[2]);
  };
  int cube = 16;
  int cubeLevel[3] = {};
  for (int i = 0; i < 3; ++i) {
    int best = 0;
    for (int l = 1; l < 6; ++l)
      if (std::abs(levels[static_cast<std::size_t>(l)] - channel[i]) <
          std::abs(levels[static_cast<std::size_t>(best)] - channel[i]))
        best = l;
    cubeLevel[i] = levels[static_cast<std::size_t>(best)];
    cube += best * (i == 0 ? 36 : i == 1 ? 6 : 1);
  }
  int bestIndex = cube;
  int bestDistance = distance(cubeLevel[0], cubeLevel[1], cubeLevel[2]);
  for (int g = 0; g < 24; ++g) {
    const int level = 8 + 10 * g;
    const int d = distance(level, level, level);
    if (d < bestDistance) {
      bestDistance = d;
      bestIndex = 232 + g;
    }
  }
  return bestIndex;
}

std::string tooSmallNotice(TerminalSize size) {
  return "gyrator needs a terminal of at least " + std::to_string(minimumSize.columns) + "x" +
         std::to_string(minimumSize.rows) + "; this one is " + std::to_string(size.columns) + "x" +
         std::to_string(size.rows);
}

std::vector<std::string> noticeLines(TerminalSize size) {
  const std::string need = std::to_string(minimumSize.columns) + "x" + std::to_string(minimumSize.rows);
  const std::string have = std::to_string(size.columns) + "x" + std::to_string(size.rows);
  const std::array<std::string, 5> forms = {
      tooSmallNotice(size),
      "gyrator needs at least " + need + "; this is " + have,
      "needs " + need + ", is " + have,
      "needs " + need,
      need,
  };
  const auto width = static_cast<std::size_t>(std::max(size.columns, 1));
  const auto height = static_cast<std::size_t>(std::max(size.rows, 1));
  for (const std::string& form : forms) {
    std::vector<std::string> lines = wrapAtBlanks(form, width);
    if (!lines.empty() && lines.size() <= height) return lines;
  }
  return {"!"};
}

// Where the screen stands on the terminal for one frame.
struct Renderer::View {
  TerminalSize size;
  TerminalAbilities abilities;
  int top = 0;  // screen rows above the terminal's first row
  int firstRow() const { return top + 1; }
  int lastRow() const { return top + std::min(size.rows, base::screenRows); }
  // The screen fills the terminal's width and no row below it is left over.
  bool fillsTerminal() const { return size.columns == base::screenColumns && size.rows <= base::screenRows; }
};

// Writes the bytes for one frame into `out` while keeping `state` in step
// with what the terminal will show.
class Renderer::Painter {
 public:
  Painter(State& state, std::string& out, const base::Frame& frame, const View& view)
      : s_(state), out_(out), frame_(frame), view_(view) {}

  bool wroteLastColumn() const { return wroteLastColumn_; }

  // ED 2 in the background of `attribute`, which erasing can draw.
  void clearTo(std::uint8_t attribute) {
    setPen(attribute);
    out_ += csi;
    out_ += "2J";
    for (int row = view_.firstRow(); row <= view_.lastRow(); ++row) markErased(row, attribute);
  }

  // Rows 2-24 move up by n through a scrolling region of rows 1-24, so that
  // row 25 stays where it is.
  void scrollWindow(int n) {
    // The rows that come in are erased across the terminal's whole width:
    // in the background they are to have where the screen is the terminal's
    // width and the terminal fills erased cells with it, else in the
    // terminal's own colours, which every terminal erases to.
    const base::Cell fill = frame_.at(base::screenRows - 1, base::screenColumns);
    const bool bce = view_.abilities.eraseFillsBackground;
    if (bce && view_.size.columns == base::screenColumns && isErasable(fill, true)) {
      setPen(fill.attribute);
    } else if (!bce || view_.size.columns > base::screenColumns) {
      setPen(consoleDefault);
    }
    out_ += csi;
    out_ += "1;" + std::to_string(base::screenRows - 1) + "r";
    out_ += cursorPosition(base::screenRows - 1, 1);
    out_.append(static_cast<std::size_t>(n), '\n');
    out_ += csi;
    out_ += 'r';
    const auto rowStart = [this](int row) { return s_.cells.begin() + static_cast<std::ptrdiff_t>(cellIndex(row, 1)); };
    std::copy(rowStart(1 + n), rowStart(base::screenRows), rowStart(1));
    std::copy(s_.rowKnown.begin() + n, s_.rowKnown.begin() + (base::screenRows - 1), s_.rowKnown.begin());
    for (int row = base::screenRows - n; row < base::screenRows; ++row) {
      if (s_.pen >= 0) {
        markErased(row, static_cast<std::uint8_t>(s_.pen & ~blinkBit));
      } else {
        s_.rowKnown[static_cast<std::size_t>(row - 1)] = false;
      }
    }
    // Setting and resetting the region homes the cursor on most terminals, but not all.
    s_.row = s_.column = 0;
  }

  // Sends every cell that differs from what the terminal shows; a row the
  // terminal shows as it is wanted costs one comparison.
  void drawChanges() {
    static_assert(sizeof(base::Cell) == 2, "rows are compared as bytes");
    for (int row = view_.firstRow(); row <= view_.lastRow(); ++row) {
      const std::size_t start = cellIndex(row, 1);
      if (s_.rowKnown[static_cast<std::size_t>(row - 1)] &&
          std::memcmp(&s_.cells[start], &frame_.cells[start], base::screenColumns * sizeof(base::Cell)) == 0)
        continue;
      for (int column = 1; column <= base::screenColumns; ++column) {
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
    if (frame_.cursorShape == base::CursorShape::hidden) {
      if (s_.cursorVisible != false) {
        out_ += csi;
        out_ += "?25l";
        s_.cursorVisible = false;
      }
      return;
    }
    moveTo(std::clamp(frame_.cursorRow, view_.firstRow(), view_.lastRow()),
           std::clamp(frame_.cursorColumn, 1, base::screenColumns));
    if (s_.cursorShape != frame_.cursorShape) {
      const int style = frame_.cursorShape == base::CursorShape::block ? blockCursorStyle : underlineCursorStyle;
      out_ += csi;
      out_ += std::to_string(style) + " q";
      if (view_.abilities.blockCursorInOwnColour)
        out_ += frame_.cursorShape == base::CursorShape::block ? ownCursorColourBytes : lightGreyCursorBytes;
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
    return s_.rowKnown[static_cast<std::size_t>(row - 1)] &&
           sameLook(s_.cells[cellIndex(row, column)], frame_.at(row, column));
  }

  void markErased(int row, std::uint8_t attribute) {
    const auto start = s_.cells.begin() + static_cast<std::ptrdiff_t>(cellIndex(row, 1));
    std::fill(start, start + base::screenColumns, base::Cell{' ', attribute});
    s_.rowKnown[static_cast<std::size_t>(row - 1)] = true;
  }

  void setPen(std::uint8_t attribute) {
    if (s_.pen == attribute) return;
    out_ += penChange(s_.pen, attribute, view_.abilities.colours);
    s_.pen = attribute;
  }

  // Rows here are the screen's; the terminal's are `top` fewer.
  void moveTo(int row, int column) {
    if (s_.row == row && s_.column == column) return;
    const int fromRow = s_.row == 0 ? 0 : s_.row - view_.top;
    std::string best = cheapestMove(fromRow, s_.column, row - view_.top, column);
    // Rewriting unchanged cells in the current pen may be shorter than a move.
    if (s_.row == row && s_.column < column && s_.pen >= 0) {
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
    const base::Cell wanted = frame_.at(row, column);
    setPen(wanted.attribute);
    out_ += glyph(shownCharacter(wanted.character));
    s_.cells[cellIndex(row, column)] = wanted;
    if (column == view_.size.columns) {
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
    const base::Cell first = frame_.at(row, column);
    if (!isErasable(first, view_.abilities.eraseFillsBackground)) return 0;
    int end = column;
    while (end < base::screenColumns && isBlank(frame_.at(row, end + 1)) &&
           frame_.at(row, end + 1).attribute == first.attribute)
      ++end;
    int lastChanged = end;
    while (lastChanged > column && isShown(row, lastChanged)) --lastChanged;
    // Up to the terminal's last column EL is shortest; ECH stops at the screen's edge.
    const bool toLineEnd = end == base::screenColumns && view_.size.columns == base::screenColumns;
    const std::string erase = toLineEnd ? std::string(csi) + 'K' : sequence(end - column + 1, 'X');
    // Erasing leaves the cursor at the run's start: a later change on the row needs a move.
    const std::size_t eraseCost = erase.size() + (end < base::screenColumns ? 3 : 0);
    const std::size_t writeCost = static_cast<std::size_t>(lastChanged - column + 1);
    if (eraseCost >= writeCost) return 0;
    moveTo(row, column);
    setPen(first.attribute);
    out_ += erase;
    for (int c = column; c <= end; ++c) s_.cells[cellIndex(row, c)] = base::Cell{' ', first.attribute};
    return end;
  }

  State& s_;
  std::string& out_;
  const base::Frame& frame_;
  const View& view_;
  bool wroteLastColumn_ = false;
};

Renderer::Renderer() = default;

void Renderer::invalidate() {
  drawn_ = false;
  noticeShown_ = false;
}

std::string Renderer::render(const base::Frame& frame, TerminalSize size, TerminalAbilities abilities) {
  if (size.rows <= 0 || size.columns <= 0) size = TerminalSize{};
  if (size != size_) {
    invalidate();
    size_ = size;
  }
  std::string body;
  if (size.rows < minimumSize.rows || size.columns < minimumSize.columns) {
    if (!noticeShown_) body = noticeBytes(size);
  } else {
    noticeShown_ = false;
    View view{size, abilities};
    // A terminal of fewer rows shows the top of the screen, moved down as far
    // as the cursor's row needs (the repeat question on row 23, the key
    // prompt on row 25), so that it sits on the terminal's bottom row.
    if (size.rows < base::screenRows)
      view.top = std::clamp(frame.cursorRow - size.rows, 0, base::screenRows - size.rows);
    if (view.top != top_) {
      drawn_ = false;
      top_ = view.top;
    }
    body = screenBytes(frame, view);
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
  out += "?7l";
  const std::vector<std::string> lines = noticeLines(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += cursorPosition(static_cast<int>(i) + 1, 1);
    out += lines[i];
  }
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

std::string Renderer::screenBytes(const base::Frame& frame, const View& view) {
  if (!drawn_) state_ = State{};
  const bool synchronized = view.abilities.synchronizedOutput;
  const bool bce = view.abilities.eraseFillsBackground;

  // Draws the frame on `state` after `prelude`; returns the bytes.
  auto paint = [&](State& state, auto prelude) {
    const bool cursorWasVisible = state.cursorVisible == true;
    std::string cells;
    Painter cellPainter(state, cells, frame, view);
    prelude(cellPainter);
    cellPainter.drawChanges();
    std::string out;
    const bool hideCursor = !synchronized && cursorWasVisible && cells.size() > hideCursorAbove;
    if (hideCursor) {
      out += csi;
      out += "?25l";
      state.cursorVisible = false;
    }
    // Writing the terminal's last column must not wrap, or on the last row scroll.
    if (cellPainter.wroteLastColumn()) {
      out += csi;
      out += "?7l";
    }
    out += cells;
    if (cellPainter.wroteLastColumn()) {
      out += csi;
      out += "?7h";
    }
    Painter cursorPainter(state, out, frame, view);
    cursorPainter.placeCursor();
    return out;
  };
  // Nothing stale may stay around the screen on a larger terminal: a first
  // frame starts from a terminal erased to its own colours.
  const bool fresh = !drawn_;
  const auto plain = [fresh](Painter& p) {
    if (fresh) p.clearTo(consoleDefault);
  };

  // After a clear, where the screen is the whole terminal, one ED in the
  // commonest blank's background may beat erasing row by row.
  std::optional<std::uint8_t> clearAttribute;
  if ((fresh || frame.clears != clears_) && view.fillsTerminal()) {
    std::array<int, 128> blanks{};
    for (int row = view.firstRow(); row <= view.lastRow(); ++row)
      for (int column = 1; column <= base::screenColumns; ++column)
        if (const base::Cell c = frame.at(row, column); isErasable(c, bce)) ++blanks[c.attribute];
    const auto commonest = std::max_element(blanks.begin(), blanks.end());
    const auto attribute = static_cast<std::uint8_t>(commonest - blanks.begin());
    if (*commonest > 0 && !(fresh && attribute == consoleDefault)) clearAttribute = attribute;
  }
  int scrolls = 0;
  if (!fresh && view.top == 0 && frame.clears == clears_ && frame.windowScrolls > windowScrolls_ &&
      frame.windowScrolls - windowScrolls_ < static_cast<std::uint64_t>(base::screenRows - 1))
    scrolls = static_cast<int>(frame.windowScrolls - windowScrolls_);

  drawn_ = true;
  // The common case, a few cells changed, is drawn on the state itself.
  if (!clearAttribute && scrolls == 0) return paint(state_, plain);

  // Else each way of getting there is tried on a copy of the state; the shortest wins.
  State bestState = state_;
  std::string best = paint(bestState, plain);
  const auto consider = [&](auto prelude) {
    State state = state_;
    std::string bytes = paint(state, prelude);
    if (bytes.size() < best.size()) {
      best = std::move(bytes);
      bestState = state;
    }
  };
  if (clearAttribute) consider([attribute = *clearAttribute](Painter& p) { p.clearTo(attribute); });
  if (scrolls > 0) consider([scrolls](Painter& p) { p.scrollWindow(scrolls); });
  state_ = bestState;
  return best;
}

}  // namespace protocol
