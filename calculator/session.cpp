/*
 * Puts one run together and turns each way the main loop can end into an exit status. The loop and
 * the termination share one error trap, and the termination is fully set up before the loop
 * starts, so that even an early run error ends through it.
 */
#include "calculator/session.hpp"

#include "calculator/main_loop.hpp"
#include "console/error_trap.hpp"
#include "console/line_entry.hpp"
#include "console/termination.hpp"

namespace calculator {

int runSession(console::TextScreen& screen, const Edge& edge) {
  console::ErrorTrap trap;
  console::LineEntry entry(screen, edge.keyboard, edge.flags);
  console::Termination termination(screen, &edge.keyboard, trap, edge.flags);
  termination.registerEndOfRunStep([&] { screen.restoreConsole(); });
  termination.setPresenter(edge.present);
  termination.setPauser(edge.pause);
  termination.setPlainEnd(edge.plainEnd);
  termination.setFatalTeller(edge.tellFatal);

  MainLoop loop(screen, entry, trap);
  try {
    loop.run();
    return termination.terminate();
  } catch (const console::RunError& error) {
    if (error.isBreak()) return termination.breakStop();
    return termination.fatal(error);
  }
}

}  // namespace calculator
