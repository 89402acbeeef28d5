#include "app/options.hpp"

#include <optional>

#include "cli/design.hpp"
#include "protocol/terminal_kind.hpp"

namespace app {

CommandLine parseCommandLine(std::span<const std::string_view> args) {
  CommandLine line;
  if (!args.empty() && design::cli::isDesignCommand(args.front())) {
    line.action = CommandLine::Action::runDesign;
    return line;
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "-h" || arg == "--help" || arg == "-V" || arg == "--version") {
      // Each stands alone: a word beside it was meant for something else.
      if (args.size() > 1) {
        line.action = CommandLine::Action::usageError;
        const std::string_view other = args[i == 0 ? 1 : 0];
        line.error = "'" + std::string(arg) + "' takes no other argument, not '" + std::string(other) + "'";
        return line;
      }
      line.action = arg == "-h" || arg == "--help" ? CommandLine::Action::showHelp : CommandLine::Action::showVersion;
      return line;
    }
    if (arg == "-u" || arg == "--utf8") {
      line.options.utf8Transcript = true;
      continue;
    }
    if (arg == "--colors" || arg.starts_with("--colors=")) {
      // Both spellings of a long option's value: --colors=256 and --colors 256.
      std::optional<std::string_view> value;
      if (arg != "--colors") value = arg.substr(std::string_view("--colors=").size());
      else if (i + 1 < args.size()) value = args[++i];
      line.options.coloursGiven = true;
      if (value && protocol::parseColourChoice(*value, line.options.colours)) continue;
      line.action = CommandLine::Action::usageError;
      line.error = value ? "'" + std::string(*value) + "' is not a choice of colours (auto, 24bit, 256, 16)"
                         : "'--colors' needs a choice of colours (auto, 24bit, 256, 16)";
      return line;
    }
    line.action = CommandLine::Action::usageError;
    line.error = arg.starts_with('-') ? "unknown option '" + std::string(arg) + "'"
                                      : "unknown command '" + std::string(arg) + "'";
    return line;
  }
  return line;
}

std::string helpText() {
  return "Usage: gyrator [OPTION]...\n"
         "       gyrator COMMAND [ARGUMENT]...\n"
         "\n"
         "Without a command: the calculator for the gyrator section of a graphic\n"
         "equaliser, full screen in the terminal (80x22 or more). Type Q, the centre\n"
         "frequency in Hz and R1, R2 in kilohms; it answers C1, C2 and the inductance.\n"
         "\n"
         "Options:\n"
         "  -u, --utf8      with standard output redirected, write the transcript in\n"
         "                  UTF-8 with LF line ends (default: code page 437, CR LF)\n"
         "      --colors=WHEN\n"
         "                  the colours sent to the terminal: auto (the default:\n"
         "                  from COLORTERM and TERM), 24bit, 256 or 16; without\n"
         "                  the option, the value of GYRATOR_COLORS if it is set\n"
         "  -h, --help      show this help and exit\n"
         "  -V, --version   show the version and exit\n"
         "\n" +
         design::cli::commandSummary() +
         "\n"
         "Exit status: 0 after the answer N, 1 after a fatal error, 2 for a command\n"
         "line that cannot be run, 130 after Ctrl+C.\n"
         "See gyrator(1) for the keys and the rest.\n";
}

}  // namespace app
