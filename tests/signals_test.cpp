// The signal handlers on their own: events noted and woken for, signals held
// back, old handlers put back, and the terminating handler's release of the terminal.
#include <gtest/gtest.h>

#include <ostream>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>

#include "posix/signals.hpp"

namespace {

using posix::SignalEvents;
using posix::Signals;

// The zero timeout makes poll return at once, so an empty wake descriptor gives false instead of
// hanging the test.
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

sighandler_t handlerOf(int signal) {
  // The word struct is needed because a function of the same name hides the type. With a null new
  // action the call only queries, so the handler under test stays in place.
  struct sigaction now {};
  ::sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

struct EventCase {
  int signal;
  const char* name;
  SignalEvents expected;
  // A stop stays pending until it is carried out, so that a continue that
  // comes meanwhile still cancels it; the handlers drop it when they go.
  bool staysUntilCarriedOut = false;
};
void PrintTo(const EventCase& c, std::ostream* out) { *out << c.name; }

#if defined(__linux__)
constexpr bool stopKeptBack = true;
#else
constexpr bool stopKeptBack = false;
#endif

class EventSignalTest : public ::testing::TestWithParam<EventCase> {};

TEST_P(EventSignalTest, NotedAndWokenForOnceWithoutStopping) {
  Signals signals;
  EXPECT_FALSE(readable(signals.wakeFd()));
  ASSERT_EQ(::raise(GetParam().signal), 0);
  EXPECT_TRUE(readable(signals.wakeFd()));
  const SignalEvents events = signals.collectEvents();
  EXPECT_EQ(events.stop, GetParam().expected.stop);
  EXPECT_EQ(events.continued, GetParam().expected.continued);
  EXPECT_EQ(events.resized, GetParam().expected.resized);
  EXPECT_EQ(readable(signals.wakeFd()), GetParam().staysUntilCarriedOut);
  EXPECT_EQ(signals.collectEvents().any(), GetParam().staysUntilCarriedOut);
}

INSTANTIATE_TEST_SUITE_P(Signals, EventSignalTest,
                         ::testing::Values(EventCase{SIGTSTP, "SIGTSTP", {true, false, false}, stopKeptBack},
                                           EventCase{SIGCONT, "SIGCONT", {false, true, false}},
                                           EventCase{SIGWINCH, "SIGWINCH", {false, false, true}}),
                         [](const auto& test) { return std::string(test.param.name); });

// A continue cancels a stop asked for before it and not yet carried out, as
// the kernel cancels a pending stop signal; a stop asked for after a
// continue stands.
struct OrderCase {
  const char* name;
  int first;
  int second;
  SignalEvents expected;
};
void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class SignalOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SignalOrderTest, TheLaterOneDecides) {
  Signals signals;
  ::raise(GetParam().first);
  ::raise(GetParam().second);
  // Both signals are in before this single call, so only their order tells the cases apart:
  // SIGTSTP then SIGCONT leaves continued alone, SIGCONT then SIGTSTP leaves both set.
  const SignalEvents events = signals.collectEvents();
  EXPECT_EQ(events.stop, GetParam().expected.stop);
  EXPECT_EQ(events.continued, GetParam().expected.continued);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalOrderTest,
                         ::testing::Values(OrderCase{"StopThenContinue", SIGTSTP, SIGCONT, {false, true, false}},
                                           OrderCase{"ContinueThenStop", SIGCONT, SIGTSTP, {true, true, false}}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Signals, ManySignalsWhileNobodyLooksStillOneWakeupAndNoneLost) {
  Signals signals;
  // Far more than a self-pipe holds (64 KiB): the handler must not block on it.
  for (int i = 0; i < 80'000; ++i) ::raise(SIGWINCH);
  ::raise(SIGCONT);
  const SignalEvents events = signals.collectEvents();
  EXPECT_TRUE(events.resized);
  EXPECT_TRUE(events.continued);
  EXPECT_FALSE(readable(signals.wakeFd()));
  ::raise(SIGTSTP);
  EXPECT_TRUE(signals.collectEvents().stop);
}

TEST(Signals, HeldSignalsArriveWhenTheHoldEnds) {
  Signals signals;
  {
    // Named so that it lives until the closing brace; an unnamed temporary would end before the
    // raise.
    const Signals::Hold hold;
    ::raise(SIGWINCH);
    EXPECT_FALSE(signals.collectEvents().any());
  }
  EXPECT_TRUE(signals.collectEvents().resized);
}

void customHandler(int) {}

TEST(Signals, OldHandlersComeBackAndIgnoredOnesStayIgnored) {
  struct sigaction custom {};
  custom.sa_handler = customHandler;
  ::sigaction(SIGWINCH, &custom, nullptr);
  ::signal(SIGHUP, SIG_IGN);
  {
    // The two dispositions above must be set before this constructor runs, since they are what it
    // has to put back or leave alone.
    Signals signals;
    EXPECT_NE(handlerOf(SIGWINCH), customHandler);
    EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);  // as under nohup
    EXPECT_NE(handlerOf(SIGTERM), SIG_DFL);
    // The refused second object must also leave the first one's saved handlers intact, which the
    // checks after the scope would show.
    EXPECT_THROW(Signals{}, std::logic_error);
  }
  EXPECT_EQ(handlerOf(SIGWINCH), customHandler);
  EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
  EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL);
  ::signal(SIGWINCH, SIG_DFL);
  ::signal(SIGHUP, SIG_DFL);
  Signals again;  // the one at a time is free again
}

TEST(Signals, ReleaseBytesBeyondTheRoomAreRefused) {
  Signals signals;
  // One byte over the capacity is the shortest length that must be refused.
  EXPECT_THROW(signals.setReleaseOnSignal(1, std::string(Signals::releaseCapacity + 1, 'x'), -1, std::nullopt),
               std::length_error);
}

// In a child: the release written to a pipe, then the end by the signal.
struct Ending {
  // The raw waitpid status, to be decoded with WIFSIGNALED and WTERMSIG.
  int status = 0;
  std::string written;
};

Ending endBy(int signal, bool releaseCleared) {
  int out[2];
  if (::pipe(out) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    // As a job in the foreground starts: a shell's background job inherits
    // SIGINT and SIGQUIT ignored, and an ignored signal stays ignored.
    ::signal(signal, SIG_DFL);
    Signals signals;
    signals.setReleaseOnSignal(out[1], "\x1b[0m\x1b[?25h", -1, std::nullopt);
    if (releaseCleared) signals.clearReleaseOnSignal();
    ::raise(signal);
    ::_exit(0);  // the signal did not end it
  }
  ::close(out[1]);
  Ending ending;
  std::array<char, 256> buffer;
  for (ssize_t n; (n = ::read(out[0], buffer.data(), buffer.size())) > 0;)
    ending.written.append(buffer.data(), static_cast<std::size_t>(n));
  ::close(out[0]);
  ::waitpid(pid, &ending.status, 0);
  return ending;
}

struct SignalName {
  int signal;
  const char* name;
};
void PrintTo(const SignalName& s, std::ostream* out) { *out << s.name; }

class TerminatingHandlerTest : public ::testing::TestWithParam<SignalName> {};

TEST_P(TerminatingHandlerTest, WritesTheReleaseAndEndsByTheSignal) {
  const Ending ending = endBy(GetParam().signal, false);
  // A child that outlived the signal exits with 0 and fails here, before WTERMSIG is applied to a
  // status it has no meaning for.
  ASSERT_TRUE(WIFSIGNALED(ending.status)) << ending.status;
  EXPECT_EQ(WTERMSIG(ending.status), GetParam().signal);
  // Comparing the whole string also catches a release written twice or cut short.
  EXPECT_EQ(ending.written, "\x1b[0m\x1b[?25h");
}

TEST_P(TerminatingHandlerTest, NothingWrittenOnceTheTerminalWasGivenBack) {
  // The release is set and then cleared before the signal, so the pipe must reach end of file with
  // no bytes, while the signal still ends the child.
  const Ending ending = endBy(GetParam().signal, true);
  ASSERT_TRUE(WIFSIGNALED(ending.status)) << ending.status;
  EXPECT_EQ(WTERMSIG(ending.status), GetParam().signal);
  EXPECT_EQ(ending.written, "");
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminatingHandlerTest,
                         ::testing::Values(SignalName{SIGTERM, "SIGTERM"}, SignalName{SIGHUP, "SIGHUP"},
                                           SignalName{SIGINT, "SIGINT"}, SignalName{SIGQUIT, "SIGQUIT"}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
