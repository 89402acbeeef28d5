#pragma once

// The shape of a design command, the commands, their --help, and the groups
// of options that several of them read.

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.hpp"
#include "cli/world.hpp"

namespace design::cli {

using Rows = std::vector<std::vector<std::string>>;
using Warnings = std::vector<std::string>;  // told on standard error; the exit status stays

struct Command {
  std::string_view name;
  std::string_view summary;
  std::string_view about;  // --help up to the options: the usage and what the command does
  // The options it reads, in the order --help tells them.
  const std::vector<Option>& (*options)();
  std::string_view examples;  // --help's last lines
  // Writes the whole answer to `out`, reaching files and the terminal through
  // `world`; throws InputError for arguments that cannot be used.
  int (*run)(const Arguments&, std::ostream&, Warnings&, World&);
};

// One file each.
const Command& designCommand();
const Command& checkCommand();
const Command& bandsCommand();
const Command& equaliserCommand();

// The text of `gyrator COMMAND --help`.
std::string helpText(const Command& command);

// The options that several commands read, each group in the order --help
// tells it.
std::vector<Option> resistorOptions();
// The series, for the commands that choose standard parts.
std::vector<Option> seriesOptions();
std::vector<Option> toleranceOptions();
// -q and -b, the default of -q as typed (`fallback`) or in words told after
// its help (`defaultWords`).
std::vector<Option> qOptions(std::string_view fallback, std::string_view defaultWords = {});
// --format, --csv and --json, and --help: every command's last.
std::vector<Option> formatOptions();

}  // namespace design::cli
