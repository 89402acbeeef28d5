#include "protocol/terminal_kind.hpp"

#include <algorithm>
#include <array>

namespace protocol {

namespace {

// Run directly in the terminal, not inside tmux or GNU screen.
bool outsideMultiplexers(const TerminalEnvironment& e) { return !e.inTmux && !e.inGnuScreen; }

// TERM names `family` itself or one of its kinds ("xterm", "xterm-256color").
bool termIsOf(std::string_view term, std::string_view family) {
  return term == family || (term.starts_with(family) && term.size() > family.size() && term[family.size()] == '-');
}

// XTerm's own mark, when TERM still names XTerm: a program started from an
// XTerm's shell in another terminal inherits XTERM_VERSION but not TERM.
// XTerm takes 24-bit colour from patch 331 on.
bool directlyInXtermWithDirectColour(const TerminalEnvironment& e) {
  constexpr std::string_view prefix = "XTerm(";
  if (!outsideMultiplexers(e) || !e.term.starts_with("xterm") || !e.xtermVersion.starts_with(prefix)) return false;
  int patch = 0;
  const std::string_view digits = e.xtermVersion.substr(prefix.size());
  std::size_t i = 0;
  for (; i < digits.size() && i < 6 && digits[i] >= '0' && digits[i] <= '9'; ++i)
    patch = patch * 10 + (digits[i] - '0');
  return i > 0 && i < digits.size() && digits[i] == ')' && patch >= 331;
}

// st takes 24-bit colour (from 0.8 on) and names itself only in TERM.
bool directlyInSt(const TerminalEnvironment& e) { return outsideMultiplexers(e) && termIsOf(e.term, "st"); }

// mlterm names itself in TERM and MLTERM; it takes the 256 colours (and
// shows 24-bit colour as its default background, so that is not sent).
bool directlyInMlterm(const TerminalEnvironment& e) {
  return outsideMultiplexers(e) && e.term == "mlterm" && !e.mltermVersion.empty();
}

}  // namespace

bool underGnuScreenFor(const TerminalEnvironment& e) {
  // screen's own TERM without tmux's mark is GNU screen too (over ssh, say).
  return e.inGnuScreen || (!e.inTmux && e.term.starts_with("screen"));
}

ColourDepth colourDepthFor(const TerminalEnvironment& e) {
  const bool screen = underGnuScreenFor(e);
  if (!screen && (e.colorTerm == "truecolor" || e.colorTerm == "24bit")) return ColourDepth::direct;
  if (!screen && e.term.ends_with("-direct")) return ColourDepth::direct;
  if (directlyInXtermWithDirectColour(e) || directlyInSt(e)) return ColourDepth::direct;
  if (e.term.find("256color") != std::string_view::npos || directlyInMlterm(e)) return ColourDepth::indexed256;
  return ColourDepth::basic;
}

bool eraseFillsBackgroundFor(const TerminalEnvironment& e) {
  if (underGnuScreenFor(e)) return false;
  if (e.inTmux) return true;
  constexpr std::array<std::string_view, 17> families = {
      "xterm",     "rxvt", "urxvt",   "st",   "stterm", "vte",   "gnome",  "konsole", "kitty",
      "alacritty", "foot", "wezterm", "tmux", "linux",  "putty", "mlterm", "iterm",
  };
  return std::any_of(families.begin(), families.end(),
                     [&](std::string_view family) { return termIsOf(e.term, family); });
}

namespace {

bool identifiedAs(const TerminalAnswers& answers, int identity) {
  return answers.identity && (*answers.identity)[0] == identity;
}

bool directlyInAlacritty(const TerminalEnvironment& e) {
  return outsideMultiplexers(e) && termIsOf(e.term, "alacritty");
}

// tmux sends its keypad Enter to the pane as a line feed, as it does Ctrl+J.
bool inTmux(const TerminalEnvironment& e, const TerminalAnswers& answers) {
  if (answers.identity) return identifiedAs(answers, terminalIdentity::tmux);
  return (e.inTmux && !e.inGnuScreen) || termIsOf(e.term, "tmux");
}

}  // namespace

bool keypadEnterSendsLineFeedFor(const TerminalEnvironment& e, const TerminalAnswers& answers) {
  return directlyInAlacritty(e) || inTmux(e, answers);
}

bool identifiesDirectColourXterm(const TerminalAnswers& answers) {
  return identifiedAs(answers, terminalIdentity::xterm) && (*answers.identity)[1] >= 331;
}

bool identifiesGnuScreen(const TerminalAnswers& answers) { return identifiedAs(answers, terminalIdentity::gnuScreen); }

bool asksOwnCursorColour(const TerminalEnvironment& e, const TerminalAnswers& answers) {
  const bool mlterm = identifiedAs(answers, terminalIdentity::mlterm) || !e.mltermVersion.empty();
  return answers.cursorColour && !mlterm && !identifiesGnuScreen(answers) && !underGnuScreenFor(e);
}

namespace {

// OSC 12 with BEL, not ST: st prints the backslash of an ST after an
// operating system command it does not know.
std::string cursorColourBytes(std::string_view colour) { return "\x1b]12;" + std::string(colour) + "\a"; }

std::string colourValue(const std::array<int, 3>& rgb) {
  constexpr std::string_view hex = "0123456789abcdef";
  std::string value = "rgb:";
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    if (i > 0) value += '/';
    for (int shift = 12; shift >= 0; shift -= 4) value += hex[static_cast<std::size_t>((rgb[i] >> shift) & 0xF)];
  }
  return value;
}

// The colour the terminal said; where that is its own colour, OSC 112 after
// it, which gives back the rest of its own cursor too (VTE's reversed cell,
// kitty's text colour under the block), and does nothing in st. A colour
// set at run time stays as it is.
std::string colourBack(const TerminalAnswers& answers) {
  std::string bytes = cursorColourBytes(colourValue(*answers.cursorColour));
  if (answers.ownCursorColour == answers.cursorColour) bytes += ownCursorColourBytes;
  return bytes;
}

// Styles 0 and 1 are both the blinking block, and 0 is the one that gives a
// terminal its own default back: kitty reports its default as 1, and 1 once
// set as something else.
int styleBack(int answered) { return answered > 1 ? answered : 0; }

// The style that gives the cursor back: the one the terminal said; for
// rxvt-unicode, which does not say and takes 0 for a blinking block, the
// steady block it starts with; else 0, the terminal's own default.
int styleFor(const TerminalAnswers& answers, const TerminalEnvironment& e, bool outerOfScreen) {
  if (answers.cursorStyle) return styleBack(*answers.cursorStyle);
  const bool rxvt = identifiedAs(answers, terminalIdentity::rxvtUnicode) ||
                    (!outerOfScreen && !answers.identity && e.term.starts_with("rxvt"));
  return rxvt ? 2 : 0;
}

// kitty (DA2 1 ; 4000 and on, or its TERM) and VTE (DA2 65), run directly,
// draw the character under a block cursor of a set colour in the
// character's own colour; under their own colour it stays readable.
bool drawsTheCharacterUnderABlockInItsOwnColour(const TerminalAnswers& answers, const TerminalEnvironment& e) {
  const bool kitty = (identifiedAs(answers, terminalIdentity::vt220) && (*answers.identity)[1] >= 4000) ||
                     (!answers.identity && outsideMultiplexers(e) && e.term == "xterm-kitty");
  return kitty || identifiedAs(answers, terminalIdentity::vte);
}

// Bytes for the terminal around GNU screen: screen hands on what a device
// control string holds.
std::string throughScreen(std::string_view bytes) { return "\x1bP" + std::string(bytes) + "\x1b\\"; }

}  // namespace

CursorPlan cursorPlanFor(const TerminalEnvironment& e, const TerminalAnswers& answers,
                         const std::optional<TerminalAnswers>& outer) {
  CursorPlan plan;
  if (identifiesGnuScreen(answers)) {
    // screen hands DECSCUSR on to the terminal around it as it is, but
    // neither answers for it nor for the cursor colour: the terminal
    // around it is asked instead, through the pass-through.
    if (outer) plan.style = styleFor(*outer, e, true);
    if (outer && outer->cursorColour) {
      plan.colourOn = throughScreen(lightGreyCursorBytes);
      plan.colourOff = throughScreen(colourBack(*outer));
    }
    return plan;
  }
  plan.style = styleFor(answers, e, false);
  if (answers.cursorColour) {
    plan.colourOn = lightGreyCursorBytes;
    plan.colourOff = colourBack(answers);
    plan.blockInOwnColour = drawsTheCharacterUnderABlockInItsOwnColour(answers, e);
  } else if (identifiedAs(answers, terminalIdentity::tmux)) {
    // tmux answers for a cursor colour only once one is set, and keeps one
    // for each pane, which OSC 112 gives back to the terminal's own.
    plan.colourOn = lightGreyCursorBytes;
    plan.colourOff = ownCursorColourBytes;
  }
  return plan;
}

bool parseColourChoice(std::string_view name, std::optional<ColourDepth>& choice) {
  if (name == "auto") {
    choice.reset();
  } else if (name == "24bit" || name == "truecolor") {
    choice = ColourDepth::direct;
  } else if (name == "256") {
    choice = ColourDepth::indexed256;
  } else if (name == "16") {
    choice = ColourDepth::basic;
  } else {
    return false;
  }
  return true;
}

}  // namespace protocol
