#include "platform/pure/terminal_kind.hpp"

#include <array>

namespace platform {

namespace {

bool underGnuScreen(const TerminalEnvironment& e) {
  // screen's own TERM without tmux's mark is GNU screen too (over ssh, say).
  return e.inGnuScreen || (!e.inTmux && e.term.starts_with("screen"));
}

// XTerm's own mark, when TERM still names XTerm: a program started from an
// XTerm's shell in another terminal inherits XTERM_VERSION but not TERM.
// XTerm takes 24-bit colour from patch 331 on.
bool directlyInXtermWithDirectColour(const TerminalEnvironment& e) {
  constexpr std::string_view prefix = "XTerm(";
  if (e.inTmux || e.inGnuScreen || !e.term.starts_with("xterm") || !e.xtermVersion.starts_with(prefix)) return false;
  int patch = 0;
  const std::string_view digits = e.xtermVersion.substr(prefix.size());
  std::size_t i = 0;
  for (; i < digits.size() && i < 6 && digits[i] >= '0' && digits[i] <= '9'; ++i) patch = patch * 10 + (digits[i] - '0');
  return i > 0 && i < digits.size() && digits[i] == ')' && patch >= 331;
}

// st takes 24-bit colour (from 0.8 on) and names itself only in TERM.
bool directlyInSt(const TerminalEnvironment& e) {
  return !e.inTmux && !e.inGnuScreen && (e.term == "st" || e.term.starts_with("st-"));
}

// mlterm names itself in TERM and MLTERM; it takes the 256 colours (and
// shows 24-bit colour as its default background, so that is not sent).
bool directlyInMlterm(const TerminalEnvironment& e) {
  return !e.inTmux && !e.inGnuScreen && e.term == "mlterm" && !e.mltermVersion.empty();
}

}  // namespace

ColourDepth colourDepthFor(const TerminalEnvironment& e) {
  const bool screen = underGnuScreen(e);
  if (!screen && (e.colorTerm == "truecolor" || e.colorTerm == "24bit")) return ColourDepth::direct;
  if (!screen && e.term.ends_with("-direct")) return ColourDepth::direct;
  if (directlyInXtermWithDirectColour(e) || directlyInSt(e)) return ColourDepth::direct;
  if (e.term.find("256color") != std::string_view::npos || directlyInMlterm(e)) return ColourDepth::indexed256;
  return ColourDepth::basic;
}

bool eraseFillsBackgroundFor(const TerminalEnvironment& e) {
  if (underGnuScreen(e)) return false;
  if (e.inTmux) return true;
  constexpr std::array<std::string_view, 17> families = {
      "xterm", "rxvt", "urxvt", "st", "stterm", "vte", "gnome", "konsole", "kitty",
      "alacritty", "foot", "wezterm", "tmux", "linux", "putty", "mlterm", "iterm",
  };
  for (const std::string_view family : families)
    if (e.term == family || (e.term.starts_with(family) && e.term[family.size()] == '-')) return true;
  return false;
}

bool keypadEnterSendsLineFeedFor(const TerminalEnvironment& e) {
  return !e.inTmux && !e.inGnuScreen && (e.term == "alacritty" || e.term.starts_with("alacritty-"));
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

}  // namespace platform
