#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct CommandResult {
  std::string out;      // standard output
  std::string err;      // standard error
  int exitStatus = -1;  // -1 when it did not exit normally within the limit
};

// Where the program's standard output goes: a pipe that collects it,
// /dev/full, which takes no byte, nowhere (closed), or a pipe whose reader
// has gone (as `| head -c 10` leaves it).
enum class StandardOutput { pipe, full, closed, readerGone };

// Runs the gyrator executable with `args`, standard input `input` (from a
// pipe), and collects both outputs; killed after ten seconds.
CommandResult runGyrator(const std::vector<std::string>& args, StandardOutput output = StandardOutput::pipe,
                         std::string_view input = {});

// Whether this test runs under valgrind, which opens its log file in every
// program it runs before the program starts, on the lowest free descriptor:
// there no standard descriptor can be closed.
inline bool underValgrind() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::string_view(preload).find("vgpreload") != std::string_view::npos;
}

}  // namespace testing_support
