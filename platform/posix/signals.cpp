#include "platform/posix/signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/posix/terminal.hpp"

namespace platform {

namespace {

constexpr std::array terminatingSignals{SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array eventSignals{SIGTSTP, SIGCONT, SIGWINCH};
constexpr std::size_t handledCount = terminatingSignals.size() + eventSignals.size();

// Everything the terminating handler reads. The main flow changes it only
// while the handled signals are held back, so no handler sees it half made.
struct ReleaseState {
  int outFd = -1;
  int inFd = -1;
  bool haveSettings = false;
  termios settings{};
  std::array<char, Signals::releaseCapacity> bytes{};
  std::size_t length = 0;
};
ReleaseState releaseState;
int wakeWrite = -1;

std::atomic<bool> stopPending{false};
std::atomic<bool> continuePending{false};
std::atomic<bool> resizePending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a handler may only touch lock-free atomics");

bool installed = false;
struct OldAction {
  int signal = 0;
  struct sigaction action {};
};
std::array<OldAction, handledCount> oldActions{};
std::size_t oldActionCount = 0;

sigset_t handledSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : terminatingSignals) sigaddset(&set, s);
  for (int s : eventSignals) sigaddset(&set, s);
  return set;
}

// Async-signal-safe calls only from here on.
void onTerminatingSignal(int signal) {
  const ReleaseState& r = releaseState;
  for (std::size_t done = 0; done < r.length;) {
    const ssize_t n = ::write(r.outFd, r.bytes.data() + done, r.length - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // the terminal is gone: nothing to show anything on
    }
  }
  if (r.haveSettings) ::tcsetattr(r.inFd, TCSANOW, &r.settings);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(signal, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // not reached: the default action of each of them ends the process
}

void onEventSignal(int signal) {
  const int savedErrno = errno;
  if (signal == SIGTSTP) stopPending.store(true);
  if (signal == SIGCONT) {
    // As the kernel does with a stop signal still pending: a continue
    // cancels a stop that the main flow has not carried out yet.
    stopPending.store(false);
    continuePending.store(true);
  }
  if (signal == SIGWINCH) resizePending.store(true);
  const char byte = 0;
  // A full pipe already holds a wakeup: nothing is lost.
  [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &byte, 1);
  errno = savedErrno;
}

void install(int signal, void (*handler)(int), int flags, bool keepIgnored) {
  struct sigaction old {};
  ::sigaction(signal, nullptr, &old);
  // What the caller chose to ignore (nohup, a shell's background job) stays so.
  if (keepIgnored && old.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  action.sa_mask = handledSet();
  // The terminating handler may write and set the terminal from the
  // background too: SIGTTOU must not stop it half way.
  if (handler == onTerminatingSignal) sigaddset(&action.sa_mask, SIGTTOU);
  ::sigaction(signal, &action, nullptr);
  oldActions[oldActionCount++] = OldAction{signal, old};
}

}  // namespace

Signals::Hold::Hold() {
  const sigset_t set = handledSet();
  ::sigprocmask(SIG_BLOCK, &set, &old_);
}

Signals::Hold::~Hold() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

Signals::Signals() {
  if (installed) throw std::logic_error("the signal handlers are installed already");
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  const Hold hold;
  installed = true;
  wakeRead_ = fds[0];
  wakeWrite = fds[1];
  releaseState = ReleaseState{};
  stopPending = false;
  continuePending = false;
  resizePending = false;
  oldActionCount = 0;
  for (int s : terminatingSignals) install(s, onTerminatingSignal, 0, true);
  install(SIGTSTP, onEventSignal, SA_RESTART, true);
  install(SIGCONT, onEventSignal, SA_RESTART, false);
  install(SIGWINCH, onEventSignal, SA_RESTART, false);
}

Signals::~Signals() {
  const Hold hold;
  for (std::size_t i = 0; i < oldActionCount; ++i) ::sigaction(oldActions[i].signal, &oldActions[i].action, nullptr);
  oldActionCount = 0;
  releaseState = ReleaseState{};
  ::close(wakeRead_);
  ::close(wakeWrite);
  wakeWrite = -1;
  installed = false;
}

void Signals::setReleaseOnSignal(int outFd, std::string_view bytes, int inFd, const std::optional<termios>& settings) {
  if (bytes.size() > releaseCapacity) throw std::length_error("release bytes beyond the handler's room");
  const Hold hold;
  releaseState.outFd = outFd;
  releaseState.inFd = inFd;
  releaseState.haveSettings = settings.has_value();
  releaseState.settings = settings.value_or(termios{});
  std::copy(bytes.begin(), bytes.end(), releaseState.bytes.begin());
  releaseState.length = bytes.size();
}

void Signals::clearReleaseOnSignal() {
  const Hold hold;
  releaseState = ReleaseState{};
}

bool Signals::pending() const {
  return stopPending.load() || continuePending.load() || resizePending.load();
}

SignalEvents Signals::collectEvents() {
  // The pipe first: a signal that comes after this leaves a byte for the next wait.
  std::array<char, 64> sink;
  while (::read(wakeRead_, sink.data(), sink.size()) > 0) {
  }
  SignalEvents events;
  // The continue first: a stop seen after it came after it, and stands.
  events.continued = continuePending.exchange(false);
  events.stop = stopPending.exchange(false);
  events.resized = resizePending.exchange(false);
  return events;
}

void Signals::guardTerminal(const Terminal& terminal) {
  // A signal may come in the middle of any frame.
  setReleaseOnSignal(terminal.outputFd(), terminal.cutFrameBytes() + terminal.releaseBytes(), terminal.inputFd(),
             terminal.savedSettings());
}

void Signals::releaseTerminalForGood(Terminal& terminal) {
  const Hold hold;
  terminal.releaseForGood();
  clearReleaseOnSignal();
}

bool Signals::carryOutEvents(Terminal& terminal) {
  const SignalEvents events = collectEvents();
  if (!events.any()) return false;
  if (events.stop) {
    {
      const Hold hold;
      terminal.releaseWhileStopped();
      clearReleaseOnSignal();
    }
    stopUnlessContinued();
  }
  const Hold hold;
  if (terminal.releasedWhileStopped()) {
    terminal.reclaimAfterStop();
    guardTerminal(terminal);
  } else if (events.continued) {
    // Stopped by someone else (SIGSTOP), or by nobody: the terminal stays
    // ours throughout, taken again as it is, with not a moment cooked.
    terminal.reapplyModes();
  }
  terminal.invalidate();
  return true;
}

void Signals::stopUnlessContinued() {
  // A continue since the stop was asked for would be lost on a process that
  // stops after it: the stop is then left undone. (One that comes in the few
  // instructions between this look and the stop is still lost; the kernel
  // offers no stop that a continue already sent would cancel.)
  if (continuePending.exchange(false)) return;
  stopProcess();
  continuePending.store(false);  // the continue that woke us is seen to here
}

void Signals::stopProcess() { ::raise(SIGSTOP); }

}  // namespace platform
