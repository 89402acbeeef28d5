#include "app/app.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "app/version.hpp"
#include "calculator/session.hpp"
#include "console/byte_keyboard.hpp"
#include "console/line_editor.hpp"
#include "console/redirected_output.hpp"
#include "console/text_screen.hpp"
#include "posix/fd_io.hpp"
#include "posix/signals.hpp"
#include "posix/terminal.hpp"
#include "protocol/terminal_kind.hpp"

namespace app {

namespace {

// Shown on no screen, but kept in the binary so that `strings` tells the version.
[[gnu::used]] constexpr const char* versionStamp = app::versionString;

// Keys from the terminal; the screen is shown before every wait. While the
// terminal is too small for the screen, a key would act on a screen nobody
// sees: it is dropped with the bell instead, except the break key, after
// which the run ends and every key passes (the key prompt takes any).
class TerminalKeyboard : public console::Keyboard {
 public:
  TerminalKeyboard(posix::Terminal& terminal, std::function<void()> beforeWait, std::function<void()> refuse)
      : terminal_(terminal), beforeWait_(std::move(beforeWait)), refuse_(std::move(refuse)) {}
  std::optional<base::Key> nextKey() override {
    for (;;) {
      // Keys read but not yet taken need no frame and no system call.
      if (!terminal_.keyDecoded()) beforeWait_();
      std::optional<base::Key> key = terminal_.nextKey();
      if (key && console::isBreakKey(*key)) ending_ = true;
      if (!key || ending_ || !terminal_.showsNotice()) return key;
      refuse_();
    }
  }
  // Keys that have come already; the kernel is not asked.
  bool keyWaiting() override { return terminal_.keyDecoded(); }
  void discardTypeAhead() override { terminal_.discardTypeAhead(); }

 private:
  posix::Terminal& terminal_;
  std::function<void()> beforeWait_;
  std::function<void()> refuse_;
  bool ending_ = false;
};

// Runs `action` when the scope ends, however it ends.
template <typename Action>
class Finally {
 public:
  explicit Finally(Action action) : action_(std::move(action)) {}
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;
  ~Finally() { action_(); }

 private:
  Action action_;
};

// A descriptor we opened ourselves, closed again at the end.
class OwnedFd {
 public:
  explicit OwnedFd(int fd = -1) : fd_(fd) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Where the screen goes when standard output is redirected but the keys come
// from the terminal: the terminal itself.
int openTerminalForOutput(int inFd) {
  const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  return fd >= 0 ? fd : ::dup(inFd);
}

// The colours the user chose: --colors, else GYRATOR_COLORS; nullopt leaves
// them to what the terminal is taken to take. A value that is no choice
// counts as none.
std::optional<protocol::ColourDepth> chosenColours(const Options& options) {
  if (options.coloursGiven) return options.colours;
  std::optional<protocol::ColourDepth> choice;
  if (const char* value = std::getenv(coloursVariable); value == nullptr || !protocol::parseColourChoice(value, choice))
    return std::nullopt;
  return choice;
}

// The transcript on standard output could not be written.
struct TranscriptClosed : base::OutputClosed {};

// Standard output as the transcript's sink: a failure there is told apart
// from a terminal that has gone.
class TranscriptSink : public base::ByteSink {
 public:
  explicit TranscriptSink(int fd) : fd_(fd) {}
  void writeAll(std::string_view bytes) override {
    try {
      fd_.writeAll(bytes);
    } catch (const base::OutputClosed&) {
      throw TranscriptClosed{};
    }
  }

 private:
  posix::FdSink fd_;
};

// A fatal report, said as the other commands say what went wrong.
void tellOnStandardError(std::string_view report) {
  const std::string line = "gyrator: " + std::string(report) + "\n";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
}

int runOn(int inFd, int outFd, console::ConsoleFlags flags, const Options& options) {
  OwnedFd ownTerminalOut(!flags.outputIsConsole && flags.inputIsConsole ? openTerminalForOutput(inFd) : -1);
  // The screen goes out through a non-blocking description of the terminal
  // of our own: on a terminal that does not read, the program then waits for
  // room in poll, where a stop is seen too (Terminal::setStopWatch), not in
  // a write that only a terminating signal ends. Where none can be opened,
  // the shared one is written to.
  const int sharedTerminalOut = flags.outputIsConsole ? outFd : ownTerminalOut.get();
  const OwnedFd nonBlockingOut(sharedTerminalOut >= 0 ? posix::openOwnNonBlocking(sharedTerminalOut) : -1);
  const int terminalOut = nonBlockingOut.get() >= 0 ? nonBlockingOut.get() : sharedTerminalOut;

  // The handlers outlive the terminal, so that it is never left without them.
  std::optional<posix::Signals> signals;
  std::optional<posix::Terminal> terminal;
  if (terminalOut >= 0) {
    signals.emplace();
    // A signal during the start-up queries waits until the handlers know
    // how to give the terminal back.
    const posix::Signals::Hold hold;
    terminal.emplace(flags.inputIsConsole ? inFd : -1, terminalOut);
    if (const auto colours = chosenColours(options)) terminal->setColourDepth(*colours);
    signals->guardTerminal(*terminal);
  }
  const Finally releaseAtEnd([&] {
    if (terminal) signals->releaseTerminalForGood(*terminal);
  });

  TranscriptSink outputSink(outFd);
  std::optional<console::RedirectedOutput> redirected;
  if (!flags.outputIsConsole)
    redirected.emplace(&outputSink, options.utf8Transcript ? console::TranscriptEncoding::utf8Lf
                                                           : console::TranscriptEncoding::cp437CrLf);

  console::TextScreen screen(terminal ? terminal->startRow() : 1, terminal ? terminal->startColumn() : 1,
                             redirected ? &*redirected : nullptr);
  // Stopping, going on and resizing are seen to before every frame and
  // during every wait for a key; each draws the screen again.
  const auto present = [&] {
    if (!terminal) return;
    if (signals->pending()) signals->carryOutEvents(*terminal);
    terminal->present(screen.frame());
  };
  // A wakeup always empties the self-pipe.
  if (terminal) {
    terminal->setWakeup(signals->wakeFd(), [&] {
      signals->carryOutEvents(*terminal);
      terminal->present(screen.frame());
    });
    // A stop that comes while a frame waits for room is carried out there;
    // the frame is drawn again whole after it.
    terminal->setStopWatch(signals->stopWatchFd(), [&] { signals->carryOutEvents(*terminal); });
  }
  // The transcript first: when it cannot be written the run ends before the
  // terminal shows anything of it.
  const auto beforeWait = [&] {
    if (redirected) redirected->flush();
    present();
  };

  std::optional<TerminalKeyboard> terminalKeys;
  posix::FdSource inputSource(inFd);
  std::optional<console::ByteKeyboard> byteKeys;
  console::Keyboard* keyboard = nullptr;
  if (flags.inputIsConsole && terminal) {
    keyboard = &terminalKeys.emplace(*terminal, beforeWait, [&] { screen.bell(); });
  } else {
    keyboard = &byteKeys.emplace(inputSource, beforeWait);
  }

  const auto sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
  calculator::Edge edge{*keyboard, flags, present, sleep, terminal.has_value()};
  // Where no terminal shows the screen, the report would reach only the transcript.
  if (!terminal) edge.tellFatal = tellOnStandardError;
  return calculator::runSession(screen, edge);
}

}  // namespace

int runCalculator(int inFd, int outFd, const Options& options) {
  // Before anything is opened: the signal pipe or the terminal must never
  // stand in for a closed standard input or output.
  posix::holdClosedStandardDescriptors();
  // A reader that went away shows up as EPIPE, so that the end is ours.
  std::signal(SIGPIPE, SIG_IGN);
  const console::ConsoleFlags flags{::isatty(inFd) == 1, ::isatty(outFd) == 1};
  try {
    return runOn(inFd, outFd, flags, options);
  } catch (const TranscriptClosed&) {
    // Said as the other commands say it, once the terminal is given back.
    constexpr std::string_view report = "gyrator: cannot write to standard output\n";
    (void)!::write(STDERR_FILENO, report.data(), report.size());
    return 1;
  } catch (const base::OutputClosed&) {
    return 1;  // the terminal is gone: nobody is left to tell
  }
}

}  // namespace app
