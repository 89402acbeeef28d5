#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/options.hpp"
#include "protocol/renderer.hpp"

namespace app {

// How the calculator itself runs; the defaults are the plain `gyrator`.
struct Options {
  // With standard output redirected: the transcript in UTF-8 with LF line
  // ends instead of code page 437 with CR LF.
  bool utf8Transcript = false;
  // --colors: the colours sent to the terminal; nullopt decides from the
  // terminal. Not given, GYRATOR_COLORS may choose instead.
  bool coloursGiven = false;
  std::optional<protocol::ColourDepth> colours;
};

// The name of the environment variable that chooses the colours as --colors does.
inline constexpr const char* coloursVariable = "GYRATOR_COLORS";

// What the command line asks for. The design commands are told apart by
// their first word and parsed by the design mode itself.
struct CommandLine {
  enum class Action { runCalculator, showHelp, showVersion, runDesign, usageError };
  Action action = Action::runCalculator;
  Options options;
  std::string error;  // usageError: what was wrong, as one line without the program's name
};

// The program's own options, read and told as the design commands' are;
// in `gyrator --help` the value joined by '=' ("--colors=WHEN").
std::span<const design::cli::Option> programOptions();
inline constexpr design::cli::HelpLayout programHelpLayout{18, '='};

// `args` without the program's name.
CommandLine parseCommandLine(std::span<const std::string_view> args);

// The text of `gyrator --help`.
std::string helpText();

// Exit status of a command line that cannot be run.
inline constexpr int usageErrorStatus = 2;

}  // namespace app
