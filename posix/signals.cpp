#include "posix/signals.hpp"

#include <fcntl.h>
#include <poll.h>
#if defined(__linux__)
#include <sys/epoll.h>
#include <sys/signalfd.h>
#endif
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

#include "posix/terminal.hpp"

namespace posix {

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

// How long the release bytes may take to reach a terminal that is going
// away: a stalled one (a frozen link, a paused window) must not keep the
// program alive.
constexpr long releaseWaitNanoseconds = 200'000'000;

long long nowNanoseconds() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Writes what fits of `bytes` within the release wait. The descriptor is
// made non-blocking for it, and given its flags back after, since the shell
// shares it.
void writeWithinReleaseWait(int fd, const char* bytes, std::size_t length) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return;
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const long long deadline = nowNanoseconds() + releaseWaitNanoseconds;
  for (std::size_t done = 0; done < length;) {
    const ssize_t n = ::write(fd, bytes + done, length - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const long long left = deadline - nowNanoseconds();
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || left <= 0) break;  // gone, or too slow
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left / 1'000'000 + 1));
  }
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags);
}

void onTerminatingSignal(int signal) {
  const ReleaseState& r = releaseState;
  // The settings first: they take effect at once, whatever the output does.
  if (r.haveSettings) ::tcsetattr(r.inFd, TCSANOW, &r.settings);
  if (r.length > 0) {
    // What is still queued for a terminal we are leaving would only hold
    // the release up (a slow link writes it all first): it is dropped.
    ::tcflush(r.outFd, TCOFLUSH);
    writeWithinReleaseWait(r.outFd, r.bytes.data(), r.length);
  }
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
#if defined(__linux__)
  // Before the hold, so that the mask it puts back keeps SIGTSTP back.
  struct sigaction stopAction {};
  ::sigaction(SIGTSTP, nullptr, &stopAction);
  if (stopAction.sa_handler != SIG_IGN) {  // what the caller chose to ignore stays so
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigset_t mask;
    ::sigprocmask(SIG_BLOCK, &stop, &mask);
    stopWasBlocked_ = sigismember(&mask, SIGTSTP) == 1;
    stopHeld_ = true;
  }
#endif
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
#if defined(__linux__)
  holdStopSignal();
#else
  install(SIGTSTP, onEventSignal, SA_RESTART, true);
#endif
  install(SIGCONT, onEventSignal, SA_RESTART, false);
  install(SIGWINCH, onEventSignal, SA_RESTART, false);
}

#if defined(__linux__)
// SIGTSTP is kept back, with its default action, and never taken: the stop
// stays pending, where the kernel cancels it if a continue comes, until the
// main flow has given the terminal back and lets it through. Its pending
// shows on a signalfd, watched beside the self-pipe through one epoll
// descriptor, the one the waits poll.
void Signals::holdStopSignal() {
  if (stopHeld_) {
    struct sigaction old {};
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(SIGTSTP, &byDefault, &old);
    oldActions[oldActionCount++] = OldAction{SIGTSTP, old};
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    stopFd_ = ::signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC);
  }
  epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epollFd_ < 0) throw std::system_error(errno, std::generic_category(), "epoll_create1");
  for (const int fd : {wakeRead_, stopFd_}) {
    if (fd < 0) continue;
    epoll_event watch{};
    watch.events = EPOLLIN;
    watch.data.fd = fd;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &watch) != 0)
      throw std::system_error(errno, std::generic_category(), "epoll_ctl");
  }
}

bool Signals::stopSignalPending() const {
  if (!stopHeld_) return false;
  sigset_t pendingNow;
  sigemptyset(&pendingNow);
  ::sigpending(&pendingNow);
  return sigismember(&pendingNow, SIGTSTP) == 1;
}
#endif

Signals::~Signals() {
  {
    const Hold hold;
#if defined(__linux__)
    if (stopHeld_) {
      // A stop still kept back goes with us: ignoring a signal drops it.
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      ::sigaction(SIGTSTP, &ignore, nullptr);
    }
    if (stopFd_ >= 0) ::close(stopFd_);
    if (epollFd_ >= 0) ::close(epollFd_);
#endif
    for (std::size_t i = 0; i < oldActionCount; ++i) ::sigaction(oldActions[i].signal, &oldActions[i].action, nullptr);
    oldActionCount = 0;
    releaseState = ReleaseState{};
    ::close(wakeRead_);
    ::close(wakeWrite);
    wakeWrite = -1;
    installed = false;
  }
#if defined(__linux__)
  if (stopHeld_ && !stopWasBlocked_) {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  }
#endif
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

bool Signals::pending() const { return stopPending.load() || continuePending.load() || resizePending.load(); }

SignalEvents Signals::collectEvents() {
  // The pipe first: a signal that comes after this leaves a byte for the next wait.
  std::array<char, 64> sink;
  while (::read(wakeRead_, sink.data(), sink.size()) > 0) {
  }
  SignalEvents events;
  // The continue first: a stop seen after it came after it, and stands.
  events.continued = continuePending.exchange(false);
#if defined(__linux__)
  events.stop = stopSignalPending();
#else
  events.stop = stopPending.exchange(false);
#endif
  events.resized = resizePending.exchange(false);
  return events;
}

void Signals::guardTerminal(const Terminal& terminal) {
  // A signal may come in the middle of any frame.
  setReleaseOnSignal(terminal.outputFd(),
                     terminal.cutFrameBytes() + Terminal::plainScreenBytes() + terminal.releaseBytes(),
                     terminal.inputFd(), terminal.savedSettings());
}

void Signals::releaseTerminalForGood(Terminal& terminal) {
  // Not held: a stalled terminal must not keep a termination signal back.
  // One that comes meanwhile gives the terminal back itself.
  terminal.releaseForGood();
  clearReleaseOnSignal();
}

bool Signals::carryOutEvents(Terminal& terminal) {
  const SignalEvents events = collectEvents();
  if (!events.any()) return false;
  if (events.stop) {
    // As above: the handlers keep the whole release until it has been written.
    terminal.releaseWhileStopped();
    clearReleaseOnSignal();
    stopUnlessContinued();
  }
  if (terminal.releasedWhileStopped()) {
    // The handlers know how to give it back before it is taken.
    guardTerminal(terminal);
    terminal.reclaimAfterStop();
  } else if (events.continued) {
    // Stopped by someone else (SIGSTOP), or by nobody: the terminal stays
    // ours throughout, taken again as it is, with not a moment cooked.
    terminal.reapplyModes();
  }
  // The size is read once, here, and the screen drawn whole once: a resize
  // noted meanwhile (one made while stopped comes with the continue) is in
  // this read, and one after it is noted anew.
  resizePending.store(false);
  terminal.invalidate();
  return true;
}

#if defined(__linux__)
void Signals::stopUnlessContinued() {
  if (!stopHeld_) return;  // a stop only ever comes kept back
  // The stop kept back is let through. The kernel stops the process here
  // unless a continue has come since, which cancels it, or unless the
  // process group is one that no shell looks after (started by a terminal's
  // -e, or by setsid), where nobody is there to continue it and the kernel
  // drops the stop: so do we. No stop signal is sent anew: it would drop a
  // continue on its way, and stop a group the kernel would not.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  continuePending.store(false);  // the continue that woke us, or cancelled the stop, is seen to here
}
#else
void Signals::stopUnlessContinued() {
  // A continue since the stop was asked for would be lost on a process that
  // stops after it: the stop is then left undone.
  if (continuePending.exchange(false)) return;
  stopUnlessContinuedByTheKernel();
  continuePending.store(false);  // the continue that woke us is seen to here
}

void Signals::stopUnlessContinuedByTheKernel() {
  // A stop signal pending while blocked is discarded by the kernel as soon
  // as a continue is sent: SIGTSTP with its default action, made pending
  // while blocked, stops the process when unblocked only if no continue came
  // in between. (One sent just before it may still be dropped by it.) In a
  // process group that no shell looks after the kernel drops it, and
  // nothing stops the process: nobody would be there to continue it.
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigset_t old;
  ::sigprocmask(SIG_BLOCK, &tstp, &old);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &byDefault, &ours);
  ::kill(::getpid(), SIGTSTP);
  if (continuePending.load()) {
    struct sigaction ignore = byDefault;
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGTSTP, &ignore, nullptr);
  } else {
    ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    ::sigprocmask(SIG_BLOCK, &tstp, nullptr);
  }
  ::sigaction(SIGTSTP, &ours, nullptr);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}
#endif

}  // namespace posix
