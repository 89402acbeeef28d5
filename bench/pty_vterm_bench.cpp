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

#include <unistd.h>

#include <algorithm>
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

#include "base/utf8.hpp"
#include "report.hpp"
#include "support/vterm_session.hpp"

namespace {

using namespace std::chrono_literals;

constexpr int rows = 25;
constexpr int columns = 80;

using testing_support::EmulatedCell;
using testing_support::VtermSession;

// The real program on a pty, with libvterm as its terminal answering at once.
VtermSession::Options onPty(std::vector<std::string> command, bool synchronizedOutput = false) {
  VtermSession::Options options;
  options.rows = rows;
  options.columns = columns;
  options.command = std::move(command);
  options.synchronizedOutput = synchronizedOutput;
  return options;
}

std::vector<EmulatedCell> cells(const VtermSession& t) {
  std::vector<EmulatedCell> all;
  for (int row = 1; row <= rows; ++row)
    for (int column = 1; column <= columns; ++column) all.push_back(t.cell(row, column));
  return all;
}
bool rowHas(const VtermSession& t, int row, std::string_view utf8) {
  return t.rowText(row).find(utf8) != std::string::npos;
}
bool cursorAt(const VtermSession& t, int row, int column) { return t.cursorRow() == row && t.cursorColumn() == column; }

// What changed on the emulator's screen: the cells and the UTF-8 bytes of their glyphs.
struct Change {
  int cells = 0;
  std::size_t glyphBytes = 0;
};

Change changeBetween(const std::vector<EmulatedCell>& before, const std::vector<EmulatedCell>& after) {
  Change change;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (before[i] == after[i]) continue;
    ++change.cells;
    std::string glyph;
    base::appendUtf8(glyph, after[i].character);
    change.glyphBytes += glyph.size();
  }
  return change;
}

std::string floorText(const Change& c) {
  return "floor " + bench::bytesText(c.glyphBytes) + " (" + std::to_string(c.cells) + " cells)";
}

// The first screen is complete when the cursor waits behind the first prompt.
bool firstScreenShown(const VtermSession& t) {
  return rowHas(t, 11, "Q = [3] ? ") && cursorAt(t, 11, 13) && t.cursorVisible();
}

// --- Start-up and memory ---

constexpr int startRuns = 21;
constexpr std::string_view oneLine = "A C++ program that prints one line";

struct Start {
  double seconds = 0;
  long maxRssKiB = 0;
  bool ok = false;
};

Start startGyrator(const std::string& gyrator) {
  VtermSession t(onPty({gyrator}));
  Start s;
  s.ok = t.waitFor([&] { return firstScreenShown(t); });
  s.seconds = std::chrono::duration<double>(t.startToLastOutput()).count();
  // One whole pass, then the end: the peak memory of a real session.
  t.send("\r\r\r\rN\r");
  s.ok = s.ok && t.waitExit() == 0;
  s.maxRssKiB = t.maxRssKiB();
  return s;
}

Start startOneLine(const std::string& program) {
  VtermSession t(onPty({program}));
  Start s;
  s.ok = t.waitFor([&] { return rowHas(t, 1, oneLine); });
  s.seconds = std::chrono::duration<double>(t.startToLastOutput()).count();
  s.ok = s.ok && t.waitExit() == 0;
  s.maxRssKiB = t.maxRssKiB();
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
  std::printf(
      "Start-up on a pty, median of %d runs: gyrator %.2f ms to the first full screen, one-line program %.2f ms\n",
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

Update update(VtermSession& t, std::string_view keys, const std::function<bool()>& done) {
  const auto before = cells(t);
  const std::size_t from = t.received().size();
  t.send(keys);
  Update u;
  u.shown = t.waitFor(done);
  t.waitQuiet();
  u.bytes = t.received().substr(from);
  u.change = changeBetween(before, cells(t));
  return u;
}

void measureBytes(bench::Report& report, const std::string& gyrator) {
  VtermSession t(onPty({gyrator}));
  const auto blank = cells(t);
  const bool started = t.waitFor([&] { return firstScreenShown(t); });
  t.waitQuiet();
  std::printf("Bytes to a pty (libvterm, 80x25, answers at once)\n");
  const std::size_t first = t.received().size();
  report.figure("first full screen (with start-up queries)", bench::bytesText(first),
                floorText(changeBetween(blank, cells(t))), "<= 4000 B", started && first <= 4000);

  std::size_t worstTyped = 0;
  bool typedShown = true;
  int column = 13;
  for (const char c : std::string_view("4.75")) {
    const Update u = update(t, std::string(1, c), [&] {
      return t.cell(11, column).character == static_cast<char32_t>(c) && cursorAt(t, 11, column + 1);
    });
    ++column;
    typedShown = typedShown && u.shown;
    worstTyped = std::max(worstTyped, u.bytes.size());
  }
  report.figure("typed character at a prompt (worst)", bench::bytesText(worstTyped), "floor 1 B (1 cell)", "<= 16 B",
                typedShown && worstTyped <= 16);

  bool stepsShown = update(t, "\r", [&] { return rowHas(t, 12, "Frequency (Hz) = [1000] ? "); }).shown;
  stepsShown = update(t, "\r", [&] { return rowHas(t, 16, "R1 (K) = [1] ? "); }).shown && stepsShown;
  stepsShown = update(t, "\r", [&] { return rowHas(t, 17, "R2 (K) = [100] ? "); }).shown && stepsShown;
  stepsShown = update(t, "\r", [&] { return rowHas(t, 23, "Calculate Another (Y/N) ? "); }).shown && stepsShown;
  stepsShown = update(t, "y", [&] { return cursorAt(t, 23, 30); }).shown && stepsShown;
  const Update pass = update(t, "\r", [&] { return rowHas(t, 11, "Q = [4.75] ? ") && cursorAt(t, 11, 16); });
  report.figure("new pass, unchanged diagram", bench::bytesText(pass.bytes.size()), floorText(pass.change), "< floor",
                stepsShown && pass.shown && pass.bytes.size() < pass.change.glyphBytes);

  stepsShown = update(t, "\r\r\r\r", [&] { return rowHas(t, 23, "Calculate Another (Y/N) ? "); }).shown;
  // 52 cells of row 23 and 79 of row 24; the next character fills row 24,
  // and the cursor goes to a new row at once: the window scrolls.
  stepsShown = update(t, std::string(52 + 79, 'x'), [&] { return cursorAt(t, 24, 80); }).shown && stepsShown;
  const Update scroll = update(t, "x", [&] { return cursorAt(t, 24, 1) && rowHas(t, 22, "Calculate Another"); });
  const bool usesRegion = scroll.bytes.find("\x1b[1;24r") != std::string::npos;
  report.figure("window scroll", bench::bytesText(scroll.bytes.size()), floorText(scroll.change),
                "scrolling region, < floor",
                stepsShown && scroll.shown && usesRegion && scroll.bytes.size() < scroll.change.glyphBytes);

  t.send("\rN\r");
  const int status = t.waitExit();
  if (status != 0) report.figure("session ends with exit status 0", std::to_string(status), "", "0", false);
}

// --- Writes per update, under strace ---

struct Syscall {
  std::string name;  // read, write, or open (a descriptor of the terminal opened)
  int fd = -1;       // for an open, the descriptor it returned
  std::string bytes;
};

// The descriptor an `openat(..., O_WRONLY|O_NOCTTY|O_NONBLOCK|...) = N` line
// returns: the program's own description of the terminal that its frames go
// out on (strace -xx writes the path in hex, so the flags tell it).
int openedTerminal(const std::string& line) {
  if (line.find("openat(") == std::string::npos) return -1;
  if (line.find("O_WRONLY") == std::string::npos || line.find("O_NONBLOCK") == std::string::npos) return -1;
  const std::size_t equals = line.rfind("= ");
  return equals == std::string::npos ? -1 : std::atoi(line.c_str() + equals + 2);
}

// Lines of `strace -xx` such as: 123 write(1, "\x1b\x5b...", 5) = 5
std::vector<Syscall> parseTrace(const std::string& path) {
  std::vector<Syscall> calls;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (const int fd = openedTerminal(line); fd >= 0) {
      calls.push_back({"open", fd, {}});
      continue;
    }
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
    VtermSession t(onPty(
        {"strace", "-f", "-qq", "-o", log, "-e", "trace=read,write,openat", "-xx", "-s", "1000000", gyrator}, true));
    t.waitFor([&] { return firstScreenShown(t); }, 20s);
    t.waitQuiet(100ms);
    // A scripted session, one key at a time: a typed character, the values,
    // the question, a new pass, the end.
    for (const std::string_view keys : {"4", "\r", "\r", "\r", "\r", "y", "\r", "\r", "\r", "\r", "\r", "N", "\r"}) {
      t.send(keys);
      t.waitQuiet(100ms);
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
  // Frames go out on standard output, or on a description of the terminal
  // of the program's own where it opened one.
  std::vector<int> terminalOut{1};
  for (const Syscall& call : calls) {
    if (call.name == "open") {
      terminalOut.push_back(call.fd);
      continue;
    }
    if (call.name == "read" && call.fd == 0 && !call.bytes.empty()) {
      ++keyReads;
      sinceRead = 0;
      afterTypedKey = call.bytes == "4";
      continue;
    }
    if (call.name != "write" || std::find(terminalOut.begin(), terminalOut.end(), call.fd) == terminalOut.end())
      continue;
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
