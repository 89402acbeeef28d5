#pragma once

#include "app/options.hpp"

namespace app {

// The whole program on the given standard input and output; returns the exit
// status: 0 after the answer N, 1 after a fatal error, 130 after the break key.
int runCalculator(int inFd, int outFd, const Options& options = {});

}  // namespace app
