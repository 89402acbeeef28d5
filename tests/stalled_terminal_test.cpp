// The real executable on a terminal whose reader stalls: on a non-blocking
// one the program waits for room however many signals come meanwhile, and
// goes on once the terminal reads again; a termination signal ends it at
// once, whatever the terminal does, with the terminal's settings back, and a
// stop stops it at once, with the settings back while it is stopped.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "posix/fd_io.hpp"
#include "support/launch.hpp"
#include "support/pty_spawn.hpp"
#include "support/run_command.hpp"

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
  // asShellJob: as a shell's job, where the kernel carries out a stop.
  explicit StalledTerminal(bool nonBlocking = true, bool asShellJob = false) : pty_(testing_support::openPty(25, 80)) {
    ::tcgetattr(pty_.master, &before_);
    StartOptions options;
    options.nonBlocking = nonBlocking;
    if (asShellJob) options.jobPid = &job_;
    pid_ = testing_support::startProgram(&pty_, {GYRATOR_EXECUTABLE}, options);
  }
  ~StalledTerminal() {
    if (pid_ > 0 && !exited_) {
      if (job_ > 0) ::kill(job_, SIGKILL);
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
  void type(std::string_view bytes) { posix::writeAll(pty_.master, bytes); }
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
  // Waits without reading a byte: the exit status, or -1.
  int waitExitUnread(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!exited()) {
      if (Clock::now() > deadline) return -1;
      std::this_thread::sleep_for(2ms);
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  }

  // Reads one byte a millisecond, as a slow link does, for `length`.
  void readSlowly(std::chrono::milliseconds length) {
    const auto until = Clock::now() + length;
    while (Clock::now() < until && !exited()) {
      char byte;
      pollfd p{pty_.master, POLLIN, 0};
      if (::poll(&p, 1, 1) == 1 && ::read(pty_.master, &byte, 1) == 1) output += byte;
      std::this_thread::sleep_for(1ms);
    }
  }
  // Whether the terminal's settings are those it had before the program.
  bool settingsAsBefore() const {
    termios now{};
    ::tcgetattr(pty_.master, &now);
    return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag && now.c_lflag == before_.c_lflag &&
           now.c_cflag == before_.c_cflag;
  }
  bool inRawMode() const {
    termios now{};
    ::tcgetattr(pty_.master, &now);
    return (now.c_lflag & (ICANON | ECHO | ISIG)) == 0;
  }
  // The program itself: the job where it runs as one.
  pid_t pid() const { return job_ > 0 ? job_ : pid_; }
  // Waits without reading a byte until the program is stopped; false when it
  // is not after `limit`.
  bool waitStoppedUnread(std::chrono::milliseconds limit) const {
    const auto deadline = Clock::now() + limit;
    while (testing_support::processState(pid()) != 'T') {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  std::string output;

 private:
  Pty pty_;
  termios before_{};
  pid_t pid_ = -1;
  pid_t job_ = -1;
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

// Until the program has started and waits at the first prompt.
void startUp(StalledTerminal& t) {
  ASSERT_TRUE(t.readUntil([&] { return t.output.find("\x1b[c") != std::string::npos; }));
  t.type(answers);
  ASSERT_TRUE(t.readUntil([&] { return t.output.find("Q = [3] ?") != std::string::npos; })) << t.output;
  t.readFor(100ms);
}

// Frames nobody reads, until the terminal is full and the program waits in
// its write.
void fillTheTerminal(StalledTerminal& t, int frames = 200) {
  for (int i = 0; i < frames; ++i) {
    t.resize(i % 2 == 0 ? 30 : 25, i % 2 == 0 ? 100 : 80);
    std::this_thread::sleep_for(2ms);
  }
}

struct EndingSignal {
  int signal;
  const char* name;
};
void PrintTo(const EndingSignal& s, std::ostream* out) { *out << s.name; }

class StalledTerminalEnd : public ::testing::TestWithParam<EndingSignal> {
  testing_support::EndingSignalsAtDefault endingSignals_;
};

// A frozen link or a paused window: the program is blocked writing a frame.
// The signal ends it within the handler's bounded wait (a fraction of a
// second), not when the terminal reads again.
TEST_P(StalledTerminalEnd, ATerminalThatNeverReadsStillLetsTheSignalEndIt) {
  StalledTerminal t(false);
  startUp(t);
  fillTheTerminal(t);
  ASSERT_FALSE(t.exited());
  ASSERT_EQ(::kill(t.pid(), GetParam().signal), 0);
  EXPECT_EQ(t.waitExitUnread(3s), 128 + GetParam().signal);
  EXPECT_TRUE(t.settingsAsBefore());
}

// A link of about a kilobyte a second: what is queued is dropped, not
// written first, and the release itself reaches the terminal.
TEST_P(StalledTerminalEnd, ASlowTerminalEndsAtOnceWithTheReleaseWritten) {
  StalledTerminal t(false);
  startUp(t);
  fillTheTerminal(t);
  ASSERT_EQ(::kill(t.pid(), GetParam().signal), 0);
  t.readSlowly(3s);
  ASSERT_TRUE(t.exited()) << "still running after 3 s of a slow terminal";
  t.readFor(50ms);
  EXPECT_EQ(t.waitExit(1s), 128 + GetParam().signal);
  EXPECT_TRUE(t.settingsAsBefore());
  EXPECT_TRUE(t.output.ends_with("\x1b[?25h")) << ::testing::PrintToString(t.output.substr(t.output.size() - 80));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StalledTerminalEnd,
    ::testing::Values(EndingSignal{SIGTERM, "SIGTERM"}, EndingSignal{SIGHUP, "SIGHUP"}, EndingSignal{SIGINT, "SIGINT"}),
    [](const auto& instance) { return std::string(instance.param.name); });

// The terminal reads again: the program, taken it again, draws the screen
// whole and goes on to a normal end, with the settings back.
void readsAgainAndGoesOnToTheEnd(StalledTerminal& t) {
  const std::size_t before = t.output.size();
  ASSERT_TRUE(t.readUntil([&] { return t.inRawMode() && t.output.find("Q = [3] ?", before) != std::string::npos; }))
      << "not taken again and drawn:\n"
      << ::testing::PrintToString(t.output.substr(before));
  t.readFor(100ms);
  t.type("\r\r\r\r");
  ASSERT_TRUE(t.readUntil([&] { return t.output.find("Calculate Another (Y/N)") != std::string::npos; }));
  t.type("n\r");
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_TRUE(t.settingsAsBefore());
  EXPECT_TRUE(t.output.ends_with("\x1b[?25h")) << ::testing::PrintToString(t.output.substr(t.output.size() - 80));
}

// Valgrind never carries out a stop's default action.
bool kernelStopsUnseen() { return testing_support::underValgrind(); }

// A stop while the program waits for room in a frame nobody reads: it stops
// at once (not when the terminal reads again), the terminal's settings given
// back meanwhile; continued, it takes the terminal again once it reads.
TEST(StalledTerminalStop, StopsAtOnceWithTheSettingsBackAndGoesOnAfterTheContinue) {
  if (kernelStopsUnseen()) GTEST_SKIP() << "under valgrind";
  StalledTerminal t(false, true);
  startUp(t);
  fillTheTerminal(t);
  ASSERT_FALSE(t.exited());
  ASSERT_TRUE(t.inRawMode());
  ASSERT_EQ(::kill(t.pid(), SIGTSTP), 0);
  ASSERT_TRUE(t.waitStoppedUnread(5s)) << "not stopped while the terminal does not read";
  EXPECT_TRUE(t.settingsAsBefore());
  ASSERT_EQ(::kill(t.pid(), SIGCONT), 0);
  readsAgainAndGoesOnToTheEnd(t);
}

// Where no shell looks after the program's process group (its own session
// here), nobody could continue it: the kernel drops the stop, and so does
// the program, which gives the terminal back, takes it again and goes on.
TEST(StalledTerminalStop, WhereNoShellLooksAfterItTheRunGoesOn) {
  StalledTerminal t(false);
  startUp(t);
  fillTheTerminal(t);
  ASSERT_EQ(::kill(t.pid(), SIGTSTP), 0);
  EXPECT_FALSE(t.waitStoppedUnread(500ms));
  readsAgainAndGoesOnToTheEnd(t);
}

// Stops and continues sent together, over and over, on a terminal that does
// not read: whichever way each pair falls (a continue before the stop was
// carried out cancels it), the program is never left stopped.
TEST(StalledTerminalStop, StopsWithTheirContinuesAtOnceNeverLeaveItStopped) {
  if (kernelStopsUnseen()) GTEST_SKIP() << "under valgrind";
  StalledTerminal t(false, true);
  startUp(t);
  for (int i = 0; i < 50 && !t.exited(); ++i) {
    fillTheTerminal(t, 30);
    ASSERT_EQ(::kill(t.pid(), SIGTSTP), 0);
    // The continue at once, or as soon as the program is seen stopped
    // (within a little longer at each turn), so that the pairs meet the
    // program at different points of its stop.
    const auto until = Clock::now() + std::chrono::microseconds(200 * (i % 10));
    while (Clock::now() < until && testing_support::processState(t.pid()) != 'T') {
    }
    ASSERT_EQ(::kill(t.pid(), SIGCONT), 0);
  }
  ASSERT_FALSE(t.exited());
  readsAgainAndGoesOnToTheEnd(t);
}

}  // namespace
