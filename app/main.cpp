/*
 * Parses the arguments once, then switches on the action found, and what that branch returns
 * becomes the exit status. Calculator runs pass through a wrapper that turns escaping exceptions
 * into status 1, while help and version text share one checked write. A design command gets the
 * whole argument list, its own name included. A usage error leaves the switch for the message at
 * the end.
 */
#include <unistd.h>

#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/options.hpp"
#include "app/version.hpp"
#include "cli/design.hpp"
#include "posix/design_world.hpp"

namespace {

int runCalculatorReportingStartFailures(const app::Options& options) {
  // std::bad_alloc derives from std::exception, so its handler must come first to be reached.
  try {
    return app::runCalculator(STDIN_FILENO, STDOUT_FILENO, options);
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

// The status of a run that only writes `text` to standard output.
int writeToStandardOutput(std::string_view text) {
  // Flushed before the test, since a failed write may show only once buffered bytes go out.
  std::cout << text << std::flush;
  if (std::cout) return 0;
  std::cerr << "gyrator: cannot write to standard output\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // With argc 0 there is no program name to skip, and the list is empty.
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const app::CommandLine line = app::parseCommandLine(args);
  switch (line.action) {
    case app::CommandLine::Action::runCalculator: return runCalculatorReportingStartFailures(line.options);
    case app::CommandLine::Action::showHelp: return writeToStandardOutput(app::helpText());
    case app::CommandLine::Action::showVersion: return writeToStandardOutput(std::string(app::versionString) + '\n');
    case app::CommandLine::Action::runDesign: {
      posix::DesignWorld world;
      return design::cli::runDesignCommand(args, std::cout, std::cerr, world);
    }
    case app::CommandLine::Action::usageError: break;
  }
  std::cerr << "gyrator: " << line.error << "\nTry 'gyrator --help' for more information.\n";
  return app::usageErrorStatus;
}
