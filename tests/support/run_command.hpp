#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct CommandResult {
  std::string out;  // standard output
  std::string err;  // standard error
  int exitStatus = -1;  // -1 when it did not exit normally within the limit
};

// Where the program's standard output goes: a pipe that collects it,
// /dev/full, which takes no byte, or nowhere (closed).
enum class StandardOutput { pipe, full, closed };

// Runs the gyrator executable with `args`, standard input empty, and collects
// both outputs; killed after ten seconds.
CommandResult runGyrator(const std::vector<std::string>& args, StandardOutput output = StandardOutput::pipe);

}  // namespace testing_support
