// The bytes the renderer sends for the calculator's own frames, beside the
// least that any renderer must send: the UTF-8 bytes of the cells that changed.
//
// The main loop runs on the screen model with scripted keys; before every key
// is read the frame goes through the renderer, as the program does before it
// waits for a key.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.hpp"
#include "calculator/session.hpp"
#include "console/text_screen.hpp"
#include "protocol/renderer.hpp"
#include "report.hpp"
#include "support/script_keyboard.hpp"

namespace {

using base::Frame;
using protocol::Renderer;
using protocol::TerminalAbilities;

// What changed from one frame to the next: the cells, the UTF-8 bytes of
// their glyphs, and the runs of neighbouring changed cells (each needs a move).
struct Change {
  int cells = 0;
  std::size_t glyphBytes = 0;
  int runs = 0;
};

constexpr std::uint8_t shown(std::uint8_t code) { return code == 0 ? ' ' : code; }

// before == nullptr: a terminal of blanks in its own colours, which every cell
// of the blue screen differs from.
Change changeBetween(const Frame* before, const Frame& after) {
  Change change;
  for (int row = 1; row <= base::screenRows; ++row) {
    bool inRun = false;
    for (int column = 1; column <= base::screenColumns; ++column) {
      const base::Cell now = after.at(row, column);
      const bool changed = before == nullptr || shown(before->at(row, column).character) != shown(now.character) ||
                           before->at(row, column).attribute != now.attribute;
      if (changed) {
        ++change.cells;
        change.glyphBytes += base::cp437ToUtf8(shown(now.character)).size();
        if (!inRun) ++change.runs;
      }
      inRun = changed;
    }
  }
  return change;
}

struct RenderedFrame {
  std::string bytes;
  Change change;
  bool scrolled = false;
  std::size_t repaintBytes = 0;  // for a scrolled frame: the bytes without the terminal's scrolling
};

// The screen rendered as a terminal is shown it, once at every wait for a key.
class FrameRecorder {
 public:
  FrameRecorder(const console::TextScreen& screen, TerminalAbilities abilities)
      : screen_(screen), abilities_(abilities) {}

  // Frame i is the one shown while the program waits for key i of the script.
  const std::vector<RenderedFrame>& frames() const { return frames_; }

  void render() {
    const Frame& frame = screen_.frame();
    RenderedFrame rendered;
    rendered.change = changeBetween(previous_ ? &*previous_ : nullptr, frame);
    rendered.scrolled = previous_ && frame.windowScrolls > previous_->windowScrolls;
    if (rendered.scrolled) {
      // The same change drawn cell by cell, by a renderer that is told nothing of the scroll.
      Renderer unaware = renderer_;
      Frame unscrolled = frame;
      unscrolled.windowScrolls = previous_->windowScrolls;
      rendered.repaintBytes = unaware.render(unscrolled, protocol::TerminalSize{}, abilities_).size();
    }
    rendered.bytes = renderer_.render(frame, protocol::TerminalSize{}, abilities_);
    frames_.push_back(std::move(rendered));
    previous_ = frame;
  }

 private:
  const console::TextScreen& screen_;
  TerminalAbilities abilities_;
  Renderer renderer_;
  std::optional<Frame> previous_;
  std::vector<RenderedFrame> frames_;
};

constexpr std::string_view typedValue = "4.75";
// "  Calculate Another (Y/N) ? " leaves 52 cells on row 23 and row 24 has 80;
// the character that fills row 24 takes the cursor to a new row at once, so
// the window scrolls.
constexpr std::size_t answerToScroll = 52 + 80;

struct Script {
  std::string keys;
  std::size_t firstScreen = 0;     // the first pass, waiting for Q
  std::vector<std::size_t> typed;  // after each typed character of Q
  std::size_t newPass = 0;         // the second pass, waiting for Q
  std::size_t scroll = 0;          // after the character that scrolls the window
};

Script makeScript() {
  Script s;
  for (const char c : typedValue) {
    s.keys += c;
    s.typed.push_back(s.keys.size());
  }
  s.keys += "\r\r\r\r";  // the other three values as they are, then the question
  s.keys += "y\r";
  s.newPass = s.keys.size();
  s.keys += "\r\r\r\r";
  s.keys += std::string(answerToScroll - 1, 'x');
  s.keys += 'x';
  s.scroll = s.keys.size();
  return s;
}

std::vector<RenderedFrame> recordFrames(const std::string& keys, TerminalAbilities abilities) {
  using testing_support::ScriptKeyboard;
  console::TextScreen screen;
  FrameRecorder recorder(screen, abilities);
  // A person types slower than the screen is drawn: a frame before every key.
  ScriptKeyboard keyboard(testing_support::keysOf(keys), ScriptKeyboard::Typing::byHand, ScriptKeyboard::AtEnd::stop);
  keyboard.onWait([&] { recorder.render(); });
  try {
    calculator::runSession(screen, calculator::Edge{keyboard, console::ConsoleFlags{}, {}, calculator::noPause});
  } catch (const ScriptKeyboard::Stopped&) {
    // The script is used up, the program waits for its next key.
  }
  return recorder.frames();
}

std::string floorText(const Change& c) {
  return "floor " + bench::bytesText(c.glyphBytes) + " (" + std::to_string(c.cells) + " cells)";
}

// `kind`: how the terminal differs from the plain one, for the figures' names.
void judge(bench::Report& report, const Script& script, const std::vector<RenderedFrame>& frames, std::string_view kind,
           bool synchronized) {
  const auto name = [&](std::string_view what) { return std::string(what) + std::string(kind); };

  const RenderedFrame& first = frames.at(script.firstScreen);
  report.figure(name("first full screen"), bench::bytesText(first.bytes.size()), floorText(first.change), "<= 4000 B",
                first.bytes.size() <= 4000);

  std::size_t worstTyped = 0;
  for (std::size_t i : script.typed) worstTyped = std::max(worstTyped, frames.at(i).bytes.size());
  report.figure(name("typed character at a prompt (worst)"), bench::bytesText(worstTyped), "floor 1 B (1 cell)",
                "<= 16 B", worstTyped <= 16);

  // Each run of changed cells may need a cursor move (at most 8 bytes,
  // "ESC[23;29H"); the cursor, its shape and the pen one more move and a few
  // short sequences.
  const RenderedFrame& pass = frames.at(script.newPass);
  const std::size_t wrapBytes = synchronized ? 16 : 0;
  const std::size_t allowed = pass.change.glyphBytes + 8 * static_cast<std::size_t>(pass.change.runs) + 32 + wrapBytes;
  report.figure(name("new pass, unchanged diagram"), bench::bytesText(pass.bytes.size()), floorText(pass.change),
                "<= floor+8/run+32 = " + std::to_string(allowed), pass.bytes.size() <= allowed);

  const RenderedFrame& scroll = frames.at(script.scroll);
  const bool usesRegion = scroll.bytes.find("\x1b[1;24r") != std::string::npos;
  report.figure(name("window scroll"), bench::bytesText(scroll.bytes.size()),
                floorText(scroll.change) + ", repaint " + bench::bytesText(scroll.repaintBytes),
                "scrolling region, < repaint",
                scroll.scrolled && usesRegion && scroll.bytes.size() < scroll.repaintBytes);
}

}  // namespace

int main() {
  bench::Report report;
  const Script script = makeScript();
  std::printf("Renderer bytes for the calculator's frames (80x25 terminal)\n");
  struct Kind {
    std::string_view name;
    TerminalAbilities abilities;
  };
  TerminalAbilities noBce;
  noBce.eraseFillsBackground = false;
  for (const Kind& kind : {Kind{"", TerminalAbilities{}}, Kind{", mode 2026", TerminalAbilities{true}},
                           Kind{", no bce (GNU screen)", noBce}}) {
    const auto frames = recordFrames(script.keys, kind.abilities);
    judge(report, script, frames, kind.name, kind.abilities.synchronizedOutput);
  }
  return report.exitStatus();
}
