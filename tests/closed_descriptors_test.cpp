// The real executable started with standard input, output and error closed,
// in every combination, on a terminal and with files: nothing the program
// opens takes the place of a closed one, and each run ends as a missing
// input or a missing output ends it.
#include <gtest/gtest.h>

#include <ostream>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "posix/fd_io.hpp"
#include "support/pty_spawn.hpp"
#include "support/run_command.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::Pty;
using testing_support::StartOptions;

// Enter at the four prompts, then N.
constexpr std::string_view session = "\r\r\r\rn\r";
constexpr std::string_view firstPrompt = "Q = [3] ?";

struct DescriptorCase {
  const char* name;
  std::array<bool, 3> closed;  // standard input, output, error
  bool onTerminal;             // the open ones on a terminal; otherwise files
  int status;
  std::string_view shown;     // what the terminal or the output file shows, if anything
  std::string_view notShown;  // and what it must not
};
void PrintTo(const DescriptorCase& c, std::ostream* out) { *out << c.name; }

constexpr std::string_view endOfInput = "Input past end of file";
constexpr std::string_view question = "Calculate Another (Y/N)";
constexpr std::string_view title = "Gyrator";

const DescriptorCase descriptorCases[] = {
    {"TerminalWithoutInput", {true, false, false}, true, 1, endOfInput, {}},
    {"TerminalWithoutOutput", {false, true, false}, true, 1, {}, title},
    {"TerminalWithoutError", {false, false, true}, true, 0, {}, {}},
    {"TerminalWithoutInputAndOutput", {true, true, false}, true, 1, {}, title},
    {"TerminalWithoutInputAndError", {true, false, true}, true, 1, endOfInput, {}},
    {"TerminalWithoutOutputAndError", {false, true, true}, true, 1, {}, title},
    {"TerminalWithNone", {true, true, true}, true, 1, {}, title},
    {"FilesWithoutInput", {true, false, false}, false, 1, endOfInput, {}},
    {"FilesWithoutOutput", {false, true, false}, false, 1, {}, {}},
    {"FilesWithoutError", {false, false, true}, false, 0, question, {}},
    {"FilesWithoutInputAndOutput", {true, true, false}, false, 1, {}, {}},
    {"FilesWithoutInputAndError", {true, false, true}, false, 1, endOfInput, {}},
    {"FilesWithoutOutputAndError", {false, true, true}, false, 1, {}, {}},
    {"FilesWithNone", {true, true, true}, false, 1, {}, {}},
};

struct Outcome {
  int status = -1;                  // the exit status, 128 + signal, or -1 when it did not end in time
  std::string shown;                // what reached the terminal, or the output file
  std::string standardDescriptors;  // what 0, 1 and 2 were while the program waited for a key
};

// A file of the test's own, removed at the end.
class TempFile {
 public:
  explicit TempFile(std::string_view content) {
    fd_ = ::mkstemp(name_);
    if (fd_ < 0) throw std::runtime_error("mkstemp");
    posix::writeAll(fd_, content);
    ::lseek(fd_, 0, SEEK_SET);
  }
  ~TempFile() {
    ::close(fd_);
    ::unlink(name_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  int fd() const { return fd_; }
  std::string content() const {
    std::string out;
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
      if (n <= 0) return out;
      out.append(buffer, static_cast<std::size_t>(n));
      at += n;
    }
  }

 private:
  char name_[32] = "/tmp/gyrator-fd-XXXXXX";
  int fd_ = -1;
};

// What /proc says descriptor `fd` of `pid` is; "closed" when it is not open.
std::string descriptorOf(pid_t pid, int fd) {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  return n < 0 ? "closed" : std::string(target, static_cast<std::size_t>(n));
}

Outcome run(const DescriptorCase& c) {
  TempFile input(session);
  TempFile output("");
  std::optional<Pty> pty;
  StartOptions options;
  if (c.onTerminal) {
    pty = testing_support::openPty(25, 80);
  } else {
    options.standard[0] = input.fd();
    options.standard[1] = output.fd();
    options.standard[2] = output.fd();
  }
  for (std::size_t fd = 0; fd < 3; ++fd)
    if (c.closed[fd]) options.standard[fd] = StartOptions::closed;
  const pid_t pid = testing_support::startProgram(pty ? &*pty : nullptr, {GYRATOR_EXECUTABLE}, options);

  Outcome outcome;
  const bool typed = c.onTerminal && !c.closed[0] && !c.closed[1];
  bool sent = false;
  int status = 0;
  const auto deadline = Clock::now() + 20s;  // far beyond a slow build under valgrind
  for (;;) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (Clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      break;
    }
    if (!pty) {
      ::usleep(2000);
      continue;
    }
    pollfd p{pty->master, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(pty->master, buffer, sizeof buffer);
    if (n > 0) outcome.shown.append(buffer, static_cast<std::size_t>(n));
    if (typed && !sent && outcome.shown.find(firstPrompt) != std::string::npos) {
      for (int fd = 0; fd < 3; ++fd) outcome.standardDescriptors += descriptorOf(pid, fd) + " ";
      posix::writeAll(pty->master, session);
      sent = true;
    }
  }
  if (pty) {
    // What was still on its way.
    char buffer[4096];
    for (pollfd p{pty->master, POLLIN, 0}; ::poll(&p, 1, 20) > 0;) {
      const ssize_t n = ::read(pty->master, buffer, sizeof buffer);
      if (n <= 0) break;
      outcome.shown.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pty->master);
  } else {
    outcome.shown = output.content();
  }
  return outcome;
}

class ClosedDescriptorTest : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(ClosedDescriptorTest, EndsAsAMissingInputOrOutputDoes) {
  if (testing_support::underValgrind()) GTEST_SKIP() << "valgrind's own log file takes the closed descriptor";
  const DescriptorCase& c = GetParam();
  const Outcome outcome = run(c);
  EXPECT_EQ(outcome.status, c.status) << ::testing::PrintToString(outcome.shown.substr(0, 400));
  if (!c.shown.empty()) {
    EXPECT_NE(outcome.shown.find(c.shown), std::string::npos) << ::testing::PrintToString(outcome.shown);
  }
  if (!c.notShown.empty()) {
    EXPECT_EQ(outcome.shown.find(c.notShown), std::string::npos) << ::testing::PrintToString(outcome.shown);
  }
  // The program's own descriptors (its signal pipe, say) are elsewhere.
  EXPECT_EQ(outcome.standardDescriptors.find("pipe:"), std::string::npos) << outcome.standardDescriptors;
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedDescriptorTest, ::testing::ValuesIn(descriptorCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
