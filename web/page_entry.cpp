// The calculator in a web page: the same run as on a terminal, with the page
// as its edge. The page draws the cells itself and queues the keys; waits for
// a key and the pause before the key prompt hand control back to the browser
// (Asyncify), so that nothing blocks the page and nothing runs while it waits.
#include <emscripten.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/cp437.hpp"
#include "base/frame.hpp"
#include "base/key.hpp"
#include "base/palette.hpp"
#include "calculator/session.hpp"
#include "console/keyboard.hpp"
#include "console/text_screen.hpp"

// The page reads the cells straight out of memory, two bytes each.
static_assert(sizeof(base::Cell) == 2);

// The page's key queue (page.js): a key is one number (keyPacking below).
EM_JS(int, page_next_key, (), { return Asyncify.handleSleep(function(wakeUp) { Module.page.nextKey(wakeUp); }); });
EM_JS(int, page_key_waiting, (), { return Module.page.keyWaiting() ? 1 : 0; });
EM_JS(int, page_will_wait, (), { return Module.page.willWait() ? 1 : 0; });
EM_JS(void, page_discard_keys, (), { Module.page.discardKeys(); });
EM_JS(void, page_present, (const std::uint8_t* cells, int row, int column, int shape, double bells),
      { Module.page.present(HEAPU8.subarray(cells, cells + 4000), row, column, shape, bells); });
EM_JS(void, page_pause, (int milliseconds),
      { Asyncify.handleSleep(function(wakeUp) { setTimeout(wakeUp, milliseconds); }); });

namespace {

// Every key's name as the page calls it, in the order of their numbers: the
// page takes the numbers from here, so they are written nowhere else.
struct NamedKey {
  base::KeyName name;
  std::string_view text;
};
constexpr std::array<NamedKey, 31> keyNames{{
    {base::KeyName::none, "none"},
    {base::KeyName::character, "character"},
    {base::KeyName::enter, "enter"},
    {base::KeyName::backspace, "backspace"},
    {base::KeyName::tab, "tab"},
    {base::KeyName::escape, "escape"},
    {base::KeyName::up, "up"},
    {base::KeyName::down, "down"},
    {base::KeyName::left, "left"},
    {base::KeyName::right, "right"},
    {base::KeyName::home, "home"},
    {base::KeyName::end, "end"},
    {base::KeyName::insert, "insert"},
    {base::KeyName::del, "del"},
    {base::KeyName::pageUp, "pageUp"},
    {base::KeyName::pageDown, "pageDown"},
    {base::KeyName::f1, "f1"},
    {base::KeyName::f2, "f2"},
    {base::KeyName::f3, "f3"},
    {base::KeyName::f4, "f4"},
    {base::KeyName::f5, "f5"},
    {base::KeyName::f6, "f6"},
    {base::KeyName::f7, "f7"},
    {base::KeyName::f8, "f8"},
    {base::KeyName::f9, "f9"},
    {base::KeyName::f10, "f10"},
    {base::KeyName::f11, "f11"},
    {base::KeyName::f12, "f12"},
    {base::KeyName::printScreen, "printScreen"},
    {base::KeyName::breakKey, "breakKey"},
    {base::KeyName::unmappable, "unmappable"},
}};

// A name moved or added in base::KeyName stops the build here until the
// table follows it.
consteval bool inTheOrderOfTheirNumbers() {
  for (std::size_t i = 0; i < keyNames.size(); ++i)
    if (static_cast<std::size_t>(keyNames[i].name) != i) return false;
  return keyNames.back().name == base::KeyName::unmappable;
}
static_assert(inTheOrderOfTheirNumbers(), "keyNames must list every base::KeyName in the order of their numbers");

// Where the parts of a key lie in the number the page queues it as: the
// name below the code, then Ctrl, Alt and Shift, a bit each.
enum KeyPart : std::size_t { codeShift, ctrlBit, altBit, shiftBit };
constexpr std::array<std::uint32_t, 4> keyPacking{8, 16, 17, 18};  // by KeyPart

base::Key keyOf(int number) {
  const auto packed = static_cast<std::uint32_t>(number);
  const auto bit = [&](std::uint32_t at) { return (packed & (1u << at)) != 0; };
  const std::uint32_t name = packed & ((1u << keyPacking[codeShift]) - 1);
  base::Key key;
  key.name = name < keyNames.size() ? static_cast<base::KeyName>(name) : base::KeyName::none;
  key.code = static_cast<std::uint8_t>(packed >> keyPacking[codeShift]);
  key.ctrl = bit(keyPacking[ctrlBit]);
  key.alt = bit(keyPacking[altBit]);
  key.shift = bit(keyPacking[shiftBit]);
  return key;
}

// The names as one text, a space between them and a NUL after them: the
// page reads it once.
consteval std::size_t keyNamesTextSize() {
  std::size_t size = 0;
  for (const NamedKey& key : keyNames) size += key.text.size() + 1;
  return size;
}
constexpr std::array<char, keyNamesTextSize()> keyNamesText = [] {
  std::array<char, keyNamesTextSize()> text{};
  std::size_t at = 0;
  for (const NamedKey& key : keyNames) {
    if (at > 0) text[at++] = ' ';
    for (const char c : key.text) text[at++] = c;
  }
  return text;
}();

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
    page_present(&frame.cells[0].character, frame.cursorRow, frame.cursorColumn, static_cast<int>(frame.cursorShape),
                 static_cast<double>(frame.bells));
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

// The name of every key, a space between them, in the order of their numbers.
EMSCRIPTEN_KEEPALIVE const char* gyrator_key_names() { return keyNamesText.data(); }

// Where a key's code, Ctrl, Alt and Shift lie in the number of a queued key:
// the code's shift, then the three bits.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* gyrator_key_packing() { return keyPacking.data(); }

// The control code that Ctrl gives with a character; -1 for none.
EMSCRIPTEN_KEEPALIVE int gyrator_control_code_of(std::uint32_t unicode) {
  const std::optional<std::uint8_t> code = base::controlCodeOf(static_cast<char32_t>(unicode));
  return code ? *code : -1;
}
}
