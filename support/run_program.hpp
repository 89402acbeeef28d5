#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct ProgramResult {
  std::string output;   // everything the program wrote to its standard output
  int exitStatus = -1;  // valid when !signalled
  bool signalled = false;
  int signal = 0;
  bool timedOut = false;
};

// Runs the gyrator executable with standard input and output redirected to
// pipes: feeds `input`, closes it, collects the output. Killed after `limit`.
ProgramResult runBatch(std::string_view input, std::chrono::milliseconds limit = std::chrono::seconds(20));
// The same with these arguments after the program's name.
ProgramResult runBatch(std::string_view input, const std::vector<std::string>& arguments,
                       std::chrono::milliseconds limit = std::chrono::seconds(20));

// The same with standard input redirected from a file holding `input` and
// standard output to a file (not pipes), as `gyrator < in > out` does.
ProgramResult runWithFiles(std::string_view input, std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace testing_support
