/*
 * Turns the command line into one action and an exit status. main strips the program name, lets
 * parseCommandLine choose, and returns what the chosen runner reports; a usage error leaves the
 * switch for the message after it. Help and version share one checked write to standard output.
 */
#include <unistd.h>

#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/app.hpp"
#include "platform/posix/options.hpp"
#include "design/design.hpp"
#include "platform/version.hpp"

namespace {

int runCalculatorReportingStartFailures(const calculator::Options& options) {
  try {
    return calculator::runCalculator(STDIN_FILENO, STDOUT_FILENO, options);
  } catch (const std::bad_alloc&) {
    // bad_alloc is caught ahead of its base, std::exception. The fixed text goes straight to
    // write, so reporting needs no heap memory.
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

// The status of a run that only writes `text` to standard output.
int writeToStandardOutput(std::string_view text) {
  std::cout << text << std::flush;
  // The flush comes first, so a failed write, such as to a full disk, already shows in the
  // stream's state.
  if (std::cout) return 0;
  std::cerr << "gyrator: cannot write to standard output\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // An argc of 0 gives an empty list instead of a range that starts past its end.
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const calculator::CommandLine line = calculator::parseCommandLine(args);
  switch (line.action) {
    case calculator::CommandLine::Action::runCalculator:
      return runCalculatorReportingStartFailures(line.options);
    case calculator::CommandLine::Action::showHelp:
      return writeToStandardOutput(calculator::helpText());
    case calculator::CommandLine::Action::showVersion:
      return writeToStandardOutput(std::string(platform::versionString) + '\n');
    case calculator::CommandLine::Action::runDesign:
      return design::runDesignCommand(args, std::cout, std::cerr);
    case calculator::CommandLine::Action::usageError:
      break;
  }
  std::cerr << "gyrator: " << line.error << "\nTry 'gyrator --help' for more information.\n";
  return calculator::usageErrorStatus;
}
