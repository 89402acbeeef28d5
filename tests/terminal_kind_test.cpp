// What the environment says about the terminal: its colours and whether
// erasing fills with the current background; and the user's choice of colours.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.hpp"
#include "protocol/terminal_kind.hpp"

namespace {

using protocol::ColourDepth;
using protocol::TerminalAnswers;
using protocol::TerminalEnvironment;

// One row of the first table: the first four fields are what the environment says, the last two
// what the two functions under test must make of it. The rows carry the environment themselves, so
// the variables of the shell that runs the tests play no part.
struct KindCase {
  std::string_view term;
  std::string_view colorTerm;
  bool screen;
  bool tmux;
  ColourDepth colours;
  // Expected from eraseFillsBackgroundFor: true where an erase fills with the current background,
  // false where blanks have to be written instead.
  bool bce;
};

// Checks colour depth and erasing on the same environment, with both version marks left empty, so
// that only TERM, COLORTERM and the two multiplexer flags can decide.
TEST(TerminalKind, ColoursAndEraseFromTheEnvironment) {
  // Near-equal names mark the limits of the name matching: "st" and "st-256color" give direct
  // colour, but "stterm-256color" gives 256 and "sterm" basic with no background erase, so a bare
  // prefix test for "st" would fail here. The flags matter as much as the names: "screen" with
  // "truecolor" is direct under tmux and basic under GNU screen.
  constexpr std::array cases = {
      KindCase{"xterm-256color", "truecolor", false, false, ColourDepth::direct, true},  // VTE, kitty, alacritty
      KindCase{"xterm-256color", "", false, false, ColourDepth::indexed256, true},
      KindCase{"xterm", "", false, false, ColourDepth::basic, true},
      KindCase{"xterm-kitty", "truecolor", false, false, ColourDepth::direct, true},
      KindCase{"alacritty", "24bit", false, false, ColourDepth::direct, true},
      KindCase{"st-256color", "", false, false, ColourDepth::direct, true},
      KindCase{"st", "", false, false, ColourDepth::direct, true},
      KindCase{"stterm-256color", "", false, false, ColourDepth::indexed256, true},
      KindCase{"rxvt-unicode-256color", "", false, false, ColourDepth::indexed256, true},
      KindCase{"xterm-direct", "", false, false, ColourDepth::direct, true},
      KindCase{"linux", "", false, false, ColourDepth::basic, true},
      // tmux: erases in the background; passes 24-bit on or approximates it.
      KindCase{"screen", "truecolor", false, true, ColourDepth::direct, true},
      KindCase{"tmux-256color", "", false, true, ColourDepth::indexed256, true},
      // GNU screen: no bce without defbce, no 24-bit colour whatever COLORTERM says.
      KindCase{"screen", "truecolor", true, false, ColourDepth::basic, false},
      KindCase{"screen-256color", "", true, false, ColourDepth::indexed256, false},
      KindCase{"xterm-256color", "truecolor", true, false, ColourDepth::indexed256, false},
      KindCase{"screen.xterm-256color", "", false, false, ColourDepth::indexed256, false},  // over ssh
      // Anything not known gets written blanks.
      KindCase{"vt220", "", false, false, ColourDepth::basic, false},
      KindCase{"dumb", "", false, false, ColourDepth::basic, false},
      KindCase{"", "", false, false, ColourDepth::basic, false},
      KindCase{"sterm", "", false, false, ColourDepth::basic, false},
  };
  for (const KindCase& c : cases) {
    // Filled by position: TERM, COLORTERM, the screen flag, the tmux flag, then the XTerm and
    // mlterm versions. Swapping two fields of the same type in the struct would still compile and
    // quietly change what each row means.
    const TerminalEnvironment e{c.term, c.colorTerm, c.screen, c.tmux, {}, {}};
    // The loop checks every row on the same source lines, so the trace is what tells which row
    // failed.
    SCOPED_TRACE(std::string(c.term) + " " + std::string(c.colorTerm) + (c.screen ? " in screen" : "") +
                 (c.tmux ? " in tmux" : ""));
    EXPECT_EQ(protocol::colourDepthFor(e), c.colours);
    EXPECT_EQ(protocol::eraseFillsBackgroundFor(e), c.bce);
  }
}

// COLORTERM is empty throughout, so a depth above what TERM gives can only come from a version
// mark.
TEST(TerminalKind, ColoursFromTheTerminalsOwnMarks) {
  struct Case {
    std::string_view term;
    std::string_view xtermVersion;
    std::string_view mltermVersion;
    bool screen;
    bool tmux;
    ColourDepth colours;
  };
  // 331 is the lowest version here that gives direct colour; with 330 the depth falls back to
  // TERM, 256 for "xterm-256color" and basic for "xterm". A mark with no digits, no closing
  // bracket, a number too large for 32 bits or another spelling counts as none. The mlterm mark
  // raises the depth to 256 only together with TERM "mlterm".
  constexpr std::array cases = {
      Case{"xterm", "XTerm(379)", "", false, false, ColourDepth::direct},
      Case{"xterm-256color", "XTerm(331)", "", false, false, ColourDepth::direct},
      Case{"xterm-256color", "XTerm(330)", "", false, false, ColourDepth::indexed256},  // before 24-bit colour
      Case{"xterm", "XTerm(330)", "", false, false, ColourDepth::basic},
      Case{"xterm", "XTerm(", "", false, false, ColourDepth::basic},
      Case{"xterm", "XTerm(379", "", false, false, ColourDepth::basic},
      Case{"xterm", "XTerm(99999999999)", "", false, false, ColourDepth::basic},
      Case{"xterm", "xterm 379", "", false, false, ColourDepth::basic},
      // Inherited by a terminal started from XTerm's shell, or by a multiplexer's panes.
      Case{"rxvt-unicode-256color", "XTerm(379)", "", false, false, ColourDepth::indexed256},
      Case{"rxvt-unicode", "XTerm(379)", "", false, false, ColourDepth::basic},
      Case{"screen", "XTerm(379)", "", false, true, ColourDepth::basic},
      Case{"screen", "XTerm(379)", "", true, false, ColourDepth::basic},
      Case{"mlterm", "", "3.9.0", false, false, ColourDepth::indexed256},
      Case{"mlterm", "", "", false, false, ColourDepth::basic},
      Case{"xterm", "", "3.9.0", false, false, ColourDepth::basic},
      Case{"screen", "", "3.9.0", true, false, ColourDepth::basic},
  };
  for (const Case& c : cases) {
    const TerminalEnvironment e{c.term, "", c.screen, c.tmux, c.xtermVersion, c.mltermVersion};
    SCOPED_TRACE(std::string(c.term) + " XTERM_VERSION=" + std::string(c.xtermVersion) +
                 " MLTERM=" + std::string(c.mltermVersion));
    EXPECT_EQ(protocol::colourDepthFor(e), c.colours);
  }
}

TEST(TerminalKind, ColoursChosenOnTheCommandLine) {
  struct Case {
    std::vector<std::string_view> args;
    bool accepted;
    // Empty in an accepted row means auto: no depth is forced. In a rejected row it is not
    // compared.
    std::optional<ColourDepth> colours;
  };
  // Not constexpr like the tables above, because the vectors in the rows allocate memory. The
  // value may follow an equals sign or be the next argument, its case matters, and a following
  // option such as "--utf8" is not taken as the value.
  const std::array cases = {
      Case{{"--colors=auto"}, true, std::nullopt},
      Case{{"--colors=24bit"}, true, ColourDepth::direct},
      Case{{"--colors=truecolor"}, true, ColourDepth::direct},
      Case{{"--colors=256"}, true, ColourDepth::indexed256},
      Case{{"--colors=16"}, true, ColourDepth::basic},
      Case{{"--colors", "256"}, true, ColourDepth::indexed256},
      Case{{"--colors", "16", "--utf8"}, true, ColourDepth::basic},
      Case{{"--colors="}, false, std::nullopt},
      Case{{"--colors=8"}, false, std::nullopt},
      Case{{"--colors=AUTO"}, false, std::nullopt},
      Case{{"--colors"}, false, std::nullopt},
      Case{{"--colors", "--utf8"}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    const app::CommandLine line = app::parseCommandLine(c.args);
    // Needs at least one argument in each row, since front() on an empty vector is undefined.
    SCOPED_TRACE(std::string(c.args.front()) + (c.args.size() > 1 ? " " + std::string(c.args[1]) : ""));
    if (c.accepted) {
      EXPECT_EQ(line.action, app::CommandLine::Action::runCalculator);
      // Expected for auto as well, where colours stays empty, so this flag alone shows that the
      // option was given.
      EXPECT_TRUE(line.options.coloursGiven);
      EXPECT_EQ(line.options.colours, c.colours);
    } else {
      EXPECT_EQ(line.action, app::CommandLine::Action::usageError);
      // Matches the list of values literally, so rewording or reordering it in the message breaks
      // this check.
      EXPECT_NE(line.error.find("auto, 24bit, 256, 16"), std::string::npos) << line.error;
    }
  }
  EXPECT_NE(app::helpText().find("--colors=WHEN"), std::string::npos);
}

TEST(TerminalKind, TheKeypadEnterSendsALineFeedInAlacrittyRunDirectlyAndUnderTmux) {
  struct Case {
    TerminalEnvironment environment;
    TerminalAnswers answers;
    bool lineFeed;
  };
  // Builds answers that hold nothing but the DA2 identity. A row with {} instead stands for a
  // terminal that gave no identity.
  const auto saying = [](int kind, int version) {
    TerminalAnswers answers;
    answers.identity = {kind, version};
    return answers;
  };
  const TerminalAnswers tmux = saying(84, 0);
  const TerminalAnswers xterm = saying(41, 379);
  // TERM, the tmux flag or the DA2 answer can each be enough for a line feed, but an answer
  // outweighs the flag: "xterm-256color" with the flag set and kind 41 expects false. GNU screen
  // expects false even with both flags set. A plain array lets the rows leave out the type's name.
  const Case cases[] = {
      {{"alacritty", "truecolor", false, false, "", ""}, {}, true},
      {{"alacritty-direct", "", false, false, "", ""}, {}, true},
      {{"alacritty", "", false, false, "", ""}, saying(0, 1700), true},
      {{"alacritty", "", false, true, "", ""}, {}, true},  // tmux's own keys
      {{"screen-256color", "", false, true, "", ""}, {}, true},
      {{"screen-256color", "", false, true, "", ""}, tmux, true},
      {{"tmux-256color", "", false, false, "", ""}, {}, true},  // over ssh: no TMUX
      {{"xterm-256color", "", false, false, "", ""}, tmux, true},
      // An XTerm started from a tmux pane inherits TMUX; its DA2 says XTerm.
      {{"xterm-256color", "", false, true, "", ""}, xterm, false},
      {{"screen", "", true, false, "", ""}, {}, false},
      {{"screen", "", true, true, "", ""}, saying(83, 40900), false},
      {{"xterm-256color", "truecolor", false, false, "", ""}, {}, false},
      {{"xterm-256color", "", false, false, "", ""}, xterm, false},
  };
  // The message names the row, for instance "xterm-256color TMUX DA2 41". The identity is read
  // only where there is one, as dereferencing an empty optional is undefined.
  for (const Case& c : cases)
    EXPECT_EQ(protocol::keypadEnterSendsLineFeedFor(c.environment, c.answers), c.lineFeed)
        << c.environment.term << (c.environment.inTmux ? " TMUX" : "")
        << (c.answers.identity ? " DA2 " + std::to_string((*c.answers.identity)[0]) : "");
}

}  // namespace
