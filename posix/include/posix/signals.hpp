#pragma once

#include <csignal>
#include <optional>
#include <string_view>

#include <termios.h>

namespace posix {

class Terminal;

// What the job-control and resize signals asked of the main flow since it
// last looked.
struct SignalEvents {
  bool stop = false;       // SIGTSTP: give the terminal back and stop
  bool continued = false;  // SIGCONT: the job goes on
  bool resized = false;    // SIGWINCH
  bool any() const { return stop || continued || resized; }
};

// The program's signal handlers, for as long as it lives; the old ones come
// back at its end. Only one may exist at a time.
//
// SIGTERM, SIGHUP, SIGINT and SIGQUIT end the program at once, from the
// handler: it writes the terminal's release bytes (prepared beforehand, so
// that it allocates nothing), puts the terminal's settings back and raises
// the signal again with its default action, so that the program ends with
// that signal. One that was ignored at start (nohup) stays ignored.
//
// SIGCONT and SIGWINCH only note themselves and write a byte to a self-pipe;
// the main flow does the work (carryOutEvents). So does it for SIGTSTP,
// which on Linux is kept back instead, pending, until the terminal has been
// given back.
class Signals {
 public:
  // The most release bytes a handler can hold.
  static constexpr std::size_t releaseCapacity = 256;

  Signals();
  ~Signals();
  Signals(const Signals&) = delete;
  Signals& operator=(const Signals&) = delete;

  // Readable while an event waits: poll it beside the keys.
#if defined(__linux__)
  int wakeFd() const { return epollFd_; }
#else
  int wakeFd() const { return wakeRead_; }
#endif

  // Readable while a stop waits to be carried out: what a write that waits
  // for room on a terminal that does not read watches beside it
  // (Terminal::setStopWatch), so that the stop need not wait for the
  // terminal. -1 where there is none to watch (SIGTSTP ignored, or not Linux).
#if defined(__linux__)
  int stopWatchFd() const { return stopFd_; }
#else
  int stopWatchFd() const { return -1; }
#endif

  // What the terminating handler gives back: `bytes` written to outFd, then
  // `settings` (when there are some) set on inFd. Replaces what was there.
  void setReleaseOnSignal(int outFd, std::string_view bytes, int inFd, const std::optional<termios>& settings);

  // The handler leaves the terminal alone (it was given back already).
  void clearReleaseOnSignal();

  // The events since the last call; empties the self-pipe. A stop stays
  // pending until carryOutEvents() carries it out (or the handlers go), so
  // that a continue that comes meanwhile still cancels it.
  SignalEvents collectEvents();
  // Whether an event waits, without a system call: carryOutEvents() has
  // work. A stop alone is seen at the next wait instead.
  bool pending() const;

  // The terminal as the handlers' charge: its release bytes and settings
  // (attach); given back at the end, with the handlers told so (release).
  void guardTerminal(const Terminal& terminal);
  void releaseTerminalForGood(Terminal& terminal);

  // Carries out what the signals asked for, in the main flow: for SIGTSTP
  // the terminal is given back and the process stops, unless a SIGCONT came
  // after the SIGTSTP or its process group is one that no shell looks after
  // (where the kernel drops the stop, and so do we: nobody would continue
  // it); when it goes on the terminal is taken again. A SIGCONT
  // while the program runs (after a SIGSTOP from someone else, say) puts raw
  // mode back without giving the terminal away first. After any of them, or
  // a resize, the next frame is drawn whole at the terminal's size. Returns
  // whether anything happened, that is, whether the screen wants presenting
  // again.
  bool carryOutEvents(Terminal& terminal);

  // Keeps the handled signals back for its lifetime; any that came are
  // delivered when it ends.
  class Hold {
   public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    sigset_t old_;
  };

 private:
  void stopUnlessContinued();
#if defined(__linux__)
  void holdStopSignal();
  bool stopSignalPending() const;
  bool stopHeld_ = false;        // SIGTSTP kept back, never taken
  bool stopWasBlocked_ = false;  // as it was at start
  int stopFd_ = -1;              // a signalfd, readable while a stop waits
  int epollFd_ = -1;             // the self-pipe and stopFd_
#else
  // The stop that a continue cancels, and that the kernel drops in a
  // process group that no shell looks after.
  static void stopUnlessContinuedByTheKernel();
#endif

  int wakeRead_ = -1;
};

}  // namespace posix
