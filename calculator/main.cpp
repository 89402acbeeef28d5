/*
 * Turns the command line into one action and an exit status: the calculator, the help or version
 * text, or the design command. Parsing only describes what to do; main then acts on it, and a
 * usage error alone leaves the switch for the message on standard error.
 */
#include <unistd.h>

#include <exception>
#include <iostream>
#include <new>
#include <string_view>
#include <vector>

#include "calculator/app.hpp"
#include "calculator/options.hpp"
#include "design/design.hpp"
#include "platform/version.hpp"

namespace {

// An exception that escapes the calculator ends here as one line and status 1, written with the
// raw system call so that reporting exhausted memory needs no allocation.
int runCalculatorReportingStartFailures(const calculator::Options& options) {
  try {
    return calculator::runCalculator(STDIN_FILENO, STDOUT_FILENO, options);
  } catch (const std::bad_alloc&) {
    constexpr std::string_view report = "\r\nOut of memory\r\n";
    (void)!::write(STDOUT_FILENO, report.data(), report.size());
    return 1;
  } catch (const std::exception&) {
    // A failure before the calculator could start: its text alone.
    constexpr std::string_view report = "\r\nError during run-time initialization\r\n";
    (void)!::write(STDOUT_FILENO, report.data(), report.size());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // With argc 0 there is no program name to skip.
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const calculator::CommandLine line = calculator::parseCommandLine(args);
  switch (line.action) {
    case calculator::CommandLine::Action::runCalculator:
      return runCalculatorReportingStartFailures(line.options);
    case calculator::CommandLine::Action::showHelp:
      std::cout << calculator::helpText() << std::flush;
      // Flushed before the test, so that a failed write shows in the status.
      return std::cout ? 0 : 1;
    case calculator::CommandLine::Action::showVersion:
      std::cout << platform::versionString << '\n' << std::flush;
      return std::cout ? 0 : 1;
    case calculator::CommandLine::Action::runDesign:
      return design::runDesignCommand(args, std::cout, std::cerr);
    case calculator::CommandLine::Action::usageError:
      break;
  }
  std::cerr << "gyrator: " << line.error << "\nTry 'gyrator --help' for more information.\n";
  return calculator::usageErrorStatus;
}
