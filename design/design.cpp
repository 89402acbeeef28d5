/*
 * Finds a design command by its first word and runs it, turning the outcome into an exit status: 0
 * for success, 1 for a file or output failure, 2 for wrong input. Arguments are read against the
 * command's own specs, and its answer is held back until it has finished without an error.
 */
#include "design/design.hpp"

#include <array>
#include <sstream>
#include <string>

#include "design/command.hpp"

namespace design {

namespace {

// The order here is also the order of the lines in commandSummary.
const std::array<const Command*, 4> commands{&designCommand(), &checkCommand(), &bandsCommand(), &equaliserCommand()};

const Command* findCommand(std::string_view name) {
  for (const Command* c : commands)
    if (c->name == name) return c;
  return nullptr;
}

}  // namespace

bool isDesignCommand(std::string_view word) { return findCommand(word) != nullptr; }

std::string commandSummary() {
  std::string text = "Design commands (plain text, CSV or JSON on standard output):\n";
  for (const Command* c : commands) {
    text += "  gyrator " + std::string(c->name) + std::string(8 - c->name.size(), ' ') + std::string(c->summary) + "\n";
  }
  text += "See 'gyrator COMMAND --help' for each.\n";
  return text;
}

int runDesignCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  const Command* command = args.empty() ? nullptr : findCommand(args.front());
  if (command == nullptr) {
    err << "gyrator: unknown command\n";
    return 2;
  }
  const std::string name = "gyrator " + std::string(command->name);
  Warnings warnings;
  // Called on success and in both error handlers, so warnings gathered before a failure are still
  // told, ahead of the error itself.
  const auto tellWarnings = [&] {
    for (const std::string& warning : warnings) err << name << ": warning: " << warning << "\n";
  };
  try {
    // Inside the try block, so that an InputError from reading the arguments also ends in the hint
    // to use --help.
    const Arguments arguments(args.subspan(1), command->specs());
    if (arguments.has("help")) {
      out << command->help();
    } else {
      // The whole answer is formed first, so that an error leaves no partial table.
      std::ostringstream answer;
      command->run(arguments, answer, warnings);
      tellWarnings();
      out << answer.str();
    }
    // Buffered output may fail only when it is flushed, so the stream is tested after this and not
    // before.
    out.flush();
    if (out) return 0;
    err << name << ": cannot write to standard output\n";
    return 1;
  } catch (const FileError& e) {
    tellWarnings();
    err << name << ": " << e.what() << "\n";
    return 1;
  } catch (const InputError& e) {
    tellWarnings();
    err << name << ": " << e.what() << "\nTry '" << name << " --help' for more information.\n";
    return 2;
  }
}

}  // namespace design
