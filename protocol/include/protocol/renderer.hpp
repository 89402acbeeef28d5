#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/frame.hpp"

namespace protocol {

struct TerminalSize {
  int rows = base::screenRows;
  int columns = base::screenColumns;
  friend constexpr bool operator==(TerminalSize, TerminalSize) = default;
};

// The smallest terminal that shows the screen: 22 of its rows, so that a
// tmux pane with its status line (80x23 in an 80x24 terminal) or GNU screen
// with a caption still does. A view of the screen's rows then follows the
// cursor: the row being answered, with the results and messages above it.
inline constexpr TerminalSize minimumSize{base::screenRows - 3, base::screenColumns};

// How the terminal takes colours: the eight basic ones and their bright
// forms, the 256-colour palette, or any colour given as red, green and blue.
enum class ColourDepth : std::uint8_t { basic, indexed256, direct };

struct TerminalAbilities {
  bool synchronizedOutput = false;  // DEC private mode 2026
  // Erasing fills with the current background (bce). Where it does not, or
  // may not, every blank that is not in the terminal's own colours is written.
  bool eraseFillsBackground = true;
  ColourDepth colours = ColourDepth::basic;
  // The block cursor in the terminal's own colour (OSC 112) and the underline
  // in the cells' light grey, each sent with its shape: kitty and VTE draw the
  // character under a block of a colour set by OSC 12 in the character's own
  // colour, light grey on light grey.
  bool blockCursorInOwnColour = false;
};

// The cursor in the cells' light grey, #AAAAAA (OSC 12, ended by BEL: st shows
// the backslash of an ST after an operating system command it does not know),
// and in the terminal's own colour again (OSC 112).
inline constexpr std::string_view lightGreyCursorBytes = "\x1b]12;rgb:aaaa/aaaa/aaaa\a";
inline constexpr std::string_view ownCursorColourBytes = "\x1b]112\a";

// Turns frames of the 80x25 screen into the bytes that make a terminal show
// them. It remembers what the terminal shows after the bytes it produced, so
// that each frame sends only what changed. Pure: no I/O.
//
// The screen stands at the top left of the terminal. Light grey on black,
// the PC console's own colours, is shown in the terminal's own default
// colours; every other pair in the PC's colours as closely as the terminal
// allows. On a terminal of fewer than 25 rows (22 at least) the view shows
// the top rows, and moves down only as far as the cursor's row needs.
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
  std::string render(const base::Frame& frame, TerminalSize size, TerminalAbilities abilities = {});

  // The terminal's contents are no longer known (a resize, a resumed job):
  // the next frame clears the terminal and draws everything.
  void invalidate();

  // The terminal shows the too-small notice instead of the screen.
  bool showsNotice() const { return noticeShown_; }

 private:
  // Everything we know about the terminal. A row is either known as a whole
  // or not at all; a known cell holds the frame's cell it shows (code 0 and
  // the space look the same).
  struct State {
    std::array<base::Cell, base::screenRows * base::screenColumns> cells{};
    std::array<bool, base::screenRows> rowKnown{};
    int pen = -1;  // the attribute that SGR last set; -1: not known
    int row = 0;   // the terminal's cursor, in screen rows; 0 when not known
    int column = 0;
    std::optional<bool> cursorVisible;
    std::optional<base::CursorShape> cursorShape;  // underline or block, as last set
  };
  class Painter;
  struct View;

  std::string screenBytes(const base::Frame& frame, const View& view);
  std::string noticeBytes(TerminalSize size);

  State state_;
  bool drawn_ = false;        // state_ describes the terminal
  bool noticeShown_ = false;  // the terminal shows the too-small notice
  TerminalSize size_{};
  int top_ = 0;  // screen rows above the terminal's first row
  std::uint64_t bells_ = 0;
  std::uint64_t windowScrolls_ = 0;
  std::uint64_t clears_ = 0;
};

// The text shown instead of the screen on a terminal below 80x22.
std::string tooSmallNotice(TerminalSize size);

// The notice as it is laid out on a terminal of `size`: lines no wider than
// the terminal, no more of them than it has rows. The whole text, wrapped at
// blanks, where it fits; else the longest of its shorter forms that fits;
// else, on a terminal too small for any word, a lone "!".
std::vector<std::string> noticeLines(TerminalSize size);

// The colour the terminal is sent for PC colour `colour` (0-15): its red,
// green and blue (0xRRGGBB), and its number in the 256-colour palette.
std::uint32_t pcColourRgb(int colour);
int nearest256(std::uint32_t rgb);

}  // namespace protocol
