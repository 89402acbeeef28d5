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

namespace testing_support {

struct Pty {
  int master = -1;
  std::string slaveName;
};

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

// Forks and runs argv (a path, or a name looked up in PATH) on the pty's
// slave side, as an xterm-like terminal; returns the child's pid.
inline pid_t startOnPty(const Pty& pty, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int slave = ::open(pty.slaveName.c_str(), O_RDWR);
    if (slave < 0) ::_exit(126);
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    if (slave > 1) ::close(slave);
    ::setenv("TERM", "xterm-256color", 1);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace testing_support
