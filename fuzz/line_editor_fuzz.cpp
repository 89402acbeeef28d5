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

#include "console/error_trap.hpp"
#include "console/line_entry.hpp"
#include "console/redirected_output.hpp"
#include "console/text_screen.hpp"

namespace {

using platform::Key;
using platform::KeyName;

void require(bool holds) {
  if (!holds) std::abort();
}

constexpr std::array namedKeys{
    KeyName::none,   KeyName::enter,  KeyName::backspace, KeyName::tab,         KeyName::escape,
    KeyName::up,     KeyName::down,   KeyName::left,      KeyName::right,       KeyName::home,
    KeyName::end,    KeyName::insert, KeyName::del,       KeyName::pageUp,      KeyName::pageDown,
    KeyName::f1,     KeyName::f5,     KeyName::f10,       KeyName::f12,         KeyName::printScreen,
    KeyName::breakKey, KeyName::unmappable,
};

constexpr std::array<std::string_view, 4> prompts{
    "", "  Calculate Another (Y/N) ",
    "A prompt long enough to wrap onto the next row of the screen, cell by cell, with no fit check at all.",
    "tab\tand bell\a"};

// Bytes below 0x80 are those codes typed; 0x80-0xBF a named key with the
// modifiers of the next byte; 0xC0-0xFF the next byte as a code, with Alt
// when the low bit is set.
class FuzzKeyboard : public console::Keyboard {
 public:
  FuzzKeyboard(const console::TextScreen& screen, std::string_view bytes, bool typedAhead)
      : screen_(screen), bytes_(bytes), typedAhead_(typedAhead) {}

  std::optional<Key> nextKey() override {
    require(screen_.printRow() >= 1 && screen_.printRow() <= platform::screenRows);
    require(screen_.printColumn() >= 1 && screen_.printColumn() <= platform::screenColumns);
    if (next_ >= bytes_.size()) return std::nullopt;
    const auto lead = static_cast<std::uint8_t>(bytes_[next_++]);
    if (lead < 0x80) return Key::character(lead);
    const auto second = next_ < bytes_.size() ? static_cast<std::uint8_t>(bytes_[next_++]) : std::uint8_t{0};
    if (lead < 0xC0) {
      const KeyName name = namedKeys[(lead - 0x80u) % namedKeys.size()];
      return Key::named(name, (second & 1) != 0, (second & 2) != 0, (second & 4) != 0);
    }
    return Key::character(second, (lead & 1) != 0);
  }
  bool keyWaiting() override { return typedAhead_ && next_ < bytes_.size(); }
  void discardTypeAhead() override { next_ = bytes_.size(); }

 private:
  const console::TextScreen& screen_;
  std::string_view bytes_;
  bool typedAhead_;
  std::size_t next_ = 0;
};

bool sameWindow(const platform::Frame& a, const platform::Frame& b) {
  constexpr auto windowCells = static_cast<std::ptrdiff_t>(24 * platform::screenColumns);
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
  const int column = 1 + data[2] % platform::screenColumns;

  console::RedirectedOutput output;
  console::TextScreen screen(row, column, flags.outputIsConsole ? nullptr : &output);
  const platform::Frame start = screen.frame();
  FuzzKeyboard keyboard(screen, std::string_view(reinterpret_cast<const char*>(data + 3), size - 3), typedAhead);
  console::LineEntry entry(screen, keyboard, flags);
  try {
    for (;;) require(entry.readLine(prompt).size() <= 255);
  } catch (const console::RunError& error) {
    require(error.code() == console::error::inputPastEndOfFile || error.isBreak());
  }
  require(screen.printRow() >= 1 && screen.printRow() <= platform::screenRows);
  require(screen.printColumn() >= 1 && screen.printColumn() <= platform::screenColumns + 1);
  if (!flags.inputIsConsole && !flags.outputIsConsole) require(sameWindow(start, screen.frame()));
  return 0;
}
