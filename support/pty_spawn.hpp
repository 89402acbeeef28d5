#pragma once

// Starting a program on a pseudo-terminal, shared by the test sessions and the
// benchmarks: the pty at a given size, and the child in a session of its own
// with the pty as its controlling terminal, standard input and output.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/launch.hpp"

namespace testing_support {

inline Pty openPty(int rows, int columns) {
  Pty pty;
  pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.master < 0 || ::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0) throw std::runtime_error("pty");
  pty.slaveName = ::ptsname(pty.master);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(pty.master, TIOCSWINSZ, &size);
  return pty;
}

// The program on the pty's slave side as its standard input and output.
inline pid_t startOnPty(const Pty& pty, const std::vector<std::string>& argv) {
  return startProgram(&pty, argv, StartOptions{});
}

}  // namespace testing_support
