#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace testing_support {

// One screen cell as the terminal emulator holds it. Colours are ANSI palette
// indices (0-15), -1 for the terminal's default.
struct EmulatedCell {
  char32_t character = U' ';
  int foreground = -1;
  int background = -1;
  bool blink = false;
  friend bool operator==(const EmulatedCell&, const EmulatedCell&) = default;
};

// The real gyrator executable on a pseudo-terminal whose other side is a real
// terminal emulator (libvterm): it answers the program's queries as a terminal
// does, and the test reads its cells, colours and cursor.
class VtermSession {
 public:
  struct Options {
    int rows = 25;
    int columns = 80;
    bool answerQueries = true;  // false: a terminal that never answers
    std::string prefill;        // bytes shown before the program starts
    // What runs on the terminal; empty: the gyrator executable alone. A
    // multiplexer with gyrator inside it, say.
    std::vector<std::string> command;
    // Answer the query for mode 2026 (synchronized output) with "known,
    // reset" instead of libvterm's own "unknown", so that the program uses it.
    bool synchronizedOutput = false;
    // Answer the query for the cursor colour (OSC 12 ; ?) with this colour
    // ("rgb:1234/5678/9abc"), as XTerm does; empty: unanswered, as libvterm.
    std::string cursorColour;
    // The program as a shell's foreground job (see StartOptions::jobPid):
    // pid() is then the program's, and its end is seen through the stand-in.
    bool asShellJob = false;
  };
  VtermSession();
  explicit VtermSession(Options options);
  ~VtermSession();
  VtermSession(const VtermSession&) = delete;
  VtermSession& operator=(const VtermSession&) = delete;

  // Typed keys. Any amount: the program's output is taken in meanwhile, so
  // that neither side waits for the other.
  void send(std::string_view bytes);
  // Bytes that reach the emulator as if someone else had written them to the
  // terminal (a shell while the program is stopped, say).
  void feedEmulator(std::string_view bytes);
  // Pumps the program's output into the emulator until pred() holds or the time is up.
  bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(10));
  bool waitForText(int row, std::string_view utf8, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Takes in the program's output until nothing has come for `quiet`.
  void waitQuiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(30));
  // Waits for the program to end; the exit status, or 128 + signal.
  int waitExit(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Waits for the program to be stopped by a signal; false when it was not.
  // (As a shell's job, the stand-in does not wait for stops: /proc tells.)
  bool waitStopped(std::chrono::milliseconds limit = std::chrono::seconds(10));
  bool exited() const { return exited_; }
  // Once it has ended: its peak memory (max RSS).
  long maxRssKiB() const { return maxRssKiB_; }
  // From the start to the last output that arrived.
  std::chrono::steady_clock::duration startToLastOutput() const { return lastOutput_ - started_; }

  // 1-based rows and columns.
  std::string rowText(int row) const;  // UTF-8, trailing blanks kept
  EmulatedCell cell(int row, int column) const;
  int cursorRow() const;
  int cursorColumn() const;
  bool cursorVisible() const { return cursorVisible_; }
  int cursorShape() const { return cursorShape_; }  // VTERM_PROP_CURSORSHAPE_*
  bool cursorBlinks() const { return cursorBlink_; }
  int bells() const { return bells_; }
  int scrolledOffTop() const { return scrolledOff_; }
  const std::string& received() const { return received_; }

  void resize(int rows, int columns);
  // The terminal goes away (its window closed): the pseudo-terminal's master is closed.
  void hangUp();
  pid_t pid() const { return jobPid_ > 0 ? jobPid_ : pid_; }
  int master() const { return master_; }
  // The settings of the terminal as the program left them (or as they are now).
  termios settings() const;
  // The settings the terminal had before the program started.
  const termios& settingsBeforeStart() const { return settingsBeforeStart_; }

  // Emulator callbacks.
  void onOutput(const char* bytes, std::size_t length);
  void onProperty(int prop, int value);
  void onBell() { ++bells_; }
  void onScrollOff() { ++scrolledOff_; }

 private:
  // One read of the program's output, shown on the emulator; false when
  // nothing came within `wait`.
  bool pump(std::chrono::milliseconds wait);
  // Notes the status of an ended child (from wait4, with its usage).
  void ended(int status, long maxRssKiB);

  Options options_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;
  pid_t jobPid_ = -1;
  bool exited_ = false;
  int status_ = -1;
  long maxRssKiB_ = 0;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point lastOutput_;
  bool cursorVisible_ = true;
  int cursorShape_ = 1;
  bool cursorBlink_ = true;  // libvterm's own start
  int bells_ = 0;
  int scrolledOff_ = 0;
  std::string received_;
  termios settingsBeforeStart_{};
};

}  // namespace testing_support
