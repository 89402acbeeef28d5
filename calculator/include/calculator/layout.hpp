#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "base/cp437.hpp"
#include "base/utf8.hpp"

namespace calculator::layout {

// Colours: light grey on blue while the calculator runs, light grey on black
// once the last answer was N.
inline constexpr int runForeground = 7;
inline constexpr int runBackground = 1;
inline constexpr int endForeground = 7;
inline constexpr int endBackground = 0;

// --- The circuit diagram on the right ---

inline constexpr int diagramColumn = 45;
inline constexpr int firstDiagramRow = 3;

inline constexpr std::size_t diagramLineCount = 22;

// The drawing as it reads here (UTF-8), one line for each of rows 3 to 24.
inline constexpr std::array<std::string_view, diagramLineCount> diagramTable{{
    "   │",
    " ──┴──  C1",
    " ──┬──          R1",
    "   │       ┌──────────┐ ",
    "   ├───────┤          ├──────┐",
    "   │       └──────────┘      │",
    " ──┴──  C2                   │",
    " ──┬──       │\\              │",
    "   └─────────┤+ \\            │",
    "             │    \\          │",
    "             │      >────────┤",
    "             │    /          │",
    "   ┌─────────┤- /   OP-AMP   │",
    "   │         │/              │",
    "   │                         │",
    "   ├─────────────────────────┘",
    " ┌─┴─┐",
    " │   │",
    " │   │  R2",
    " │   │",
    " └─┬─┘",
    "───┴─── 0V",
}};

namespace detail {

inline constexpr std::size_t widestLine = 30;
// Each line is held behind the blanks that lead up to its column.
inline constexpr std::size_t indent = diagramColumn - 1;
inline constexpr std::size_t heldLine = indent + widestLine;

struct DiagramBytes {
  std::array<char, diagramLineCount * heldLine> bytes{};
  std::array<std::size_t, diagramLineCount> length{};
};

// Reading the drawing as it is written here: ASCII and the box-drawing
// characters, turned into their codes by the code page table itself.
// Anything else stops the build, so no character can slip in unconverted.
consteval char toCp437(std::string_view utf8, std::size_t& at) {
  const std::optional<base::Utf8Character> read = base::firstUtf8Character(utf8.substr(at));
  if (!read) throw "the diagram is not well-formed UTF-8";
  at += read->length;
  const char32_t c = read->character;
  if (c < 0x80) return static_cast<char>(c);
  constexpr char32_t firstBoxDrawing = 0x2500;
  constexpr char32_t lastBoxDrawing = 0x257F;
  if (c < firstBoxDrawing || c > lastBoxDrawing) throw "only ASCII and box drawing belong in the diagram";
  for (std::size_t code = 0; code < base::cp437ToUnicode.size(); ++code)
    if (base::cp437ToUnicode[code] == c) return static_cast<char>(code);
  throw "a box-drawing character that code page 437 does not have";
}

consteval DiagramBytes convertDiagram() {
  DiagramBytes out;
  for (std::size_t line = 0; line < diagramLineCount; ++line) {
    const std::string_view utf8 = diagramTable[line];
    std::size_t length = 0;
    for (std::size_t i = 0; i < indent; ++i) out.bytes[line * heldLine + i] = ' ';
    for (std::size_t at = 0; at < utf8.size();) {
      if (length == widestLine) throw "a diagram line is wider than its columns";
      out.bytes[line * heldLine + indent + length++] = toCp437(utf8, at);
    }
    out.length[line] = length;
  }
  return out;
}

inline constexpr DiagramBytes diagramBytes = convertDiagram();

// From: 0 for the lines with their leading blanks, indent for the lines alone.
consteval std::array<std::string_view, diagramLineCount> diagramViews(std::size_t from) {
  std::array<std::string_view, diagramLineCount> views{};
  for (std::size_t line = 0; line < diagramLineCount; ++line)
    views[line] =
        std::string_view(diagramBytes.bytes.data() + line * heldLine + from, indent - from + diagramBytes.length[line]);
  return views;
}

}  // namespace detail

// The 22 lines as the screen shows them, code page 437 bytes, rows 3 to 24.
inline constexpr std::array<std::string_view, diagramLineCount> diagramLines = detail::diagramViews(detail::indent);
// The same behind the blanks from column 1 to the diagram's column: what a
// transcript line holds when the line starts in column 1.
inline constexpr std::array<std::string_view, diagramLineCount> indentedDiagramLines = detail::diagramViews(0);

// --- The text column on the left ---

inline constexpr int leftTextRow = 2;

inline constexpr std::string_view title = "    Graphic Equaliser Gyrator Circuit";
inline constexpr std::string_view subtitle = "      Component Calculation Program";
inline constexpr std::string_view credit = "      for the audio filter builder";
inline constexpr std::string_view octaveHint = "  Suggested Q for one octave filter = 3";
inline constexpr std::string_view thirdOctaveHint = "  Suggested Q for 1/3 octave filter = 8";
inline constexpr std::string_view designHeading = "  Design Values";
inline constexpr std::string_view designUnderline = "  ~~~~~~~~~~~~~";
inline constexpr std::string_view componentHeading = "  Component Values";
inline constexpr std::string_view componentUnderline = "  ~~~~~~~~~~~~~~~~";

// Rows 2 to 10, each written and ended; the empty ones get the end of line alone.
inline constexpr std::array<std::string_view, 9> leftTexts{
    title, subtitle, credit, "", octaveHint, thirdOctaveHint, "", designHeading, designUnderline,
};

// A value entry: label, the current value, labelEnd, then the "? " of line entry.
inline constexpr std::string_view qLabel = "  Q = [";
inline constexpr std::string_view frequencyLabel = "  Frequency (Hz) = [";
inline constexpr std::string_view r1Label = "  R1 (K) = [";
inline constexpr std::string_view r2Label = "  R2 (K) = [";
inline constexpr std::string_view labelEnd = "] ";

// A result line: label, the value, unit.
inline constexpr std::string_view c1Label = "  C1 =";
inline constexpr std::string_view c2Label = "  C2 =";
inline constexpr std::string_view inductanceLabel = "  Inductance of Gyrator =";
inline constexpr std::string_view nanofarads = "nF";
inline constexpr std::string_view millihenries = "mH";

inline constexpr int invalidValueRow = 20;
inline constexpr std::string_view invalidValue = "  Invalid Value Entered";

// The repeat question: its row is blanked over questionBlanks columns first,
// so that a previous answer disappears.
inline constexpr int questionRow = 23;
inline constexpr int questionBlanks = 40;
inline constexpr std::string_view repeatQuestion = "  Calculate Another (Y/N) ";

// Where the cursor is left on the end screen.
inline constexpr int endRow = 2;

}  // namespace calculator::layout
