// Drives readLine with keys decoded from the fuzz bytes, in every mix of
// console and redirected input and output. Every run must end by returning
// lines, by 62 when the keys run out, or by the break; no line is longer than
// 255; the print position never leaves the screen nor stops in column 81 while
// a key is awaited; with neither standard stream the console, the window's
// cells never change.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "console/error_trap.hpp"
#include "console/line_entry.hpp"
#include "console/redirected_output.hpp"
#include "console/text_screen.hpp"
#include "support/script_keyboard.hpp"

namespace {

using base::Key;
using base::KeyName;

void require(bool holds) {
  if (!holds) std::abort();
}

constexpr std::array namedKeys{
    KeyName::none, KeyName::enter,       KeyName::backspace, KeyName::tab,        KeyName::escape, KeyName::up,
    KeyName::down, KeyName::left,        KeyName::right,     KeyName::home,       KeyName::end,    KeyName::insert,
    KeyName::del,  KeyName::pageUp,      KeyName::pageDown,  KeyName::f1,         KeyName::f5,     KeyName::f10,
    KeyName::f12,  KeyName::printScreen, KeyName::breakKey,  KeyName::unmappable,
};

constexpr std::array<std::string_view, 4> prompts{
    "", "  Calculate Another (Y/N) ",
    "A prompt long enough to wrap onto the next row of the screen, cell by cell, with no fit check at all.",
    "tab\tand bell\a"};

// Bytes below 0x80 are those codes typed; 0x80-0xBF a named key with the
// modifiers of the next byte; 0xC0-0xFF the next byte as a code, with Alt
// when the low bit is set.
std::vector<Key> decodeKeys(std::string_view bytes) {
  std::vector<Key> keys;
  for (std::size_t next = 0; next < bytes.size();) {
    const auto lead = static_cast<std::uint8_t>(bytes[next++]);
    if (lead < 0x80) {
      keys.push_back(Key::character(lead));
      continue;
    }
    const auto second = next < bytes.size() ? static_cast<std::uint8_t>(bytes[next++]) : std::uint8_t{0};
    if (lead < 0xC0) {
      const KeyName name = namedKeys[(lead - 0x80u) % namedKeys.size()];
      keys.push_back(Key::named(name, (second & 1) != 0, (second & 2) != 0, (second & 4) != 0));
    } else {
      keys.push_back(Key::character(second, (lead & 1) != 0));
    }
  }
  return keys;
}

bool sameWindow(const base::Frame& a, const base::Frame& b) {
  constexpr auto windowCells = static_cast<std::ptrdiff_t>(24 * base::screenColumns);
  for (std::ptrdiff_t i = 0; i < windowCells; ++i)
    if (a.cells[static_cast<std::size_t>(i)] != b.cells[static_cast<std::size_t>(i)]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // Three bytes of setting: the streams, the type-ahead and the prompt; the row; the column.
  const console::ConsoleFlags flags{(data[0] & 1) != 0, (data[0] & 2) != 0};
  const bool typedAhead = (data[0] & 4) != 0;
  const std::string_view prompt = prompts[(data[0] >> 3) % prompts.size()];
  const int row = 1 + data[1] % 24;
  const int column = 1 + data[2] % base::screenColumns;

  console::RedirectedOutput output;
  console::TextScreen screen(row, column, flags.outputIsConsole ? nullptr : &output);
  const base::Frame start = screen.frame();
  using testing_support::ScriptKeyboard;
  ScriptKeyboard keyboard(decodeKeys(std::string_view(reinterpret_cast<const char*>(data + 3), size - 3)),
                          typedAhead ? ScriptKeyboard::Typing::typedAhead : ScriptKeyboard::Typing::byHand);
  keyboard.onWait([&] {
    require(screen.printRow() >= 1 && screen.printRow() <= base::screenRows);
    require(screen.printColumn() >= 1 && screen.printColumn() <= base::screenColumns);
  });
  console::LineEntry entry(screen, keyboard, flags);
  try {
    for (;;) require(entry.readLine(prompt).size() <= 255);
  } catch (const console::RunError& error) {
    require(error.code() == console::error::inputPastEndOfFile || error.isBreak());
  }
  require(screen.printRow() >= 1 && screen.printRow() <= base::screenRows);
  require(screen.printColumn() >= 1 && screen.printColumn() <= base::screenColumns + 1);
  if (!flags.inputIsConsole && !flags.outputIsConsole) require(sameWindow(start, screen.frame()));
  return 0;
}
