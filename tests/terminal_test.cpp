#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "base/frame.hpp"
#include "posix/fd_io.hpp"
#include "posix/terminal.hpp"
#include "protocol/renderer.hpp"

namespace {

using namespace std::chrono_literals;
using base::Frame;
using base::Key;
using base::KeyName;
using posix::Terminal;

constexpr std::string_view queries =
    "\x1b[6n\x1b[?u\x1b[?2026$p\x1b[?1036$p\x1b[?1039$p\x1b[?4m\x1bP$q q\x1b\\\x1b]12;?\a\x1b[>c\x1b[c";
constexpr std::string_view deviceAttributes = "\x1b[?62;22c";
// What the terminal leaves behind in every case; the cursor shown comes last.
constexpr std::string_view releaseEnd = "\x1b[?25h";

// A pseudo-terminal: the program gets the slave side, the test plays the
// terminal on the master side.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) std::abort();
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ < 0) std::abort();
    resize(25, 80);
  }
  ~PseudoTerminal() {
    closeMaster();
    ::close(slave_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int slave() const { return slave_; }

  void resize(unsigned short rows, unsigned short columns) const {
    winsize ws{};
    ws.ws_row = rows;
    ws.ws_col = columns;
    ::ioctl(master_, TIOCSWINSZ, &ws);
  }

  // Reads what the program wrote until `text` has turned up after `from`;
  // returns the position just after it.
  std::size_t readUntil(std::string_view text, std::size_t from = 0) {
    for (;;) {
      const auto at = output.find(text, from);
      if (at != std::string::npos) return at + text.size();
      std::array<char, 4096> buffer;
      const ssize_t n = ::read(master_, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ADD_FAILURE() << "the program's output ended before " << ::testing::PrintToString(std::string(text));
        return std::string::npos;
      }
      output.append(buffer.data(), static_cast<std::size_t>(n));
    }
  }

  void type(std::string_view bytes) { posix::writeAll(master_, bytes); }

  // Blocks until the slave side has something to read.
  void waitUntilReadable() const {
    pollfd p{slave_, POLLIN, 0};
    ::poll(&p, 1, -1);
  }

  void closeMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  std::string output;  // everything the program wrote so far

 private:
  int master_ = -1;
  int slave_ = -1;
};

// What a terminal that said its cursor colour is asked then: its own colour.
constexpr std::string_view ownColourQueries = "\x1b]112\a\x1b]12;?\a\x1b[c";

// Answers the question for the terminal's own cursor colour with `own` (its
// OSC 12 answer, or nothing), after `from`.
void answerOwnColour(PseudoTerminal& pty, std::string_view own, std::size_t from) {
  pty.readUntil(ownColourQueries, from);
  pty.type(std::string(own) + std::string(deviceAttributes));
}

// Plays a terminal that answers the start-up queries with `answer`, and
// then, where given, the question for its own cursor colour with `own`.
std::jthread answering(PseudoTerminal& pty, std::string answer, std::optional<std::string> own = std::nullopt) {
  return std::jthread([&pty, answer = std::move(answer), own = std::move(own)] {
    const std::size_t at = pty.readUntil(queries);
    pty.type(answer);
    if (own) answerOwnColour(pty, *own, at);
  });
}

// A start-up that must not wait for the timeout to end: if it did, the test would hang.
constexpr auto forever = std::chrono::milliseconds(std::chrono::hours(24));

termios settingsOf(int fd) {
  termios t{};
  ::tcgetattr(fd, &t);
  return t;
}

TEST(Terminal, RawModeWhileItLivesEverySettingBackAfterwards) {
  PseudoTerminal pty;
  termios before = settingsOf(pty.slave());
  before.c_cc[VERASE] = 8;  // a terminal whose erase key sends Ctrl+H
  before.c_iflag |= IXON | ICRNL;
  before.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
  ::tcsetattr(pty.slave(), TCSANOW, &before);
  before = settingsOf(pty.slave());
  {
    auto player = answering(pty, std::string(deviceAttributes));
    Terminal terminal(pty.slave(), pty.slave(), forever);
    player.join();
    const termios raw = settingsOf(pty.slave());
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_oflag, before.c_oflag) << "output processing is left alone";

    // Ctrl+C is a key, and the erase byte the terminal named is Backspace.
    pty.type("\x03\x08");
    EXPECT_EQ(terminal.nextKey(), Key::character(3));
    const auto erase = terminal.nextKey();
    ASSERT_TRUE(erase);
    EXPECT_EQ(erase->name, KeyName::backspace);
  }
  const termios after = settingsOf(pty.slave());
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  for (std::size_t i = 0; i < NCCS; ++i) EXPECT_EQ(after.c_cc[i], before.c_cc[i]) << "c_cc[" << i << "]";
  EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&before));
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
}

TEST(Terminal, AsksOnceInOneWriteAndLearnsTheCursor) {
  PseudoTerminal pty;
  auto player = answering(pty, "\x1b[5;10R\x1b[?0u\x1b[?2026;2$y\x1b[>4;0m" + std::string(deviceAttributes));
  Terminal terminal(pty.slave(), pty.slave(), forever);
  player.join();
  EXPECT_TRUE(pty.output.starts_with(queries));
  EXPECT_EQ(terminal.startRow(), 5);
  EXPECT_EQ(terminal.startColumn(), 10);
  EXPECT_TRUE(terminal.abilities().synchronizedOutput);
}

TEST(Terminal, ReportedPositionIsClampedToTheScreen) {
  PseudoTerminal pty;
  auto player = answering(pty, "\x1b[40;120R" + std::string(deviceAttributes));
  Terminal terminal(pty.slave(), pty.slave(), forever);
  player.join();
  EXPECT_EQ(terminal.startRow(), 25);
  EXPECT_EQ(terminal.startColumn(), 80);
}

// Only the device attributes: the start goes on at once with the defaults
// (a wait for the timeout would never end here).
TEST(Terminal, AnswerWithoutCursorPositionEndsTheWaitAtOnce) {
  PseudoTerminal pty;
  auto player = answering(pty, std::string(deviceAttributes));
  Terminal terminal(pty.slave(), pty.slave(), forever);
  player.join();
  EXPECT_EQ(terminal.startRow(), 1);
  EXPECT_EQ(terminal.startColumn(), 1);
  EXPECT_EQ(terminal.keyboardMode(), Terminal::KeyboardMode::plain);
  EXPECT_FALSE(terminal.abilities().synchronizedOutput);
}

TEST(Terminal, NeverAnsweredFallsBackAfterTheTimeout) {
  PseudoTerminal pty;
  {
    Terminal terminal(pty.slave(), pty.slave(), 30ms);
    EXPECT_EQ(terminal.startRow(), 1);
    EXPECT_EQ(terminal.startColumn(), 1);
    EXPECT_EQ(terminal.keyboardMode(), Terminal::KeyboardMode::plain);
    // A late answer is not taken for keys.
    pty.type("\x1b[5;10R" + std::string(deviceAttributes) + "k");
    EXPECT_EQ(terminal.nextKey(), Key::character('k'));
  }
  pty.readUntil(releaseEnd);
  EXPECT_EQ(pty.output.find("\x1b[>1u"), std::string::npos);
}

// A terminal that never answers must not, for the rest of the run, swallow
// keys that look like answers: xterm's old Ctrl+F3 is ESC [ 1 ; 5 R.
TEST(Terminal, AfterALongSilenceAnswerLikeKeysAreKeys) {
  PseudoTerminal pty;
  {
    Terminal terminal(pty.slave(), pty.slave(), 5ms);
    std::this_thread::sleep_for(100ms);  // well past the grace for late answers
    pty.type("\x1b[1;5R");
    EXPECT_EQ(terminal.nextKey(), Key::named(KeyName::f3, true));
  }
  pty.readUntil(releaseEnd);
}

// Answers that are none: a position with one number, three, or a marker; a
// half sequence; bytes that are no UTF-8. Nothing is learnt from them, the
// start costs the timeout and no more, and keys come as ever.
TEST(Terminal, GarbageAnswersTeachNothing) {
  PseudoTerminal pty;
  auto player = answering(pty, "\x1b[7R\x1b[5;10;3R\x1b[?5;10R\x1b[5:1;x10R\xff\xfe\x1b[?2026;1$\x1b[=u0");
  {
    Terminal terminal(pty.slave(), pty.slave(), 30ms);
    player.join();
    EXPECT_EQ(terminal.startRow(), 1);
    EXPECT_EQ(terminal.startColumn(), 1);
    EXPECT_EQ(terminal.keyboardMode(), Terminal::KeyboardMode::plain);
    EXPECT_FALSE(terminal.abilities().synchronizedOutput);
    pty.type("k");
    int keys = 0;
    while (terminal.nextKey() != Key::character('k')) ASSERT_LT(++keys, 40) << "the typed key never came";
  }
  pty.readUntil(releaseEnd);
}

TEST(Terminal, KeysTypedDuringTheQueriesAreKept) {
  PseudoTerminal pty;
  auto player = answering(pty, "x\x1b[3;4Ry" + std::string(deviceAttributes) + "z");
  Terminal terminal(pty.slave(), pty.slave(), forever);
  player.join();
  EXPECT_EQ(terminal.startRow(), 3);
  EXPECT_EQ(terminal.nextKey(), Key::character('x'));
  EXPECT_EQ(terminal.nextKey(), Key::character('y'));
  EXPECT_EQ(terminal.nextKey(), Key::character('z'));
}

struct KeyboardCase {
  const char* name;
  std::string answer;
  Terminal::KeyboardMode mode;
  std::string_view on;   // sent after the answers
  std::string_view off;  // sent at the end
};

// Printed by name: the default printer would dump the struct's bytes, padding included.
void PrintTo(const KeyboardCase& c, std::ostream* out) { *out << c.name; }

class TerminalKeyboardTest : public ::testing::TestWithParam<KeyboardCase> {};

// What a terminal that answers the queries with `answer` is sent after the
// answers (up to bracketed paste on) and at its end (up to the cursor shown).
struct StartAndEnd {
  std::string enabling;
  std::string ending;
};

StartAndEnd startAndEnd(const std::string& answer, const std::function<void(Terminal&)>& whileRunning = {}) {
  PseudoTerminal pty;
  std::size_t afterStart = 0;
  {
    auto player = answering(pty, answer + std::string(deviceAttributes));
    Terminal terminal(pty.slave(), pty.slave(), forever);
    player.join();
    if (whileRunning) whileRunning(terminal);
    afterStart = pty.readUntil("\x1b[?2004h", queries.size());
  }
  pty.readUntil(releaseEnd, afterStart);
  return {pty.output.substr(queries.size(), afterStart - queries.size()), pty.output.substr(afterStart)};
}

TEST_P(TerminalKeyboardTest, KeyboardModeOnlyWhereAnsweredAndOffAtExit) {
  const KeyboardCase& c = GetParam();
  const auto [enabling, ending] =
      startAndEnd(c.answer, [&](Terminal& terminal) { EXPECT_EQ(terminal.keyboardMode(), c.mode); });
  for (std::string_view mode : {"\x1b[>1u", "\x1b[>4;2m"})
    EXPECT_EQ(enabling.find(mode) != std::string::npos, mode == c.on) << ::testing::PrintToString(enabling);
  for (std::string_view mode : {"\x1b[<u", "\x1b[>4;0m"})
    EXPECT_EQ(ending.find(mode) != std::string::npos, mode == c.off) << ::testing::PrintToString(ending);
  for (std::string_view reset : {"\x1b[?2004l", "\x1b[0m", "\x1b[?7h", "\x1b[0 q", "\x1b[?25h"})
    EXPECT_NE(ending.find(reset), std::string::npos) << ::testing::PrintToString(std::string(reset));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TerminalKeyboardTest,
    ::testing::Values(KeyboardCase{"kitty", "\x1b[?0u", Terminal::KeyboardMode::kitty, "\x1b[>1u", "\x1b[<u"},
                      KeyboardCase{"kittyBeforeModifyOtherKeys", "\x1b[?0u\x1b[>4;0m", Terminal::KeyboardMode::kitty,
                                   "\x1b[>1u", "\x1b[<u"},
                      KeyboardCase{"modifyOtherKeys", "\x1b[>4;0m", Terminal::KeyboardMode::modifyOtherKeys,
                                   "\x1b[>4;2m", "\x1b[>4;0m"},
                      KeyboardCase{"neither", "\x1b[1;1R", Terminal::KeyboardMode::plain, "", ""}),
    [](const auto& test) { return std::string(test.param.name); });

// The settings changed while the program runs, asked for first and given
// back exactly: Alt as an Esc prefix, and the cursor style the terminal
// had. The keypad is never switched: in application mode st, rxvt-unicode
// and mlterm send its arrows (Num Lock off) as its digits. The answers are those that XTerm 379,
// mlterm 3.9, VTE 0.70, kitty 0.26 and st 0.9 gave.
struct SettingsCase {
  const char* name;
  std::string answer;
  std::vector<std::string_view> on;      // sent after the answers
  std::vector<std::string_view> notOn;   // never sent
  std::vector<std::string_view> off;     // sent at the end
  std::vector<std::string_view> notOff;  // never sent at the end
};

void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

class TerminalSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(TerminalSettingsTest, ChangedWhereNeededAndGivenBackAsFound) {
  const SettingsCase& c = GetParam();
  const auto [enabling, ending] = startAndEnd(c.answer);
  const auto has = [](const std::string& sent, std::string_view bytes) {
    return sent.find(bytes) != std::string::npos;
  };
  for (std::string_view bytes : c.on) EXPECT_TRUE(has(enabling, bytes)) << ::testing::PrintToString(std::string(bytes));
  for (std::string_view bytes : c.notOn)
    EXPECT_FALSE(has(enabling, bytes)) << ::testing::PrintToString(std::string(bytes));
  for (std::string_view bytes : c.off) EXPECT_TRUE(has(ending, bytes)) << ::testing::PrintToString(std::string(bytes));
  for (std::string_view bytes : c.notOff)
    EXPECT_FALSE(has(ending, bytes)) << ::testing::PrintToString(std::string(bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TerminalSettingsTest,
    ::testing::Values(
        SettingsCase{"xterm",
                     "\x1b[?1036;2$y\x1b[?1039;2$y\x1b[>4;0m\x1bP1$r2 q\x1b\\",
                     {"\x1b[?1036h", "\x1b[?1039h", "\x1b[>4;2m"},
                     {"\x1b="},
                     {"\x1b[?1036l", "\x1b[?1039l", "\x1b[>4;0m", "\x1b[2 q"},
                     {"\x1b[0 q", "\x1b>"}},
        SettingsCase{"mlterm",
                     "\x1b[?1036;2$y\x1b[?1039;0$y\x1bP1$r2 q\x1b\\",
                     {"\x1b[?1036h"},
                     {"\x1b[?1039h", "\x1b="},
                     {"\x1b[?1036l", "\x1b[2 q"},
                     {"\x1b[?1039l", "\x1b[0 q", "\x1b>"}},
        SettingsCase{"vte",
                     "\x1b[?1036;1$y\x1b[?1039;4$y\x1bP1$r0 q\x1b\\",
                     {},
                     {"\x1b[?1036", "\x1b[?1039", "\x1b="},
                     {"\x1b[0 q"},
                     {"\x1b[?1036", "\x1b[?1039", "\x1b>"}},
        SettingsCase{"kitty",
                     "\x1b[?0u\x1b[?1036;0$y\x1bP1$r1 q\x1b\\",
                     {},
                     {"\x1b[?1036", "\x1b="},
                     {"\x1b[0 q"},
                     {"\x1b[1 q", "\x1b>"}},
        SettingsCase{"steadyUnderline", "\x1bP1$r4 q\x1b\\", {}, {}, {"\x1b[4 q"}, {"\x1b[0 q"}},
        SettingsCase{"st", "\x1b[1;1R", {}, {"\x1b[?1036", "\x1b[?1039", "\x1b="}, {"\x1b[0 q"}, {"\x1b>"}},
        SettingsCase{"refusedCursorStyle", "\x1bP0$r\x1b\\", {}, {}, {"\x1b[0 q"}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

// The environment a case runs in: the variables the terminal is judged by,
// set for the case's lifetime and put back after.
class ScopedEnvironment {
 public:
  using Values = std::vector<std::pair<const char*, const char*>>;
  explicit ScopedEnvironment(const Values& values) {
    for (const char* name : {"TERM", "COLORTERM", "STY", "TMUX", "XTERM_VERSION", "MLTERM"}) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
      ::unsetenv(name);
    }
    for (const auto& [name, value] : values) ::setenv(name, value, 1);
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name, value->c_str(), 1);
      else ::unsetenv(name);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// What each terminal is sent for its cursor, by what it answered (as XTerm
// 379, rxvt-unicode 9.30, st 0.9, VTE 0.70, kitty 0.26, alacritty 0.11,
// mlterm 3.9, tmux 3.3a and GNU screen 4.09 in XTerm answered): the light
// grey cursor after the start where its colour can be put back, and at the
// end the colour and the style it had.
struct CursorCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> environment;
  std::string answer;                // to the start-up queries, before the device attributes
  std::optional<std::string> outer;  // the terminal around GNU screen, asked through it
  std::string colourOn;              // sent after the answers; "" for none
  std::string colourOff;             // sent at the end; "" for none
  int style;                         // DECSCUSR at the end
  // The answer for its own colour (OSC 12 after OSC 112) where it is asked.
  std::optional<std::string> own = std::nullopt;
};

void PrintTo(const CursorCase& c, std::ostream* out) { *out << c.name; }

class TerminalCursorTest : public ::testing::TestWithParam<CursorCase> {};

// The end of the first queries, whichever the terminal is sent.
constexpr std::string_view firstQueriesEnd = "\x1b[>c\x1b[c";
constexpr std::string_view outerQueries =
    "\x1bP\x1bP$q q\x1b\x1b\\\\\x1b\\\x1bP\x1b]12;?\a\x1b\\\x1bP\x1b[>c\x1b\\\x1bP\x1b[c\x1b\\";

TEST_P(TerminalCursorTest, ColourWhereItCanBePutBackAndBothGivenBack) {
  const CursorCase& c = GetParam();
  const ScopedEnvironment environment(c.environment);
  PseudoTerminal pty;
  std::size_t afterStart = 0;
  {
    std::jthread player([&] {
      std::size_t at = pty.readUntil(firstQueriesEnd);
      pty.type(c.answer + std::string(deviceAttributes));
      if (c.own) answerOwnColour(pty, *c.own, at);
      if (c.outer) {
        pty.readUntil(outerQueries, at);
        pty.type(*c.outer + std::string(deviceAttributes));
      }
    });
    Terminal terminal(pty.slave(), pty.slave(), forever);
    player.join();
    afterStart = pty.readUntil("\x1b[?2004h");
  }
  pty.readUntil(releaseEnd, afterStart);
  const std::size_t asked = pty.output.find(firstQueriesEnd) + firstQueriesEnd.size();
  std::string enabling = pty.output.substr(asked, afterStart - asked);
  if (c.outer) enabling.erase(enabling.find(outerQueries), outerQueries.size());
  if (c.own) enabling.erase(enabling.find(ownColourQueries), ownColourQueries.size());
  const std::string ending = pty.output.substr(afterStart);
  // The colour comes last before bracketed paste.
  EXPECT_TRUE(enabling.ends_with(c.colourOn + "\x1b[?2004h")) << ::testing::PrintToString(enabling);
  EXPECT_EQ(enabling.find("12;") != std::string::npos, !c.colourOn.empty()) << ::testing::PrintToString(enabling);
  const std::string styleBytes = "\x1b[" + std::to_string(c.style) + " q";
  const auto styleAt = ending.find(styleBytes);
  ASSERT_NE(styleAt, std::string::npos) << ::testing::PrintToString(ending);
  // The colour comes just before the plain attributes, autowrap and the style.
  const std::string beforeStyle = ending.substr(0, ending.rfind("\x1b[0m\x1b[?7h", styleAt));
  EXPECT_TRUE(beforeStyle.ends_with(c.colourOff)) << ::testing::PrintToString(beforeStyle);
  EXPECT_EQ(beforeStyle.find("12;") != std::string::npos || beforeStyle.find("112") != std::string::npos,
            !c.colourOff.empty())
      << ::testing::PrintToString(beforeStyle);
  // A colour set at run time is not undone by a reset to the terminal's own.
  EXPECT_EQ(ending.find("\x1b]112") != std::string::npos, c.colourOff.ends_with("\x1b]112\a"))
      << ::testing::PrintToString(ending);
}

constexpr const char* grey = "\x1b]12;rgb:aaaa/aaaa/aaaa\a";

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalCursorTest,
    ::testing::Values(
        CursorCase{"xterm",
                   {{"TERM", "xterm"}, {"XTERM_VERSION", "XTerm(379)"}},
                   "\x1bP1$r2 q\x1b\\\x1b]12;rgb:0000/0000/0000\a\x1b[>41;379;0c",
                   std::nullopt,
                   grey,
                   "\x1b]12;rgb:0000/0000/0000\a\x1b]112\a",
                   2,
                   "\x1b]12;rgb:0000/0000/0000\x1b\\"},
        // A colour set at run time (red) is not its own (black): it stays.
        CursorCase{"xtermWithAColourSetAtRunTime",
                   {{"TERM", "xterm"}, {"XTERM_VERSION", "XTerm(379)"}},
                   "\x1bP1$r2 q\x1b\\\x1b]12;rgb:ffff/0000/0000\a\x1b[>41;379;0c",
                   std::nullopt,
                   grey,
                   "\x1b]12;rgb:ffff/0000/0000\a",
                   2,
                   "\x1b]12;rgb:0000/0000/0000\x1b\\"},
        // No answer for the style nor the colour (none set): the steady block
        // it starts with, and the colour left alone.
        CursorCase{"urxvt", {{"TERM", "rxvt-unicode-256color"}}, "\x1b[>85;95;0c", std::nullopt, "", "", 2},
        CursorCase{"urxvtWithoutDa2", {{"TERM", "rxvt-unicode"}}, "", std::nullopt, "", "", 2},
        // st answers with BEL, and OSC 112 does nothing there: its colour is
        // put back as it said.
        CursorCase{"st",
                   {{"TERM", "st-256color"}},
                   "\x1b]12;rgb:cccc/cccc/cccc\a",
                   std::nullopt,
                   grey,
                   "\x1b]12;rgb:cccc/cccc/cccc\a\x1b]112\a",
                   0,
                   "\x1b]12;rgb:cccc/cccc/cccc\a"},
        CursorCase{"vte",
                   {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}},
                   "\x1bP1$r0 q\x1b\\\x1b]12;rgb:aaaa/aaaa/aaaa\x1b\\\x1b[>65;7006;1c",
                   std::nullopt,
                   grey,
                   "\x1b]12;rgb:aaaa/aaaa/aaaa\a\x1b]112\a",
                   0,
                   "\x1b]12;rgb:aaaa/aaaa/aaaa\x1b\\"},
        CursorCase{"vteWithAColourSetAtRunTime",
                   {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}},
                   "\x1bP1$r0 q\x1b\\\x1b]12;rgb:ffff/0000/0000\x1b\\\x1b[>65;7006;1c",
                   std::nullopt,
                   grey,
                   "\x1b]12;rgb:ffff/0000/0000\a",
                   0,
                   "\x1b]12;rgb:aaaa/aaaa/aaaa\x1b\\"},
        CursorCase{"kitty",
                   {{"TERM", "xterm-kitty"}},
                   "\x1bP1$r1 q\x1b\\\x1b]12;rgb:cccc/cccc/cccc\x1b\\\x1b[>1;4000;26c",
                   std::nullopt,
                   grey,
                   "\x1b]12;rgb:cccc/cccc/cccc\a\x1b]112\a",
                   0,
                   "\x1b]12;rgb:cccc/cccc/cccc\x1b\\"},
        CursorCase{"alacritty",
                   {{"TERM", "alacritty"}},
                   "\x1b]12;rgb:0000/0000/0000\x1b\\\x1b[>0;1700;1c",
                   std::nullopt,
                   grey,
                   "\x1b]12;rgb:0000/0000/0000\a\x1b]112\a",
                   0,
                   "\x1b]12;rgb:0000/0000/0000\x1b\\"},
        // mlterm says no colour; one that did gets it back as it said, and is
        // neither asked for its own nor sent OSC 112, after which mlterm 3.9
        // shows none of the output that follows.
        CursorCase{"mlterm",
                   {{"TERM", "mlterm"}, {"MLTERM", "3.9.0"}},
                   "\x1bP1$r2 q\x1b\\\x1b[>24;279;0c",
                   std::nullopt,
                   "",
                   "",
                   2},
        CursorCase{"mltermWithAColour",
                   {{"TERM", "mlterm"}},
                   "\x1b]12;rgb:ffff/0000/0000\a\x1b[>24;279;0c",
                   std::nullopt,
                   grey,
                   "\x1b]12;rgb:ffff/0000/0000\a",
                   0},
        // tmux answers for no colour until one is set, and OSC 112 gives its
        // pane the terminal's own back.
        CursorCase{"tmux",
                   {{"TERM", "screen-256color"}, {"TMUX", "/tmp/tmux-0/default,1,0"}},
                   "\x1b[>84;0;0c",
                   std::nullopt,
                   grey,
                   "\x1b]112\a",
                   0},
        // GNU screen: the XTerm around it asked and set through screen's
        // pass-through (not asked for its own colour: the one said is put back).
        CursorCase{"screenInXterm",
                   {{"TERM", "screen"}, {"STY", "1.pts-0.host"}},
                   "\x1b[>83;40900;0c",
                   "\x1bP1$r2 q\x1b\\\x1b]12;rgb:0000/0000/0000\a\x1b[>41;379;0c",
                   "\x1bP" + std::string(grey) + "\x1b\\",
                   "\x1bP\x1b]12;rgb:0000/0000/0000\a\x1b\\",
                   2},
        CursorCase{"screenInUrxvt",
                   {{"TERM", "screen"}, {"STY", "1.pts-0.host"}},
                   "\x1b[>83;40900;0c",
                   "\x1b[>85;95;0c",
                   "",
                   "",
                   2},
        CursorCase{"unknown", {{"TERM", "vt220"}}, "", std::nullopt, "", "", 0}),
    [](const auto& test) { return std::string(test.param.name); });

// Answers that come in pieces, with keys typed between them: every answer
// is taken, every key kept, in order.
TEST(Terminal, AnswersInPiecesAmongKeys) {
  const ScopedEnvironment environment(ScopedEnvironment::Values{{"TERM", "xterm-256color"}});
  PseudoTerminal pty;
  std::size_t afterStart = 0;
  {
    std::jthread player([&] {
      pty.readUntil(queries);
      for (std::string_view piece : {"x\x1b", "]12;rgb:00", "00/0000/0000\ay\x1b[>41;3", "79;0c\x1bP1$r", "2 q\x1b",
                                     "\\", "\x1b[?62;22c", "z"}) {
        pty.type(piece);
        std::this_thread::sleep_for(10ms);
      }
      answerOwnColour(pty, "\x1b]12;rgb:0000/0000/0000\a", 0);
    });
    Terminal terminal(pty.slave(), pty.slave(), forever);
    afterStart = pty.readUntil("\x1b[?2004h", queries.size());
    EXPECT_EQ(terminal.abilities().colours, protocol::ColourDepth::direct);
    EXPECT_EQ(terminal.nextKey(), Key::character('x'));
    EXPECT_EQ(terminal.nextKey(), Key::character('y'));
    EXPECT_EQ(terminal.nextKey(), Key::character('z'));
  }
  pty.readUntil(releaseEnd, afterStart);
  EXPECT_NE(pty.output.find(grey, queries.size()), std::string::npos);
  EXPECT_NE(pty.output.find("\x1b]12;rgb:0000/0000/0000\a\x1b]112\a\x1b[0m\x1b[?7h\x1b[2 q", afterStart),
            std::string::npos);
}

// GNU screen in a terminal that is gone (detached) or never answers through
// it: the wait for the terminal around it is bounded, and keys typed
// meanwhile are kept.
TEST(Terminal, GnuScreenWithNoAnswerFromAroundItWaitsBoundedAndKeepsKeys) {
  const ScopedEnvironment environment(ScopedEnvironment::Values{{"TERM", "screen"}, {"STY", "1.pts-0.host"}});
  PseudoTerminal pty;
  {
    std::jthread player([&] {
      pty.readUntil(firstQueriesEnd);
      pty.type("\x1b[>83;40900;0c" + std::string(deviceAttributes) + "k");
    });
    const auto start = std::chrono::steady_clock::now();
    Terminal terminal(pty.slave(), pty.slave(), 50ms);
    player.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(terminal.nextKey(), Key::character('k'));
  }
  const std::size_t end = pty.readUntil(releaseEnd);
  const std::size_t asked = pty.output.find(outerQueries);
  ASSERT_NE(asked, std::string::npos);
  EXPECT_EQ(pty.output.find("\x1b]1", asked + outerQueries.size()), std::string::npos) << "no colour sent";
  // Not asked for the style itself: screen would hand "$q q" on as text.
  EXPECT_EQ(pty.output.find("\x1bP$q q\x1b\\"), std::string::npos);
  EXPECT_NE(pty.output.find("\x1b[0 q", end - 12), std::string::npos);
}

// The Linux console is asked neither for the cursor colour nor for DA2: it
// would show what it does not know.
TEST(Terminal, TheLinuxConsoleIsAskedNoColourNorDa2) {
  const ScopedEnvironment environment(ScopedEnvironment::Values{{"TERM", "linux"}});
  PseudoTerminal pty;
  {
    std::jthread player([&] {
      pty.readUntil("\x1b[c");
      pty.type(std::string("\x1b[?6c"));
    });
    Terminal terminal(pty.slave(), pty.slave(), forever);
    player.join();
  }
  pty.readUntil(releaseEnd);
  EXPECT_EQ(pty.output.find("\x1b]"), std::string::npos);
  EXPECT_EQ(pty.output.find("\x1b[>c"), std::string::npos);
}

// Over ssh XTerm's own mark does not come along, but its DA2 does: from
// patch 331 on it gets 24-bit colour whatever TERM says; tmux and GNU screen
// answer for themselves.
struct IdentityCase {
  const char* name;
  std::string answer;
  protocol::ColourDepth colours;
};

void PrintTo(const IdentityCase& c, std::ostream* out) { *out << c.name; }

class TerminalIdentityTest : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(TerminalIdentityTest, XtermByItsDa2TakesDirectColour) {
  const ScopedEnvironment environment(ScopedEnvironment::Values{{"TERM", "xterm-256color"}});
  PseudoTerminal pty;
  auto player = answering(pty, GetParam().answer + std::string(deviceAttributes));
  Terminal terminal(pty.slave(), pty.slave(), forever);
  player.join();
  EXPECT_EQ(terminal.abilities().colours, GetParam().colours);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TerminalIdentityTest,
    ::testing::Values(IdentityCase{"xterm379", "\x1b[>41;379;0c", protocol::ColourDepth::direct},
                      IdentityCase{"xterm331", "\x1b[>41;331;0c", protocol::ColourDepth::direct},
                      IdentityCase{"xterm330", "\x1b[>41;330;0c", protocol::ColourDepth::indexed256},
                      IdentityCase{"tmux", "\x1b[>84;0;0c", protocol::ColourDepth::indexed256},
                      IdentityCase{"vte", "\x1b[>65;7006;1c", protocol::ColourDepth::indexed256},
                      IdentityCase{"none", "", protocol::ColourDepth::indexed256}),
    [](const auto& test) { return std::string(test.param.name); });

// A late answer, after the wait for the queries, changes nothing at the end.
TEST(Terminal, ALateCursorStyleIsNotTaken) {
  PseudoTerminal pty;
  {
    Terminal terminal(pty.slave(), pty.slave(), 30ms);
    pty.type("\x1bP1$r2 q\x1b\\" + std::string(deviceAttributes) + "k");
    EXPECT_EQ(terminal.nextKey(), Key::character('k'));
  }
  pty.readUntil(releaseEnd);
  EXPECT_NE(pty.output.find("\x1b[0 q"), std::string::npos);
}

// A line feed is Enter where the terminal is tmux by its DA2, whose keypad
// Enter sends one, and Ctrl+J where the DA2 says otherwise, TMUX or not (an
// XTerm started from a tmux pane inherits it).
TEST(Terminal, ALineFeedIsEnterWhereTheDa2SaysTmux) {
  struct Case {
    const char* term;
    bool tmuxMark;
    std::string identity;
    int key;
  };
  const Case cases[] = {
      {"screen-256color", true, "\x1b[>84;0;0c", '\r'},
      {"xterm-256color", false, "\x1b[>84;0;0c", '\r'},
      {"xterm-256color", true, "\x1b[>41;379;0c", '\n'},
  };
  for (const Case& c : cases) {
    ScopedEnvironment::Values values{{"TERM", c.term}};
    if (c.tmuxMark) values.emplace_back("TMUX", "/tmp/tmux-0/default,1,0");
    const ScopedEnvironment environment(values);
    PseudoTerminal pty;
    auto player = answering(pty, c.identity + std::string(deviceAttributes));
    Terminal terminal(pty.slave(), pty.slave(), forever);
    player.join();
    pty.type("\n");
    EXPECT_EQ(terminal.nextKey(), Key::character(static_cast<std::uint8_t>(c.key))) << c.term << " " << c.identity;
  }
}

// Likewise a late cursor colour and DA2: no light grey cursor, no 24-bit
// colour, no keys from them.
TEST(Terminal, ALateCursorColourAndDa2AreNotTaken) {
  const ScopedEnvironment environment(ScopedEnvironment::Values{{"TERM", "xterm-256color"}});
  PseudoTerminal pty;
  {
    Terminal terminal(pty.slave(), pty.slave(), 30ms);
    pty.type("\x1b]12;rgb:0000/0000/0000\a\x1b[>41;379;0c" + std::string(deviceAttributes) + "k");
    EXPECT_EQ(terminal.nextKey(), Key::character('k'));
    EXPECT_EQ(terminal.abilities().colours, protocol::ColourDepth::indexed256);
  }
  pty.readUntil(releaseEnd);
  EXPECT_EQ(pty.output.find("\x1b]12;rgb"), std::string::npos);
  EXPECT_EQ(pty.output.find("\x1b]112"), std::string::npos);
}

Frame blueScreen() {
  Frame f;
  f.cells.fill(base::Cell{' ', 0x17});
  for (int c = 1; c <= 80; ++c) f.at(25, c) = base::Cell{static_cast<std::uint8_t>('A' + c % 26), 0x1E};
  f.cursorShape = base::CursorShape::underline;
  return f;
}

// kitty and VTE draw the character under a block cursor of a colour set by
// OSC 12 in the character's own colour, light grey on light grey: there the
// block (insert mode) is in the terminal's own colour, the underline light
// grey; elsewhere the colour does not change with the shape.
TEST(Terminal, TheBlockCursorInTheTerminalsOwnColourWhereItHidesTheCharacterElse) {
  struct Case {
    const char* term;
    std::string answer;
    bool ownColourForBlock;
    std::optional<std::string> own = "\x1b]12;rgb:0000/0000/0000\a";
  };
  const Case cases[] = {
      {"xterm-kitty", "\x1bP1$r1 q\x1b\\\x1b]12;rgb:cccc/cccc/cccc\x1b\\\x1b[>1;4000;26c", true},
      {"xterm-256color", "\x1bP1$r0 q\x1b\\\x1b]12;rgb:aaaa/aaaa/aaaa\x1b\\\x1b[>65;7006;1c", true},
      {"xterm", "\x1bP1$r2 q\x1b\\\x1b]12;rgb:0000/0000/0000\a\x1b[>41;379;0c", false},
      {"alacritty", "\x1b]12;rgb:0000/0000/0000\x1b\\\x1b[>0;1700;1c", false},
      // kitty with no colour to give back: its cursor is left alone.
      {"xterm-kitty", "\x1bP1$r1 q\x1b\\\x1b[>1;4000;26c", false, std::nullopt},
  };
  for (const Case& c : cases) {
    const ScopedEnvironment environment(ScopedEnvironment::Values{{"TERM", c.term}});
    PseudoTerminal pty;
    std::size_t at = 0;
    std::size_t started = 0;
    {
      auto player = answering(pty, c.answer + std::string(deviceAttributes), c.own);
      Terminal terminal(pty.slave(), pty.slave(), forever);
      player.join();
      at = started = pty.readUntil("\x1b[?2004h");
      Frame f = blueScreen();
      f.cursorShape = base::CursorShape::block;
      terminal.present(f);
      at = pty.readUntil("\x1b[1 q", at);
      f.cursorShape = base::CursorShape::underline;
      terminal.present(f);
      at = pty.readUntil("\x1b[3 q", at);
    }
    const std::size_t framesEnd = at;
    pty.readUntil(releaseEnd, at);
    const std::string toBlock = "\x1b[1 q\x1b]112\a";
    const std::string toUnderline = "\x1b[3 q\x1b]12;rgb:aaaa/aaaa/aaaa\a";
    EXPECT_EQ(pty.output.find(toBlock) != std::string::npos, c.ownColourForBlock) << c.term << c.answer.substr(1);
    EXPECT_EQ(pty.output.find(toUnderline) != std::string::npos, c.ownColourForBlock) << c.term;
    const std::string frames = pty.output.substr(started, framesEnd - started);
    EXPECT_EQ(frames.find("\x1b]112"), c.ownColourForBlock ? frames.find(toBlock) + 5 : std::string::npos)
        << c.term << ": OSC 112 only with the block";
  }
}

TEST(Terminal, AFrameArrivesWholeAsTheRendererMadeIt) {
  PseudoTerminal pty;
  auto player = answering(pty, "\x1b[?2026;1$y" + std::string(deviceAttributes));
  Terminal terminal(pty.slave(), pty.slave(), forever);
  player.join();
  const std::size_t start = pty.readUntil("\x1b[?2004h");

  const Frame f = blueScreen();
  terminal.present(f);
  protocol::Renderer renderer;
  const std::string expected = renderer.render(f, {25, 80}, protocol::TerminalAbilities{true});
  const std::size_t end = pty.readUntil("\x1b[?2026l", start);
  EXPECT_EQ(pty.output.substr(start, end - start), expected);

  // Unchanged: nothing at all; after invalidate: the whole frame again.
  terminal.present(f);
  terminal.invalidate();
  terminal.present(f);
  const std::size_t again = pty.readUntil("\x1b[?2026l", end);
  EXPECT_EQ(pty.output.substr(end, again - end), expected);
}

TEST(Terminal, TheEndBehindTheNoticeLeavesTheCursorOnALineOfItsOwn) {
  // Whatever the shell writes next starts on a new line, not after the notice's last word.
  PseudoTerminal pty;
  pty.resize(10, 40);
  auto player = answering(pty, std::string(deviceAttributes));
  {
    Terminal terminal(pty.slave(), pty.slave(), forever);
    player.join();
    terminal.present(blueScreen());
    ASSERT_TRUE(terminal.showsNotice());
  }
  // The release's cursor style and shown cursor, then what follows them.
  constexpr std::string_view released = "\x1b[0 q\x1b[?25h";
  const std::size_t end = pty.readUntil(released);
  pty.readUntil("\n", end);
  // A carriage return and a line feed (the pty's output processing may add a CR of its own).
  std::string rest = pty.output.substr(end);
  EXPECT_TRUE(rest.starts_with('\r')) << ::testing::PrintToString(rest);
  std::erase(rest, '\r');
  EXPECT_EQ(rest, "\n");

  // With the screen shown, the cursor stays where the last frame put it.
  PseudoTerminal full;
  auto fullPlayer = answering(full, std::string(deviceAttributes));
  {
    Terminal terminal(full.slave(), full.slave(), forever);
    fullPlayer.join();
    terminal.present(blueScreen());
  }
  const std::size_t fullEnd = full.readUntil(released);
  EXPECT_EQ(full.output.substr(fullEnd), "");
}

TEST(Terminal, SizeComesFromTheTerminal) {
  PseudoTerminal pty;
  pty.resize(30, 100);
  Terminal terminal(-1, pty.slave());
  EXPECT_EQ(terminal.size(), (protocol::TerminalSize{30, 100}));
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  Terminal notATerminal(-1, pipeFds[1]);
  EXPECT_EQ(notATerminal.size(), (protocol::TerminalSize{25, 80}));
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

TEST(Terminal, ReleaseWhileStoppedGivesEverythingBackAndReclaimTakesItAgain) {
  PseudoTerminal pty;
  const termios before = settingsOf(pty.slave());
  auto player = answering(pty, "\x1b[?0u" + std::string(deviceAttributes));
  std::optional<Terminal> terminal(std::in_place, pty.slave(), pty.slave(), forever);
  player.join();
  std::size_t at = pty.readUntil("\x1b[>1u");

  terminal->releaseWhileStopped();
  EXPECT_TRUE(terminal->releasedWhileStopped());
  const termios given = settingsOf(pty.slave());
  EXPECT_EQ(given.c_lflag, before.c_lflag);
  EXPECT_EQ(given.c_iflag, before.c_iflag);
  at = pty.readUntil(releaseEnd, at);
  EXPECT_NE(pty.output.rfind("\x1b[<u"), std::string::npos);
  terminal->present(blueScreen());  // not ours while released: nothing drawn

  terminal->reclaimAfterStop();
  EXPECT_EQ(settingsOf(pty.slave()).c_lflag & (ECHO | ICANON | ISIG), 0u);
  at = pty.readUntil("\x1b[?2004h", at);
  EXPECT_NE(pty.output.find("\x1b[>1u", at - 20), std::string::npos) << "the kitty flags pushed again";
  terminal->present(blueScreen());
  at = pty.readUntil("\x1b[2J", at);  // drawn whole

  // Given back once more at the end; released while stopped, nothing is popped twice.
  terminal->releaseWhileStopped();
  at = pty.readUntil("\x1b[0 q\x1b[?25h", at);  // the frame shows the cursor too: not that
  terminal.reset();
  EXPECT_EQ(settingsOf(pty.slave()).c_lflag, before.c_lflag);
  // A mark written after the end: everything the terminal wrote is before it.
  posix::writeAll(pty.slave(), "<end>");
  pty.readUntil("<end>", at);
  EXPECT_EQ(pty.output.find("\x1b[<u", at), std::string::npos);
}

// The cursor's colour follows the terminal: given back while stopped, grey
// again when taken again (after a stop, or continued without one).
TEST(Terminal, TheCursorColourGoesAndComesWithTheTerminal) {
  PseudoTerminal pty;
  auto player =
      answering(pty, "\x1bP1$r2 q\x1b\\\x1b]12;rgb:0000/0000/0000\a\x1b[>41;379;0c" + std::string(deviceAttributes),
                "\x1b]12;rgb:0000/0000/0000\a");
  Terminal terminal(pty.slave(), pty.slave(), forever);
  player.join();
  constexpr std::string_view back = "\x1b]12;rgb:0000/0000/0000\a\x1b]112\a\x1b[0m\x1b[?7h\x1b[2 q\x1b[?25h";
  constexpr std::string_view greyThenPaste = "\x1b]12;rgb:aaaa/aaaa/aaaa\a\x1b[?2004h";
  std::size_t at = pty.readUntil(greyThenPaste);
  terminal.releaseWhileStopped();
  at = pty.readUntil(back, at);
  terminal.reclaimAfterStop();
  at = pty.readUntil(greyThenPaste, at);
  terminal.reapplyModes();
  pty.readUntil(greyThenPaste, at);
}

// Continued without having been given back (someone else stopped it, and a
// shell had the terminal meanwhile): raw mode and the modes come back, and
// nothing is given away first, nor the kitty flags pushed a second time.
TEST(Terminal, RetakeWithoutGivingBack) {
  PseudoTerminal pty;
  const termios before = settingsOf(pty.slave());
  auto player = answering(pty, "\x1b[?0u" + std::string(deviceAttributes));
  Terminal terminal(pty.slave(), pty.slave(), forever);
  player.join();
  const std::size_t at = pty.readUntil("\x1b[?2004h");
  ::tcsetattr(pty.slave(), TCSANOW, &before);  // the shell's settings

  terminal.reapplyModes();
  EXPECT_EQ(settingsOf(pty.slave()).c_lflag & (ECHO | ICANON | ISIG), 0u);
  const std::size_t end = pty.readUntil("\x1b[?2004h", at);
  EXPECT_EQ(pty.output.substr(at, end - at), "\x1b[=1;1u\x1b[?2004h");
  terminal.present(blueScreen());
  pty.readUntil("\x1b[2J", end);  // drawn whole
}

TEST(Terminal, WriteToAVanishedTerminalIsOutputClosed) {
  PseudoTerminal pty;
  Terminal terminal(-1, pty.slave());
  pty.closeMaster();
  EXPECT_THROW(terminal.present(blueScreen()), base::OutputClosed);
}

// The frame's write fails half way (here its descriptor is swapped for a pipe
// nobody reads), yet the terminal is still there for the release: the cut
// sequence, the synchronized frame and the scrolling region of a scrolling
// frame are closed before anything else.
TEST(Terminal, AFailedWriteClosesTheOpenFrameBeforeTheRelease) {
  PseudoTerminal pty;
  const int out = ::dup(pty.slave());
  auto player = answering(pty, "\x1b[?2026;1$y" + std::string(deviceAttributes));
  std::optional<Terminal> terminal(std::in_place, pty.slave(), out, forever);
  player.join();
  const std::size_t start = pty.readUntil("\x1b[?2004h");

  int readerGone[2];
  ASSERT_EQ(::pipe(readerGone), 0);
  ::close(readerGone[0]);
  const auto oldPipeAction = ::signal(SIGPIPE, SIG_IGN);
  ::dup2(readerGone[1], out);
  EXPECT_THROW(terminal->present(blueScreen()), base::OutputClosed);
  ::signal(SIGPIPE, oldPipeAction);
  ::dup2(pty.slave(), out);
  ::close(readerGone[1]);

  terminal.reset();
  const std::size_t end = pty.readUntil(releaseEnd, start);
  EXPECT_TRUE(pty.output.substr(start, end - start).starts_with("\x18\x1b[?2026l\x1b[r\x1b[?2004l"))
      << ::testing::PrintToString(pty.output.substr(start, end - start));
  ::close(out);
}

// A stop on a terminal that has taken all it can (a frame filled it to the
// last byte, and nobody reads): the release waits for no room. The settings
// come back at once, what the terminal has not taken yet is dropped, and the
// release reaches it whole.
TEST(Terminal, TheReleaseForAStopWaitsForNoRoom) {
  PseudoTerminal pty;
  const termios before = settingsOf(pty.slave());
  auto player = answering(pty, std::string(deviceAttributes));
  Terminal terminal(pty.slave(), pty.slave(), forever);
  player.join();
  terminal.present(blueScreen());
  const int filler = posix::openOwnNonBlocking(pty.slave());
  ASSERT_GE(filler, 0);
  // Filled until, after a pause in which the terminal's side could move
  // what it took on, not one byte more goes in.
  for (;;) {
    while (posix::writeWithoutWaiting(filler, std::string(4096, 'x')) == posix::WriteNow::whole) {
    }
    std::this_thread::sleep_for(20ms);
    if (::write(filler, "x", 1) < 0 && errno == EAGAIN) break;
  }
  ::close(filler);

  std::atomic<bool> released = false;
  std::jthread release([&] {
    terminal.releaseWhileStopped();
    released = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!released && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  const bool inTime = released;
  // The terminal reads (so that a release that waits ends too), whatever of
  // the filling its side holds already first.
  const std::size_t start = pty.output.size();
  const std::size_t end = pty.readUntil(releaseEnd, pty.readUntil(Terminal::plainScreenBytes(), start));
  release.join();
  ASSERT_TRUE(inTime) << "the release waited for the terminal to read";
  const termios now = settingsOf(pty.slave());
  EXPECT_EQ(now.c_lflag, before.c_lflag);
  EXPECT_EQ(now.c_iflag, before.c_iflag);
  const std::string given = pty.output.substr(start, end - start);
  EXPECT_TRUE(given.ends_with(terminal.releaseBytes()))
      << ::testing::PrintToString(given.substr(given.size() > 80 ? given.size() - 80 : 0));
}

struct KeysFixture : ::testing::Test {
  PseudoTerminal pty;
  std::jthread player = answering(pty, std::string(deviceAttributes));
  Terminal terminal{pty.slave(), pty.slave(), forever};
  void SetUp() override { player.join(); }
};

TEST_F(KeysFixture, LoneEscapeBecomesTheEscapeKey) {
  pty.type("\x1b");
  const auto key = terminal.nextKey();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->name, KeyName::escape);
}

// Esc, then 8 well after the short wait: the Esc key and 8, not Alt+8. The
// Esc comes in one read with the key before it, and the 8 is typed while
// nobody asks for a key (the program is busy drawing, say): the gap still
// counts when the 8 is read.
TEST_F(KeysFixture, AKeyTypedAfterEscIsAKeyOfItsOwn) {
  pty.type("a\x1b");
  EXPECT_EQ(terminal.nextKey(), Key::character('a'));
  std::this_thread::sleep_for(protocol::KeyDecoder::escapeWait * 2);
  pty.type("8");
  pty.waitUntilReadable();
  EXPECT_EQ(terminal.nextKey(), Key::named(KeyName::escape));
  EXPECT_EQ(terminal.nextKey(), Key::character('8'));
  pty.type(
      "\x1b"
      "8");  // one write, as a terminal sends Alt+8
  EXPECT_EQ(terminal.nextKey(), Key::character('8', true));
}

TEST_F(KeysFixture, InputEndGivesNoMoreKeys) {
  pty.type("a");
  EXPECT_EQ(terminal.nextKey(), Key::character('a'));
  pty.closeMaster();
  EXPECT_EQ(terminal.nextKey(), std::nullopt);
  EXPECT_EQ(terminal.nextKey(), std::nullopt);
  EXPECT_FALSE(terminal.keyDecoded());
}

// Keys read in one go wait decoded, and say so without a system call.
TEST_F(KeysFixture, KeysReadTogetherWaitDecodedUntilTaken) {
  EXPECT_FALSE(terminal.keyDecoded());
  pty.type("78");
  EXPECT_EQ(terminal.nextKey(), Key::character('7'));
  EXPECT_TRUE(terminal.keyDecoded());
  EXPECT_TRUE(terminal.keyDecoded());
  EXPECT_EQ(terminal.nextKey(), Key::character('8'));
  EXPECT_FALSE(terminal.keyDecoded());
}

TEST_F(KeysFixture, DiscardTypeAheadDropsReadAndUnreadKeys) {
  pty.type("zab");
  EXPECT_EQ(terminal.nextKey(), Key::character('z'));
  ASSERT_TRUE(terminal.keyDecoded());  // "ab" is now in the decoder
  pty.type("cd");
  pty.waitUntilReadable();
  terminal.discardTypeAhead();
  pty.type("e");
  EXPECT_EQ(terminal.nextKey(), Key::character('e'));
}

TEST_F(KeysFixture, WakeupRunsWhileWaitingForAKey) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  int wakeups = 0;
  terminal.setWakeup(pipeFds[0], [&] {
    char byte;
    EXPECT_EQ(::read(pipeFds[0], &byte, 1), 1);
    ++wakeups;
    pty.type("w");  // the key arrives only after the wakeup was handled
  });
  ASSERT_EQ(::write(pipeFds[1], "!", 1), 1);
  EXPECT_EQ(terminal.nextKey(), Key::character('w'));
  EXPECT_EQ(wakeups, 1);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

TEST(Terminal, KeysFromAPipe) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  PseudoTerminal pty;
  {
    Terminal terminal(pipeFds[0], pty.slave());
    ASSERT_EQ(::write(pipeFds[1], "q\r", 2), 2);
    ::close(pipeFds[1]);
    EXPECT_EQ(terminal.nextKey(), Key::character('q'));
    EXPECT_TRUE(terminal.nextKey()) << "the carriage return";
    EXPECT_EQ(terminal.nextKey(), std::nullopt);
  }
  ::close(pipeFds[0]);
  // No queries where the keys do not come from the terminal.
  pty.readUntil(releaseEnd);
  EXPECT_EQ(pty.output.find("\x1b[6n"), std::string::npos);
}

}  // namespace
