#pragma once

#include <chrono>
#include <functional>
#include <string_view>
#include <vector>

#include "console/error_trap.hpp"
#include "console/keyboard.hpp"
#include "console/text_screen.hpp"

namespace console {

// How a run ended; each has its own exit status, so that a failure is never
// reported as success.
enum class Outcome { normal, fatal, breakStop };

constexpr int exitStatus(Outcome outcome) {
  switch (outcome) {
    case Outcome::normal: return 0;
    case Outcome::fatal: return 1;
    case Outcome::breakStop: return 130;
  }
  return 1;
}

// The common end of the program: the key prompt where it is due, the
// registered end-of-run steps, and the exit status.
class Termination {
 public:
  Termination(TextScreen& screen, Keyboard* keyboard, ErrorTrap& trap, ConsoleFlags flags)
      : screen_(screen), keyboard_(keyboard), trap_(trap), flags_(flags) {}

  // A step run at the end whatever the reason (the text screen's restoreConsole, ...).
  void registerEndOfRunStep(std::function<void()> step) { steps_.push_back(std::move(step)); }
  // Shows the screen as it stands (the terminal's present); none in batch use.
  void setPresenter(std::function<void()> present) { present_ = std::move(present); }
  // How the pause before the key prompt is waited out: the edge's own way
  // (the thread sleeps, the page yields to the browser); none waits nothing.
  void setPauser(std::function<void(std::chrono::milliseconds)> pauser) { pauser_ = std::move(pauser); }
  // Where a shell takes the terminal over after the run: an end by a fatal
  // error or the break leaves, as the answer N does, a screen in the
  // console's own colours, with only the last message on it (the report, or
  // "*Break*") at the top.
  void setPlainEnd(bool plainEnd) { plainEnd_ = plainEnd; }
  // Told the fatal report's line, without its ends of line, besides the
  // screen (standard error where nobody sees the screen); none tells nobody.
  void setFatalTeller(std::function<void(std::string_view)> tell) { tellFatal_ = std::move(tell); }

  // The normal end: no key prompt, status 0.
  int terminate();
  // A fatal error: the report, then the end (status 1).
  int fatal(const RunError& error);
  // The break key: typed-ahead keys dropped, "*Break*", then the end (status 130).
  int breakStop();

 private:
  int endRun(Outcome outcome);
  void keyPrompt();

  TextScreen& screen_;
  Keyboard* keyboard_;
  ErrorTrap& trap_;
  ConsoleFlags flags_;
  std::vector<std::function<void()>> steps_;
  std::function<void()> present_;
  std::function<void(std::chrono::milliseconds)> pauser_;
  std::function<void(std::string_view)> tellFatal_;
  bool plainEnd_ = false;
  Text lastMessage_;
  bool finished_ = false;
};

}  // namespace console
