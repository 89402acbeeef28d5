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
#include "tools/screen_svg.hpp"

namespace {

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
  constexpr std::array<std::pair<std::string_view, char>, 3> escapes{{{"\\-", '-'}, {"\\(aq", '\''}, {"\\e", '\\'}}};
  const std::string page = readSourceFile("docs/gyrator.1");
  std::string text;
  for (std::size_t at = 0; at < page.size();) {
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

std::string_view versionNumber() {
  constexpr std::string_view stamp = app::versionString;
  constexpr std::string_view name = "gyrator ";
  static_assert(stamp.starts_with(name));
  return stamp.substr(name.size());
}

TEST(ManualPage, CarriesTheVersionTheBuildStamps) {
  const std::string page = readSourceFile("docs/gyrator.1");
  const std::regex titleLine(R"re(\n\.TH GYRATOR 1 \S+ "([^"]*)")re");
  std::smatch title;
  ASSERT_TRUE(std::regex_search(page, title, titleLine)) << "no .TH line with a source field";
  EXPECT_EQ(title[1].str(), app::versionString);

  // Every other mention of a version must follow the stamp too.
  const std::regex version(R"(\d+\.\d+\.\d+)");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), version); it != std::sregex_iterator(); ++it)
    EXPECT_EQ(it->str(), versionNumber()) << "at offset " << it->position();
}

// A session the manual page shows, and the lines it quotes from it.
struct DocumentedSession {
  std::string_view name;
  std::string_view input;
  int status;
  std::vector<std::string_view> quoted;
};

TEST(ManualPage, SessionsItShowsAreWhatTheProgramDoes) {
  const std::string page = manualText();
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
    ASSERT_FALSE(result.signalled || result.timedOut);
    EXPECT_EQ(result.exitStatus, session.status);
    for (std::string_view line : session.quoted) {
      EXPECT_NE(result.output.find(line), std::string::npos) << "the program does not show: " << line;
      EXPECT_NE(page.find(line), std::string::npos) << "the manual page does not show: " << line;
    }
  }
  // The batch example's command types exactly the batch example's keys.
  EXPECT_NE(page.find(R"(printf '8\r\r\r\rN\r' | gyrator > out.txt)"), std::string::npos);
  EXPECT_NE(page.find(R"(printf '8\n\n\n\nN\n' | gyrator --utf8 > out.txt)"), std::string::npos);
}

// The repeat question takes its answer as a line: a Y not yet followed by
// Enter starts nothing, and the documents say so; the break key's prompt is
// quoted where the key is described.
TEST(Documents, TellThatTheRepeatAnswerEndsWithEnterAndWhatTheBreakKeyWaitsFor) {
  const testing_support::ProgramResult unended = testing_support::runBatch("\r\r\r\rY");
  EXPECT_EQ(unended.exitStatus, 1);
  EXPECT_NE(unended.output.find("Input past end of file"), std::string::npos);
  const testing_support::ProgramResult ended = testing_support::runBatch("\r\r\r\ry\r\r\r\r\rn\r");
  EXPECT_EQ(ended.exitStatus, 0);

  const std::string readme = readSourceFile("README.md");
  const std::string manual = manualText();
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

std::string rowText(const base::Frame& frame, int row) {
  std::string text;
  for (int column = 1; column <= base::screenColumns; ++column)
    text += static_cast<char>(frame.at(row, column).character);
  return text;
}

TEST(ScreenPicture, IsTakenAtTheRepeatQuestionWithTheDefaultResults) {
  const base::Frame frame = tools::firstResultScreen();
  EXPECT_TRUE(rowText(frame, 18).starts_with("  C1 = 53.051nF "));
  EXPECT_TRUE(rowText(frame, 19).starts_with("  C2 = 4.7746nF "));
  EXPECT_TRUE(rowText(frame, 21).starts_with("  Inductance of Gyrator = 477.46mH "));
  EXPECT_TRUE(rowText(frame, 23).starts_with("  Calculate Another (Y/N) ? "));
  // Waiting for the answer: the edit cursor behind the question.
  EXPECT_EQ(frame.cursorRow, 23);
  EXPECT_EQ(frame.cursorColumn, 29);
  EXPECT_EQ(frame.cursorShape, base::CursorShape::underline);
}

TEST(ScreenPicture, CheckedInPictureIsWhatTheCalculatorDraws) {
  const std::string drawn = tools::frameToSvg(tools::firstResultScreen());
  const std::string checkedIn = readSourceFile("docs/screen.svg");
  EXPECT_TRUE(drawn == checkedIn) << "docs/screen.svg is out of date; redraw it with "
                                     "`cmake --build <build dir> --target update_screen_picture`";
}

TEST(ScreenPicture, DrawsCellsInThePcColours) {
  base::Frame frame;
  for (base::Cell& cell : frame.cells) cell = {' ', 0x17};
  frame.at(1, 1) = {'<', 0x4E};  // yellow on red
  frame.at(1, 2) = {'&', 0x4E};
  frame.at(1, 3) = {0xC4, 0xC7};  // light grey on red, blinking: a picture shows no blink
  frame.at(2, 1) = {'a', 0x17};
  frame.at(2, 2) = {'b', 0x17};
  frame.cursorRow = 25;
  frame.cursorColumn = 80;
  frame.cursorShape = base::CursorShape::block;
  const std::string svg = tools::frameToSvg(frame);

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
