/*
 * Folds the argument words one at a time into a CommandLine that starts out as a plain calculator
 * run. The option table feeds both the parser and the help text, so their names cannot drift
 * apart. Reading stops at the first word that is wrong, and its message travels back in the
 * result.
 */
#include "app/options.hpp"

#include "cli/design.hpp"
#include "protocol/terminal_kind.hpp"

namespace app {

namespace {

using design::cli::Option;
using design::cli::Word;

// A word that is none of the program's options as it takes them.
std::string unknownText(const Word& word) {
  return (word.text.starts_with('-') ? "unknown option '" : "unknown command '") + std::string(word.text) + "'";
}

// Reads one word into `line`: what is wrong with it, or nothing.
std::string readWord(const Word& word, std::span<const std::string_view> args, CommandLine& line) {
  // Tested before the general check below, which would call the option unknown. The text can speak
  // of colours because only "colors" takes a value in the table.
  if (word.kind == Word::Kind::valueMissing) {
    return "'" + word.spelled + "' needs a choice of colours (auto, 24bit, 256, 16)";
  }
  if (word.kind != Word::Kind::option) return unknownText(word);
  const std::string_view name = word.option->name;
  if (name == "help" || name == "version") {
    // Each stands alone: a word beside it was meant for something else.
    if (args.size() > 1) {
      // Names the other word: for `--help x` the option is at 0, so args[1] is shown; for `x`
      // placed first it would be args[0].
      return "'" + std::string(word.text) + "' takes no other argument, not '" +
             std::string(args[word.at == 0 ? 1 : 0]) + "'";
    }
    line.action = name == "help" ? CommandLine::Action::showHelp : CommandLine::Action::showVersion;
  } else if (name == "utf8") {
    line.options.utf8Transcript = true;
  } else {
    // Whatever name is left lands here, so a new option in the table needs its own branch above.
    // The flag is kept apart from the value because a choice may parse to nullopt, which must
    // still override the environment variable.
    line.options.coloursGiven = true;
    if (!protocol::parseColourChoice(word.value, line.options.colours)) {
      return "'" + word.value + "' is not a choice of colours (auto, 24bit, 256, 16)";
    }
  }
  return "";
}

}  // namespace

std::span<const Option> programOptions() {
  // Static, because the returned span points into this vector and has to outlive the call.
  static const std::vector<Option> options{
      {"utf8", 'u', "",
       "with standard output redirected, write the transcript in UTF-8 with LF line ends (default: code page 437, "
       "CR LF)"},
      {"colors", 0, "WHEN",
       "the colours sent to the terminal: auto (the default: from COLORTERM and TERM), 24bit, 256 or 16; without the "
       "option, the value of " +
           std::string(coloursVariable) + " if it is set"},
      {"help", 'h', "", "show this help and exit"},
      {"version", 'V', "", "show the version and exit"}};
  return options;
}

CommandLine parseCommandLine(std::span<const std::string_view> args) {
  CommandLine line;
  // Only the first word is looked at: a design command's name after an option is read as one of
  // the program's own words.
  if (!args.empty() && design::cli::isDesignCommand(args.front())) {
    line.action = CommandLine::Action::runDesign;
    return line;
  }
  for (const Word& word : design::cli::readWords(args, programOptions())) {
    std::string error = readWord(word, args, line);
    if (!error.empty()) {
      line.action = CommandLine::Action::usageError;
      line.error = std::move(error);
      return line;
    }
    // An accepted help or version ends the reading, so nothing later can change the action.
    if (line.action != CommandLine::Action::runCalculator) return line;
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
         "Options:\n" +
         design::cli::optionsHelp(programOptions(), programHelpLayout) + "\n" + design::cli::commandSummary() +
         "\n"
         "Exit status: 0 after the answer N, 1 after a fatal error, 2 for a command\n"
         "line that cannot be run, 130 after Ctrl+C.\n"
         "See gyrator(1) for the keys and the rest.\n";
}

}  // namespace app
