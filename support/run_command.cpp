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

CommandResult runGyrator(const std::vector<std::string>& args, StandardOutput output) {
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> argv{GYRATOR_EXECUTABLE};
  argv.insert(argv.end(), args.begin(), args.end());
  const int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int full = output == StandardOutput::full ? ::open("/dev/full", O_WRONLY | O_CLOEXEC) : -1;
  StartOptions options;
  options.standard[0] = none;
  options.standard[1] = output == StandardOutput::pipe ? out[1] : output == StandardOutput::full ? full : StartOptions::closed;
  options.standard[2] = err[1];
  const pid_t pid = startProgram(nullptr, argv, options);
  ::close(none);
  if (full >= 0) ::close(full);
  ::close(out[1]);
  ::close(err[1]);
  CommandResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool outOpen = true;
  bool errOpen = true;
  while (outOpen || errOpen) {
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
  if (outOpen || errOpen) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  return result;
}

}  // namespace testing_support
