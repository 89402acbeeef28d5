#include "calculator/main_loop.hpp"

#include "calculator/layout.hpp"
#include "console/number_parse.hpp"
#include "console/text.hpp"

namespace calculator {

void MainLoop::run() {
  screen_.setColours(layout::runForeground, layout::runBackground);
  values_ = DesignValues{};
  Step step = Step::pass;
  for (;;) {
    try {
      switch (step) {
        case Step::pass:
          runPass();
          step = Step::ask;
          break;
        case Step::invalidValue:
          showInvalidValue();
          step = Step::ask;
          break;
        case Step::ask:
          if (!askAnother()) {
            showEndScreen();
            return;
          }
          if (trap_.active()) trap_.endHandler();
          step = Step::pass;
          break;
      }
    } catch (const console::RunError& error) {
      if (!trap_.offer(error)) throw;
      resistorsBackToOhms();
      step = Step::invalidValue;
    }
  }
}

void MainLoop::runPass() {
  screen_.clearScreen();
  drawDiagram(screen_);
  writeLeftTexts();
  // Armed before the first prompt, so that no typed value ever ends the program.
  trap_.armHandler();
  enterValue(layout::qLabel, values_.q);
  enterValue(layout::frequencyLabel, values_.frequency);
  screen_.endLine();
  screen_.writeText(layout::componentHeading);
  screen_.endLine();
  screen_.writeText(layout::componentUnderline);
  screen_.endLine();
  resistorsToKilohms();
  enterValue(layout::r1Label, values_.r1);
  enterValue(layout::r2Label, values_.r2);
  showResults(calculate());
}

ComponentValues MainLoop::calculate() {
  // On a copy: a failed calculation leaves the typed kilohms where they are,
  // for resistorsBackToOhms; a successful one hands back both in ohms.
  DesignValues working = values_;
  const ComponentValues results = computeComponents(working);
  values_ = working;
  r1InKilohms_ = r2InKilohms_ = false;
  return results;
}

namespace {

// What the screen calls below write to a transcript whose line starts in
// column 1, a line at a time: batch runs draw the diagram in every pass
// (Layout.DrawnDiagramGoesToATranscriptAsItsScreenCallsWriteIt proves it the same).
void writeDiagramTranscript(console::RedirectedOutput& out) {
  for (std::size_t i = 0; i < layout::indentedDiagramLines.size(); ++i) {
    out.write(layout::indentedDiagramLines[i]);
    if (i + 1 < layout::indentedDiagramLines.size()) out.endLine();
  }
}

}  // namespace

void drawDiagram(console::TextScreen& screen) {
  // The diagram column is set anew in every pass.
  const int diagramColumn = layout::diagramColumn;
  screen.locate(layout::firstDiagramRow, 1, 0);
  if (console::RedirectedOutput* out = screen.redirectedOutput(); out != nullptr && out->column() == 1)
    return writeDiagramTranscript(*out);
  for (std::size_t i = 0; i < layout::diagramLines.size(); ++i) {
    screen.tabTo(diagramColumn);
    // Writes nothing (an empty text never starts a fresh row); it stays as part
    // of the fixed sequence of screen calls that draws each line.
    screen.writeText("");
    screen.writeText(layout::diagramLines[i]);
    if (i + 1 < layout::diagramLines.size()) screen.endLine();
  }
}

void MainLoop::writeLeftTexts() {
  screen_.locate(layout::leftTextRow, 1, 1);
  for (std::string_view line : layout::leftTexts) {
    screen_.writeText(line);
    screen_.endLine();
  }
}

void MainLoop::enterValue(std::string_view label, double& value) {
  screen_.writeText(label);
  screen_.writeText(defaultText(value));
  screen_.writeText(layout::labelEnd);
  const console::Text answer = entry_.readLine("");
  if (!answer.empty()) value = console::parseNumber(answer);
}

void MainLoop::showResults(const ComponentValues& results) {
  const auto line = [&](std::string_view label, double value, std::string_view unit) {
    screen_.writeText(label);
    screen_.writeText(resultText(value));
    screen_.writeText(unit);
    screen_.endLine();
  };
  line(layout::c1Label, results.c1, layout::nanofarads);
  line(layout::c2Label, results.c2, layout::nanofarads);
  screen_.endLine();
  line(layout::inductanceLabel, results.inductance, layout::millihenries);
}

void MainLoop::showInvalidValue() {
  screen_.locate(layout::invalidValueRow, 1);
  screen_.writeText(layout::invalidValue);
  screen_.endLine();
}

bool MainLoop::askAnother() {
  // The same blanks every time: made once.
  static const console::Text questionBlanks = console::blanks(layout::questionBlanks);
  for (;;) {
    screen_.locate(layout::questionRow, 1);
    screen_.writeText(questionBlanks);
    screen_.locate(layout::questionRow, 1);
    const console::Text answer = console::toUpper(entry_.readLine(layout::repeatQuestion));
    if (console::textEquals(answer, "Y")) return true;
    if (console::textEquals(answer, "N")) return false;
  }
}

void MainLoop::showEndScreen() {
  screen_.setColours(layout::endForeground, layout::endBackground);
  screen_.clearScreen();
  screen_.locate(layout::endRow, 1, 1);
}

void MainLoop::resistorsToKilohms() {
  // A value that could not be held in ohms was kept in kilohms: it is not divided again.
  const double r1 = values_.r1;
  const double r2 = values_.r2;
  toKilohms(values_);
  if (r1InKilohms_) values_.r1 = r1;
  if (r2InKilohms_) values_.r2 = r2;
  r1InKilohms_ = r2InKilohms_ = true;
}

void MainLoop::resistorsBackToOhms() {
  // A failed pass must leave the user's resistor values as they were typed
  // or kept: whatever is still in kilohms goes back to ohms where it can.
  const auto backToOhms = [](double& value, bool& inKilohms) {
    if (!inKilohms) return;
    if (const auto ohms = kilohmsToOhms(value)) {
      value = *ohms;
      inKilohms = false;
    }
  };
  backToOhms(values_.r1, r1InKilohms_);
  backToOhms(values_.r2, r2InKilohms_);
}

}  // namespace calculator
