/*
 * Checks the circuit diagram and the texts beside it first as plain data, then as drawn. The data
 * tests hold the lines to their rows and columns, and the drawing tests pad lines on the strength
 * of those limits. The production drawing runs on an in-memory screen, then is compared, through
 * two redirected outputs, with a plain sequence of screen calls kept here as the reference. Each
 * test builds its own screens, so no state passes between them.
 */
#include "calculator/layout.hpp"
#include "calculator/main_loop.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/cp437.hpp"
#include "console/text_screen.hpp"

namespace {

namespace layout = calculator::layout;

TEST(Layout, DiagramLinesAreTheTabledCharactersInCodePage437) {
  ASSERT_EQ(layout::diagramLines.size(), layout::diagramTable.size());
  for (std::size_t i = 0; i < layout::diagramLines.size(); ++i) {
    std::string readBack;
    for (const char byte : layout::diagramLines[i]) readBack += base::cp437ToUtf8(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(readBack, layout::diagramTable[i]) << "row " << layout::firstDiagramRow + static_cast<int>(i);
  }
}

TEST(Layout, DiagramFitsColumns45To74) {
  for (const std::string_view line : layout::diagramLines)
    EXPECT_LE(static_cast<int>(line.size()) + layout::diagramColumn - 1, 74);
  // The last row is the first plus the line count less one: 22 lines from row 3 end at 3 + 22 - 1
  // = 24.
  EXPECT_EQ(layout::firstDiagramRow + static_cast<int>(layout::diagramLines.size()) - 1, 24);
}

TEST(Layout, LeftTextsStayClearOfTheDiagram) {
  for (const std::string_view line : layout::leftTexts) EXPECT_LT(line.size(), 45u) << line;
  EXPECT_LE(layout::credit.size(), 44u);
  // Indented like the subtitle.
  EXPECT_TRUE(layout::credit.starts_with("      "));
  EXPECT_NE(layout::credit[6], ' ');
  EXPECT_EQ(layout::leftTexts.front(), "    Graphic Equaliser Gyrator Circuit");
  EXPECT_EQ(layout::leftTexts.back(), "  ~~~~~~~~~~~~~");
}

// The main loop's drawing: cleared, then every line after tabTo, the last
// one without an end of line.
TEST(Layout, DrawnDiagramStandsInRows3To24WithoutScrolling) {
  console::TextScreen screen(25, 1);
  screen.setColours(layout::runForeground, layout::runBackground);
  screen.clearScreen();
  // Sampled after the clearing, so that only scrolls caused by the drawing count.
  const auto scrolls = screen.frame().windowScrolls;
  calculator::drawDiagram(screen);

  EXPECT_EQ(screen.frame().windowScrolls, scrolls);
  EXPECT_EQ(screen.rowText(1), std::string(80, ' '));
  EXPECT_EQ(screen.rowText(2), std::string(80, ' '));
  for (std::size_t i = 0; i < layout::diagramLines.size(); ++i) {
    const int row = layout::firstDiagramRow + static_cast<int>(i);
    const std::string line(layout::diagramLines[i]);
    // 44 blanks put the line at column 45. The padding is an unsigned subtraction, so a line may
    // have at most 36 characters; one of 30 gives 44 + 30 + 6 = 80.
    const std::string expected = std::string(44, ' ') + line + std::string(36 - line.size(), ' ');
    EXPECT_EQ(screen.rowText(row), expected) << "row " << row;
  }
  for (const base::Cell cell : screen.frame().cells) EXPECT_EQ(cell.attribute, 0x17);
}

// The screen calls of each diagram line, as the drawing makes them.
void drawDiagramCallByCall(console::TextScreen& screen) {
  screen.locate(layout::firstDiagramRow, 1, 0);
  for (std::size_t i = 0; i < layout::diagramLines.size(); ++i) {
    screen.tabTo(layout::diagramColumn);
    screen.writeText(layout::diagramLines[i]);
    // An end of line after the last line, on row 24, would scroll the window.
    if (i + 1 < layout::diagramLines.size()) screen.endLine();
  }
}

// A transcript gets the same bytes whichever way the lines go out, and the
// text after them starts in the same column, in both encodings and from a
// line that starts anywhere.
TEST(Layout, DrawnDiagramGoesToATranscriptAsItsScreenCallsWriteIt) {
  for (const auto encoding : {console::TranscriptEncoding::cp437CrLf, console::TranscriptEncoding::utf8Lf}) {
    // The two line-drawing bytes become three bytes each in UTF-8, so byte count and column differ
    // there; the 50 letters already stand past the diagram's column.
    for (const std::string& before :
         {std::string(), std::string("\xc4\xc4"), std::string("  C1 = 53.051nF"), std::string(50, 'a')}) {
      SCOPED_TRACE(std::string(before.size(), '.') + (encoding == console::TranscriptEncoding::utf8Lf ? " UTF-8" : ""));
      console::RedirectedOutput drawnOut(nullptr, encoding);
      console::RedirectedOutput calledOut(nullptr, encoding);
      console::TextScreen drawn(1, 1, &drawnOut);
      console::TextScreen called(1, 1, &calledOut);
      drawn.writeText(before);
      called.writeText(before);
      calculator::drawDiagram(drawn);
      drawDiagramCallByCall(called);
      // Text written afterwards makes a difference in the column the two drawings left behind
      // visible in the bytes.
      drawn.writeText(std::string(20, 'x'));
      called.writeText(std::string(20, 'x'));
      EXPECT_EQ(drawnOut.pending(), calledOut.pending());
      EXPECT_EQ(drawnOut.column(), calledOut.column());
    }
  }
}

}  // namespace
