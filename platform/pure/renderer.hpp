#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/pure/frame.hpp"

namespace platform {

struct TerminalSize {
  int rows = screenRows;
  int columns = screenColumns;
  friend constexpr bool operator==(TerminalSize, TerminalSize) = default;
};

struct TerminalAbilities {
  bool synchronizedOutput = false;  // DEC private mode 2026
};

// Turns frames of the 80x25 screen into the bytes that make a terminal show
// them. It remembers what the terminal shows after the bytes it produced, so
// that each frame sends only what changed. Pure: no I/O.
//
// The screen stands at the top left of the terminal. Colours, erasing and
// scrolling assume an xterm-like terminal whose erase fills with the current
// background.
class Renderer {
 public:
  // The cursor shapes (DECSCUSR). Both blink, as the PC's hardware cursor does,
  // so the two shapes differ only in size.
  static constexpr int underlineCursorStyle = 3;
  static constexpr int blockCursorStyle = 1;
  // More bells than this in one frame would only be noise.
  static constexpr int maxBellsPerFrame = 3;

  Renderer();

  // The bytes that turn what the terminal shows now into `frame`; empty when
  // nothing changed.
  std::string render(const Frame& frame, TerminalSize size, TerminalAbilities abilities = {});

  // The terminal's contents are no longer known (a resize, a resumed job):
  // the next frame clears the terminal and draws everything.
  void invalidate();

 private:
  // One cell as the terminal shows it, as far as we know.
  struct ShownCell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0;
    bool known = false;
  };
  // Everything we know about the terminal.
  struct State {
    std::array<ShownCell, screenRows * screenColumns> cells{};
    int pen = -1;                // the attribute that SGR last set; -1: not known
    int row = 0;                 // the terminal's cursor; 0 when not known
    int column = 0;
    std::optional<bool> cursorVisible;
    std::optional<CursorShape> cursorShape;  // underline or block, as last set
  };
  class Painter;

  std::string screenBytes(const Frame& frame, TerminalSize size, bool synchronized);
  std::string noticeBytes(TerminalSize size);

  State state_;
  bool drawn_ = false;        // state_ describes the terminal
  bool noticeShown_ = false;  // the terminal shows the too-small notice
  TerminalSize size_{};
  std::uint64_t bells_ = 0;
  std::uint64_t windowScrolls_ = 0;
  std::uint64_t clears_ = 0;
};

// The one-line text shown instead of the screen on a terminal below 80x25.
std::string tooSmallNotice(TerminalSize size);

}  // namespace platform
