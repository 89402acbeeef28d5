/*
 * Starts the program through startProgram with its whole input already waiting in a pipe, then
 * gathers output and error side by side, so that a full pipe on one cannot stall the other.
 * Standard output follows the `output` argument; standard error is collected in each case. One
 * deadline covers the reading, and the child is reaped after it, so the status belongs to a
 * finished process.
 */
#include "support/run_command.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "support/launch.hpp"

namespace testing_support {

CommandResult runGyrator(const std::vector<std::string>& args, StandardOutput output, std::string_view input) {
  int out[2];
  int err[2];
  int in[2];
  int gone[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0 ||
      ::pipe2(gone, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  // Small inputs only: the whole of it waits in the pipe.
  if (input.size() > 4096 || ::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    throw std::runtime_error("input");
  ::close(in[1]);
  ::close(gone[0]);
  std::vector<std::string> argv{GYRATOR_EXECUTABLE};
  argv.insert(argv.end(), args.begin(), args.end());
  // Opened just for this case; otherwise -1, which also tells the cleanup below that there is
  // nothing to close.
  const int full = output == StandardOutput::full ? ::open("/dev/full", O_WRONLY | O_CLOEXEC) : -1;
  StartOptions options;
  options.standard[0] = in[0];
  switch (output) {
    case StandardOutput::pipe: options.standard[1] = out[1]; break;
    case StandardOutput::full: options.standard[1] = full; break;
    case StandardOutput::closed: options.standard[1] = StartOptions::closed; break;
    // The read end was closed before the fork, so a write here meets a pipe without a reader.
    case StandardOutput::readerGone: options.standard[1] = gone[1]; break;
  }
  options.standard[2] = err[1];
  const pid_t pid = startProgram(nullptr, argv, options);
  // The child has its own copies by now. While the parent held a write end open, the reads below
  // would not see the end of the stream.
  if (full >= 0) ::close(full);
  ::close(out[1]);
  ::close(err[1]);
  ::close(in[0]);
  ::close(gone[1]);
  CommandResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool outOpen = true;
  bool errOpen = true;
  while (outOpen || errOpen) {
    // poll skips a negative descriptor and leaves its revents at 0, so a finished stream drops out
    // while the other goes on.
    pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    if (::poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      std::string& into = i == 0 ? result.out : result.err;
      if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
      } else {
        (i == 0 ? outOpen : errOpen) = false;
      }
    }
  }
  ::close(out[0]);
  ::close(err[0]);
  // A stream still open means that the loop gave up; without the kill the wait below could block.
  // A death by signal leaves exitStatus at -1.
  if (outOpen || errOpen) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  return result;
}

}  // namespace testing_support
