#pragma once

// The options of a command, described once: the table that its command
// line is read by (as getopt_long reads one), that its --help is written
// from, and that the page names its fields by.

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace design::cli {

struct Option {
  // `help` empty: the option is told on the line of the one before it
  // ("--r1-min R, --r1-max R"), under that one's help.
  Option(std::string_view longName, char shortName, std::string_view valueName, std::string helpText,
         std::string_view defaultValue = {})
      : name(longName), letter(shortName), value(valueName), help(std::move(helpText)), fallback(defaultValue) {}

  bool takesValue() const { return !value.empty(); }

  std::string_view name;          // the long name, without "--"
  char letter = 0;                // the short name, 0 for none
  std::string_view value;         // what --help calls its value ("F", "FILE"); empty for a flag
  std::string help;               // what it is; a no-break space (U+00A0) keeps words on one line
  std::string_view fallback;      // its default as typed, told "(default 1k)" after the help; empty
                                  // where it has none or the help words it
  std::string_view heading = {};  // the heading of the part of --help it begins ("The stage:")
};

// The groups one after another, as one table.
std::vector<Option> joined(std::initializer_list<std::vector<Option>> groups);

// The group with `heading` over it in --help.
std::vector<Option> headed(std::string_view heading, std::vector<Option> group);

// How --help lays a table out: the column its help texts begin in, and what
// joins an option to its value ("--freq F", "--colors=WHEN").
struct HelpLayout {
  std::size_t column = 25;
  char joiner = ' ';
};

// The table as --help tells it: each option (or options told together) on
// its line, or on a line of its own where it reaches the column, its help
// beside it from the column, each line under 80 columns.
std::string optionsHelp(std::span<const Option> options, const HelpLayout& layout = {});

// The help of `options[i]` on one line, its default told, as --help tells it
// (that of the option it is told with, for one told with the one before).
std::string optionHelp(std::span<const Option> options, std::size_t i);

const Option* findOption(std::span<const Option> options, std::string_view name);

// One argument of a command line as a table reads it.
struct Word {
  enum class Kind {
    option,         // an option of the table, with its value if it takes one
    operand,        // not an option: "-" and negative numbers are operands too
    optionsEnd,     // "--", after which every argument is an operand
    unknown,        // an option not in the table
    valueMissing,   // an option that takes a value, last on the line
    valueUnwanted,  // a flag given a value: --help=x, -hx
  };
  Kind kind = Kind::operand;
  std::size_t at = 0;              // where it is among the arguments (an option's, not its value's)
  std::string_view text;           // the argument as given
  const Option* option = nullptr;  // the table's, for option, valueMissing and valueUnwanted
  std::string spelled;             // the option as typed: "-f" or "--freq"
  std::string value;               // its value; empty for a flag
};

// The words of `args` in order: -f 1k, -f1k, --freq 1k, --freq=1k, flags,
// -- before operands. Each reader tells a word it cannot use in its own
// way, so none is refused here.
std::vector<Word> readWords(std::span<const std::string_view> args, std::span<const Option> options);

}  // namespace design::cli
