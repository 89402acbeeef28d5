// The calculator in a web page: the same run as on a terminal, with the page
// as its edge. The page draws the cells itself and queues the keys; waits for
// a key and the pause before the key prompt hand control back to the browser
// (Asyncify), so that nothing blocks the page and nothing runs while it waits.
#include <emscripten.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include "calculator/session.hpp"
#include "console/keyboard.hpp"
#include "console/text_screen.hpp"
#include "base/cp437.hpp"
#include "base/frame.hpp"
#include "base/key.hpp"
#include "base/palette.hpp"

// The page reads the cells straight out of memory, two bytes each.
static_assert(sizeof(base::Cell) == 2);
// page.js names the keys by these numbers.
static_assert(static_cast<int>(base::KeyName::character) == 1);
static_assert(static_cast<int>(base::KeyName::pageDown) == 15);
static_assert(static_cast<int>(base::KeyName::f1) == 16);
static_assert(static_cast<int>(base::KeyName::printScreen) == 28);
static_assert(static_cast<int>(base::KeyName::breakKey) == 29);
static_assert(static_cast<int>(base::KeyName::unmappable) == 30);

// The page's key queue (page.js): a key is one number, the name in bits 0-7,
// the code in bits 8-15, Ctrl, Alt and Shift in bits 16, 17 and 18.
EM_JS(int, page_next_key, (), {
  return Asyncify.handleSleep(function(wakeUp) { Module.page.nextKey(wakeUp); });
});
EM_JS(int, page_key_waiting, (), { return Module.page.keyWaiting() ? 1 : 0; });
EM_JS(int, page_will_wait, (), { return Module.page.willWait() ? 1 : 0; });
EM_JS(void, page_discard_keys, (), { Module.page.discardKeys(); });
EM_JS(void, page_present, (const std::uint8_t* cells, int row, int column, int shape, double bells), {
  Module.page.present(HEAPU8.subarray(cells, cells + 4000), row, column, shape, bells);
});
EM_JS(void, page_pause, (int milliseconds), {
  Asyncify.handleSleep(function(wakeUp) { setTimeout(wakeUp, milliseconds); });
});

namespace {

base::Key keyOf(int packed) {
  base::Key key;
  key.name = static_cast<base::KeyName>(packed & 0xFF);
  key.code = static_cast<std::uint8_t>((packed >> 8) & 0xFF);
  key.ctrl = (packed & (1 << 16)) != 0;
  key.alt = (packed & (1 << 17)) != 0;
  key.shift = (packed & (1 << 18)) != 0;
  if (key.name > base::KeyName::unmappable) key.name = base::KeyName::none;
  return key;
}

// Keys from the page's queue; the screen is shown before every wait, and
// after each slice of a long paste (the page takes one task per slice).
class PageKeyboard : public console::Keyboard {
 public:
  explicit PageKeyboard(const console::TextScreen& screen) : screen_(screen) {}
  std::optional<base::Key> nextKey() override {
    if (page_will_wait() != 0) present();
    return keyOf(page_next_key());
  }
  bool keyWaiting() override { return page_key_waiting() != 0; }
  void discardTypeAhead() override { page_discard_keys(); }

  void present() const {
    const base::Frame& frame = screen_.frame();
    page_present(&frame.cells[0].character, frame.cursorRow, frame.cursorColumn,
                 static_cast<int>(frame.cursorShape), static_cast<double>(frame.bells));
  }

 private:
  const console::TextScreen& screen_;
};

}  // namespace

extern "C" {

// One run of the calculator, from a blank screen to its end; the exit status.
EMSCRIPTEN_KEEPALIVE int gyrator_run() {
  console::TextScreen screen;
  PageKeyboard keyboard(screen);
  const calculator::Edge edge{keyboard, console::ConsoleFlags{true, true}, [&] { keyboard.present(); },
                              [](std::chrono::milliseconds pause) { page_pause(static_cast<int>(pause.count())); }};
  return calculator::runSession(screen, edge);
}

// The Unicode glyph of each code page 437 code: the page draws by it.
EMSCRIPTEN_KEEPALIVE const char32_t* gyrator_cp437_table() { return base::cp437ToUnicode.data(); }

// The code page 437 code of a typed Unicode character, look-alikes included; -1 for none.
EMSCRIPTEN_KEEPALIVE int gyrator_cp437_of(std::uint32_t unicode) {
  const std::optional<std::uint8_t> code = base::unicodeToCp437(static_cast<char32_t>(unicode));
  return code ? *code : -1;
}

// The PC's sixteen colours as 0xRRGGBB: the page paints with them.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* gyrator_palette() { return base::pcPalette.data(); }

// The control code that Ctrl gives with a character; -1 for none.
EMSCRIPTEN_KEEPALIVE int gyrator_control_code_of(std::uint32_t unicode) {
  const std::optional<std::uint8_t> code = base::controlCodeOf(static_cast<char32_t>(unicode));
  return code ? *code : -1;
}

}
