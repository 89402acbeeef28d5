#include "tools/screen_svg.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cp437.hpp"
#include "base/key.hpp"
#include "base/palette.hpp"
#include "calculator/session.hpp"
#include "console/text_screen.hpp"
#include "support/script_keyboard.hpp"

namespace tools {

namespace {

using base::Cell;
using base::Frame;
using base::screenColumns;
using base::screenRows;

constexpr int cellWidth = 9;
constexpr int cellHeight = 16;
constexpr int baseline = 12;
constexpr int fontSize = 15;
constexpr std::string_view fontFamily = "DejaVu Sans Mono, Liberation Mono, Consolas, Menlo, monospace";
// ImageMagick's own renderer knows no list of fonts (it draws black in a
// proportional font then) and takes the last of a style and an attribute;
// browsers and librsvg let the style's list win.
constexpr std::string_view singleFont = "DejaVu Sans Mono";

// A PC colour as SVG writes it, "#RRGGBB".
void appendColour(std::string& out, int colour) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  const std::uint32_t rgb = base::pcPalette[static_cast<std::size_t>(colour)];
  out += '#';
  for (int shift = 20; shift >= 0; shift -= 4) out += digits[(rgb >> shift) & 0xFu];
}

constexpr int foregroundOf(std::uint8_t attribute) { return attribute & 0x0F; }
// Bit 7 is blink, which a still picture cannot show.
constexpr int backgroundOf(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }

bool isBlank(std::uint8_t code) {
  const char32_t glyph = base::cp437ToUnicode[code];
  return glyph == U' ' || glyph == U'\u00A0';
}

const Cell& cellAt(const Frame& frame, int row, int column) { return frame.at(row, column); }

// The colour that most cells share, so that only the others need their own
// shapes. colourOf gives -1 for a cell that does not count.
template <typename ColourOf>
int commonColour(const Frame& frame, ColourOf colourOf) {
  std::array<int, 16> count{};
  for (const Cell& cell : frame.cells)
    if (const int colour = colourOf(cell); colour >= 0) ++count[static_cast<std::size_t>(colour)];
  int best = 0;
  for (int c = 1; c < 16; ++c)
    if (count[static_cast<std::size_t>(c)] > count[static_cast<std::size_t>(best)]) best = c;
  return best;
}

void appendNumber(std::string& out, int value) { out += std::to_string(value); }

void appendRect(std::string& out, int x, int y, int width, int height, int colour) {
  out += "<rect x=\"";
  appendNumber(out, x);
  out += "\" y=\"";
  appendNumber(out, y);
  out += "\" width=\"";
  appendNumber(out, width);
  out += "\" height=\"";
  appendNumber(out, height);
  out += "\" fill=\"";
  appendColour(out, colour);
  out += "\"/>\n";
}

void appendGlyph(std::string& out, std::uint8_t code) {
  switch (code) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    default: out += base::cp437ToUtf8(code);
  }
}

// Backgrounds: runs of one colour along a row, where it differs from the common one.
void appendBackgrounds(std::string& out, const Frame& frame, int common) {
  for (int row = 1; row <= screenRows; ++row) {
    for (int column = 1; column <= screenColumns;) {
      const int colour = backgroundOf(cellAt(frame, row, column).attribute);
      int end = column;
      while (end <= screenColumns && backgroundOf(cellAt(frame, row, end).attribute) == colour) ++end;
      if (colour != common)
        appendRect(out, (column - 1) * cellWidth, (row - 1) * cellHeight, (end - column) * cellWidth, cellHeight,
                   colour);
      column = end;
    }
  }
}

// A long gap of blanks costs more as positions than as a new text element.
constexpr int longestGapInRun = 8;

int glyphsIn(const Frame& frame, int row, int first, int last) {
  int glyphs = 0;
  for (int c = first; c <= last; ++c) glyphs += isBlank(cellAt(frame, row, c).character) ? 0 : 1;
  return glyphs;
}

// Glyphs: runs of one foreground colour along a row, blanks inside a run
// kept, every character placed on its own cell so that no font can drift.
void appendGlyphs(std::string& out, const Frame& frame, int common) {
  for (int row = 1; row <= screenRows; ++row) {
    for (int column = 1; column <= screenColumns;) {
      if (isBlank(cellAt(frame, row, column).character)) {
        ++column;
        continue;
      }
      const int colour = foregroundOf(cellAt(frame, row, column).attribute);
      int last = column;  // the last glyph of the run
      for (int next = column + 1, gap = 0; next <= screenColumns && gap <= longestGapInRun; ++next) {
        const Cell& cell = cellAt(frame, row, next);
        if (isBlank(cell.character)) {
          ++gap;
        } else if (foregroundOf(cell.attribute) == colour) {
          last = next;
          gap = 0;
        } else {
          break;
        }
      }
      out += "<text";
      // On the text itself: Chromium and ImageMagick take xml:space from the
      // text alone, and a run's blanks must keep their cells.
      if (last - column + 1 > glyphsIn(frame, row, column, last)) out += " xml:space=\"preserve\"";
      out += " x=\"";
      for (int c = column; c <= last; ++c) {
        if (c > column) out += ' ';
        appendNumber(out, (c - 1) * cellWidth);
      }
      out += "\" y=\"";
      appendNumber(out, (row - 1) * cellHeight + baseline);
      out += '"';
      if (colour != common) {
        out += " fill=\"";
        appendColour(out, colour);
        out += '"';
      }
      out += '>';
      for (int c = column; c <= last; ++c) appendGlyph(out, cellAt(frame, row, c).character);
      out += "</text>\n";
      column = last + 1;
    }
  }
}

void appendCursor(std::string& out, const Frame& frame) {
  if (frame.cursorShape == base::CursorShape::hidden) return;
  const int height = frame.cursorShape == base::CursorShape::underline ? 2 : cellHeight / 2;
  const int colour = foregroundOf(cellAt(frame, frame.cursorRow, frame.cursorColumn).attribute);
  appendRect(out, (frame.cursorColumn - 1) * cellWidth, frame.cursorRow * cellHeight - height, cellWidth, height,
             colour);
}

}  // namespace

base::Frame firstResultScreen() {
  using testing_support::ScriptKeyboard;
  console::TextScreen screen;
  // Stops at the first wait after the four Enters, with the screen exactly as
  // the user sees it there.
  ScriptKeyboard keyboard(std::vector<base::Key>(4, base::Key::named(base::KeyName::enter)),
                          ScriptKeyboard::Typing::byHand, ScriptKeyboard::AtEnd::stop);
  base::Frame picture;
  keyboard.onWait([&] { picture = screen.frame(); });
  try {
    calculator::runSession(screen, calculator::Edge{keyboard, console::ConsoleFlags{}, {}, calculator::noPause});
  } catch (const ScriptKeyboard::Stopped&) {
    return picture;
  }
  // Only the answer N ends the loop, and the script never gives it.
  throw std::logic_error("the calculator ended before it asked to calculate another");
}

std::string frameToSvg(const base::Frame& frame) {
  constexpr int width = screenColumns * cellWidth;
  constexpr int height = screenRows * cellHeight;
  const int background = commonColour(frame, [](const Cell& c) { return backgroundOf(c.attribute); });
  const int foreground = commonColour(frame, [](const Cell& c) {
    // Blank cells show no foreground: they do not vote.
    return isBlank(c.character) ? -1 : foregroundOf(c.attribute);
  });

  std::string out;
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
  appendNumber(out, width);
  out += "\" height=\"";
  appendNumber(out, height);
  out += "\" viewBox=\"0 0 ";
  appendNumber(out, width);
  out += ' ';
  appendNumber(out, height);
  // No outline to the glyphs: ImageMagick's renderer draws one else.
  out += "\" stroke=\"none\">\n";
  appendRect(out, 0, 0, width, height, background);
  appendBackgrounds(out, frame, background);
  out += "<g style=\"font-family:";
  out += fontFamily;
  out += "\" font-family=\"";
  out += singleFont;
  out += "\" font-size=\"";
  appendNumber(out, fontSize);
  out += "\" fill=\"";
  appendColour(out, foreground);
  out += "\" xml:space=\"preserve\">\n";
  appendGlyphs(out, frame, foreground);
  out += "</g>\n";
  appendCursor(out, frame);
  out += "</svg>\n";
  return out;
}

}  // namespace tools
