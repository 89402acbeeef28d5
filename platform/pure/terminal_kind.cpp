#include "platform/pure/terminal_kind.hpp"

#include <array>

namespace platform {

namespace {

bool underGnuScreen(const TerminalEnvironment& e) {
  // screen's own TERM without tmux's mark is GNU screen too (over ssh, say).
  return e.inGnuScreen || (!e.inTmux && e.term.starts_with("screen"));
}

}  // namespace

ColourDepth colourDepthFor(const TerminalEnvironment& e) {
  const bool screen = underGnuScreen(e);
  if (!screen && (e.colorTerm == "truecolor" || e.colorTerm == "24bit")) return ColourDepth::direct;
  if (!screen && e.term.ends_with("-direct")) return ColourDepth::direct;
  if (e.term.find("256color") != std::string_view::npos) return ColourDepth::indexed256;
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
