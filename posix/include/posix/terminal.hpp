#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <termios.h>

#include "base/frame.hpp"
#include "base/key.hpp"
#include "protocol/key_decoder.hpp"
#include "protocol/renderer.hpp"
#include "protocol/terminal_kind.hpp"

namespace posix {

// The terminal that stands in for the PC console: raw keyboard input decoded
// into keys, and frames of the screen drawn on it. Owns the terminal's
// settings for its lifetime and gives every one of them back at the end.
class Terminal {
 public:
  // How long the start-up queries may take before the terminal is taken to
  // answer none of them.
  static constexpr std::chrono::milliseconds defaultQueryTimeout{200};

  // inFd: the terminal the keys come from, -1 when they come from elsewhere;
  // outFd: where frames go. Puts inFd's terminal into raw mode and, when both
  // are terminals, asks what the terminal is able to do.
  Terminal(int inFd, int outFd, std::chrono::milliseconds queryTimeout = defaultQueryTimeout);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Gives back every setting changed; the cursor stays where the last frame
  // put it. Done once; later calls do nothing.
  void releaseForGood() noexcept;

  // What releaseForGood() does, prepared for a signal handler that may neither
  // allocate nor ask: the bytes it writes to outputFd(), and the settings it
  // puts back on inputFd() (none when the keys come from elsewhere).
  std::string releaseBytes() const;
  // What comes before releaseBytes() where a frame may have been cut short:
  // CAN ends an escape sequence left open, a frame left open inside the
  // synchronized-output bracket is let out, and the scrolling region a
  // frame may have set is the whole terminal again.
  std::string cutFrameBytes() const;
  // The screen erased to the terminal's own colours, the cursor at its top
  // left: what a shell that takes the terminal over meanwhile (a stop) or
  // after a signal finds.
  static std::string plainScreenBytes();
  int inputFd() const { return inFd_; }
  int outputFd() const { return outFd_; }
  const std::optional<termios>& savedSettings() const { return savedSettings_; }

  // Gives the terminal back as releaseForGood() does, for a while (the job stops);
  // reclaimAfterStop() takes it again as it was taken at start, and the next frame is
  // drawn whole. Throws OutputClosed when the terminal is gone.
  void releaseWhileStopped();
  void reclaimAfterStop();
  bool releasedWhileStopped() const { return releasedWhileStopped_; }
  // Takes the terminal again without having given it back (the job was
  // continued while it ran, or someone else stopped it): raw mode and the
  // modes of the start put back, and the next frame drawn whole. As with
  // reclaimAfterStop(), the size is left to the invalidate() after it. Throws
  // OutputClosed when the terminal is gone.
  void reapplyModes();

  // The cursor's position when the program started (1-25, 1-80); 1,1 when
  // the terminal did not say.
  int startRow() const { return startRow_; }
  int startColumn() const { return startColumn_; }

  using KeyboardMode = protocol::KeyReports;
  // The key reports the terminal agreed to: read by the tests.
  KeyboardMode keyboardMode() const { return keyboardMode_; }
  protocol::TerminalAbilities abilities() const { return abilities_; }
  // The user's choice of colours, over what the terminal was taken to take.
  void setColourDepth(protocol::ColourDepth depth) { abilities_.colours = depth; }

  // The terminal's rows and columns; 25x80 when it cannot say. Asked at
  // start and at every invalidate(), which a resize calls for.
  protocol::TerminalSize size() const { return size_; }

  // Draws the frame: what changed since the last one, in one write.
  // Throws OutputClosed when the terminal is gone.
  void present(const base::Frame& frame);
  // The next frame is drawn whole (after a resize, or when the job resumes),
  // at the size the terminal has now.
  void invalidate();
  // The terminal shows the too-small notice instead of the screen.
  bool showsNotice() const { return renderer_.showsNotice(); }

  // The next key, waiting for it; nullopt once the input has ended.
  std::optional<base::Key> nextKey();
  // Whether a key has been read and decoded already: no system call.
  bool keyDecoded() const { return decoder_.hasKey(); }
  // Drops every key typed ahead, read or not.
  void discardTypeAhead();

  // While nextKey waits, a readable `fd` (a self-pipe written by a signal
  // handler, say) calls `onReadable`, which must drain it; the wait then goes
  // on. onReadable may present frames or throw to end the wait.
  void setWakeup(int fd, std::function<void()> onReadable);
  // While a write waits for room on a terminal that does not read, a
  // readable `fd` (a stop signal waiting) cuts it short and calls `onStop`,
  // which carries the stop out, gives the terminal back and takes it again;
  // the rest of what was being written is dropped, and a frame cut short is
  // drawn again whole.
  void setStopWatch(int fd, std::function<void()> onStop);

 private:
  using Clock = std::chrono::steady_clock;
  enum class Ready { input, wakeup, timeout };

  void enterRawMode();
  void applyRawMode();
  // Writes to outFd_, noting a failure for the release (cutFrameBytes).
  // False when a stop cut it short (setStopWatch).
  bool send(std::string_view bytes);
  // Writes releaseBytes() and `after`, and puts the settings back; false
  // when the terminal is gone. At the end behind the too-small notice,
  // `after` is a line end, so that the shell's next line starts afresh.
  // `before` comes ahead of the release bytes: plainScreenBytes(), say.
  bool releaseNow(std::string_view before = {}, std::string_view after = {}) noexcept;
  std::string enableBytes() const;
  void askAbilities(std::chrono::milliseconds timeout);
  // Sends `queries` and takes their answers until the device attributes
  // come (the last query) or `timeout` has passed.
  void awaitAnswers(std::string_view queries, std::chrono::milliseconds timeout);
  void readQueryAnswers();
  void noteMode(int mode, int value);
  Ready waitFor(std::optional<Clock::duration> timeout, bool withWakeup);
  void readInput();
  // Tells the decoder how long the terminal has been quiet, so that it gives
  // up on a held sequence, or takes a lone Esc for the Esc key, in time.
  void noteQuiet();
  protocol::TerminalSize measureSize() const;

  int inFd_;
  int outFd_;
  bool outIsTerminal_ = false;
  std::optional<termios> savedSettings_;
  protocol::KeyDecoder decoder_;
  protocol::Renderer renderer_;
  protocol::TerminalAbilities abilities_;
  protocol::TerminalSize size_{};
  KeyboardMode keyboardMode_ = KeyboardMode::plain;
  int savedModifyOtherKeys_ = 0;
  bool bracketedPaste_ = false;
  bool awaitingAnswers_ = false;  // the device attributes answer has not come yet
  bool queryWindow_ = false;      // answers count only while the start-up queries wait for them
  bool kittyAnswered_ = false;
  std::optional<int> modifyOtherKeysAnswer_;
  // What the terminal said of the settings changed while we run, so that
  // the exit gives back exactly those: Alt's Esc prefix (metaSendsEscape,
  // altSendsEscape); which terminal it is, its cursor's style and colour
  // (and, under GNU screen, those of the terminal around it).
  std::array<std::optional<int>, 2> altEscapeAnswers_{};
  protocol::TerminalAnswers answers_;
  std::optional<protocol::TerminalAnswers> outerAnswers_;
  protocol::TerminalAnswers* answering_ = nullptr;  // whose answers come now
  protocol::CursorPlan cursor_;
  Clock::time_point lateAnswersUntil_{};
  int startRow_ = 1;
  int startColumn_ = 1;
  bool presented_ = false;
  bool writeFailed_ = false;  // perhaps in the middle of a frame or a sequence
  bool frameCut_ = false;     // a write was cut short by a stop: the next bytes end it first
  bool releasedForGood_ = false;
  bool releasedWhileStopped_ = false;
  bool inputEnded_ = false;
  Clock::time_point quietFrom_{};  // the decoder has been told of the quiet up to here
  int wakeFd_ = -1;
  std::function<void()> onWake_;
  int stopFd_ = -1;
  std::function<void()> onStop_;
};

}  // namespace posix
