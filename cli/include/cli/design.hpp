#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.hpp"

namespace design::cli {

class World;

// Whether `word`, the first argument, names one of the design commands.
bool isDesignCommand(std::string_view word);

// The lines of `gyrator --help` that list the design commands.
std::string commandSummary();

// Runs one design command: `args` from the command's name on. Returns the
// exit status: 0, or 2 for arguments that cannot be used (told on `err`).
// Files and the terminal are reached through `world` alone.
int runDesignCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err, World& world);
// The same, with the long names of the options that arguments refused (exit
// status 2) were about in `refused`: none for a refusal of no option.
int runDesignCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err, World& world,
                     std::vector<std::string>& refused);

// The options of the design command `name` (none for a name that is none),
// as its --help tells them.
std::span<const Option> designCommandOptions(std::string_view name);

}  // namespace design::cli
