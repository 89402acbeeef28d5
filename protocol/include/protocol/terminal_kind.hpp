#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/renderer.hpp"

namespace protocol {

// What the environment says about the terminal the program runs in.
struct TerminalEnvironment {
  std::string_view term;       // TERM
  std::string_view colorTerm;  // COLORTERM
  bool inGnuScreen = false;    // STY is set
  bool inTmux = false;         // TMUX is set
  // What XTerm and mlterm put in the environment of what they run
  // (XTERM_VERSION, "XTerm(379)"; MLTERM, "3.9.0"); empty when not set.
  std::string_view xtermVersion;
  std::string_view mltermVersion;
};

// Whether the environment says GNU screen: STY set, or screen's TERM outside tmux.
bool underGnuScreenFor(const TerminalEnvironment& environment);

// The colours the terminal takes: 24-bit where COLORTERM says so, or where
// XTerm (patch 331 and later) or st runs us directly; 256 where TERM says so, or
// where mlterm runs us directly; else the basic sixteen. GNU screen (4.x)
// takes no 24-bit colour whatever the terminal around it says.
ColourDepth colourDepthFor(const TerminalEnvironment& environment);

// Whether erasing is known to fill with the current background: true for the
// terminals that are known to do so (xterm and its kin, the Linux console,
// tmux), false for GNU screen and for anything not known.
bool eraseFillsBackgroundFor(const TerminalEnvironment& environment);

// The first number of a terminal's secondary device attributes (DA2,
// CSI > kind ; version ; ... c) for the terminals that name themselves there.
namespace terminalIdentity {
constexpr int vt220 = 1;  // kitty's, with a version of 4000 and on
constexpr int mlterm = 24;
constexpr int vte = 65;
constexpr int xterm = 41;
constexpr int gnuScreen = 83;
constexpr int tmux = 84;
constexpr int rxvtUnicode = 85;
}  // namespace terminalIdentity

// What a terminal said of itself and of its cursor when asked at start.
struct TerminalAnswers {
  std::optional<std::array<int, 2>> identity;      // DA2: kind, version
  std::optional<int> cursorStyle;                  // DECRQSS of DECSCUSR
  std::optional<std::array<int, 3>> cursorColour;  // OSC 12: red, green, blue, 0-65535
  // OSC 12 again after OSC 112: the terminal's own colour, which the one it
  // said is where nothing set another at run time.
  std::optional<std::array<int, 3>> ownCursorColour;
};

// Whether the terminal is asked for its own cursor colour (OSC 112, then
// OSC 12 ?): where it said a colour, run directly or under tmux, and is not
// mlterm (after an OSC 112 mlterm 3.9 shows none of the output that follows).
bool asksOwnCursorColour(const TerminalEnvironment& environment, const TerminalAnswers& answers);

// Whether the terminal's keypad Enter sends a line feed where its Return
// sends a carriage return: alacritty (0.11), run directly, and tmux (3.3a),
// whatever terminal is around it. tmux is known by its DA2 where the
// terminal answered one (TMUX is also inherited by a terminal started from
// a tmux pane), else by TMUX or its own TERM.
bool keypadEnterSendsLineFeedFor(const TerminalEnvironment& environment, const TerminalAnswers& answers = {});

// XTerm from patch 331 on, by its DA2 (41 ; patch): it takes 24-bit colour
// whatever TERM says (over ssh XTERM_VERSION does not come along).
bool identifiesDirectColourXterm(const TerminalAnswers& answers);

// Whether the terminal is GNU screen by its DA2: its cursor and the
// terminal's around it are asked through its pass-through (a device control
// string, whose contents it hands on) instead.
bool identifiesGnuScreen(const TerminalAnswers& answers);

// What the cursor is sent, by what the terminal (and, under GNU screen, the
// terminal around it) answered: its colour while the calculator runs and at
// every end, and the cursor style (DECSCUSR) that gives it back as found.
struct CursorPlan {
  std::string colourOn;   // after the start, and when the terminal is taken again
  std::string colourOff;  // at every end, and while stopped
  int style = 0;
  bool blockInOwnColour = false;  // TerminalAbilities::blockCursorInOwnColour
};
CursorPlan cursorPlanFor(const TerminalEnvironment& environment, const TerminalAnswers& answers,
                         const std::optional<TerminalAnswers>& outer);

// A colour choice by name: "auto" (nullopt: decided from the terminal),
// "24bit", "256" or "16"; anything else is not a choice (false).
bool parseColourChoice(std::string_view name, std::optional<ColourDepth>& choice);

}  // namespace protocol
