#include "posix/terminal.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "posix/fd_io.hpp"
#include "protocol/terminal_kind.hpp"

namespace posix {

namespace {

// Cursor position, kitty keyboard flags, synchronized output, Alt's Esc
// prefix (two modes), modifyOtherKeys, the cursor style, the cursor colour,
// which terminal it is (DA2), and the primary device attributes last: every
// terminal answers that one, and answers in order, so its answer means no
// other is still coming.
constexpr std::string_view abilityQueries =
    "\x1b[6n\x1b[?u\x1b[?2026$p\x1b[?1036$p\x1b[?1039$p\x1b[?4m\x1bP$q q\x1b\\\x1b]12;?\a\x1b[>c\x1b[c";
// The same without the cursor colour and DA2, for the Linux console, which
// knows neither and is not to be shown what it does not know.
constexpr std::string_view linuxConsoleQueries =
    "\x1b[6n\x1b[?u\x1b[?2026$p\x1b[?1036$p\x1b[?1039$p\x1b[?4m\x1bP$q q\x1b\\\x1b[c";
// The same without the cursor style, for GNU screen (and tmux with screen's
// TERM, which does not answer it): screen hands what a device control string
// holds on to the terminal around it, which would show "$q q".
constexpr std::string_view screenQueries =
    "\x1b[6n\x1b[?u\x1b[?2026$p\x1b[?1036$p\x1b[?1039$p\x1b[?4m\x1b]12;?\a\x1b[>c\x1b[c";
// GNU screen answers the queries above itself, but not for the cursor: the
// terminal around it is asked through screen's pass-through, each query in a
// device control string whose contents screen hands on (the ST that ends the
// style's query doubled, as screen would end its own string there), the
// device attributes last again.
constexpr std::string_view outerQueries =
    "\x1bP\x1bP$q q\x1b\x1b\\\\\x1b\\"
    "\x1bP\x1b]12;?\a\x1b\\"
    "\x1bP\x1b[>c\x1b\\"
    "\x1bP\x1b[c\x1b\\";

// The terminal's own cursor colour, asked where it said one: OSC 112, then
// OSC 12 ?, and the device attributes again to know that all has come.
constexpr std::string_view ownCursorColourQueries = "\x1b]112\a\x1b]12;?\a\x1b[c";

constexpr int synchronizedOutputMode = 2026;
// metaSendsEscape and altSendsEscape: xterm and mlterm send Alt with a key
// as the key's code plus 128 (an accented letter) unless one is set.
constexpr std::array altEscapeModes{1036, 1039};

// The kitty keyboard flags we use (disambiguate), pushed at start, and the
// same set on the entry at the top of the terminal's stack.
constexpr std::string_view kittyPush = "\x1b[>1u";
constexpr std::string_view kittySet = "\x1b[=1;1u";

// How long after the start-up queries, in units of their timeout, a slow
// terminal's answers are still taken out of the input.
constexpr int lateAnswerGrace = 10;

// DECRPM values: 1 set, 2 reset, 3 permanently set, 4 permanently reset; 0 not there.
constexpr bool modeSupported(int value) { return value >= 1 && value <= 3; }
constexpr int modeReset = 2;

std::string modeBytes(int mode, bool set) { return "\x1b[?" + std::to_string(mode) + (set ? "h" : "l"); }

int toPollTimeout(std::optional<std::chrono::steady_clock::duration> timeout) {
  if (!timeout) return -1;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*timeout).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
}

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view{} : std::string_view(value);
}

// What TERM, COLORTERM, the multiplexers' and the terminals' marks say.
protocol::TerminalEnvironment environmentNow() {
  return protocol::TerminalEnvironment{environment("TERM"),           environment("COLORTERM"),
                                       std::getenv("STY") != nullptr, std::getenv("TMUX") != nullptr,
                                       environment("XTERM_VERSION"),  environment("MLTERM")};
}

// What the environment says the terminal does.
protocol::TerminalAbilities abilitiesFromEnvironment() {
  const protocol::TerminalEnvironment e = environmentNow();
  protocol::TerminalAbilities abilities;
  abilities.colours = protocol::colourDepthFor(e);
  abilities.eraseFillsBackground = protocol::eraseFillsBackgroundFor(e);
  return abilities;
}

}  // namespace

Terminal::Terminal(int inFd, int outFd, std::chrono::milliseconds queryTimeout)
    : inFd_(inFd),
      outFd_(outFd),
      outIsTerminal_(outFd >= 0 && ::isatty(outFd) == 1),
      abilities_(abilitiesFromEnvironment()),
      size_(measureSize()) {
  enterRawMode();
  // Unasked, the cursor is given back as the terminal is known to start.
  cursor_ = protocol::cursorPlanFor(environmentNow(), answers_, outerAnswers_);
  if (!savedSettings_ || !outIsTerminal_) return;
  try {
    askAbilities(queryTimeout);
    if (kittyAnswered_) {
      keyboardMode_ = KeyboardMode::kitty;
    } else if (modifyOtherKeysAnswer_ && *modifyOtherKeysAnswer_ < 1) {
      savedModifyOtherKeys_ = *modifyOtherKeysAnswer_;
      keyboardMode_ = KeyboardMode::modifyOtherKeys;
    }
    decoder_.setKeyReports(keyboardMode_);
    // The keypad stays in the mode it is in: in application mode st,
    // rxvt-unicode and mlterm send its arrows (Num Lock off) as its digits.
    bracketedPaste_ = true;
    send(enableBytes());
  } catch (...) {
    releaseForGood();
    throw;
  }
}

Terminal::~Terminal() { releaseForGood(); }

void Terminal::enterRawMode() {
  std::uint8_t erase = 127;
  if (inFd_ >= 0 && ::isatty(inFd_) == 1) {
    termios settings{};
    if (::tcgetattr(inFd_, &settings) == 0) {
      savedSettings_ = settings;
      if (settings.c_cc[VERASE] != _POSIX_VDISABLE) erase = settings.c_cc[VERASE];
      applyRawMode();
    }
  }
  decoder_ = protocol::KeyDecoder(erase);
  decoder_.setLineFeedIsEnter(protocol::keypadEnterSendsLineFeedFor(environmentNow()));
}

void Terminal::applyRawMode() {
  termios settings = *savedSettings_;
  // Every key reaches us as typed: no line editing, no echo, no signals
  // (Ctrl+C and Ctrl+Z are keys), no flow control (Ctrl+S and Ctrl+Q are
  // keys), no Ctrl+V quoting, CR not turned into LF. Output processing
  // stays as it was: the frames do not depend on it.
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
  settings.c_cflag |= CS8;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  ::tcsetattr(inFd_, TCSANOW, &settings);
}

std::string Terminal::enableBytes() const {
  std::string bytes;
  // Push our flags (disambiguate); the exit pops them, leaving the shell's.
  if (keyboardMode_ == KeyboardMode::kitty) bytes += kittyPush;
  // Level 2: Alt and Ctrl with every key reported, so an Esc is only ever the Esc key.
  if (keyboardMode_ == KeyboardMode::modifyOtherKeys) bytes += "\x1b[>4;2m";
  for (std::size_t i = 0; i < altEscapeModes.size(); ++i)
    if (altEscapeAnswers_[i] == modeReset) bytes += modeBytes(altEscapeModes[i], true);
  // The cursor in the cells' light grey, as a PC draws it, where it can be put back.
  bytes += cursor_.colourOn;
  if (bracketedPaste_) bytes += "\x1b[?2004h";
  return bytes;
}

void Terminal::askAbilities(std::chrono::milliseconds timeout) {
  const protocol::TerminalEnvironment environment = environmentNow();
  answering_ = &answers_;
  awaitAnswers(environment.term.starts_with("linux")      ? linuxConsoleQueries
               : protocol::underGnuScreenFor(environment) ? screenQueries
                                                          : abilityQueries,
               timeout);
  if (protocol::identifiesDirectColourXterm(answers_)) abilities_.colours = protocol::ColourDepth::direct;
  if (protocol::identifiesGnuScreen(answers_) && !inputEnded_) {
    answering_ = &outerAnswers_.emplace();
    awaitAnswers(outerQueries, timeout);
  }
  if (protocol::asksOwnCursorColour(environment, answers_) && !inputEnded_) {
    protocol::TerminalAnswers own;
    answering_ = &own;
    awaitAnswers(ownCursorColourQueries, timeout);
    answers_.ownCursorColour = own.cursorColour;
  }
  answering_ = nullptr;
  cursor_ = protocol::cursorPlanFor(environment, answers_, outerAnswers_);
  abilities_.blockCursorInOwnColour = cursor_.blockInOwnColour;
  decoder_.setLineFeedIsEnter(protocol::keypadEnterSendsLineFeedFor(environment, answers_));
}

void Terminal::awaitAnswers(std::string_view queries, std::chrono::milliseconds timeout) {
  send(queries);
  awaitingAnswers_ = true;
  queryWindow_ = true;
  decoder_.expectReports(true);
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    readQueryAnswers();
    if (!awaitingAnswers_ || inputEnded_) break;
    const auto now = Clock::now();
    if (now >= deadline) break;
    if (waitFor(deadline - now, false) == Ready::input) readInput();
  }
  queryWindow_ = false;
  // A terminal that answers late still answers: its reports keep being taken
  // out of the input (and ignored) until the device attributes come, but not
  // for ever: one that never answers must not swallow keys that look alike.
  lateAnswersUntil_ = Clock::now() + timeout * lateAnswerGrace;
}

void Terminal::readQueryAnswers() {
  while (auto report = decoder_.nextReport()) {
    using Kind = protocol::TerminalReport::Kind;
    switch (report->kind) {
      case Kind::cursorPosition:
        if (queryWindow_ && report->paramCount >= 2) {
          startRow_ = std::clamp(report->params[0], 1, base::screenRows);
          startColumn_ = std::clamp(report->params[1], 1, base::screenColumns);
        }
        break;
      case Kind::kittyKeyboard:
        if (queryWindow_) kittyAnswered_ = true;
        break;
      case Kind::modeReport:
        if (queryWindow_ && report->paramCount >= 2) noteMode(report->params[0], report->params[1]);
        break;
      case Kind::cursorStyle:
        if (queryWindow_) answering_->cursorStyle = report->params[0];
        break;
      case Kind::cursorColour:
        if (queryWindow_) answering_->cursorColour = {report->params[0], report->params[1], report->params[2]};
        break;
      case Kind::secondaryAttributes:
        if (queryWindow_ && report->paramCount >= 2) answering_->identity = {report->params[0], report->params[1]};
        break;
      case Kind::modifyOtherKeys:
        if (queryWindow_) modifyOtherKeysAnswer_ = report->paramCount >= 2 ? report->params[1] : 0;
        break;
      case Kind::deviceAttributes:
        awaitingAnswers_ = false;
        decoder_.expectReports(false);
        break;
    }
  }
}

void Terminal::noteMode(int mode, int value) {
  if (mode == synchronizedOutputMode) abilities_.synchronizedOutput = modeSupported(value);
  for (std::size_t i = 0; i < altEscapeModes.size(); ++i)
    if (mode == altEscapeModes[i]) altEscapeAnswers_[i] = value;
}

std::string Terminal::releaseBytes() const {
  std::string bytes;
  if (keyboardMode_ == KeyboardMode::kitty) bytes += "\x1b[<u";
  if (keyboardMode_ == KeyboardMode::modifyOtherKeys) bytes += "\x1b[>4;" + std::to_string(savedModifyOtherKeys_) + "m";
  if (bracketedPaste_) bytes += "\x1b[?2004l";
  for (std::size_t i = 0; i < altEscapeModes.size(); ++i)
    if (altEscapeAnswers_[i] == modeReset) bytes += modeBytes(altEscapeModes[i], false);
  bytes += cursor_.colourOff;
  if (outIsTerminal_ || presented_) {
    // Plain attributes, autowrap, the cursor style the terminal had, cursor
    // shown.
    bytes += "\x1b[0m\x1b[?7h\x1b[" + std::to_string(cursor_.style) + " q\x1b[?25h";
  }
  return bytes;
}

std::string Terminal::plainScreenBytes() { return "\x1b[0m\x1b[H\x1b[2J"; }

std::string Terminal::cutFrameBytes() const {
  std::string bytes = "\x18";
  if (abilities_.synchronizedOutput) bytes += "\x1b[?2026l";
  // A frame that scrolls sets a scrolling region of rows 1-24 for a moment.
  bytes += "\x1b[r";
  return bytes;
}

bool Terminal::send(std::string_view bytes) {
  if (bytes.empty()) return true;
  std::string afterCut;
  if (frameCut_) {
    afterCut = cutFrameBytes() + std::string(bytes);
    bytes = afterCut;
    frameCut_ = false;
  }
  try {
    if (writeAllUnless(outFd_, bytes, onStop_ ? stopFd_ : -1)) return true;
  } catch (const base::OutputClosed&) {
    writeFailed_ = true;
    throw;
  }
  // A stop came while the terminal took no more: the rest is dropped, the
  // next bytes end whatever it cut short, and the next frame is drawn whole.
  frameCut_ = true;
  renderer_.invalidate();
  onStop_();
  return false;
}

void Terminal::setStopWatch(int fd, std::function<void()> onStop) {
  stopFd_ = fd;
  onStop_ = fd >= 0 ? std::move(onStop) : nullptr;
}

bool Terminal::releaseNow(std::string_view before, std::string_view after) noexcept {
  bool written = true;
  try {
    const std::string bytes = (writeFailed_ || frameCut_ ? cutFrameBytes() : std::string()) + std::string(before) +
                              releaseBytes() + std::string(after);
    if (!bytes.empty()) writeAll(outFd_, bytes);
  } catch (const base::OutputClosed&) {
    written = false;  // nobody is left to see it; the settings below still matter
  }
  if (savedSettings_) ::tcsetattr(inFd_, TCSANOW, &*savedSettings_);
  return written;
}

void Terminal::releaseForGood() noexcept {
  if (releasedForGood_) return;
  releasedForGood_ = true;
  if (!releasedWhileStopped_) releaseNow({}, renderer_.showsNotice() ? "\r\n" : "");
}

void Terminal::releaseWhileStopped() {
  if (releasedWhileStopped_ || releasedForGood_) return;
  releasedWhileStopped_ = true;
  // A stop waits for nothing: the settings first, which take effect at
  // once, and the bytes only as far as the terminal has room for them now.
  if (savedSettings_) ::tcsetattr(inFd_, TCSANOW, &*savedSettings_);
  // The shell that takes over meanwhile writes on a plain screen.
  const std::string release = (presented_ ? plainScreenBytes() : std::string()) + releaseBytes();
  WriteNow written =
      writeWithoutWaiting(outFd_, (writeFailed_ || frameCut_ ? cutFrameBytes() : std::string()) + release);
  if (written == WriteNow::noRoom) {
    // A terminal that does not read: what it has not taken yet (frames the
    // next one draws again whole) is dropped, to make room.
    ::tcflush(outFd_, TCOFLUSH);
    written = writeWithoutWaiting(outFd_, cutFrameBytes() + release);
  }
  frameCut_ = false;
  if (written == WriteNow::closed) {
    writeFailed_ = true;
    throw base::OutputClosed{};
  }
}

void Terminal::reclaimAfterStop() {
  if (!releasedWhileStopped_ || releasedForGood_) return;
  if (savedSettings_) applyRawMode();
  releasedWhileStopped_ = false;
  // Whatever the terminal showed meanwhile is not ours.
  renderer_.invalidate();
  send(enableBytes());
}

void Terminal::reapplyModes() {
  if (releasedWhileStopped_ || releasedForGood_) return;
  if (savedSettings_) applyRawMode();
  // Drawn whole next; the size is read once, by the invalidate() that
  // follows every continue (Signals::carryOutEvents), as after a stop.
  renderer_.invalidate();
  std::string bytes = enableBytes();
  // The kitty flags pushed at start are still on the terminal's stack: they
  // are set again rather than pushed once more, so that the end pops them.
  if (keyboardMode_ == KeyboardMode::kitty) bytes.replace(bytes.find(kittyPush), kittyPush.size(), kittySet);
  send(bytes);
}

void Terminal::invalidate() {
  renderer_.invalidate();
  size_ = measureSize();
}

protocol::TerminalSize Terminal::measureSize() const {
  winsize ws{};
  if (outFd_ >= 0 && ::ioctl(outFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    return protocol::TerminalSize{ws.ws_row, ws.ws_col};
  return protocol::TerminalSize{};
}

void Terminal::present(const base::Frame& frame) {
  // A frame cut short by a stop is drawn again, whole, once the terminal
  // has been taken again.
  do {
    if (releasedWhileStopped_) return;  // the terminal is not ours just now
    presented_ = true;
  } while (!send(renderer_.render(frame, size_, abilities_)));
}

void Terminal::setWakeup(int fd, std::function<void()> onReadable) {
  wakeFd_ = fd;
  onWake_ = std::move(onReadable);
}

Terminal::Ready Terminal::waitFor(std::optional<Clock::duration> timeout, bool withWakeup) {
  std::array<pollfd, 2> fds{pollfd{inFd_, POLLIN, 0}, pollfd{wakeFd_, POLLIN, 0}};
  const nfds_t count = withWakeup && wakeFd_ >= 0 && onWake_ ? 2 : 1;
  const auto deadline = timeout ? std::optional(Clock::now() + *timeout) : std::nullopt;
  for (;;) {
    const auto left = deadline ? std::optional(*deadline - Clock::now()) : std::nullopt;
    const int n = ::poll(fds.data(), count, toPollTimeout(left));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Ready::input;  // let the read find out what is wrong
    if (n == 0) return Ready::timeout;
    if (count == 2 && fds[1].revents != 0) return Ready::wakeup;
    return Ready::input;
  }
}

void Terminal::readInput() {
  std::array<char, 4096> buffer;
  const std::size_t n = readSome(inFd_, buffer.data(), buffer.size());
  if (n == 0) {
    inputEnded_ = true;
    // Nothing more can follow whatever sequence was begun.
    decoder_.elapse(protocol::KeyDecoder::sequenceTimeout);
    return;
  }
  if (awaitingAnswers_ && !queryWindow_ && Clock::now() > lateAnswersUntil_) {
    awaitingAnswers_ = false;
    decoder_.expectReports(false);
  }
  // The gap before these bytes counts: an Esc that waited long enough for
  // them is the Esc key, not Alt with the key after it.
  noteQuiet();
  decoder_.feed(std::string_view(buffer.data(), n));
  quietFrom_ = Clock::now();
  if (awaitingAnswers_) readQueryAnswers();
}

void Terminal::noteQuiet() {
  if (!decoder_.incomplete()) return;
  const auto quiet = std::chrono::floor<std::chrono::milliseconds>(Clock::now() - quietFrom_);
  if (quiet.count() <= 0) return;
  decoder_.elapse(quiet);
  quietFrom_ += quiet;
}

std::optional<base::Key> Terminal::nextKey() {
  for (;;) {
    if (auto key = decoder_.nextKey()) return key;
    if (inFd_ < 0 || inputEnded_) return std::nullopt;
    noteQuiet();
    if (decoder_.hasKey()) continue;
    std::optional<Clock::duration> timeout;
    if (decoder_.incomplete()) timeout = quietFrom_ + decoder_.quietLeft() - Clock::now();
    switch (waitFor(timeout, true)) {
      case Ready::input: readInput(); break;
      case Ready::wakeup: onWake_(); break;
      case Ready::timeout: break;
    }
  }
}

void Terminal::discardTypeAhead() {
  if (savedSettings_) ::tcflush(inFd_, TCIFLUSH);
  decoder_.clear();
}

}  // namespace posix
