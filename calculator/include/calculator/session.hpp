#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "console/keyboard.hpp"
#include "console/text_screen.hpp"

namespace calculator {

// What the place the calculator runs in (a terminal, a web page) gives it:
// its keys, whether input and output are the console, how the screen is
// shown, and how the short pause before the key prompt is waited out.
struct Edge {
  console::Keyboard& keyboard;
  console::ConsoleFlags flags;
  // Shows the screen as it stands; empty where nothing is shown.
  std::function<void()> present;
  // Waits the pause before the key prompt: the terminal sleeps the thread,
  // the page hands control back to the browser, a run on scripted keys waits
  // nothing (noPause). The core itself never sleeps.
  std::function<void(std::chrono::milliseconds)> pause;
  // A shell takes the terminal over after the run: every end leaves the
  // screen in the console's own colours (Termination::setPlainEnd).
  bool plainEnd = false;
  // Where the fatal report's line is told besides the screen: standard
  // error where no terminal shows the screen; empty where none is needed.
  std::function<void(std::string_view)> tellFatal = {};
};

// The pause of a run that nobody watches (fuzz targets, tools, benchmarks).
inline void noPause(std::chrono::milliseconds) {}

// The calculator on `screen` from start to end: line entry, the error trap,
// termination and the main loop, with the one place where run errors end
// up. Returns the exit status. This is the only place a run is put together:
// the terminal, the page, the fuzz target, the picture tool and the benchmark
// differ only in their edge.
int runSession(console::TextScreen& screen, const Edge& edge);

}  // namespace calculator
