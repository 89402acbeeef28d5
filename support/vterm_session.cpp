/*
 * Runs a program on a pseudo-terminal and plays the terminal with libvterm, so that tests can look
 * at the screen as a user would see it. Bytes from the master side go through pump into the
 * emulator, whose callbacks record cursor and bell and send its answers back to the program. The
 * waiting methods all advance by calling pump; the screen stands still between calls. Rows and
 * columns are counted from 1 here and from 0 in libvterm.
 */
#include "support/vterm_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "base/utf8.hpp"
#include "support/pty_spawn.hpp"

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

void outputCallback(const char* s, size_t len, void* user) { static_cast<VtermSession*>(user)->onOutput(s, len); }

// The value is a union, so each property has to be read through the member that belongs to it.
// Returning 1 tells libvterm that the event was handled.
int propertyCallback(VTermProp prop, VTermValue* value, void* user) {
  auto* session = static_cast<VtermSession*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) session->onProperty(prop, value->boolean);
  if (prop == VTERM_PROP_CURSORSHAPE) session->onProperty(prop, value->number);
  if (prop == VTERM_PROP_CURSORBLINK) session->onProperty(prop, value->boolean);
  return 1;
}

int bellCallback(void* user) {
  static_cast<VtermSession*>(user)->onBell();
  return 1;
}

int pushLineCallback(int, const VTermScreenCell*, void* user) {
  static_cast<VtermSession*>(user)->onScrollOff();
  return 1;
}

// Has static lifetime because libvterm keeps the pointer, not a copy. Callbacks left null are
// skipped.
const VTermScreenCallbacks screenCallbacks = [] {
  VTermScreenCallbacks c{};
  c.settermprop = propertyCallback;
  c.bell = bellCallback;
  c.sb_pushline = pushLineCallback;
  return c;
}();

// -1 for the terminal's default colour, otherwise the palette index.
int colourIndex(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;  // an RGB colour: never sent by the program
}

}  // namespace

VtermSession::VtermSession() : VtermSession(Options{}) {}

// The emulator is complete, prefill included, before the program starts, so its first output
// already meets the prepared screen. Emulator and pty get the same size.
VtermSession::VtermSession(Options options) : options_(std::move(options)) {
  vterm_ = vterm_new(options_.rows, options_.columns);
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_set_callbacks(screen_, &screenCallbacks, this);
  vterm_output_set_callback(vterm_, outputCallback, this);
  vterm_screen_reset(screen_, 1);
  if (!options_.prefill.empty()) vterm_input_write(vterm_, options_.prefill.data(), options_.prefill.size());

  const Pty pty = openPty(options_.rows, options_.columns);
  master_ = pty.master;
  ::tcgetattr(master_, &settingsBeforeStart_);
  started_ = lastOutput_ = Clock::now();
  StartOptions start;
  if (options_.asShellJob) start.jobPid = &jobPid_;
  pid_ = startProgram(&pty, options_.command.empty() ? std::vector<std::string>{GYRATOR_EXECUTABLE} : options_.command,
                      start);
}

VtermSession::~VtermSession() {
  if (pid_ > 0 && !exited_) {
    if (jobPid_ > 0) ::kill(jobPid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (vterm_ != nullptr) vterm_free(vterm_);
}

void VtermSession::onOutput(const char* bytes, std::size_t length) {
  if (!options_.answerQueries) return;
  std::string answer(bytes, length);
  if (options_.synchronizedOutput) {
    // DECRPM for mode 2026: 2 is "known, reset".
    const std::string asked = "\x1b[?2026;";
    // Overwrites the one digit after the semicolon, so ESC[?2026;0$y becomes ESC[?2026;2$y. The
    // length stays the same, which the write loop below relies on.
    for (std::size_t at = answer.find(asked); at != std::string::npos; at = answer.find(asked, at + 1))
      if (at + asked.size() < answer.size()) answer[at + asked.size()] = '2';
  }
  for (std::size_t done = 0; done < length;) {
    const ssize_t n = ::write(master_, answer.data() + done, length - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void VtermSession::onProperty(int prop, int value) {
  if (prop == VTERM_PROP_CURSORVISIBLE) cursorVisible_ = value != 0;
  if (prop == VTERM_PROP_CURSORSHAPE) cursorShape_ = value;
  if (prop == VTERM_PROP_CURSORBLINK) cursorBlink_ = value != 0;
}

void VtermSession::send(std::string_view bytes) {
  // Small pieces, each once the terminal has room for it: a blocking write of
  // everything could wait for a program that waits for us to read.
  constexpr std::size_t piece = 256;
  for (std::size_t done = 0; done < bytes.size();) {
    pollfd p{master_, POLLOUT, 0};
    // No room within 20 ms: the program may be blocked on its own output, so pump drains some
    // before the next try. A hang-up or a recorded exit throws instead of retrying for ever.
    if (::poll(&p, 1, 20) <= 0 || (p.revents & POLLOUT) == 0) {
      if (exited_ || (p.revents & (POLLERR | POLLHUP)) != 0) throw std::runtime_error("write to pty");
      pump(std::chrono::milliseconds(0));
      continue;
    }
    const ssize_t n = ::write(master_, bytes.data() + done, std::min(piece, bytes.size() - done));
    if (n <= 0) throw std::runtime_error("write to pty");
    done += static_cast<std::size_t>(n);
    pump(std::chrono::milliseconds(0));
  }
}

void VtermSession::feedEmulator(std::string_view bytes) { vterm_input_write(vterm_, bytes.data(), bytes.size()); }

// Does at most one read, of up to 8192 bytes, and returns true only if bytes arrived. False covers
// both a quiet terminal and a closed one.
bool VtermSession::pump(std::chrono::milliseconds wait) {
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
  char buffer[8192];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n > 0) {
    lastOutput_ = Clock::now();
    received_.append(buffer, static_cast<std::size_t>(n));
    // libvterm keeps no cursor colour: the answer is ours, ahead of what
    // libvterm answers for the queries after it.
    if (!options_.cursorColour.empty() &&
        std::string_view(buffer, static_cast<std::size_t>(n)).find("\x1b]12;?") != std::string_view::npos) {
      const std::string answer = "\x1b]12;" + options_.cursorColour + "\a";
      [[maybe_unused]] const ssize_t written = ::write(master_, answer.data(), answer.size());
    }
    vterm_input_write(vterm_, buffer, static_cast<std::size_t>(n));
    return true;
  }
  // Linux reports a closed slave side as EIO, and poll then returns at once; the short sleep keeps
  // the callers' loops from spinning.
  if (n == 0 || (n < 0 && errno == EIO)) {
    // The slave side is closed: let the caller notice the exit.
    ::usleep(1000);
  }
  return false;
}

// Each read restarts the quiet period, so this returns only after a full `quiet` without output or
// when the terminal is closed. There is no overall limit.
void VtermSession::waitQuiet(std::chrono::milliseconds quiet) {
  while (pump(quiet)) {
  }
}

// Statuses follow the shell's convention: exit code 3 gives 3, death by SIGINT (2) gives 130.
void VtermSession::ended(int status, long maxRssKiB) {
  exited_ = true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  maxRssKiB_ = maxRssKiB;
}

// The condition is tested before the first pump, so one that already holds returns true without
// reading anything.
bool VtermSession::waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!pred()) {
    if (Clock::now() > deadline) return false;
    pump(std::chrono::milliseconds(20));
  }
  return true;
}

bool VtermSession::waitForText(int row, std::string_view utf8, std::chrono::milliseconds limit) {
  return waitFor([&] { return rowText(row).find(utf8) != std::string::npos; }, limit);
}

// Returns -1 at the limit and leaves the program running, so it can be called again. After a
// recorded exit it skips the wait and returns the stored status.
int VtermSession::waitExit(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!exited_) {
    pump(std::chrono::milliseconds(10));
    int status = 0;
    rusage usage{};
    if (::wait4(pid_, &status, WNOHANG, &usage) == pid_) {
      ended(status, usage.ru_maxrss);
      break;
    }
    if (Clock::now() > deadline) return -1;
  }
  // Whatever is still in the pty buffer belongs to the screen.
  for (int i = 0; i < 5; ++i) pump(std::chrono::milliseconds(5));
  return status_;
}

bool VtermSession::waitStopped(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    pump(std::chrono::milliseconds(10));
    if (jobPid_ > 0 && processState(jobPid_) == 'T') break;
    int status = 0;
    rusage usage{};
    const pid_t done = ::wait4(pid_, &status, WNOHANG | WUNTRACED, &usage);
    if (done == pid_ && WIFSTOPPED(status)) break;
    // It ended instead of stopping. wait4 has reaped it, so the status must be recorded now; it
    // cannot be fetched a second time.
    if (done == pid_) {
      ended(status, usage.ru_maxrss);
      return false;
    }
    if (Clock::now() > deadline) return false;
  }
  // What it wrote before stopping belongs to the screen.
  for (int i = 0; i < 5; ++i) pump(std::chrono::milliseconds(5));
  return true;
}

// One character per cell over the full width, so blanks at the end of the row are kept.
std::string VtermSession::rowText(int row) const {
  std::string out;
  for (int column = 1; column <= options_.columns; ++column) base::appendUtf8(out, cell(row, column).character);
  return out;
}

EmulatedCell VtermSession::cell(int row, int column) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
  EmulatedCell out;
  // libvterm marks a cell never written with 0; it reads as a space.
  out.character = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
  out.foreground = colourIndex(c.fg, true);
  out.background = colourIndex(c.bg, false);
  out.blink = c.attrs.blink != 0;
  return out;
}

int VtermSession::cursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.row + 1;
}

int VtermSession::cursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.col + 1;
}

// The emulator changes size first: the ioctl makes the kernel send SIGWINCH to the foreground
// process group, and the redraw that may follow needs the new size in place. rowText takes its
// width from options_.
void VtermSession::resize(int rows, int columns) {
  options_.rows = rows;
  options_.columns = columns;
  vterm_set_size(vterm_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

// Closing the master hangs up the terminal, which the kernel signals with SIGHUP. With master_ at
// -1, poll ignores the descriptor, so pump just waits out its time, and the destructor does not
// close it twice.
void VtermSession::hangUp() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

// Asked through the master side, which on Linux gives the settings the program made on its slave
// side; comparable with settingsBeforeStart_.
termios VtermSession::settings() const {
  termios t{};
  ::tcgetattr(master_, &t);
  return t;
}

}  // namespace testing_support
