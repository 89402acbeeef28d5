#pragma once

#include <optional>
#include <string_view>

#include "platform/pure/renderer.hpp"

namespace platform {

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

// The colours the terminal takes: 24-bit where COLORTERM says so, or where
// XTerm (patch 331 and later) or st runs us directly; 256 where TERM says so, or
// where mlterm runs us directly; else the basic sixteen. GNU screen (4.x)
// takes no 24-bit colour whatever the terminal around it says.
ColourDepth colourDepthFor(const TerminalEnvironment& environment);

// Whether erasing is known to fill with the current background: true for the
// terminals that are known to do so (xterm and its kin, the Linux console,
// tmux), false for GNU screen and for anything not known.
bool eraseFillsBackgroundFor(const TerminalEnvironment& environment);

// Whether the terminal's keypad Enter sends a line feed where its Return
// sends a carriage return: alacritty (0.11), run directly.
bool keypadEnterSendsLineFeedFor(const TerminalEnvironment& environment);

// A colour choice by name: "auto" (nullopt: decided from the terminal),
// "24bit", "256" or "16"; anything else is not a choice (false).
bool parseColourChoice(std::string_view name, std::optional<ColourDepth>& choice);

}  // namespace platform
