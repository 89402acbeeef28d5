/*
 * Runs the program with its input and output on pipes or on temporary files and reports what it
 * wrote and how it ended. With pipes, one poll loop both feeds and drains, since a program blocked
 * on a full output pipe would stop reading its input. With files nothing can fill up, so the
 * output is read after the end. Both ways start through startWith and finish in collectStatus,
 * which enforces the time limit.
 */
#include "support/run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "support/launch.hpp"

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// Asks every 2 ms without blocking, so that the deadline can be checked between calls. A child
// killed here is reaped by the second wait, whose status then feeds the fields below: a timeout
// normally shows as timedOut together with signalled and signal SIGKILL.
void collectStatus(pid_t pid, ProgramResult& result, Clock::time_point deadline) {
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (Clock::now() > deadline) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    ::usleep(2000);
  }
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    result.signalled = true;
    result.signal = WTERMSIG(status);
  }
}

// The program with its standard input and output on these descriptors.
pid_t startWith(int in, int out, const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> argv{GYRATOR_EXECUTABLE};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  StartOptions options;
  options.standard[0] = in;
  options.standard[1] = out;
  return startProgram(nullptr, argv, options);
}

}  // namespace

ProgramResult runBatch(std::string_view input, std::chrono::milliseconds limit) { return runBatch(input, {}, limit); }

ProgramResult runBatch(std::string_view input, const std::vector<std::string>& arguments,
                       std::chrono::milliseconds limit) {
  int in[2];
  int out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // A program that ends before it read all of its input must not take the test with it.
  ::signal(SIGPIPE, SIG_IGN);
  const pid_t pid = startWith(in[0], out[1], arguments);
  ::close(in[0]);
  ::close(out[1]);
  ::fcntl(in[1], F_SETFL, O_NONBLOCK);
  ProgramResult result;
  const auto deadline = Clock::now() + limit;
  std::size_t sent = 0;
  bool inputOpen = true;
  // With nothing to send, the write end closes at once and the program reads the end of its input.
  if (input.empty()) {
    ::close(in[1]);
    inputOpen = false;
  }
  for (;;) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {inputOpen ? in[1] : -1, POLLOUT, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    if (::poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
    if (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) {
      // The descriptor is non-blocking, so a write takes what fits: if 65536 of 100000 bytes go
      // in, sent becomes 65536 and the next round offers the other 34464.
      const ssize_t n = ::write(in[1], input.data() + sent, input.size() - sent);
      if (n > 0) sent += static_cast<std::size_t>(n);
      // An error such as EPIPE means that no more can be delivered. Counting all as sent closes
      // the pipe below, while reading goes on.
      if (n < 0 && errno != EAGAIN) sent = input.size();
      if (sent == input.size()) {
        ::close(in[1]);
        inputOpen = false;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[65536];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      // End of output, or a read error, ends the loop even when input is left over.
      if (n <= 0) break;
      result.output.append(buffer, static_cast<std::size_t>(n));
    }
  }
  if (inputOpen) ::close(in[1]);
  ::close(out[0]);
  // The same deadline again: time spent on the pipes counts against the limit.
  collectStatus(pid, result, deadline);
  return result;
}

ProgramResult runWithFiles(std::string_view input, std::chrono::milliseconds limit) {
  char inName[] = "/tmp/gyrator-in-XXXXXX";
  char outName[] = "/tmp/gyrator-out-XXXXXX";
  const int inFd = ::mkstemp(inName);
  const int outFd = ::mkstemp(outName);
  if (inFd < 0 || outFd < 0) throw std::runtime_error("mkstemp");
  for (std::size_t done = 0; done < input.size();) {
    const ssize_t n = ::write(inFd, input.data() + done, input.size() - done);
    if (n <= 0) throw std::runtime_error("write");
    done += static_cast<std::size_t>(n);
  }
  ::lseek(inFd, 0, SEEK_SET);
  // The child's descriptors are duplicates that share the file offset with these. Hence the rewind
  // of the input before the start, and that of the output before it is read back.
  const pid_t pid = startWith(inFd, outFd);
  ProgramResult result;
  collectStatus(pid, result, Clock::now() + limit);
  ::lseek(outFd, 0, SEEK_SET);
  char buffer[65536];
  for (ssize_t n; (n = ::read(outFd, buffer, sizeof buffer)) > 0;)
    result.output.append(buffer, static_cast<std::size_t>(n));
  ::close(inFd);
  ::close(outFd);
  ::unlink(inName);
  ::unlink(outName);
  return result;
}

}  // namespace testing_support
