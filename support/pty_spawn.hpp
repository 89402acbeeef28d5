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

// How a started child's standard descriptors 0, 1 and 2 are set up: each one
// the pty's slave side (onTerminal), closed, or a descriptor of the parent's.
struct StartOptions {
  static constexpr int onTerminal = -2;
  static constexpr int closed = -1;
  int standard[3] = {onTerminal, onTerminal, STDERR_FILENO};
  bool nonBlocking = false;  // the slave side is opened with O_NONBLOCK
};

// Forks and runs argv (a path, or a name looked up in PATH) in a session of
// its own, as an xterm-like terminal; with a pty, its slave side is the
// controlling terminal. Returns the child's pid.
inline pid_t startProgram(const Pty* pty, const std::vector<std::string>& argv, const StartOptions& options) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    int slave = -1;
    if (pty != nullptr) {
      slave = ::open(pty->slaveName.c_str(), O_RDWR | (options.nonBlocking ? O_NONBLOCK : 0));
      if (slave < 0) ::_exit(126);
      ::ioctl(slave, TIOCSCTTY, 0);
    }
    // Out of the way of 0, 1 and 2 first, so that setting one up cannot undo another.
    int sources[3];
    for (int fd = 0; fd < 3; ++fd) {
      const int from = options.standard[fd] == StartOptions::onTerminal ? slave : options.standard[fd];
      sources[fd] = from >= 0 ? ::fcntl(from, F_DUPFD_CLOEXEC, 3) : -1;
    }
    for (int fd = 0; fd < 3; ++fd) {
      if (sources[fd] >= 0) {
        ::dup2(sources[fd], fd);
      } else {
        ::close(fd);
      }
    }
    if (slave > 2) ::close(slave);
    ::setenv("TERM", "xterm-256color", 1);
    // The sessions read the basic colours' numbers; --colors still chooses.
    ::setenv("GYRATOR_COLORS", "16", 1);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// The program on the pty's slave side as its standard input and output.
inline pid_t startOnPty(const Pty& pty, const std::vector<std::string>& argv) {
  return startProgram(&pty, argv, StartOptions{});
}

}  // namespace testing_support
