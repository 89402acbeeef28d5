// The real executable with standard input and output redirected: every
// session is compared byte for byte with the transcript it must give.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include "base/cp437.hpp"
#include "calculator/layout.hpp"
#include "support/pty_spawn.hpp"
#include "support/run_command.hpp"
#include "support/run_program.hpp"

namespace {

using testing_support::ProgramResult;
using testing_support::runBatch;
using testing_support::runWithFiles;

// The diagram as the user sees it; the transcript holds its cp437 bytes.
constexpr std::array<std::string_view, 22> diagram{
    "   │",
    " ──┴──  C1",
    " ──┬──          R1",
    "   │       ┌──────────┐ ",
    "   ├───────┤          ├──────┐",
    "   │       └──────────┘      │",
    " ──┴──  C2                   │",
    " ──┬──       │\\              │",
    "   └─────────┤+ \\            │",
    "             │    \\          │",
    "             │      >────────┤",
    "             │    /          │",
    "   ┌─────────┤- /   OP-AMP   │",
    "   │         │/              │",
    "   │                         │",
    "   ├─────────────────────────┘",
    " ┌─┴─┐",
    " │   │",
    " │   │  R2",
    " │   │",
    " └─┬─┘",
    "───┴─── 0V",
};

std::string toCp437(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    char32_t c = lead;
    std::size_t length = 1;
    if (lead >= 0xE0) {
      c = static_cast<char32_t>(((lead & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F));
      length = 3;
    } else if (lead >= 0xC0) {
      c = static_cast<char32_t>(((lead & 0x1F) << 6) | (utf8[i + 1] & 0x3F));
      length = 2;
    }
    out += static_cast<char>(*base::unicodeToCp437(c));
    i += length;
  }
  return out;
}

constexpr std::string_view eol = "\r\n";

// Clearing, the diagram, and the left-hand texts down to the Design Values heading.
std::string screenTop() {
  std::string out;
  for (std::size_t i = 0; i < diagram.size(); ++i) {
    out += std::string(44, ' ') + toCp437(diagram[i]);
    if (i + 1 < diagram.size()) out += eol;
  }
  // The title does not fit behind the last diagram line: it starts a fresh line.
  out += eol;
  for (std::string_view line :
       {std::string_view("    Graphic Equaliser Gyrator Circuit"),
        std::string_view("      Component Calculation Program"), std::string_view(calculator::layout::credit),
        std::string_view(""), std::string_view("  Suggested Q for one octave filter = 3"),
        std::string_view("  Suggested Q for 1/3 octave filter = 8"), std::string_view(""),
        std::string_view("  Design Values"), std::string_view("  ~~~~~~~~~~~~~")}) {
    out += line;
    out += eol;
  }
  return out;
}

std::string entry(std::string_view label, std::string_view shown, std::string_view typed) {
  return std::string(label) + std::string(shown) + "] ? " + std::string(typed) + std::string(eol);
}

// One pass's prompts; `shown` are the bracketed defaults, `typed` the answers.
std::string prompts(std::array<std::string_view, 4> shown, std::array<std::string_view, 4> typed) {
  return entry("  Q = [", shown[0], typed[0]) + entry("  Frequency (Hz) = [", shown[1], typed[1]) +
         "\r\n  Component Values\r\n  ~~~~~~~~~~~~~~~~\r\n" + entry("  R1 (K) = [", shown[2], typed[2]) +
         entry("  R2 (K) = [", shown[3], typed[3]);
}

std::string results(std::string_view c1, std::string_view c2, std::string_view inductance) {
  return "  C1 =" + std::string(c1) + "nF\r\n  C2 =" + std::string(c2) +
         "nF\r\n\r\n  Inductance of Gyrator =" + std::string(inductance) + "mH\r\n";
}

std::string question(std::string_view answer) {
  return std::string(40, ' ') + "  Calculate Another (Y/N) ? " + std::string(answer) + std::string(eol);
}

// Where line entry raises "Input past end of file".
constexpr std::string_view endOfInputLocation = "0200:0001";

constexpr std::string_view invalid = "  Invalid Value Entered\r\n";
constexpr std::array<std::string_view, 4> startDefaults{"3", "1000", "1", "100"};
constexpr std::array<std::string_view, 4> keep{"", "", "", ""};

// What the user types for one pass: the four answers, each ended by Enter.
std::string typed(std::array<std::string_view, 4> values) {
  std::string out;
  for (auto v : values) out += std::string(v) + "\r";
  return out;
}

void expectSession(const ProgramResult& result, const std::string& transcript, int status) {
  EXPECT_FALSE(result.timedOut);
  EXPECT_FALSE(result.signalled) << result.signal;
  EXPECT_EQ(result.exitStatus, status);
  EXPECT_EQ(result.output, transcript);
}

TEST(BatchSession, DefaultsThenNo) {
  const auto result = runBatch(typed(keep) + "N\r");
  expectSession(
      result, screenTop() + prompts(startDefaults, keep) + results(" 53.051", " 4.7746", " 477.46") + question("N"), 0);
}

TEST(BatchSession, UnixAndDosLineEndsGiveTheSameSession) {
  const std::string transcript = screenTop() + prompts(startDefaults, {"8", "", "", ""}) +
                                 results(" 19.894", " 12.732", " 1273.2") + question("N");
  for (const std::string_view input : {"8\r\r\r\rN\r", "8\n\n\n\nN\n", "8\r\n\r\n\r\n\r\nN\r\n", "8\n\r\r\n\nN\r\n"})
    expectSession(runBatch(input), transcript, 0);
}

TEST(BatchSession, SameTranscriptFromFilesAsFromPipes) {
  const std::string input = "8\r\r\r\rN\r";
  const auto fromPipes = runBatch(input);
  const auto fromFiles = runWithFiles(input);
  expectSession(fromFiles, fromPipes.output, 0);
  EXPECT_EQ(fromPipes.output, screenTop() + prompts(startDefaults, {"8", "", "", ""}) +
                                  results(" 19.894", " 12.732", " 1273.2") + question("N"));
}

// The worked examples, each as a whole session: the values typed, the results shown.
TEST(BatchSession, WorkedExamples) {
  struct Case {
    std::array<std::string_view, 4> typed;
    std::string_view c1, c2, inductance;
  };
  const std::array cases{
      Case{{"3", "1000", "1", "100"}, " 53.051", " 4.7746", " 477.46"},
      Case{{"8", "1000", "1", "100"}, " 19.894", " 12.732", " 1273.2"},
      Case{{"3", "16000", "1", "100"}, " 3.3157", " .29841", " 29.841"},
      Case{{"3", "31.25", "1", "100"}, " 1697.6", " 152.78", " 15278."},
      Case{{"3", "1000000", "1", "100"}, " 5.3051D-02", " 4.7746D-03", " .47746"},
      Case{{"3", "0.1", "1", "100"}, " 530516", " 47746.", " 4774648"},
      Case{{"-3", "1000", "1", "100"}, "-53.051", "-4.7746", "-477.46"},
      Case{{"3", "1000", "-1", "100"}, " 53.051", "-4.7746", " 477.46"},
      Case{{"3", "1000", "10", "10"}, " 53.051", " 4.7746", " 477.46"},
      Case{{"1e-300", "1e300", "1", "100"}, " 159154", " 0", " 0"},
      Case{{"0.0552", "329.356", "61.767", "86"}, " 8754.1", " .00502", " 26.674"},
  };
  for (const auto& c : cases) {
    const auto result = runBatch(typed(c.typed) + "n\r");
    expectSession(result,
                  screenTop() + prompts(startDefaults, c.typed) + results(c.c1, c.c2, c.inductance) + question("n"), 0);
  }
}

TEST(BatchSession, ValuesCarryOverFromPassToPass) {
  const auto result =
      runBatch(typed({"8", "", "4.7", ""}) + "y\r" + typed(keep) + "Y\r" + typed({"", "", "", "22"}) + "N\r");
  const std::array<std::string_view, 4> second{"8", "1000", "4.7", "100"};
  const std::string expected =
      screenTop() + prompts(startDefaults, {"8", "", "4.7", ""}) + results(" 19.894", " 2.7090", " 1273.2") +
      question("y") + screenTop() + prompts(second, keep) + results(" 19.894", " 2.7090", " 1273.2") + question("Y") +
      screenTop() + prompts(second, {"", "", "", "22"}) + results(" 19.894", " 12.313", " 1273.2") + question("N");
  expectSession(result, expected, 0);
}

// Values that make the calculation fail: "  Invalid Value Entered" and the
// question; the next pass shows what was typed.
TEST(BatchSession, FailingInputs) {
  struct Case {
    std::array<std::string_view, 4> typed;
    std::array<std::string_view, 4> shownNext;
  };
  const std::array cases{
      Case{{"0", "", "", ""}, {"0", "1000", "1", "100"}},
      Case{{"", "0", "", ""}, {"3", "0", "1", "100"}},
      Case{{"0", "0", "", ""}, {"0", "0", "1", "100"}},
      Case{{"", "", "0", ""}, {"3", "1000", "0", "100"}},
      Case{{"0", "", "0", ""}, {"0", "1000", "0", "100"}},
      Case{{"", "", "", "0"}, {"3", "1000", "1", "0"}},
      // Too large to be held in ohms: shown again as typed, R2 keeps its value.
      Case{{"", "", "2e305", ""}, {"3", "1000", "2D+305", "100"}},
      Case{{"", "", "", "-2e305"}, {"3", "1000", "1", "-2D+305"}},
  };
  for (const auto& c : cases) {
    const auto result = runBatch(typed(c.typed) + "y\r" + typed(keep) + "N\r");
    std::string expected = screenTop() + prompts(startDefaults, c.typed) + std::string(invalid) + question("y") +
                           screenTop() + prompts(c.shownNext, keep);
    // Every one of these fails again with the values kept.
    expected += std::string(invalid) + question("N");
    expectSession(result, expected, 0);
  }
}

TEST(BatchSession, EveryFailedPassCanBeFollowedByAnother) {
  const auto result =
      runBatch(typed({"", "0", "", ""}) + "y\r" + typed(keep) + "y\r" + typed({"", "1000", "", ""}) + "n\r");
  const std::array<std::string_view, 4> zero{"3", "0", "1", "100"};
  expectSession(result,
                screenTop() + prompts(startDefaults, {"", "0", "", ""}) + std::string(invalid) + question("y") +
                    screenTop() + prompts(zero, keep) + std::string(invalid) + question("y") + screenTop() +
                    prompts(zero, {"", "1000", "", ""}) + results(" 53.051", " 4.7746", " 477.46") + question("n"),
                0);
}

// A typed value never ends the program, in the first pass as in later ones,
// and leaves the value it was meant for unchanged.
TEST(BatchSession, RefusedEntriesShowInvalidValue) {
  for (std::string_view bad : {"1e400", "2.5%", "40000%", "1.797693134862316E308", "1E2%"}) {
    SCOPED_TRACE(bad);
    const auto result = runBatch(std::string(bad) + "\ry\r" + typed(keep) + "N\r");
    expectSession(result,
                  screenTop() + entry("  Q = [", "3", bad) + std::string(invalid) + question("y") + screenTop() +
                      prompts(startDefaults, keep) + results(" 53.051", " 4.7746", " 477.46") + question("N"),
                  0);
  }
}

TEST(BatchSession, RefusedResistorEntryKeepsTheResistorsAsTheyWere) {
  // R1 typed as 4.7, then R2 refused: the next pass shows 4.7 and 100, not a thousandth of them.
  const auto result = runBatch(typed({"", "", "4.7", "1e999"}) + "y\r" + typed(keep) + "N\r");
  const std::string failed = entry("  Q = [", "3", "") + entry("  Frequency (Hz) = [", "1000", "") +
                             "\r\n  Component Values\r\n  ~~~~~~~~~~~~~~~~\r\n" + entry("  R1 (K) = [", "1", "4.7") +
                             entry("  R2 (K) = [", "100", "1e999");
  expectSession(result,
                screenTop() + failed + std::string(invalid) + question("y") + screenTop() +
                    prompts({"3", "1000", "4.7", "100"}, keep) + results(" 53.051", " 1.0158", " 477.46") +
                    question("N"),
                0);
}

TEST(BatchSession, RedoFromStart) {
  const auto result = runBatch("1,5\r1.5\r\r\r\rN\r");
  const std::string expected =
      screenTop() + "  Q = [3] ? 1,5\r\n\r\nRedo from start\r\n? 1.5\r\n" + entry("  Frequency (Hz) = [", "1000", "") +
      "\r\n  Component Values\r\n  ~~~~~~~~~~~~~~~~\r\n" + entry("  R1 (K) = [", "1", "") +
      entry("  R2 (K) = [", "100", "") + results(" 106.10", " 2.3873", " 238.73") + question("N");
  expectSession(result, expected, 0);
}

TEST(BatchSession, OnlyYOrNAnswersTheQuestion) {
  const auto result = runBatch(typed(keep) + "yes\r\r\"N\"x\r  n  \r");
  expectSession(result,
                screenTop() + prompts(startDefaults, keep) + results(" 53.051", " 4.7746", " 477.46") +
                    question("yes") + question("") + std::string(40, ' ') +
                    "  Calculate Another (Y/N) ? \"N\"x\r\n\r\nRedo from start\r\n" + "  Calculate Another (Y/N) ? " +
                    "  n  \r\n",
                0);
}

std::string fatalLine(std::string_view text, std::string_view location) {
  return "\r\n" + std::string(text) + " in line No line number in module GYRATOR  at address " + std::string(location) +
         "\r\n";
}

TEST(BatchSession, EndOfInputIsFatalOnceTheHandlerIsBusy) {
  // At the first prompt the handler takes it; at the question that follows it is busy.
  const auto empty = runBatch("");
  expectSession(empty,
                screenTop() + "  Q = [3] ? " + std::string(invalid) + std::string(40, ' ') +
                    "  Calculate Another (Y/N) ? " + fatalLine("Input past end of file", endOfInputLocation),
                1);
  const auto afterPass = runBatch(typed(keep));
  expectSession(afterPass,
                screenTop() + prompts(startDefaults, keep) + results(" 53.051", " 4.7746", " 477.46") +
                    // Behind the blanks and the question the message does not fit: a fresh line.
                    std::string(40, ' ') + "  Calculate Another (Y/N) ? \r\n" + std::string(invalid) +
                    std::string(40, ' ') + "  Calculate Another (Y/N) ? " +
                    fatalLine("Input past end of file", endOfInputLocation),
                1);
}

// Where no terminal shows the screen, a fatal report is told on standard
// error too (after the transcript, which stays as it is); other ends tell
// nothing there.
TEST(BatchSession, AFatalReportIsAlsoToldOnStandardError) {
  struct Case {
    std::string_view input;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"8\n\n", 1, "gyrator: Input past end of file in line No line number in module GYRATOR  at address 0200:0001\n"},
      {"8\r\r\r\rN\r", 0, ""},
      {"12\x03", 130, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    const auto r = testing_support::runGyrator({}, testing_support::StandardOutput::pipe, c.input);
    EXPECT_EQ(r.exitStatus, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, runBatch(c.input).output);
  }
}

constexpr std::string_view unwritableSession = "8\r\r\r\rN\r";

// A transcript that cannot be written is told as the other commands tell
// it, on standard error, with status 1.
TEST(BatchSession, ATranscriptThatCannotBeWrittenIsTold) {
  using testing_support::StandardOutput;
  for (const StandardOutput output : {StandardOutput::full, StandardOutput::closed, StandardOutput::readerGone}) {
    if (output == StandardOutput::closed && testing_support::underValgrind()) continue;
    const auto r = testing_support::runGyrator({}, output, unwritableSession);
    EXPECT_EQ(r.exitStatus, 1) << static_cast<int>(output);
    EXPECT_EQ(r.err, "gyrator: cannot write to standard output\n") << static_cast<int>(output);
  }
}

// The same with the keys from a terminal, where the screen goes to it.
TEST(BatchSession, ATranscriptThatCannotBeWrittenIsToldWithTheKeysFromATerminal) {
  using namespace std::chrono_literals;
  const testing_support::Pty pty = testing_support::openPty(25, 80);
  int err[2];
  ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  testing_support::StartOptions options;
  options.standard[1] = full;
  options.standard[2] = err[1];
  const pid_t pid = testing_support::startProgram(&pty, {GYRATOR_EXECUTABLE}, options);
  ::close(err[1]);
  ::close(full);
  std::string shown;
  bool typed = false;
  int status = -1;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    pollfd p{pty.master, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(pty.master, buffer, sizeof buffer);
    if (n > 0) shown.append(buffer, static_cast<std::size_t>(n));
    if (!typed && shown.find("Q = [3] ?") != std::string::npos) {
      ASSERT_EQ(::write(pty.master, unwritableSession.data(), unwritableSession.size()),
                static_cast<ssize_t>(unwritableSession.size()));
      typed = true;
    }
  }
  std::string said;
  char buffer[256];
  for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  ::close(err[0]);
  ::close(pty.master);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(said, "gyrator: cannot write to standard output\n");
}

TEST(BatchSession, CtrlCStopsWithBreak) {
  const auto atFirst = runBatch("12\x03");
  expectSession(atFirst, screenTop() + "  Q = [3] ? *Break*", 130);
  const auto atQuestion = runBatch(typed(keep) + "\x03" + "N\r");
  expectSession(atQuestion,
                screenTop() + prompts(startDefaults, keep) + results(" 53.051", " 4.7746", " 477.46") +
                    std::string(40, ' ') + "  Calculate Another (Y/N) ? *Break*",
                130);
}

// The code page 437 transcript as UTF-8 with LF line ends.
std::string asUtf8Lines(std::string_view cp437) {
  std::string out;
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    if (cp437.substr(i).starts_with("\r\n")) {
      out += '\n';
      ++i;
    } else {
      out += base::cp437ToUtf8(static_cast<std::uint8_t>(cp437[i]));
    }
  }
  return out;
}

TEST(BatchSession, Utf8TranscriptHasTheSameCharactersAndLineEnds) {
  const auto plain = runBatch(typed(keep) + "N\r");
  const auto utf8 = runBatch(typed(keep) + "N\r", {"--utf8"});
  expectSession(utf8, asUtf8Lines(plain.output), 0);
  EXPECT_EQ(utf8.output.find('\r'), std::string::npos);
  // The drawing in its own characters; the columns count characters, not bytes.
  EXPECT_NE(utf8.output.find(std::string(44, ' ') + std::string(diagram[1]) + "\n"), std::string::npos);
  EXPECT_NE(utf8.output.find("\n  C1 = 53.051nF\n"), std::string::npos);
}

TEST(BatchSession, Utf8TranscriptOfEveryKindOfSession) {
  // A refused line, a typed control character and a character above 127,
  // an invalid value, the fatal report, the break, and passes enough for the
  // output to go out in several blocks.
  std::string manyPasses;
  for (int i = 0; i < 100; ++i) manyPasses += typed(keep) + "y\r";
  manyPasses += typed(keep) + "N\r";
  for (const std::string_view input :
       {std::string_view("1,5\r8\r\r\r\rN\r"), std::string_view("\x01\x82\r\r\r\rN\r"),
        std::string_view("0\r\r\r\ry\r"), std::string_view("12\x03"), std::string_view(manyPasses)}) {
    SCOPED_TRACE(testing::PrintToString(input));
    const auto plain = runBatch(input);
    for (const char* option : {"-u", "--utf8"})
      expectSession(runBatch(input, {option}), asUtf8Lines(plain.output), plain.exitStatus);
  }
}

}  // namespace
