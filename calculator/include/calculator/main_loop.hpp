#pragma once

#include "calculator/components.hpp"
#include "console/error_trap.hpp"
#include "console/line_entry.hpp"
#include "console/text_screen.hpp"

namespace calculator {

// The circuit diagram from column 45 of rows 3 to 24, drawn with the cursor
// hidden; the last line has no end of line, so that nothing scrolls.
void drawDiagram(console::TextScreen& screen);

// The calculator's spine: passes of drawing, prompting and calculating, the
// invalid-value path and the repeat question, until the answer N.
class MainLoop {
 public:
  MainLoop(console::TextScreen& screen, console::LineEntry& entry, console::ErrorTrap& trap)
      : screen_(screen), entry_(entry), trap_(trap) {}

  // Returns after the answer N has left the end screen; errors that the
  // trap declines leave it as RunError.
  void run();

 private:
  enum class Step { pass, invalidValue, ask };

  void runPass();
  void writeLeftTexts();
  void enterValue(std::string_view label, double& value);
  void showResults(const ComponentValues& results);
  void showInvalidValue();
  // true for Y, false for N; asks again on anything else.
  bool askAnother();
  void showEndScreen();

  void resistorsToKilohms();
  ComponentValues calculate();
  void resistorsBackToOhms();

  console::TextScreen& screen_;
  console::LineEntry& entry_;
  console::ErrorTrap& trap_;
  DesignValues values_;
  // Which resistor fields hold kilohms: from the resistor prompts until a
  // calculation succeeds or a failed pass brings them back; between passes
  // only a value too large to be held in ohms.
  bool r1InKilohms_ = false;
  bool r2InKilohms_ = false;
};

}  // namespace calculator
