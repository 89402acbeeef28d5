// Signals from outside on the real executable in a terminal emulator: the
// terminal is never left broken, a stopped job gives it back and takes it
// again, a resize redraws; and typed garbage never ends the program.
#include <gtest/gtest.h>

#include <ostream>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <thread>

extern "C" {
#include <vterm.h>
}

#include "support/launch.hpp"
#include "support/run_command.hpp"
#include "support/vterm_session.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::processState;
using testing_support::VtermSession;

constexpr std::string_view firstPrompt = "  Q = [3] ? ";
constexpr std::string_view title = "    Graphic Equaliser Gyrator Circuit";
// What the program leaves behind on libvterm (no kitty flags, no
// modifyOtherKeys there): paste off, plain
// colours, autowrap, the cursor style libvterm said it had (its default, a
// blinking block), cursor shown.
constexpr std::string_view restoreSequence = "\x1b[?2004l\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h";
constexpr int ansiBlue = 4;
constexpr int ansiWhite = 7;

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool inRawMode(const termios& t) { return (t.c_lflag & (ICANON | ECHO | ISIG)) == 0; }

// The calculator's first screen, whole: title, prompt, diagram, colours.
bool showsFirstScreen(const VtermSession& s) {
  if (s.rowText(2).substr(0, title.size()) != title) return false;
  if (s.rowText(11).substr(0, firstPrompt.size()) != firstPrompt) return false;
  if (!s.rowText(24).substr(44).starts_with("───┴─── 0V")) return false;
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      const auto cell = s.cell(row, column);
      if (cell.foreground != ansiWhite || cell.background != ansiBlue) return false;
    }
  return true;
}

// Every cell in the terminal's own colours, blank from row `blankFrom` down:
// what a shell finds after the program.
bool plainScreen(const VtermSession& s, int blankFrom = 1) {
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      const auto cell = s.cell(row, column);
      if (cell.foreground != -1 || cell.background != -1) return false;
      if (row >= blankFrom && cell.character != U' ') return false;
    }
  return true;
}

// For failure messages.
std::string screenOf(const VtermSession& s) {
  std::string out;
  for (int row = 1; row <= 25; ++row) out += '\n' + s.rowText(row);
  return out;
}

// Whether the screen shows `text` somewhere, also where it wraps to the next row.
bool shows(const VtermSession& s, std::string_view text) {
  std::string rows;
  for (int row = 1; row <= 25; ++row) rows += s.rowText(row);
  return rows.find(text) != std::string::npos;
}

// Until the program has written nothing for a while: it has dealt with
// everything typed (however slow the build), and any sequence left open
// has timed out.
void waitUntilQuiet(VtermSession& s) {
  for (;;) {
    const std::size_t before = s.received().size();
    if (!s.waitFor([&] { return s.received().size() != before; }, 500ms)) return;
  }
}

class NoCoreDumps : public ::testing::Environment {
 public:
  // SIGQUIT's default action dumps core: not here.
  void SetUp() override {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
  }
};
const auto* const noCoreDumps = ::testing::AddGlobalTestEnvironment(new NoCoreDumps);

struct SignalName {
  int signal;
  const char* name;
};
void PrintTo(const SignalName& s, std::ostream* out) { *out << s.name; }

class TerminatingSignalTest : public ::testing::TestWithParam<SignalName> {
  testing_support::EndingSignalsAtDefault endingSignals_;
};

TEST_P(TerminatingSignalTest, GivesTheTerminalBackAndEndsByTheSignal) {
  VtermSession s;
  ASSERT_TRUE(s.waitForText(11, firstPrompt));
  ASSERT_TRUE(inRawMode(s.settings()));
  s.send("12");
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? 12"));
  ASSERT_EQ(::kill(s.pid(), GetParam().signal), 0);
  EXPECT_EQ(s.waitExit(), 128 + GetParam().signal);
  EXPECT_TRUE(sameSettings(s.settings(), s.settingsBeforeStart()));
  EXPECT_TRUE(s.cursorVisible());
  EXPECT_EQ(s.cursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);
  const std::string& out = s.received();
  EXPECT_TRUE(out.ends_with(restoreSequence)) << ::testing::PrintToString(out.substr(out.size() - 60));
  EXPECT_TRUE(plainScreen(s)) << screenOf(s);
  EXPECT_EQ(s.cursorRow(), 1);
  EXPECT_EQ(s.cursorColumn(), 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminatingSignalTest,
                         ::testing::Values(SignalName{SIGTERM, "SIGTERM"}, SignalName{SIGHUP, "SIGHUP"},
                                           SignalName{SIGINT, "SIGINT"}, SignalName{SIGQUIT, "SIGQUIT"}),
                         [](const auto& test) { return std::string(test.param.name); });

// Stopped by SIGTSTP (which the program sees) or SIGSTOP (which it does not),
// then continued: the screen is drawn again whole and the entry goes on. As
// a shell's job, where a stop is one that somebody can undo.
struct StopCase {
  int signal;
  const char* name;
  bool givesBack;  // the terminal's settings are back while it is stopped
};
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

// Valgrind keeps signals in a queue of its own and never carries out a
// stop's default action: there the kernel's stop cannot be seen.
bool kernelStopsUnseen() { return testing_support::underValgrind(); }

VtermSession::Options asShellJob() {
  VtermSession::Options options;
  options.asShellJob = true;
  return options;
}

class StopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopTest, ContinuedJobTakesTheTerminalAgainAndRedrawsWhole) {
  const StopCase& c = GetParam();
  if (c.signal == SIGTSTP && kernelStopsUnseen()) GTEST_SKIP() << "under valgrind";
  VtermSession s(asShellJob());
  ASSERT_TRUE(s.waitForText(11, firstPrompt));
  s.send("12");
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? 12"));

  ASSERT_EQ(::kill(s.pid(), c.signal), 0);
  ASSERT_TRUE(s.waitStopped());
  if (c.givesBack) {
    EXPECT_TRUE(sameSettings(s.settings(), s.settingsBeforeStart()));
    EXPECT_TRUE(s.cursorVisible());
    EXPECT_TRUE(s.received().ends_with(restoreSequence));
    EXPECT_TRUE(plainScreen(s)) << screenOf(s);
  }
  // Meanwhile a shell has the terminal and writes over the screen.
  s.feedEmulator("\x1b[0m\x1b[2J\x1b[H$ jobs\r\n[1]+  Stopped    gyrator\r\n$ fg\r\n");
  ASSERT_FALSE(showsFirstScreen(s));

  ASSERT_EQ(::kill(s.pid(), SIGCONT), 0);
  EXPECT_TRUE(s.waitFor([&] { return showsFirstScreen(s); })) << screenOf(s);
  EXPECT_TRUE(s.rowText(11).starts_with("  Q = [3] ? 12 "));
  EXPECT_EQ(s.rowText(12).find("Stopped"), std::string::npos);
  EXPECT_TRUE(inRawMode(s.settings()));
  EXPECT_EQ(s.cursorRow(), 11);
  EXPECT_EQ(s.cursorColumn(), 15);

  // The entry goes on where it was.
  s.send("\r");
  EXPECT_TRUE(s.waitForText(12, "  Frequency (Hz) = [1000] ? "));
  EXPECT_FALSE(s.exited());
}

INSTANTIATE_TEST_SUITE_P(Signals, StopTest,
                         ::testing::Values(StopCase{SIGTSTP, "SIGTSTP", true}, StopCase{SIGSTOP, "SIGSTOP", false}),
                         [](const auto& test) { return std::string(test.param.name); });

// Resized while stopped: the resize comes with the continue, and the screen
// is drawn whole once, at the new size, not once for each.
TEST(Signals, AResizeWhileStoppedRedrawsOnceAfterTheContinue) {
  if (kernelStopsUnseen()) GTEST_SKIP() << "under valgrind";
  VtermSession s(asShellJob());
  ASSERT_TRUE(s.waitForText(11, firstPrompt));
  ASSERT_EQ(::kill(s.pid(), SIGTSTP), 0);
  ASSERT_TRUE(s.waitStopped());
  s.resize(30, 90);
  const std::size_t stoppedAt = s.received().size();
  ASSERT_EQ(::kill(s.pid(), SIGCONT), 0);
  EXPECT_TRUE(s.waitFor([&] { return showsFirstScreen(s); })) << screenOf(s);
  waitUntilQuiet(s);
  const std::string after = s.received().substr(stoppedAt);
  int wholeScreens = 0;
  for (std::size_t at = after.find("\x1b[2J"); at != std::string::npos; at = after.find("\x1b[2J", at + 1))
    ++wholeScreens;
  EXPECT_EQ(wholeScreens, 1) << ::testing::PrintToString(after.substr(0, 200));
}

// The break key, then any key at the prompt: the shell gets the screen in
// the terminal's own colours with "*Break*" alone on its first row.
TEST(Break, LeavesAPlainScreenWithTheMessage) {
  VtermSession s;
  ASSERT_TRUE(s.waitForText(11, firstPrompt));
  s.send("12\x03");
  ASSERT_TRUE(s.waitFor([&] { return shows(s, "Hit any key to return to system"); })) << screenOf(s);
  std::this_thread::sleep_for(300ms);  // past the pause that drops keys on their way
  s.send("x");
  EXPECT_EQ(s.waitExit(), 130);
  EXPECT_TRUE(s.rowText(1).starts_with("*Break* ")) << screenOf(s);
  EXPECT_TRUE(plainScreen(s, 2)) << screenOf(s);
  EXPECT_EQ(s.cursorRow(), 2);
  EXPECT_EQ(s.cursorColumn(), 1);
}

// Every way out gives the cursor the colour the terminal said it had, then
// its own default: the end, the break key, each terminating signal, and a
// stop (after which the cursor is light grey again).
struct ColourExit {
  const char* name;
  std::function<void(VtermSession&)> leave;
  bool asShellJob = false;  // a stop needs a shell's job to stop
};
void PrintTo(const ColourExit& c, std::ostream* out) { *out << c.name; }

class CursorColourTest : public ::testing::TestWithParam<ColourExit> {
  testing_support::EndingSignalsAtDefault endingSignals_;
};

constexpr std::string_view cursorGrey = "\x1b]12;rgb:aaaa/aaaa/aaaa\a";
constexpr std::string_view cursorBack = "\x1b]12;rgb:1234/5678/9abc\a\x1b]112\a";

TEST_P(CursorColourTest, GivenBackOnEveryWayOut) {
  VtermSession::Options options;
  options.cursorColour = "rgb:1234/5678/9abc";
  if (GetParam().asShellJob && kernelStopsUnseen()) GTEST_SKIP() << "under valgrind";
  options.asShellJob = GetParam().asShellJob;
  VtermSession s(options);
  ASSERT_TRUE(s.waitForText(11, firstPrompt));
  EXPECT_NE(s.received().find(cursorGrey), std::string::npos);
  GetParam().leave(s);
  const std::string& out = s.received();
  const auto back = out.rfind(cursorBack);
  ASSERT_NE(back, std::string::npos) << ::testing::PrintToString(out.substr(out.size() - 80));
  EXPECT_LT(out.rfind(cursorGrey), back);
}

void endBy(VtermSession& s, int signal) {
  ASSERT_EQ(::kill(s.pid(), signal), 0);
  EXPECT_EQ(s.waitExit(), 128 + signal);
}

void stopAndGoOn(VtermSession& s) {
  ASSERT_EQ(::kill(s.pid(), SIGTSTP), 0);
  ASSERT_TRUE(s.waitStopped());
  ASSERT_TRUE(s.received().ends_with(std::string(cursorBack) + "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h"));
  const std::size_t stoppedAt = s.received().rfind(cursorBack);
  ASSERT_NE(stoppedAt, std::string::npos);
  ASSERT_EQ(::kill(s.pid(), SIGCONT), 0);
  EXPECT_TRUE(s.waitFor([&] { return s.received().find(cursorGrey, stoppedAt) != std::string::npos; }));
  EXPECT_TRUE(s.waitFor([&] { return showsFirstScreen(s); })) << screenOf(s);
  s.send("\r\r\r\rn\r");
  EXPECT_EQ(s.waitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Exits, CursorColourTest,
    ::testing::Values(ColourExit{"answerN",
                                 [](VtermSession& s) {
                                   s.send("\r\r\r\rn\r");
                                   EXPECT_EQ(s.waitExit(), 0);
                                 }},
                      ColourExit{"breakKey",
                                 [](VtermSession& s) {
                                   s.send("\x03");
                                   ASSERT_TRUE(s.waitFor([&] { return shows(s, "Hit any key to return to system"); }));
                                   std::this_thread::sleep_for(300ms);
                                   s.send("x");
                                   EXPECT_EQ(s.waitExit(), 130);
                                 }},
                      ColourExit{"sigterm", [](VtermSession& s) { endBy(s, SIGTERM); }},
                      ColourExit{"sighup", [](VtermSession& s) { endBy(s, SIGHUP); }},
                      ColourExit{"sigint", [](VtermSession& s) { endBy(s, SIGINT); }},
                      ColourExit{"sigquit", [](VtermSession& s) { endBy(s, SIGQUIT); }},
                      ColourExit{"stopThenN", stopAndGoOn, true}),
    [](const auto& test) { return std::string(test.param.name); });

// SIGCONTs that nobody's stop caused, one about every millisecond, while
// Ctrl+\\ and Ctrl+] (Right and Left) are typed without a pause: the
// terminal stays raw all along, so every one of them is a key and none a
// signal.
TEST(SignalRace, ContinuesWhileRunningNeverLetTheTerminalCook) {
  VtermSession s;
  ASSERT_TRUE(s.waitForText(11, firstPrompt));
  s.send("12");
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? 12"));
  std::atomic<bool> typing = true;
  std::jthread typist([&] {
    constexpr std::string_view keys = "\x1c\x1d\x1c\x1d\x1c\x1d\x1c\x1d";
    // Only where there is room, so never blocked: a program that died no longer reads.
    while (typing) {
      pollfd p{s.master(), POLLOUT, 0};
      if (::poll(&p, 1, 10) != 1) continue;
      if ((p.revents & POLLOUT) == 0 || ::write(s.master(), keys.data(), keys.size()) <= 0) break;
    }
  });
  const auto until = std::chrono::steady_clock::now() + 2s;
  while (std::chrono::steady_clock::now() < until && !s.exited()) {
    ::kill(s.pid(), SIGCONT);
    s.waitFor([] { return false; }, 1ms);
  }
  typing = false;
  waitUntilQuiet(s);
  typist.join();
  ASSERT_NE(s.waitExit(100ms), 128 + SIGQUIT) << "a Ctrl+\\ became SIGQUIT";
  ASSERT_FALSE(s.exited());
  EXPECT_TRUE(inRawMode(s.settings()));
  EXPECT_TRUE(showsFirstScreen(s)) << screenOf(s);
  EXPECT_TRUE(s.rowText(11).starts_with("  Q = [3] ? 12")) << s.rowText(11);
}

// SIGTSTP and at once SIGCONT, as `kill -TSTP $pid; kill -CONT $pid` sends
// them: both come before the program has acted on the stop. Here they come
// while it waits for a terminal that does not read (a storm of resizes has
// filled it), so that they do on any machine; once the terminal reads again,
// the program must be running, whether it stopped for a moment or not.
TEST(SignalRace, StopThenContinueAtOnceLeavesItRunning) {
  VtermSession s;
  ASSERT_TRUE(s.waitForText(11, firstPrompt));
  for (int round = 1; round <= 5; ++round) {
    for (int i = 0; i < 100; ++i) {
      s.resize(25, 80 + i % 2);  // each one a whole frame, and nobody reads them
      std::this_thread::sleep_for(1ms);
    }
    ::kill(s.pid(), SIGTSTP);
    std::this_thread::sleep_for(5ms);
    ::kill(s.pid(), SIGCONT);
    s.send("7");
    const bool answered = s.waitForText(11, "  Q = [3] ? 7", 5s);
    if (!answered) ::kill(s.pid(), SIGCONT);  // let the rest of the test end
    ASSERT_TRUE(answered) << "left stopped in round " << round;
    s.send("\x7f");
    ASSERT_TRUE(s.waitFor([&] { return s.rowText(11).starts_with("  Q = [3] ?  "); }, 5s)) << s.rowText(11);
  }
  EXPECT_TRUE(inRawMode(s.settings()));
}

// The same pair two hundred times, on a terminal that reads: never left
// stopped, and the entry answers keys at the end. As a shell runs it, where
// the kernel acts on SIGTSTP; and in a session of its own (a terminal's -e,
// setsid), where the kernel drops SIGTSTP, as the program must too: nobody
// looks after its process group to continue it.
struct Launch {
  const char* name;
  bool asShellJob;
};
void PrintTo(const Launch& l, std::ostream* out) { *out << l.name; }

class StopContinuePairsTest : public ::testing::TestWithParam<Launch> {};

TEST_P(StopContinuePairsTest, TwoHundredStopContinuePairsNoneLeftStopped) {
  VtermSession::Options options;
  options.asShellJob = GetParam().asShellJob;
  VtermSession s(options);
  ASSERT_TRUE(s.waitForText(11, firstPrompt));
  // The continue lands anywhere from before the program has seen the stop
  // to after it has given the terminal back.
  std::minstd_rand random(22);
  std::uniform_int_distribution<int> gapMicroseconds(0, 400);
  for (int pair = 1; pair <= 200; ++pair) {
    ::kill(s.pid(), SIGTSTP);
    std::this_thread::sleep_for(std::chrono::microseconds(gapMicroseconds(random)));
    ::kill(s.pid(), SIGCONT);
    s.waitQuiet(std::chrono::milliseconds(3));
    const bool running = s.waitFor([&] { return processState(s.pid()) != 'T'; }, 2s);
    if (!running) ::kill(s.pid(), SIGCONT);  // let the rest of the test end
    ASSERT_TRUE(running) << "left stopped after pair " << pair;
  }
  s.send("7");
  EXPECT_TRUE(s.waitForText(11, "  Q = [3] ? 7")) << screenOf(s);
  EXPECT_TRUE(inRawMode(s.settings()));
}

INSTANTIATE_TEST_SUITE_P(SignalRace, StopContinuePairsTest,
                         ::testing::Values(Launch{"AsAShellJob", true}, Launch{"InASessionOfItsOwn", false}),
                         [](const auto& test) { return std::string(test.param.name); });

// A stop alone where no shell looks after the process group: the kernel
// would drop it, and so does the program. It gives the terminal back, takes
// it again at once and draws the screen whole; it is never stopped, and the
// entry goes on.
TEST(Signals, AStopWhereNoShellLooksAfterTheGroupLeavesItRunning) {
  VtermSession s;
  ASSERT_TRUE(s.waitForText(11, firstPrompt));
  s.send("12");
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? 12"));
  const std::size_t before = s.received().size();
  ASSERT_EQ(::kill(s.pid(), SIGTSTP), 0);
  const bool redrawn = s.waitFor([&] {
    const std::size_t released = s.received().find(restoreSequence, before);
    return released != std::string::npos && s.received().find("\x1b[2J", released) != std::string::npos &&
           showsFirstScreen(s);
  });
  if (!redrawn) ::kill(s.pid(), SIGCONT);  // let the rest of the test end
  ASSERT_TRUE(redrawn) << screenOf(s);
  waitUntilQuiet(s);
  EXPECT_NE(processState(s.pid()), 'T');
  EXPECT_TRUE(inRawMode(s.settings()));
  EXPECT_TRUE(s.rowText(11).starts_with("  Q = [3] ? 12 ")) << s.rowText(11);
  s.send("\r");
  EXPECT_TRUE(s.waitForText(12, "  Frequency (Hz) = [1000] ? "));
}

// The terminal goes away under the program: the kernel's SIGHUP ends it by
// that signal; where SIGHUP is ignored (nohup) the dead terminal ends it
// quietly, with status 1, and it hangs on nothing.
struct HangUpCase {
  const char* name;
  bool sighupIgnored;
  int status;
};
void PrintTo(const HangUpCase& c, std::ostream* out) { *out << c.name; }

class HangUpTest : public ::testing::TestWithParam<HangUpCase> {
 protected:
  void TearDown() override { ::signal(SIGHUP, SIG_DFL); }
};

TEST_P(HangUpTest, EndsWithoutHanging) {
  // An ignored signal stays ignored in the program started.
  ::signal(SIGHUP, GetParam().sighupIgnored ? SIG_IGN : SIG_DFL);
  VtermSession s;
  ASSERT_TRUE(s.waitForText(11, firstPrompt));
  s.send("12");
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? 12"));
  s.hangUp();
  EXPECT_EQ(s.waitExit(), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, HangUpTest,
    ::testing::Values(HangUpCase{"ByTheSignal", false, 128 + SIGHUP}, HangUpCase{"SignalIgnored", true, 1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Resize, TooSmallShowsTheNoticeLargeEnoughTheScreenAgain) {
  VtermSession s;
  ASSERT_TRUE(s.waitForText(11, firstPrompt));
  s.send("12");
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? 12"));

  s.resize(20, 70);  // the kernel sends SIGWINCH
  const std::string notice = "gyrator needs a terminal of at least 80x22; this one is 70x20";
  ASSERT_TRUE(s.waitForText(1, notice.substr(0, 70))) << screenOf(s);
  EXPECT_EQ(s.rowText(2), std::string(70, ' '));
  EXPECT_FALSE(s.cursorVisible());

  s.resize(25, 80);
  EXPECT_TRUE(s.waitFor([&] { return showsFirstScreen(s); })) << screenOf(s);
  EXPECT_TRUE(s.rowText(11).starts_with("  Q = [3] ? 12 "));
  EXPECT_TRUE(s.cursorVisible());
  EXPECT_EQ(s.cursorRow(), 11);
  EXPECT_EQ(s.cursorColumn(), 15);
}

// Keys typed while the notice stands in for the screen act on nothing: each
// gets the bell, and the screen comes back as it was.
TEST(Resize, KeysBehindTheNoticeAreRefusedWithTheBell) {
  VtermSession s;
  ASSERT_TRUE(s.waitForText(11, firstPrompt));
  s.send("12");
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? 12"));
  s.resize(10, 60);
  ASSERT_TRUE(s.waitForText(1, "gyrator needs a terminal of at least 80x22; this one is")) << screenOf(s);
  for (const char key : std::string_view("\r\r\r\rn\r")) {
    const int bellsBefore = s.bells();
    s.send(std::string(1, key));
    ASSERT_TRUE(s.waitFor([&] { return s.bells() > bellsBefore; })) << int{key};
  }
  EXPECT_FALSE(s.exited());
  s.resize(25, 80);
  EXPECT_TRUE(s.waitFor([&] { return showsFirstScreen(s); })) << screenOf(s);
  EXPECT_TRUE(s.rowText(11).starts_with("  Q = [3] ? 12 "));
  EXPECT_EQ(s.rowText(12).substr(0, 20), std::string(20, ' ')) << "no Enter reached the calculator";
  s.send("\r");
  EXPECT_TRUE(s.waitForText(12, "  Frequency (Hz) = [1000] ? "));
}

TEST(Resize, TheBreakKeyStillWorksBehindTheNotice) {
  VtermSession s;
  ASSERT_TRUE(s.waitForText(11, firstPrompt));
  s.resize(10, 60);
  ASSERT_TRUE(s.waitForText(1, "gyrator needs a terminal of at least 80x22; this one is")) << screenOf(s);
  s.send("\x03");
  // The key prompt takes any key once its short pause is over.
  int status = -1;
  for (int i = 0; i < 100 && status < 0; ++i) {
    s.send("x");
    status = s.waitExit(50ms);
  }
  EXPECT_EQ(status, 130);
}

// Bytes no keyboard sends, typed at the program: it goes on and answers; the
// break key still ends it, with the terminal given back.
TEST(HostileTyping, RandomBytesNeitherEndNorStopTheProgram) {
  VtermSession s;
  ASSERT_TRUE(s.waitForText(11, firstPrompt));
  std::mt19937 random(20240521);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string garbage;
  while (garbage.size() < 200'000) {
    const auto b = static_cast<char>(byte(random));
    // Not the break key, and no N that could answer the question: the program
    // must still be there at the end.
    if (b != '\x03' && b != 'n' && b != 'N') garbage += b;
  }
  // With a few broken and unfinished sequences among them.
  for (std::string_view broken : {"\x1b[", "\x1b[99999999999999999;;;;;;;;R", "\x1bO", "\x1b[200~", "\xff\xfe",
                                  "\xe2\x94", "\x1b]0;title", "\x1bP", "\x1b[?2026;1$y"})
    garbage.insert(garbage.size() / 2, broken);
  s.send(garbage);
  waitUntilQuiet(s);  // every byte taken, and a paste start left open timed out
  ASSERT_FALSE(s.exited()) << screenOf(s);

  // It still answers: Esc clears the field, what is typed shows up.
  s.send("\x1b");
  waitUntilQuiet(s);
  s.send("4242");
  EXPECT_TRUE(s.waitFor([&] { return shows(s, "4242"); })) << screenOf(s);

  s.send("\x03");
  ASSERT_TRUE(s.waitFor([&] { return shows(s, "Hit any key to return to system"); })) << screenOf(s);
  s.waitFor([] { return false; }, 600ms);  // keys typed during the pause are dropped
  s.send("x");
  EXPECT_EQ(s.waitExit(), 130);
  EXPECT_TRUE(sameSettings(s.settings(), s.settingsBeforeStart()));
  EXPECT_TRUE(s.cursorVisible());
}

}  // namespace
