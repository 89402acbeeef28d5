#pragma once

// The one way the tests, tools and benchmarks start a program: fork, a
// session of its own, its standard descriptors as asked, exec.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A pseudo-terminal: its master side, and the name of its slave side.
struct Pty {
  int master = -1;
  std::string slaveName;
};

// How a started child's standard descriptors 0, 1 and 2 are set up: each one
// the pty's slave side (onTerminal), closed, or a descriptor of the parent's.
struct StartOptions {
  static constexpr int onTerminal = -2;
  static constexpr int closed = -1;
  int standard[3] = {onTerminal, onTerminal, STDERR_FILENO};
  bool nonBlocking = false;  // the slave side is opened with O_NONBLOCK
  // The program runs as a shell runs a job: in a process group of its own,
  // in the foreground, with a parent in the session (a stand-in for the
  // shell) that waits for it and ends with its status (128 + signal for a
  // signal). The kernel acts on job-control stops only in such a group.
  // startProgram then returns the stand-in's pid and puts the program's here.
  pid_t* jobPid = nullptr;
};

// The state letter of /proc/<pid>/stat: 'T' while stopped, '?' when unknown.
inline char processState(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return '?';
  std::array<char, 512> line{};
  const std::size_t n = std::fread(line.data(), 1, line.size() - 1, f);
  std::fclose(f);
  const std::string_view text(line.data(), n);
  const std::size_t after = text.rfind(") ");
  return after == std::string_view::npos || after + 2 >= text.size() ? '?' : text[after + 2];
}

// The stand-in shell's part: runs argv as its foreground job, then ends as it ended.
[[noreturn]] inline void runAsForegroundJob(char* const* argv, int reportFd) {
  ::signal(SIGHUP, SIG_IGN);
  // The test's descriptors (the terminal's master side, say) are not the stand-in's to keep open.
  for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd)
    if (fd != reportFd) ::close(fd);
  const pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    ::signal(SIGTTOU, SIG_IGN);  // taking the foreground from the background
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    ::signal(SIGTTOU, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    ::close(reportFd);
    ::execvp(argv[0], argv);
    ::_exit(127);
  }
  ::setpgid(job, job);
  (void)!::write(reportFd, &job, sizeof job);
  ::close(reportFd);
  int status = 0;
  while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// Forks and runs argv (a path, or a name looked up in PATH) in a session of
// its own, as an xterm-like terminal, with SIGPIPE, SIGINT and SIGQUIT as a
// shell leaves them for a foreground job (whatever the caller ignores: a
// background job inherits SIGINT and SIGQUIT ignored); with a pty, its slave side is the
// controlling terminal. Returns the child's pid.
inline pid_t startProgram(const Pty* pty, const std::vector<std::string>& argv, const StartOptions& options) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int report[2] = {-1, -1};
  if (options.jobPid != nullptr && ::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    for (const int signal : {SIGPIPE, SIGINT, SIGQUIT}) ::signal(signal, SIG_DFL);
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
    if (options.jobPid != nullptr) runAsForegroundJob(args.data(), report[1]);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  if (options.jobPid != nullptr) {
    ::close(report[1]);
    *options.jobPid = -1;
    if (::read(report[0], options.jobPid, sizeof(pid_t)) != sizeof(pid_t)) *options.jobPid = -1;
    ::close(report[0]);
  }
  return pid;
}

// The ending signals at their default in the test while it lives, and so in
// the programs it starts: a run under nohup would hand them SIGHUP ignored,
// which the program rightly keeps ignored, and a test of what SIGHUP does
// would then see nothing.
class EndingSignalsAtDefault {
 public:
  EndingSignalsAtDefault() {
    for (std::size_t i = 0; i < signals_.size(); ++i) old_[i] = ::signal(signals_[i], SIG_DFL);
  }
  ~EndingSignalsAtDefault() {
    for (std::size_t i = 0; i < signals_.size(); ++i) ::signal(signals_[i], old_[i]);
  }
  EndingSignalsAtDefault(const EndingSignalsAtDefault&) = delete;
  EndingSignalsAtDefault& operator=(const EndingSignalsAtDefault&) = delete;

 private:
  static constexpr std::array<int, 4> signals_{SIGHUP, SIGINT, SIGQUIT, SIGTERM};
  std::array<sighandler_t, 4> old_{};
};

}  // namespace testing_support
