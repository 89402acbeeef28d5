// The cost of one typed character at a prompt, on a pseudo-terminal:
//  - instructions per key (valgrind's callgrind: a session that types 200
//    characters against the same session without them);
//  - system calls per key (strace: from one key's read to the next);
//  - key-to-echo time against a program that only echoes in raw mode, the
//    two measured by turns on the same kind of pty.
//
// Usage: key_echo_bench [GYRATOR [RAW_ECHO_PROGRAM]]

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "report.hpp"
#include "support/pty_spawn.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::string_view deviceAttributesQuery = "\x1b[c";
constexpr char eraseLine = 0x15;  // Ctrl+U
constexpr int keysPerLine = 50;   // they fit on the prompt's row

// A program on a pty of 80x25 whose other end is this benchmark.
class PtyProgram {
 public:
  explicit PtyProgram(const std::vector<std::string>& argv) {
    const testing_support::Pty pty = testing_support::openPty(25, 80);
    master_ = pty.master;
    pid_ = testing_support::startOnPty(pty, argv);
  }
  ~PtyProgram() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(master_);
  }
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  void send(std::string_view bytes) {
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("write to pty");
  }
  // What arrives within `wait`; empty when nothing did.
  std::string receive(std::chrono::milliseconds wait) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return {};
    char buffer[16384];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }
  // Reads until nothing has come for `quiet`.
  void settle(std::chrono::milliseconds quiet) {
    while (!receive(quiet).empty()) {
    }
  }
  // Answers gyrator's start-up queries as a terminal that has none of the
  // extras would (a cursor report and the device attributes), then waits
  // for the first screen to be drawn.
  void answerStart(std::chrono::milliseconds limit) {
    std::string seen;
    const auto deadline = Clock::now() + limit;
    while (seen.find(deviceAttributesQuery) == std::string::npos && Clock::now() < deadline) seen += receive(100ms);
    send("\x1b[1;1R\x1b[?62c");
    settle(limit / 10);
  }
  // Sends one byte and waits for the answer; the time it took.
  Clock::duration echo(char key, std::chrono::milliseconds limit) {
    const auto start = Clock::now();
    send(std::string_view(&key, 1));
    if (receive(limit).empty()) throw std::runtime_error("no echo");
    return Clock::now() - start;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
};

char digit(int i) { return static_cast<char>('0' + i % 10); }

// The typing session: `lines` lines of `keys` characters, each erased
// after, then Enter four times and N.
void typingSession(PtyProgram& p, int lines, int keys, std::chrono::milliseconds limit) {
  p.answerStart(limit);
  for (int line = 0; line < lines; ++line) {
    for (int i = 0; i < keys; ++i) p.echo(digit(i), limit);
    p.echo(eraseLine, limit);
  }
  p.send("\r\r\r\rN\r");
  p.settle(limit / 10);
}

// Instructions of a whole session under callgrind.
long long sessionInstructions(const std::string& gyrator, const std::string& outFile, int lines, int keys) {
  {
    PtyProgram p(
        {"valgrind", "--tool=callgrind", "--log-file=" + outFile + ".log", "--callgrind-out-file=" + outFile, gyrator});
    typingSession(p, lines, keys, 10s);
    for (int i = 0; i < 100 && ::access(outFile.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(50ms);
  }
  std::ifstream in(outFile);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("summary:") || line.starts_with("totals:"))
      return std::atoll(line.c_str() + line.find(':') + 1);
  return -1;
}

void measureInstructions(bench::Report& report, const std::string& gyrator, const std::string& dir) {
  // The same session with fewer keys: the difference is the keys' own.
  constexpr int lines = 4;
  constexpr int fewer = 10;
  const long long with = sessionInstructions(gyrator, dir + "/with.out", lines, keysPerLine);
  const long long without = sessionInstructions(gyrator, dir + "/without.out", lines, fewer);
  const int keys = lines * (keysPerLine - fewer);
  const double perKey = static_cast<double>(with - without) / keys;
  report.figure("instructions per typed character (callgrind)", bench::fixed(perKey, 0),
                std::to_string(keys) + " keys, each its own frame", "<= 20000",
                with > 0 && without > 0 && perKey <= 20000);
}

// System calls from each typed key's read to the next key's read, under strace.
void measureSystemCalls(bench::Report& report, const std::string& gyrator, const std::string& dir) {
  const std::string log = dir + "/trace";
  {
    PtyProgram p({"strace", "-qq", "-o", log, gyrator});
    typingSession(p, 1, keysPerLine, 10s);
  }
  std::vector<int> perKey;
  int count = -1;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    // A key's read: read(0, "7", 4096) = 1
    const bool keyRead =
        line.starts_with("read(0, \"") && line.size() > 10 && line[10] == '"' && line[9] >= '0' && line[9] <= '9';
    if (keyRead) {
      if (count >= 0) perKey.push_back(count);
      count = 0;
    }
    if (count >= 0) ++count;
    if (count >= 0 && line.starts_with("read(0, \"\\25\"")) break;  // the erase ends the typing
  }
  const int median = bench::median(perKey);
  report.figure("system calls per typed character (strace)", std::to_string(median),
                std::to_string(perKey.size()) + " keys: read, write, poll", "<= 3", !perKey.empty() && median <= 3);
}

void measureLatency(bench::Report& report, const std::string& gyrator, const std::string& echoProgram) {
  constexpr int rounds = 8;
  PtyProgram g({gyrator});
  g.answerStart(2s);
  PtyProgram e({echoProgram});
  e.settle(50ms);
  std::vector<double> gTimes, eTimes;
  for (int round = 0; round < rounds; ++round) {
    for (int i = 0; i < keysPerLine; ++i) {
      gTimes.push_back(std::chrono::duration<double, std::micro>(g.echo(digit(i), 1s)).count());
      eTimes.push_back(std::chrono::duration<double, std::micro>(e.echo(digit(i), 1s)).count());
    }
    g.echo(eraseLine, 1s);
    g.settle(5ms);
  }
  const double gm = bench::median(gTimes);
  const double em = bench::median(eTimes);
  std::printf("Key to echo on a pty, median of %zu keys each, by turns: gyrator %.1f us, raw echo %.1f us\n",
              gTimes.size(), gm, em);
  report.figure("key-to-echo / raw echo program", bench::fixed(gm / em) + "x",
                bench::fixed(gm, 1) + " vs " + bench::fixed(em, 1) + " us", "<= 1.10x", gm <= 1.1 * em);
}

bool have(const char* program) {
  return std::system((std::string(program) + " --version >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string gyrator = argc > 1 ? argv[1] : GYRATOR_EXECUTABLE;
  const std::string echoProgram = argc > 2 ? argv[2] : RAW_ECHO_EXECUTABLE;
  char dir[] = "/tmp/gyrator-key-bench-XXXXXX";
  if (::mkdtemp(dir) == nullptr) return 1;
  bench::Report report;
  std::printf("One typed character at the Q prompt (80x25 pty)\n");
  measureLatency(report, gyrator, echoProgram);
  if (have("strace")) {
    measureSystemCalls(report, gyrator, dir);
  } else {
    report.figure("system calls per typed character", "strace missing", "", "<= 3", false);
  }
  if (have("valgrind")) {
    measureInstructions(report, gyrator, dir);
  } else {
    report.figure("instructions per typed character", "valgrind missing", "", "<= 20000", false);
  }
  std::system(("rm -rf " + std::string(dir)).c_str());
  return report.exitStatus();
}
