// The real executable on a pseudo-terminal whose other side is a terminal
// emulator (libvterm) that answers the program's queries at once:
//  - start-up to the first full screen and peak memory, against a C++
//    program that prints one line;
//  - the bytes of each kind of update, beside the floor: the UTF-8 bytes of
//    the cells that changed on the emulator's screen;
//  - under strace: one write per update, and each frame wrapped for
//    synchronized output when the terminal says it has mode 2026.
//
// Usage: pty_vterm_bench [GYRATOR [ONE_LINE_PROGRAM]]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pure/cp437.hpp"
#include "report.hpp"
#include "support/pty_spawn.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int rows = 25;
constexpr int columns = 80;

// One cell of the emulator's screen.
struct ShownCell {
  char32_t character = U' ';
  int foreground = -1;  // palette index, -1 the terminal's default
  int background = -1;
  bool blink = false;
  friend bool operator==(const ShownCell&, const ShownCell&) = default;
};

int colourIndex(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;
}

struct PtyOptions {
  // Answer the query for mode 2026 with "reset" (known) instead of
  // libvterm's own answer, so that the program uses synchronized output.
  bool synchronizedOutput = false;
};

// The real program on a pty, with libvterm as its terminal.
class PtyTerminal {
 public:
  struct Exit {
    int status = -1;
    long maxRssKiB = 0;
  };

  explicit PtyTerminal(const std::vector<std::string>& argv, PtyOptions options = {}) : options_(options) {
    vterm_ = vterm_new(rows, columns);
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    static const VTermScreenCallbacks callbacks = [] {
      VTermScreenCallbacks c{};
      c.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<PtyTerminal*>(user)->cursorVisible_ = value->boolean != 0;
        return 1;
      };
      return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_output_set_callback(
        vterm_, [](const char* s, size_t n, void* user) { static_cast<PtyTerminal*>(user)->answers_.append(s, n); },
        this);
    vterm_screen_reset(screen_, 1);

    const testing_support::Pty pty = testing_support::openPty(rows, columns);
    master_ = pty.master;
    started_ = Clock::now();
    pid_ = testing_support::startOnPty(pty, argv);
  }

  ~PtyTerminal() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    vterm_free(vterm_);
  }
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(master_, bytes.data(), bytes.size());
      if (n <= 0) throw std::runtime_error("write to pty");
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Reads and shows what arrives until pred() holds; false when the limit passed first.
  bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = 10s) {
    const auto deadline = Clock::now() + limit;
    while (!pred()) {
      const auto left = deadline - Clock::now();
      if (left <= 0s) return false;
      pump(std::chrono::ceil<std::chrono::milliseconds>(left));
    }
    return true;
  }

  // Reads until nothing has come for `quiet`.
  void settle(std::chrono::milliseconds quiet = 30ms) {
    while (pump(quiet)) {
    }
  }

  Exit waitExit(std::chrono::milliseconds limit = 10s) {
    const auto deadline = Clock::now() + limit;
    Exit result;
    while (Clock::now() < deadline) {
      int status = 0;
      rusage usage{};
      if (::wait4(pid_, &status, WNOHANG, &usage) == pid_) {
        exited_ = true;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.maxRssKiB = usage.ru_maxrss;
        break;
      }
      pump(5ms);
    }
    settle(5ms);
    return result;
  }

  const std::string& received() const { return received_; }
  Clock::duration sinceStart() const { return lastArrival_ - started_; }

  ShownCell cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    return ShownCell{c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]), colourIndex(c.fg, true),
                     colourIndex(c.bg, false), c.attrs.blink != 0};
  }
  std::vector<ShownCell> cells() const {
    std::vector<ShownCell> all;
    for (int row = 1; row <= rows; ++row)
      for (int column = 1; column <= columns; ++column) all.push_back(cell(row, column));
    return all;
  }
  std::string rowText(int row) const {
    std::string text;
    for (int column = 1; column <= columns; ++column) platform::appendUtf8(text, cell(row, column).character);
    return text;
  }
  bool rowHas(int row, std::string_view utf8) const { return rowText(row).find(utf8) != std::string::npos; }
  bool cursorAt(int row, int column) const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
    return pos.row + 1 == row && pos.col + 1 == column;
  }
  bool cursorVisible() const { return cursorVisible_; }

 private:
  // One read, shown on the emulator, its queries answered at once; false when
  // nothing came within `wait`.
  bool pump(std::chrono::milliseconds wait) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    char buffer[16384];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) {
      // The program has gone (EIO once the slave side is closed).
      ::usleep(1000);
      return false;
    }
    lastArrival_ = Clock::now();
    received_.append(buffer, static_cast<std::size_t>(n));
    vterm_input_write(vterm_, buffer, static_cast<std::size_t>(n));
    answer();
    return true;
  }

  void answer() {
    if (answers_.empty()) return;
    if (options_.synchronizedOutput) {
      // DECRPM for mode 2026: 2 is "known, reset".
      const std::string asked = "\x1b[?2026;";
      for (std::size_t at = answers_.find(asked); at != std::string::npos; at = answers_.find(asked, at + 1))
        if (at + asked.size() < answers_.size()) answers_[at + asked.size()] = '2';
    }
    send(answers_);
    answers_.clear();
  }

  PtyOptions options_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  bool cursorVisible_ = true;
  Clock::time_point started_;
  Clock::time_point lastArrival_;
  std::string received_;
  std::string answers_;
};

// What changed on the emulator's screen: the cells and the UTF-8 bytes of their glyphs.
struct Change {
  int cells = 0;
  std::size_t glyphBytes = 0;
};

Change changeBetween(const std::vector<ShownCell>& before, const std::vector<ShownCell>& after) {
  Change change;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (before[i] == after[i]) continue;
    ++change.cells;
    std::string glyph;
    platform::appendUtf8(glyph, after[i].character);
    change.glyphBytes += glyph.size();
  }
  return change;
}

std::string floorText(const Change& c) {
  return "floor " + bench::bytesText(c.glyphBytes) + " (" + std::to_string(c.cells) + " cells)";
}

// The first screen is complete when the cursor waits behind the first prompt.
bool firstScreenShown(const PtyTerminal& t) { return t.rowHas(11, "Q = [3] ? ") && t.cursorAt(11, 13) && t.cursorVisible(); }

// --- Start-up and memory ---

constexpr int startRuns = 21;
constexpr std::string_view oneLine = "A C++ program that prints one line";

struct Start {
  double seconds = 0;
  long maxRssKiB = 0;
  bool ok = false;
};

Start startGyrator(const std::string& gyrator) {
  PtyTerminal t({gyrator});
  Start s;
  s.ok = t.waitFor([&] { return firstScreenShown(t); });
  s.seconds = std::chrono::duration<double>(t.sinceStart()).count();
  // One whole pass, then the end: the peak memory of a real session.
  t.send("\r\r\r\rN\r");
  const PtyTerminal::Exit exit = t.waitExit();
  s.ok = s.ok && exit.status == 0;
  s.maxRssKiB = exit.maxRssKiB;
  return s;
}

Start startOneLine(const std::string& program) {
  PtyTerminal t({program});
  Start s;
  s.ok = t.waitFor([&] { return t.rowHas(1, oneLine); });
  s.seconds = std::chrono::duration<double>(t.sinceStart()).count();
  const PtyTerminal::Exit exit = t.waitExit();
  s.ok = s.ok && exit.status == 0;
  s.maxRssKiB = exit.maxRssKiB;
  return s;
}

void measureStart(bench::Report& report, const std::string& gyrator, const std::string& oneLineProgram) {
  std::vector<double> gTimes, oTimes;
  std::vector<long> gRss, oRss;
  bool ok = true;
  for (int i = 0; i < startRuns; ++i) {
    const Start g = startGyrator(gyrator);
    const Start o = startOneLine(oneLineProgram);
    ok = ok && g.ok && o.ok;
    gTimes.push_back(g.seconds);
    oTimes.push_back(o.seconds);
    gRss.push_back(g.maxRssKiB);
    oRss.push_back(o.maxRssKiB);
  }
  const double g = bench::median(gTimes);
  const double o = bench::median(oTimes);
  std::printf("Start-up on a pty, median of %d runs: gyrator %.2f ms to the first full screen, one-line program %.2f ms\n",
              startRuns, g * 1000, o * 1000);
  report.figure("start-up to first full screen / one line", bench::fixed(g / o) + "x",
                bench::fixed(g * 1000) + " vs " + bench::fixed(o * 1000) + " ms", "<= 2.00x", ok && g <= 2 * o);
  const long gm = bench::median(gRss);
  const long om = bench::median(oRss);
  const double ratio = static_cast<double>(gm) / static_cast<double>(om);
  report.figure("peak memory (max RSS) / one line", bench::fixed(ratio) + "x",
                std::to_string(gm) + " vs " + std::to_string(om) + " KiB", "<= 2.00x", ok && ratio <= 2.0);
}

// --- Bytes per update ---

// Sends keys and takes everything the program answers with.
struct Update {
  std::string bytes;
  Change change;
  bool shown = false;
};

Update update(PtyTerminal& t, std::string_view keys, const std::function<bool()>& done) {
  const auto before = t.cells();
  const std::size_t from = t.received().size();
  t.send(keys);
  Update u;
  u.shown = t.waitFor(done);
  t.settle();
  u.bytes = t.received().substr(from);
  u.change = changeBetween(before, t.cells());
  return u;
}

void measureBytes(bench::Report& report, const std::string& gyrator) {
  PtyTerminal t({gyrator});
  const auto blank = t.cells();
  const bool started = t.waitFor([&] { return firstScreenShown(t); });
  t.settle();
  std::printf("Bytes to a pty (libvterm, 80x25, answers at once)\n");
  const std::size_t first = t.received().size();
  report.figure("first full screen (with start-up queries)", bench::bytesText(first),
                floorText(changeBetween(blank, t.cells())), "<= 4000 B", started && first <= 4000);

  std::size_t worstTyped = 0;
  bool typedShown = true;
  int column = 13;
  for (const char c : std::string_view("4.75")) {
    const Update u = update(t, std::string(1, c), [&] {
      return t.cell(11, column).character == static_cast<char32_t>(c) && t.cursorAt(11, column + 1);
    });
    ++column;
    typedShown = typedShown && u.shown;
    worstTyped = std::max(worstTyped, u.bytes.size());
  }
  report.figure("typed character at a prompt (worst)", bench::bytesText(worstTyped), "floor 1 B (1 cell)", "<= 16 B",
                typedShown && worstTyped <= 16);

  bool stepsShown = update(t, "\r", [&] { return t.rowHas(12, "Frequency (Hz) = [1000] ? "); }).shown;
  stepsShown = update(t, "\r", [&] { return t.rowHas(16, "R1 (K) = [1] ? "); }).shown && stepsShown;
  stepsShown = update(t, "\r", [&] { return t.rowHas(17, "R2 (K) = [100] ? "); }).shown && stepsShown;
  stepsShown = update(t, "\r", [&] { return t.rowHas(23, "Calculate Another (Y/N) ? "); }).shown && stepsShown;
  stepsShown = update(t, "y", [&] { return t.cursorAt(23, 30); }).shown && stepsShown;
  const Update pass = update(t, "\r", [&] { return t.rowHas(11, "Q = [4.75] ? ") && t.cursorAt(11, 16); });
  report.figure("new pass, unchanged diagram", bench::bytesText(pass.bytes.size()), floorText(pass.change),
                "< floor", stepsShown && pass.shown && pass.bytes.size() < pass.change.glyphBytes);

  stepsShown = update(t, "\r\r\r\r", [&] { return t.rowHas(23, "Calculate Another (Y/N) ? "); }).shown;
  // 52 cells of row 23 and 79 of row 24; the next character fills row 24,
  // and the cursor goes to a new row at once: the window scrolls.
  stepsShown = update(t, std::string(52 + 79, 'x'), [&] { return t.cursorAt(24, 80); }).shown && stepsShown;
  const Update scroll = update(t, "x", [&] { return t.cursorAt(24, 1) && t.rowHas(22, "Calculate Another"); });
  const bool usesRegion = scroll.bytes.find("\x1b[1;24r") != std::string::npos;
  report.figure("window scroll", bench::bytesText(scroll.bytes.size()), floorText(scroll.change),
                "scrolling region, < floor",
                stepsShown && scroll.shown && usesRegion && scroll.bytes.size() < scroll.change.glyphBytes);

  t.send("\rN\r");
  const int status = t.waitExit().status;
  if (status != 0) report.figure("session ends with exit status 0", std::to_string(status), "", "0", false);
}

// --- Writes per update, under strace ---

struct Syscall {
  std::string name;  // read or write
  int fd = -1;
  std::string bytes;
};

// Lines of `strace -xx` such as: 123 write(1, "\x1b\x5b...", 5) = 5
std::vector<Syscall> parseTrace(const std::string& path) {
  std::vector<Syscall> calls;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    for (const std::string_view name : {"read", "write"}) {
      const std::size_t at = line.find(std::string(name) + "(");
      if (at == std::string::npos || (at > 0 && line[at - 1] != ' ')) continue;
      Syscall call;
      call.name = name;
      call.fd = std::atoi(line.c_str() + at + name.size() + 1);
      const std::size_t open = line.find('"', at);
      const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
      if (close == std::string::npos) break;
      for (std::size_t i = open + 1; i + 3 < close + 1 && line.compare(i, 2, "\\x") == 0; i += 4)
        call.bytes += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
      calls.push_back(std::move(call));
      break;
    }
  }
  return calls;
}

// A frame this small reaches the terminal in one piece anyway: the renderer
// does not hold it back (the wrap would cost a typed character 16 bytes).
constexpr std::size_t tinyFrame = 32;

void measureWrites(bench::Report& report, const std::string& gyrator) {
  char dir[] = "/tmp/gyrator-bench-XXXXXX";
  if (::mkdtemp(dir) == nullptr) return;
  const std::string log = std::string(dir) + "/trace";
  {
    PtyTerminal t({"strace", "-f", "-qq", "-o", log, "-e", "trace=read,write", "-xx", "-s", "1000000", gyrator},
                  PtyOptions{true});
    t.waitFor([&] { return firstScreenShown(t); }, 20s);
    t.settle(100ms);
    // A scripted session, one key at a time: a typed character, the values,
    // the question, a new pass, the end.
    for (const std::string_view keys : {"4", "\r", "\r", "\r", "\r", "y", "\r", "\r", "\r", "\r", "\r", "N", "\r"}) {
      t.send(keys);
      t.settle(100ms);
    }
    t.waitExit(20s);
  }
  const std::vector<Syscall> calls = parseTrace(log);
  ::unlink(log.c_str());
  ::rmdir(dir);

  // Frames are the writes to the terminal other than the start-up queries,
  // the keyboard modes switched on, and the settings given back at the end.
  int frames = 0;
  int wrapped = 0;
  int tiny = 0;
  int keyReads = 0;
  int mostPerRead = 0;
  int sinceRead = 0;
  std::size_t typedFrame = 0;
  bool afterTypedKey = false;
  for (const Syscall& call : calls) {
    if (call.name == "read" && call.fd == 0 && !call.bytes.empty()) {
      ++keyReads;
      sinceRead = 0;
      afterTypedKey = call.bytes == "4";
      continue;
    }
    if (call.name != "write" || call.fd != 1) continue;
    const std::string& b = call.bytes;
    const bool setup = b.find("\x1b[c") != std::string::npos || b.find("\x1b[?2004h") != std::string::npos ||
                       b.find("\x1b[?2004l") != std::string::npos;
    if (setup) continue;
    ++frames;
    mostPerRead = std::max(mostPerRead, ++sinceRead);
    if (b.starts_with("\x1b[?2026h") && b.ends_with("\x1b[?2026l")) {
      ++wrapped;
    } else if (b.size() <= tinyFrame) {
      ++tiny;
    }
    if (afterTypedKey) typedFrame = b.size();
  }
  std::printf("Writes under strace (terminal with mode 2026): %d key reads, %d frames\n", keyReads, frames);
  report.figure("writes per update (most after one read)", std::to_string(mostPerRead), "", "1",
                frames > 0 && mostPerRead == 1);
  report.figure("frames wrapped in mode 2026", std::to_string(wrapped) + " of " + std::to_string(frames),
                std::to_string(tiny) + " tiny ones not", "all > " + bench::bytesText(tinyFrame),
                frames > 0 && wrapped + tiny == frames);
  report.figure("typed character, mode 2026 terminal", bench::bytesText(typedFrame), "floor 1 B (1 cell)", "<= 16 B",
                typedFrame > 0 && typedFrame <= 16);
}

bool haveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

}  // namespace

int main(int argc, char** argv) {
  const std::string gyrator = argc > 1 ? argv[1] : GYRATOR_EXECUTABLE;
  const std::string oneLineProgram = argc > 2 ? argv[2] : ONE_LINE_EXECUTABLE;
  bench::Report report;
  measureStart(report, gyrator, oneLineProgram);
  measureBytes(report, gyrator);
  if (haveStrace()) {
    measureWrites(report, gyrator);
  } else {
    report.figure("writes per update", "strace missing", "", "1", false);
  }
  return report.exitStatus();
}
