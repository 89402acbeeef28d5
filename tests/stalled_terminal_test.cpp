// The real executable on a non-blocking terminal whose reader stalls: the
// program waits for room however many signals come meanwhile, and goes on
// once the terminal reads again.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/posix/fd_io.hpp"
#include "support/pty_spawn.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::Pty;
using testing_support::StartOptions;

// A terminal that claims synchronized output, so that every frame is bracketed.
constexpr std::string_view answers = "\x1b[1;1R\x1b[?2026;2$y\x1b[?62;22c";
constexpr std::string_view frameStart = "\x1b[?2026h";
constexpr std::string_view frameEnd = "\x1b[?2026l";

std::size_t count(std::string_view text, std::string_view piece) {
  std::size_t n = 0;
  for (auto at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The terminal's side of the pty, and the program on the other.
class StalledTerminal {
 public:
  StalledTerminal() : pty_(testing_support::openPty(25, 80)) {
    StartOptions options;
    options.nonBlocking = true;
    pid_ = testing_support::startProgram(&pty_, {GYRATOR_EXECUTABLE}, options);
  }
  ~StalledTerminal() {
    if (!exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(pty_.master);
  }
  StalledTerminal(const StalledTerminal&) = delete;
  StalledTerminal& operator=(const StalledTerminal&) = delete;

  // Reads until `pred` holds or `limit` has passed.
  bool readUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = 10s) {
    const auto deadline = Clock::now() + limit;
    while (!pred()) {
      if (Clock::now() > deadline) return false;
      readFor(20ms);
    }
    return true;
  }
  // Reads whatever comes within `wait`.
  void readFor(std::chrono::milliseconds wait) {
    pollfd p{pty_.master, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return;
    char buffer[65536];
    const ssize_t n = ::read(pty_.master, buffer, sizeof buffer);
    if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
  }
  void type(std::string_view bytes) { platform::writeAll(pty_.master, bytes); }
  void resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(pty_.master, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH
  }
  bool exited() {
    if (!exited_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    return exited_;
  }
  // The exit status, or 128 + signal; -1 when it is still running after `limit`.
  int waitExit(std::chrono::milliseconds limit = 10s) {
    if (!readUntil([&] { return exited(); }, limit)) return -1;
    readFor(20ms);
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  }

  std::string output;

 private:
  Pty pty_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
};

TEST(StalledTerminal, ResizesWhileWaitingForRoomNeitherEndNorBreakTheRun) {
  StalledTerminal t;
  ASSERT_TRUE(t.readUntil([&] { return t.output.find("\x1b[c") != std::string::npos; }));
  t.type(answers);
  ASSERT_TRUE(t.readUntil([&] { return t.output.find("Q = [3] ?") != std::string::npos; })) << t.output;
  t.readFor(100ms);

  // Nobody reads: every resize asks for a whole frame until the terminal is
  // full and the program waits for room, where the next resize finds it.
  for (int i = 0; i < 300 && !t.exited(); ++i) {
    t.resize(i % 2 == 0 ? 30 : 25, i % 2 == 0 ? 100 : 80);
    std::this_thread::sleep_for(3ms);
  }

  // The terminal reads again: the run goes on to its normal end.
  t.readUntil([] { return false; }, 300ms);
  ASSERT_FALSE(t.exited()) << "ended while the terminal was stalled:\n"
                           << ::testing::PrintToString(t.output.substr(t.output.size() - 120));
  t.type("\r\r\r\r");
  ASSERT_TRUE(t.readUntil([&] { return t.output.find("Calculate Another (Y/N)") != std::string::npos; }));
  t.type("n\r");
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_EQ(count(t.output, frameStart), count(t.output, frameEnd));
  EXPECT_TRUE(t.output.ends_with("\x1b[?25h")) << ::testing::PrintToString(t.output.substr(t.output.size() - 80));
}

}  // namespace
