// The documents tell the truth: the manual page carries the version that the
// build stamps and shows sessions as the program really runs them, and the
// picture of the screen in the README is what the calculator draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/version.hpp"
#include "base/frame.hpp"
#include "support/run_program.hpp"
#include "support/xml_check.hpp"
#include "tools/screen_svg.hpp"

namespace {

// Reads in binary, so the tests compare the file's exact bytes, line ends included. A file that
// cannot be opened records a failure but does not stop the test: the caller gets an empty string,
// and its searches then fail as well.
std::string readSourceFile(std::string_view relative) {
  const std::string path = std::string(GYRATOR_SOURCE_DIR) + "/" + std::string(relative);
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The manual page with the escapes of its examples turned back into the
// characters a user sees and types.
std::string manualText() {
  // Only these three escapes are turned back. Font changes such as \fB stay in the text, so
  // phrases looked up in it must spell them out.
  constexpr std::array<std::pair<std::string_view, char>, 3> escapes{{{"\\-", '-'}, {"\\(aq", '\''}, {"\\e", '\\'}}};
  const std::string page = readSourceFile("docs/gyrator.1");
  std::string text;
  for (std::size_t at = 0; at < page.size();) {
    // No escape is the start of another, so the order of the table does not matter. A match adds
    // one character and skips the whole escape: \(aq adds ' and moves on by 4. The backslash that
    // \e yields is not scanned again, so \e- becomes \- and stays so.
    const auto escape = std::find_if(escapes.begin(), escapes.end(), [&](const auto& e) {
      return std::string_view(page).substr(at).starts_with(e.first);
    });
    if (escape == escapes.end()) {
      text += page[at++];
    } else {
      text += escape->second;
      at += escape->first.size();
    }
  }
  return text;
}

// Cuts the program's name off the stamp; a stamp that begins otherwise stops the build at the
// static_assert. The returned view points into app::versionString and owns nothing.
std::string_view versionNumber() {
  constexpr std::string_view stamp = app::versionString;
  constexpr std::string_view name = "gyrator ";
  static_assert(stamp.starts_with(name));
  return stamp.substr(name.size());
}

TEST(ManualPage, CarriesTheVersionTheBuildStamps) {
  const std::string page = readSourceFile("docs/gyrator.1");
  // The raw string needs its own delimiter because the pattern contains )" itself, which would end
  // a plain one. The leading \n means that .TH must start a line other than the first.
  const std::regex titleLine(R"re(\n\.TH GYRATOR 1 \S+ "([^"]*)")re");
  std::smatch title;
  // Must be an ASSERT: without a match there is no first group to compare below.
  ASSERT_TRUE(std::regex_search(page, title, titleLine)) << "no .TH line with a source field";
  EXPECT_EQ(title[1].str(), app::versionString);

  // Every other mention of a version must follow the stamp too.
  const std::regex version(R"(\d+\.\d+\.\d+)");
  // Three numbers joined by dots count as a version wherever they stand in the page, so other text
  // of that shape would fail here too.
  for (auto it = std::sregex_iterator(page.begin(), page.end(), version); it != std::sregex_iterator(); ++it)
    EXPECT_EQ(it->str(), versionNumber()) << "at offset " << it->position();
}

// A session the manual page shows, and the lines it quotes from it.
struct DocumentedSession {
  std::string_view name;
  // The keys as the program receives them on its input, with \r or \n for Enter.
  std::string_view input;
  int status;
  // Fragments rather than whole lines: each is searched for both in the program's output and in
  // the manual page, so neither can change alone.
  std::vector<std::string_view> quoted;
};

TEST(ManualPage, SessionsItShowsAreWhatTheProgramDoes) {
  const std::string page = manualText();
  // Four answers, empty for the default, then the repeat question. The figures can be checked
  // against the defaults: raising Q from 3 to 8 takes C1 to 3/8 (53.051 to 19.894) and C2 and the
  // inductance to 8/3 (477.46 to 1273.2). In the resistor session, Y leads into a second pass of
  // four empty answers before N ends it.
  const std::array<DocumentedSession, 10> sessions{{
      {"defaults",
       "\r\r\r\rN\r",
       0,
       {"  C1 = 53.051nF", "  C2 = 4.7746nF", "  Inductance of Gyrator = 477.46mH", "  Calculate Another (Y/N) ?"}},
      {"batch example",
       "8\r\r\r\rN\r",
       0,
       {"  Q = [3] ? 8", "  C1 = 19.894nF", "  C2 = 12.732nF", "  Inductance of Gyrator = 1273.2mH"}},
      {"batch example with Unix line ends",
       "8\n\n\n\nN\n",
       0,
       {"  Q = [3] ? 8", "  C1 = 19.894nF", "  C2 = 12.732nF", "  Inductance of Gyrator = 1273.2mH"}},
      {"whole integer part", "\r0.1\r\r\r\rN\r", 0, {"Inductance of Gyrator = 4774648mH"}},
      {"exponent kept", "\r1000000\r\r\r\rN\r", 0, {"C1 = 5.3051D-02nF"}},
      {"overflow in the first pass", "1e400\rN\r", 0, {"Invalid Value Entered"}},
      {"type mismatch in the first pass", "2.5%\rN\r", 0, {"Invalid Value Entered"}},
      {"resistor too large for ohms", "\r\r2e305\r\rY\r\r\r\r\rN\r", 0, {"Invalid Value Entered", "[2D+305]"}},
      {"input ends", "", 1, {"Input past end of file"}},
      {"break", "\x03", 130, {"*Break*"}},
  }};
  for (const DocumentedSession& session : sessions) {
    SCOPED_TRACE(session.name);
    const testing_support::ProgramResult result = testing_support::runBatch(session.input);
    // Ends the whole test, not just this session: the status and output checks below are meant for
    // a program that ended by itself.
    ASSERT_FALSE(result.signalled || result.timedOut);
    EXPECT_EQ(result.exitStatus, session.status);
    for (std::string_view line : session.quoted) {
      EXPECT_NE(result.output.find(line), std::string::npos) << "the program does not show: " << line;
      EXPECT_NE(page.find(line), std::string::npos) << "the manual page does not show: " << line;
    }
  }
  // The batch example's command types exactly the batch example's keys.
  EXPECT_NE(page.find(R"(printf '8\r\r\r\rN\r' | gyrator > out.txt)"), std::string::npos);
  // In a raw string \n is a backslash and an n, as the user types it for printf. It matches
  // because manualText has already turned \e and \(aq into the plain characters.
  EXPECT_NE(page.find(R"(printf '8\n\n\n\nN\n' | gyrator --utf8 > out.txt)"), std::string::npos);
}

// The repeat question takes its answer as a line: a Y not yet followed by
// Enter starts nothing, and the documents say so; the break key's prompt is
// quoted where the key is described.
TEST(Documents, TellThatTheRepeatAnswerEndsWithEnterAndWhatTheBreakKeyWaitsFor) {
  // Four empty answers reach the repeat question; the input then ends after Y without Enter, which
  // gives the same status 1 as input that is empty from the start.
  const testing_support::ProgramResult unended = testing_support::runBatch("\r\r\r\rY");
  EXPECT_EQ(unended.exitStatus, 1);
  EXPECT_NE(unended.output.find("Input past end of file"), std::string::npos);
  // Lower-case answers count too: y with Enter runs a second pass of four defaults, and n with
  // Enter ends with status 0.
  const testing_support::ProgramResult ended = testing_support::runBatch("\r\r\r\ry\r\r\r\r\rn\r");
  EXPECT_EQ(ended.exitStatus, 0);

  const std::string readme = readSourceFile("README.md");
  const std::string manual = manualText();
  // The manual's phrases include its line breaks and \fB font changes, so rewrapping those
  // paragraphs means changing the phrases here. Pointers, not copies, let the failure message tell
  // the documents apart by address.
  const std::array<std::pair<const std::string*, std::string_view>, 6> quoted{{
      {&readme, "Y and Enter starts the next"},
      {&readme, "N and Enter clears the screen"},
      {&readme,
       "| Ctrl+C | Ctrl+Break | stops the program: `*Break*`, then, when input and output are both the "
       "terminal, \"Hit any key to return to system\" waits for a key; exit status 130 |"},
      {&manual, ".B Y\nand Enter starts another calculation"},
      {&manual, ".B N\nand Enter clears the screen"},
      {&manual,
       "Stops the program: it writes \\fB*Break*\\fR and, when standard input and\noutput are both the "
       "terminal, \\fBHit any key to return to system\\fR, waits\nfor a key"},
  }};
  for (const auto& [document, phrase] : quoted)
    EXPECT_NE(document->find(phrase), std::string::npos)
        << (document == &readme ? "README.md" : "gyrator.1") << " does not say: " << phrase;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the \n, and a final one adds no empty line. A \r would stay, and the marker
  // lines compared whole would then no longer match.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

constexpr std::string_view tableHeader = "| What | Measured | Beside it | Goal | Met |";
constexpr std::string_view tableRule = "|---|---|---|---|---|";

// The rule line needs no test of its own, since it starts with "|-" and not "| ". The header does
// start that way and is excluded by name.
bool isFigureRow(std::string_view line) { return line.starts_with("| ") && line != tableHeader; }

// The rows of docs/performance.md's measured tables, as bench/run-all.sh
// writes them; each table's name with its rows.
std::vector<std::pair<std::string, std::vector<std::string>>> measuredTables() {
  constexpr std::string_view begins = "<!-- bench/run-all.sh writes this table: ";
  std::vector<std::pair<std::string, std::vector<std::string>>> tables;
  bool inside = false;
  for (const std::string& line : linesOf(readSourceFile("docs/performance.md"))) {
    if (line.starts_with(begins)) {
      // The 4 is the length of the closing " -->", so a marker ending in "table: native -->" gives
      // the name "native".
      tables.emplace_back(line.substr(begins.size(), line.size() - begins.size() - 4), std::vector<std::string>{});
      inside = true;
    } else if (line == "<!-- end of the table -->") {
      inside = false;
    } else if (isFigureRow(line)) {
      EXPECT_TRUE(inside) << "a figure outside the measured tables: " << line;
      // The test is needed although the line above expects it: EXPECT carries on, and back() on an
      // empty list is undefined. Once inside is true, a table has been added.
      if (inside) tables.back().second.push_back(line);
    }
  }
  EXPECT_FALSE(inside) << "a table without its end";
  return tables;
}

// A row's cells, the escaped | kept inside its cell.
std::vector<std::string> cellsOf(std::string_view row) {
  std::vector<std::string> cells;
  std::string cell;
  // Starts at 1 to skip the row's opening bar. A cell is stored when its closing bar is met,
  // blanks included, so "| a | b |" gives " a " and " b ", and text after the last bar is dropped.
  for (std::size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      cell += "\\|";
      ++i;
    } else if (row[i] == '|') {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return cells;
}

TEST(Performance, EveryFigureIsInATableTheBenchmarksWrite) {
  const auto tables = measuredTables();
  std::vector<std::string> names;
  for (const auto& [name, rows] : tables) {
    names.push_back(name);
    EXPECT_FALSE(rows.empty()) << "table " << name;
    for (const std::string& row : rows) {
      const std::vector<std::string> cells = cellsOf(row);
      // Five cells, as in tableHeader; the ASSERT also guards cells[4] below.
      ASSERT_EQ(cells.size(), 5u) << row;
      EXPECT_TRUE(cells[4] == " PASS " || cells[4] == " FAIL " || cells[4] == "  ") << row;
    }
  }
  // Compares names and order exactly, and so also fails when no table was found and the loop
  // checked nothing.
  EXPECT_EQ(names, (std::vector<std::string>{"native", "page"}));
}

// Other documents quote rows of those tables by their first cell, and
// nothing else: bench/run-all.sh writes the rows anew with the tables.
TEST(Performance, QuotedFiguresAreRowsOfTheMeasuredTables) {
  std::vector<std::string> measured;
  for (const auto& table : measuredTables()) measured.insert(measured.end(), table.second.begin(), table.second.end());
  for (const std::string_view document : {"README.md", "docs/web-page.md", "docs/EQUALISER.md", "docs/parts.md"}) {
    SCOPED_TRACE(document);
    int quoted = 0;
    bool inside = false;
    for (const std::string& line : linesOf(readSourceFile(document))) {
      if (line == "<!-- rows of docs/performance.md, kept by bench/run-all.sh -->") {
        inside = true;
      } else if (line == "<!-- end of the rows -->") {
        inside = false;
      } else if (inside && line != tableHeader && line != tableRule) {
        // Whole lines are compared, so a row must match to the last blank. An empty line between
        // the markers counts as a quoted row and fails.
        ++quoted;
        EXPECT_NE(std::find(measured.begin(), measured.end(), line), measured.end())
            << "not a row of docs/performance.md: " << line;
      }
    }
    // Without this, a document that lost its markers would pass with nothing checked.
    EXPECT_GT(quoted, 0) << "no rows quoted";
  }
}

// Rows and columns count from 1. Each cell gives one byte, its character code unconverted, so
// offset n in the text is column n + 1.
std::string rowText(const base::Frame& frame, int row) {
  std::string text;
  for (int column = 1; column <= base::screenColumns; ++column)
    text += static_cast<char>(frame.at(row, column).character);
  return text;
}

TEST(ScreenPicture, IsTakenAtTheRepeatQuestionWithTheDefaultResults) {
  const base::Frame frame = tools::firstResultScreen();
  // The blank after the unit makes sure that the value ends there.
  EXPECT_TRUE(rowText(frame, 18).starts_with("  C1 = 53.051nF "));
  EXPECT_TRUE(rowText(frame, 19).starts_with("  C2 = 4.7746nF "));
  EXPECT_TRUE(rowText(frame, 21).starts_with("  Inductance of Gyrator = 477.46mH "));
  EXPECT_TRUE(rowText(frame, 23).starts_with("  Calculate Another (Y/N) ? "));
  // Waiting for the answer: the edit cursor behind the question.
  EXPECT_EQ(frame.cursorRow, 23);
  // The question with its two leading blanks and one trailing blank takes 28 columns, so the
  // cursor waits in column 29.
  EXPECT_EQ(frame.cursorColumn, 29);
  EXPECT_EQ(frame.cursorShape, base::CursorShape::underline);
}

TEST(ScreenPicture, CheckedInPictureIsWhatTheCalculatorDraws) {
  const std::string drawn = tools::frameToSvg(tools::firstResultScreen());
  const std::string checkedIn = readSourceFile("docs/screen.svg");
  EXPECT_TRUE(drawn == checkedIn) << "docs/screen.svg is out of date; redraw it with "
                                     "`cmake --build <build dir> --target update_screen_picture`";
}

// The README's picture as every common renderer draws it: well-formed; each
// text that holds blanks keeps them itself (Chromium and ImageMagick take
// xml:space from the text alone); each font attribute names one font
// (ImageMagick reads no list).
TEST(ScreenPicture, CheckedInPictureKeepsItsBlanksInEveryRenderer) {
  const std::string svg = readSourceFile("docs/screen.svg");
  EXPECT_TRUE(testing_support::isWellFormedXml(svg));
  std::size_t blanks = 0;
  for (std::size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) {
    const std::size_t close = svg.find('>', at);
    const std::string tag = svg.substr(at, close - at);
    const std::string text = svg.substr(close + 1, svg.find("</text>", close) - close - 1);
    // Only runs of two or more blanks matter, as a single blank between words survives without
    // xml:space.
    if (text.find("  ") == std::string::npos) continue;
    ++blanks;
    EXPECT_NE(tag.find(" xml:space=\"preserve\""), std::string::npos) << tag << ">" << text;
  }
  // Keeps the loop from passing on a picture in which it found hardly any such text.
  EXPECT_GT(blanks, 5u);
  for (std::size_t at = svg.find(" font-family=\""); at != std::string::npos;
       at = svg.find(" font-family=\"", at + 1)) {
    // 14 is the length of the searched text up to and including the opening quote, so from is the
    // first character of the value.
    const std::size_t from = at + 14;
    EXPECT_EQ(svg.substr(from, svg.find('"', from) - from).find(','), std::string::npos);
  }
}

TEST(ScreenPicture, DrawsCellsInThePcColours) {
  base::Frame frame;
  for (base::Cell& cell : frame.cells) cell = {' ', 0x17};
  frame.at(1, 1) = {'<', 0x4E};  // yellow on red
  frame.at(1, 2) = {'&', 0x4E};
  frame.at(1, 3) = {0xC4, 0xC7};  // light grey on red, blinking: a picture shows no blink
  frame.at(2, 1) = {'a', 0x17};
  frame.at(2, 2) = {'b', 0x17};
  // The last cell of the screen. Cells are 9 by 16, so it starts at x = 79 * 9 = 711 and y = 24 *
  // 16 = 384; the block cursor fills its lower half, from 392 to 400.
  frame.cursorRow = 25;
  frame.cursorColumn = 80;
  frame.cursorShape = base::CursorShape::block;
  const std::string svg = tools::frameToSvg(frame);

  // The three red cells share one rectangle of 3 * 9 = 27 although their attributes differ, since
  // blinking is left out. The two yellow characters share one text with an x for each. The line
  // character at x = 18 has no fill of its own, because light grey is set once on the enclosing
  // element.
  const std::array<std::string_view, 6> parts{
      R"(<rect x="0" y="0" width="720" height="400" fill="#0000AA"/>)",
      R"(<rect x="0" y="0" width="27" height="16" fill="#AA0000"/>)",
      R"(fill="#AAAAAA" xml:space="preserve">)",
      R"(<text x="0 9" y="12" fill="#FFFF55">&lt;&amp;</text>)",
      R"(<text x="18" y="12">─</text>)",
      R"(<rect x="711" y="392" width="9" height="8" fill="#AAAAAA"/>)",
  };
  for (std::string_view part : parts) EXPECT_NE(svg.find(part), std::string::npos) << part << "\nin\n" << svg;
}

}  // namespace
