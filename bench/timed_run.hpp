#pragma once

// A whole process timed from fork to exit, with its standard input and output
// on files: the benchmarks that compare gyrator with other programs.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace bench {

struct TimedRun {
  double seconds = 0;     // wall clock
  double cpuSeconds = 0;  // user and system
  int status = -1;        // the exit status, 128 + the signal, or -1 when it could not start
  long maxRssKiB = 0;     // the peak resident memory
};

inline double secondsOf(timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Runs argv (looked up on PATH) with standard input and output on the two
// files. The output file is removed before the clock starts: dropping the
// cached pages of the previous run's output is the file system's work, not
// the program's.
inline TimedRun runWith(const std::vector<std::string>& argv, const std::string& input, const std::string& output) {
  const int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  ::unlink(output.c_str());
  const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) {
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    return TimedRun{};
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  ::close(in);
  ::close(out);
  return TimedRun{elapsed.count(), secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime),
                  WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_maxrss};
}

}  // namespace bench
