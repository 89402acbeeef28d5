#include "console/termination.hpp"

namespace console {

namespace {
constexpr std::string_view breakText = "*Break*";
// Long enough for a key already on its way to arrive and be dropped with the rest.
constexpr std::chrono::milliseconds keyPromptPause{250};
}  // namespace

int Termination::terminate() { return endRun(Outcome::normal); }

int Termination::fatal(const RunError& error) {
  const Text report = fatalReport(error);
  screen_.writeRaw(report);
  // The report's line, without the ends of line around it.
  if (report.size() >= 4) lastMessage_ = report.substr(2, report.size() - 4);
  return endRun(Outcome::fatal);
}

int Termination::breakStop() {
  if (keyboard_ != nullptr) keyboard_->discardTypeAhead();
  screen_.writeRaw(breakText);
  lastMessage_ = Text(breakText);
  return endRun(Outcome::breakStop);
}

void Termination::keyPrompt() {
  screen_.writeRaw("\r\nHit any key to return to system");
  if (present_) present_();
  // The pause lets a key that was already on its way be dropped with the rest.
  if (pauser_) pauser_(keyPromptPause);
  keyboard_->discardTypeAhead();
  (void)keyboard_->nextKey();
  screen_.writeRaw("\r\n");
}

int Termination::endRun(Outcome outcome) {
  if (finished_) return exitStatus(outcome);
  finished_ = true;
  trap_.beginTermination();
  if (outcome != Outcome::normal && flags_.inputIsConsole && flags_.outputIsConsole && keyboard_ != nullptr)
    keyPrompt();
  if (plainEnd_ && outcome != Outcome::normal) screen_.clearForShell(lastMessage_);
  for (auto& step : steps_) step();
  if (present_) present_();
  if (RedirectedOutput* out = screen_.redirectedOutput()) out->flush();
  // After the transcript, so that where both go to one file the report ends it.
  if (outcome == Outcome::fatal && tellFatal_) tellFatal_(lastMessage_);
  return exitStatus(outcome);
}

}  // namespace console
