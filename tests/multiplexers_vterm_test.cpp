// The real program in the terminals that run headless here: tmux, driven and
// read back with its own commands (send-keys, capture-pane -e), and GNU
// screen with its stock settings (no defbce), with libvterm as the terminal
// around it so that every cell it shows, erased ones included, is seen.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/vterm_session.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::VtermSession;

bool installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The output of a shell command.
std::string output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer;
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    ::pclose(pipe);
  }
  return out;
}

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(30ms);
  }
  return true;
}

// The key prompt takes any key once its short pause is over: a key every
// 100 ms until the program ends. The exit status; -1 when it did not end.
template <typename Session, typename Press>
int pressUntilExit(Session& s, Press press) {
  int status = -1;
  for (int i = 0; i < 40 && status < 0; ++i) {
    press();
    status = s.waitExit(100ms);
  }
  return status;
}

// One cell of tmux's capture: the character and the background's SGR ("" the default).
struct CapturedCell {
  std::string character;
  std::string background;
};
using CapturedScreen = std::vector<std::vector<CapturedCell>>;

// capture-pane -e: text with SGR sequences where the attributes change; the
// state carries on from line to line; cleared cells at a line's end are left out.
CapturedScreen parseCapture(const std::string& text) {
  CapturedScreen rows(1);
  std::string background;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '\n') {
      rows.emplace_back();
      ++at;
    } else if (text.compare(at, 2, "\x1b[") == 0) {
      const std::size_t end = text.find('m', at);
      std::vector<std::string> p;
      std::stringstream params(text.substr(at + 2, end - at - 2));
      for (std::string item; std::getline(params, item, ';');) p.push_back(item);
      if (p.empty()) p.push_back("0");
      for (std::size_t i = 0; i < p.size(); ++i) {
        const int n = std::atoi(p[i].c_str());
        if (n == 0 || n == 49) background.clear();
        if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) background = p[i];
        if (n == 38 || n == 48) {
          const std::size_t count = i + 1 < p.size() && p[i + 1] == "5" ? 3 : 5;
          std::string colour;
          for (std::size_t k = 0; k < count && i + k < p.size(); ++k) colour += (k ? ";" : "") + p[i + k];
          if (n == 48) background = colour;
          i += count - 1;
        }
      }
      at = end + 1;
    } else {
      std::size_t length = 1;
      const auto lead = static_cast<unsigned char>(text[at]);
      if (lead >= 0xF0) length = 4;
      else if (lead >= 0xE0) length = 3;
      else if (lead >= 0xC0) length = 2;
      rows.back().push_back(CapturedCell{text.substr(at, length), background});
      at += length;
    }
  }
  return rows;
}

std::string rowText(const CapturedScreen& screen, std::size_t row) {
  std::string text;
  if (row >= 1 && row <= screen.size())
    for (const CapturedCell& c : screen[row - 1]) text += c.character;
  return text;
}

// The text column left of the diagram, without its trailing blanks.
std::string left(const CapturedScreen& screen, std::size_t row) {
  std::string text = rowText(screen, row).substr(0, 44);
  return text.erase(text.find_last_not_of(' ') + 1);
}

// gyrator in a detached tmux session on a server of its own.
class TmuxSession {
 public:
  TmuxSession(int columns, int rows, const std::string& arguments = "")
      : socket_("gyrator-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++)),
        statusFile_(std::filesystem::temp_directory_path() / (socket_ + ".status")) {
    std::filesystem::remove(statusFile_);
    // Colours from the command line only; the exit status kept in a file.
    const std::string program = "env -u COLORTERM " + quoted(GYRATOR_EXECUTABLE) + " " + arguments + "; echo $? > " +
                                quoted(statusFile_.string());
    tmux("new-session -d -s s -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " + quoted(program) +
         " \\; set-option -t s remain-on-exit on");
  }
  ~TmuxSession() {
    tmux("kill-server");
    std::filesystem::remove(statusFile_);
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  std::string tmux(const std::string& arguments) const {
    return output("tmux -L " + socket_ + " -f /dev/null " + arguments + " 2>/dev/null");
  }
  void keys(const std::string& keys) const { tmux("send-keys -t s -l " + quoted(keys)); }
  // Keys by tmux's names, several at once: "Enter Home IC".
  void key(const std::string& names) const { tmux("send-keys -t s " + names); }
  void resize(int columns, int rows) const {
    tmux("resize-window -t s -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }
  CapturedScreen capture() const { return parseCapture(tmux("capture-pane -e -p -t s")); }
  bool waitForText(std::size_t row, const std::string& text) const {
    return waitUntil([&] { return rowText(capture(), row).find(text) != std::string::npos; });
  }
  // The exit status once the program has ended; -1 when it has not in time.
  int waitExit(std::chrono::milliseconds limit = 10s) const {
    int status = -1;
    waitUntil(
        [&] {
          std::ifstream in(statusFile_);
          return static_cast<bool>(in >> status);
        },
        limit);
    return status;
  }

 private:
  static inline int counter_ = 0;
  std::string socket_;
  std::filesystem::path statusFile_;
};

// Every cell tmux shows in rows 1 to `rows` has background `background`.
void expectBackground(const CapturedScreen& screen, std::size_t rows, const std::string& background) {
  int faults = 0;
  for (std::size_t row = 1; row <= rows && row <= screen.size(); ++row)
    for (std::size_t column = 0; column < screen[row - 1].size() && faults < 5; ++column)
      if (screen[row - 1][column].background != background) {
        ++faults;
        ADD_FAILURE() << "row " << row << ", column " << column + 1 << ": background '"
                      << screen[row - 1][column].background << "', not '" << background << "'";
      }
}

class Tmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installed("tmux")) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(Tmux, KeyWalkOnTheBlueScreenAndTheEndInTheTerminalsColours) {
  TmuxSession s(80, 25, "--colors=16");
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? "));
  CapturedScreen screen = s.capture();
  EXPECT_EQ(rowText(screen, 2), "    Graphic Equaliser Gyrator Circuit");
  EXPECT_EQ(rowText(screen, 24).substr(44), "───┴─── 0V");
  expectBackground(screen, 25, "44");
  s.keys("8");
  s.key("Enter Enter");
  s.keys("47");
  s.key("Home Right IC");  // IC: Ins
  s.keys(".");
  s.key("Enter Enter");
  ASSERT_TRUE(s.waitForText(23, "  Calculate Another (Y/N) ? "));
  screen = s.capture();
  EXPECT_EQ(left(screen, 18), "  C1 = 19.894nF");
  EXPECT_EQ(left(screen, 19), "  C2 = 2.7090nF");
  expectBackground(screen, 25, "44");
  s.keys("n");
  s.key("Enter");
  EXPECT_EQ(s.waitExit(), 0);
  // The pane stays: the end screen is the terminal's own colours, no blue left.
  screen = s.capture();
  expectBackground(screen, 24, "");
  EXPECT_EQ(left(screen, 2), "");
}

// tmux sends the keypad's Enter to the pane as a line feed: it answers the
// four prompts as Enter does.
TEST_F(Tmux, TheKeypadEnterIsEnter) {
  TmuxSession s(80, 25, "--colors=16");
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? "));
  s.keys("8");
  s.key("KPEnter KPEnter KPEnter KPEnter");
  ASSERT_TRUE(s.waitForText(23, "  Calculate Another (Y/N) ? ")) << rowText(s.capture(), 11);
  const CapturedScreen screen = s.capture();
  EXPECT_EQ(left(screen, 11), "  Q = [3] ? 8");
  EXPECT_EQ(left(screen, 18), "  C1 = 19.894nF");
  s.keys("n");
  s.key("KPEnter");
  EXPECT_EQ(s.waitExit(), 0);
}

TEST_F(Tmux, PaneOf80x24ShowsTheCalculator) {
  TmuxSession s(80, 24, "--colors=16");
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? ")) << rowText(s.capture(), 1);
  const CapturedScreen screen = s.capture();
  EXPECT_EQ(rowText(screen, 24).substr(44), "───┴─── 0V");
  expectBackground(screen, 24, "44");
  s.key("Enter Enter Enter Enter");
  ASSERT_TRUE(s.waitForText(23, "  Calculate Another (Y/N) ? "));
  EXPECT_EQ(left(s.capture(), 18), "  C1 = 53.051nF");
  s.key("C-c");
  ASSERT_TRUE(s.waitForText(24, "Hit any key to return to system")) << "the view follows the cursor to row 25";
  EXPECT_EQ(left(s.capture(), 23), "  Calculate Another (Y/N) ? *Break*") << "one row up";
  EXPECT_EQ(pressUntilExit(s, [&] { s.keys("x"); }), 130);
}

// tmux as most people run it: a client in an 80x24 terminal, its status
// line on the bottom row, so that the pane has 23 rows. The calculator runs
// there, its view following the cursor; the status line stays tmux's.
TEST_F(Tmux, WithItsStatusLineThePaneOf80x23ShowsTheCalculator) {
  VtermSession::Options options;
  options.rows = 24;
  const std::string socket = "gyrator-test-status-" + std::to_string(::getpid());
  options.command = {"tmux", "-L", socket, "-f", "/dev/null", "new-session", GYRATOR_EXECUTABLE, "--colors=16"};
  VtermSession s(options);
  const auto killServer = [&] { output("tmux -L " + socket + " kill-server >/dev/null 2>&1"); };
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? ")) << s.rowText(1);
  EXPECT_TRUE(s.waitForText(2, "    Graphic Equaliser Gyrator Circuit"));
  EXPECT_TRUE(s.waitFor([&] { return s.cell(24, 1).background != 4; })) << "row 24 is tmux's status line";
  s.send("\r\r\r\r");
  EXPECT_TRUE(s.waitForText(23, "  Calculate Another (Y/N) ? ")) << s.rowText(23);
  EXPECT_TRUE(s.rowText(18).starts_with("  C1 = 53.051nF")) << s.rowText(18);
  s.send("\x03");
  // The key prompt on the screen's row 24: the view moves one row down.
  EXPECT_TRUE(s.waitForText(23, "Hit any key to return to system")) << s.rowText(23);
  EXPECT_TRUE(s.rowText(22).starts_with("  Calculate Another (Y/N) ? *Break*")) << s.rowText(22);
  std::this_thread::sleep_for(300ms);
  s.send("x");
  EXPECT_GE(s.waitExit(), 0);
  killServer();
}

// gyrator started by a shell inside a multiplexer, after a moment (so that
// the cursor the multiplexer gives the terminal around it is seen first),
// and the shell staying after it (so that the cursor it leaves is seen).
// Its exit status goes to `status`.
std::vector<std::string> laterInAShell(const std::filesystem::path& status) {
  return {"sh", "-c",
          "sleep 0.5; " + quoted(GYRATOR_EXECUTABLE) + " --colors=16; echo $? > " + quoted(status.string()) +
              "; sleep 30"};
}

struct CursorState {
  int shape;
  bool blinks;
  friend bool operator==(const CursorState&, const CursorState&) = default;
};

CursorState cursorOf(const VtermSession& s) { return {s.cursorShape(), s.cursorBlinks()}; }

void PrintTo(const CursorState& c, std::ostream* out) {
  *out << "shape " << c.shape << (c.blinks ? ", blinking" : ", steady");
}

// The cursor of the terminal around the multiplexer before gyrator, light
// grey while it runs where it can be put back, and after it as before.
void expectCursorGivenBack(VtermSession& s, const std::filesystem::path& status, bool colourSet) {
  s.waitQuiet(200ms);
  const CursorState before = cursorOf(s);
  EXPECT_FALSE(before.blinks) << "steady before";
  const std::size_t startAt = s.received().size();
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? ")) << s.rowText(1);
  s.send("\r\r\r\rn\r");
  ASSERT_TRUE(waitUntil([&] {
    s.waitQuiet(20ms);
    return std::filesystem::exists(status);
  }));
  s.waitQuiet(200ms);
  EXPECT_EQ(cursorOf(s), before);
  const std::string sent = s.received().substr(startAt);
  // A colour set, not asked for ("\x1b]12;?" passed on by screen).
  std::size_t lastSet = std::string::npos;
  for (std::size_t at = sent.find("\x1b]12;"); at != std::string::npos; at = sent.find("\x1b]12;", at + 1))
    if (sent.compare(at + 5, 1, "?") != 0) lastSet = at;
  EXPECT_EQ(lastSet != std::string::npos, colourSet) << ::testing::PrintToString(sent.substr(0, 300));
  if (colourSet) {
    EXPECT_NE(sent.find("aa", lastSet), std::string::npos);
    EXPECT_GT(sent.rfind("\x1b]112"), lastSet) << "the colour given back last";
  }
  std::filesystem::remove(status);
}

// tmux keeps a cursor colour for each pane and gives the terminal around it
// the pane's own (OSC 12, then OSC 112 when the pane's is reset); the cursor
// style likewise.
TEST_F(Tmux, TheCursorAsItWasAfterTheEndAndLightGreyMeanwhile) {
  const std::string socket = "gyrator-test-cursor-" + std::to_string(::getpid());
  const auto status = std::filesystem::temp_directory_path() / (socket + ".status");
  VtermSession::Options options;
  options.command = {"tmux", "-L", socket, "-f", "/dev/null", "new-session"};
  for (const std::string& word : laterInAShell(status)) options.command.push_back(word);
  options.prefill = "\x1b[2 q";  // a steady block, as XTerm's
  VtermSession s(options);
  expectCursorGivenBack(s, status, true);
  output("tmux -L " + socket + " kill-server >/dev/null 2>&1");
}

// A cursor colour the user set in the pane (red, as by printf '\e]12;#ff0000\a')
// is what tmux answers for, and what the terminal around it is left with:
// the colour set last, and no reset to its configured one after it.
TEST_F(Tmux, ACursorColourSetInThePaneStaysAfterTheEnd) {
  const std::string socket = "gyrator-test-red-" + std::to_string(::getpid());
  const auto status = std::filesystem::temp_directory_path() / (socket + ".status");
  VtermSession::Options options;
  options.command = {"tmux",
                     "-L",
                     socket,
                     "-f",
                     "/dev/null",
                     "new-session",
                     "sh",
                     "-c",
                     "printf '\\033]12;#ff0000\\007'; sleep 0.5; " + quoted(GYRATOR_EXECUTABLE) +
                         " --colors=16; echo $? > " + quoted(status.string()) + "; sleep 30"};
  VtermSession s(options);
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? ")) << s.rowText(1);
  const std::size_t startAt = s.received().size();
  s.send("\r\r\r\rn\r");
  ASSERT_TRUE(waitUntil([&] {
    s.waitQuiet(20ms);
    return std::filesystem::exists(status);
  }));
  s.waitQuiet(200ms);
  const std::string sent = s.received().substr(startAt);
  const std::size_t lastSet = sent.rfind("\x1b]12;");
  ASSERT_NE(lastSet, std::string::npos) << ::testing::PrintToString(sent.substr(0, 300));
  const std::string colour = sent.substr(lastSet + 5, sent.find_first_of("\a\x1b", lastSet + 5) - lastSet - 5);
  EXPECT_TRUE(colour == "rgb:ff/00/00" || colour == "rgb:ffff/0000/0000" || colour == "#ff0000") << colour;
  EXPECT_EQ(sent.find("\x1b]112", lastSet), std::string::npos) << ::testing::PrintToString(sent.substr(lastSet));
  output("tmux -L " + socket + " kill-server >/dev/null 2>&1");
  std::filesystem::remove(status);
}

TEST_F(Tmux, NoticeAtASmallSizeWholeAndTheScreenBack) {
  TmuxSession s(80, 25, "--colors=16");
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? "));
  s.resize(33, 6);
  ASSERT_TRUE(s.waitForText(1, "gyrator needs a terminal of at"));
  const CapturedScreen screen = s.capture();
  EXPECT_EQ(rowText(screen, 2), "least 80x22; this one is 33x6");
  s.key("Enter");  // refused: nothing may happen behind the notice
  s.resize(1, 1);
  ASSERT_TRUE(s.waitForText(1, "!"));
  s.resize(80, 25);
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? "));
  EXPECT_EQ(left(s.capture(), 12), "") << "the Enter did not reach the calculator";
  expectBackground(s.capture(), 25, "44");
}

TEST_F(Tmux, ThePcColoursIn24BitAnd256) {
  struct Case {
    const char* option;
    const char* background;
  };
  for (const Case c : {Case{"--colors=24bit", "48;2;0;0;170"}, Case{"--colors=256", "48;5;19"}}) {
    SCOPED_TRACE(c.option);
    TmuxSession s(80, 25, c.option);
    ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? "));
    const CapturedScreen screen = s.capture();
    expectBackground(screen, 25, c.background);
    EXPECT_NE(s.tmux("capture-pane -e -p -t s")
                  .find(std::string(c.option) == "--colors=256" ? "38;5;248" : "38;2;170;170;170"),
              std::string::npos);
  }
}

class GnuScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installed("screen")) GTEST_SKIP() << "GNU screen is not installed";
  }
  // A session that outlived its terminal (a test that failed half way)
  // would stay detached: it is ended whatever happened.
  void TearDown() override {
    if (!session_.empty()) output("screen -S " + session_ + " -X quit >/dev/null 2>&1");
  }
  VtermSession::Options inScreen(int rows = 25) {
    static int counter = 0;
    session_ = "gyrator-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    VtermSession::Options options;
    options.rows = rows;
    // The system's screenrc as shipped, nothing of the user's; a session of its own.
    options.command = {"env", "SCREENRC=/dev/null", "screen", "-S", session_, GYRATOR_EXECUTABLE, "--colors=16"};
    return options;
  }

 private:
  std::string session_;
};

// GNU screen does not fill erased cells with the current background: any
// cell left to erasing would show the terminal's own background, a hole.
bool noHoles(const VtermSession& s, int rows) {
  for (int row = 1; row <= rows; ++row)
    for (int column = 1; column <= 80; ++column)
      if (s.cell(row, column).background != 4) return false;
  return true;
}

std::string screenOf(const VtermSession& s, int rows) {
  std::string out;
  for (int row = 1; row <= rows; ++row) {
    out += '\n';
    for (int column = 1; column <= 80; ++column) out += s.cell(row, column).background == 4 ? '.' : '#';
  }
  return out;
}

std::string textOf(const VtermSession& s) {
  std::string out;
  for (int row = 1; row <= 25; ++row) out += '\n' + s.rowText(row);
  return out;
}

TEST_F(GnuScreen, StockSettingsShowTheBlueScreenWithoutHoles) {
  VtermSession s(inScreen());
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? ")) << s.rowText(1);
  EXPECT_TRUE(s.waitFor([&] { return noHoles(s, 25); }, 3s)) << screenOf(s, 25);
  s.send("8\r\r\r\r");
  ASSERT_TRUE(s.waitForText(23, "  Calculate Another (Y/N) ? "));
  s.send("x\r");  // not an answer: asked again on the blanked row
  s.send("y\r");
  ASSERT_TRUE(s.waitForText(11, "  Q = [8] ? "));
  s.send("1,5\r");  // two fields: "Redo from start"
  ASSERT_TRUE(s.waitFor([&] {
    for (int row = 1; row <= 25; ++row)
      if (s.rowText(row).starts_with("Redo from start")) return true;
    return false;
  })) << textOf(s);
  EXPECT_TRUE(s.waitFor([&] { return noHoles(s, 25); }, 3s)) << screenOf(s, 25);
  s.send("\x03");
  EXPECT_TRUE(s.waitFor([&] {
    for (int row = 1; row <= 25; ++row)
      if (s.rowText(row).starts_with("Hit any key to return to system")) return true;
    return false;
  })) << textOf(s);
  EXPECT_GE(pressUntilExit(s, [&] { s.send("x"); }), 0) << "screen ends with its window";
}

// GNU screen with a caption on a terminal of 24 rows: a window of 23.
TEST_F(GnuScreen, WithACaptionTheWindowOf80x23ShowsTheCalculator) {
  const std::filesystem::path rc =
      std::filesystem::temp_directory_path() / ("gyrator-screenrc-" + std::to_string(::getpid()));
  std::ofstream(rc) << "caption always \"%n %t\"\n";
  VtermSession::Options options = inScreen(24);
  options.command[1] = "SCREENRC=" + rc.string();
  VtermSession s(options);
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? ")) << textOf(s);
  EXPECT_TRUE(s.waitFor([&] { return noHoles(s, 23); }, 3s)) << screenOf(s, 23);
  EXPECT_TRUE(s.rowText(24).starts_with("0 ")) << "row 24 is the caption: " << s.rowText(24);
  s.send("\r\r\r\r");
  EXPECT_TRUE(s.waitForText(23, "  Calculate Another (Y/N) ? ")) << textOf(s);
  EXPECT_TRUE(s.rowText(18).starts_with("  C1 = 53.051nF")) << textOf(s);
  s.send("n\r");
  EXPECT_EQ(s.waitExit(), 0);
  std::filesystem::remove(rc);
}

// Under GNU screen the terminal around it is asked through screen's
// pass-through: libvterm says its style but no colour, so the style comes
// back and the colour is left alone.
TEST_F(GnuScreen, TheCursorOfTheTerminalAroundItAsItWas) {
  VtermSession::Options options = inScreen();
  const auto status = std::filesystem::temp_directory_path() / ("gyrator-screen-cursor-" + std::to_string(::getpid()));
  options.command.pop_back();
  options.command.pop_back();
  for (const std::string& word : laterInAShell(status)) options.command.push_back(word);
  options.prefill = "\x1b[2 q";  // a steady block, as XTerm's: not what 0 gives
  VtermSession s(options);
  expectCursorGivenBack(s, status, false);
}

TEST_F(GnuScreen, TwentyFourRowsAndTheEndScreen) {
  VtermSession s(inScreen(24));
  ASSERT_TRUE(s.waitForText(11, "  Q = [3] ? ")) << s.rowText(1);
  EXPECT_TRUE(s.waitFor([&] { return noHoles(s, 24); }, 3s)) << screenOf(s, 24);
  s.send("\r\r\r\rn\r");
  EXPECT_EQ(s.waitExit(), 0);
  for (int row = 1; row <= 24; ++row)
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(s.cell(row, column).background, -1) << row << "," << column;
}

}  // namespace
