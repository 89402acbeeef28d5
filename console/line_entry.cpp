#include "console/line_entry.hpp"

#include <utility>

#include "console/line_editor.hpp"

namespace console {

namespace {

constexpr char quote = '"';

std::size_t skipSpaces(std::string_view line, std::size_t i) {
  while (i < line.size() && line[i] == ' ') ++i;
  return i;
}

// Where the one field of a line stands, and whether nothing follows it.
struct FieldPlace {
  std::size_t start = 0;
  std::size_t length = 0;
  bool onlyField = true;
};

FieldPlace placeOfField(std::string_view line) {
  const std::size_t start = skipSpaces(line, 0);
  if (start < line.size() && line[start] == quote) {
    const std::size_t open = start + 1;
    const std::size_t close = line.find(quote, open);
    // An unclosed quote runs to the end, trailing spaces and all.
    if (close == std::string_view::npos) return {open, line.size() - open, true};
    return {open, close - open, skipSpaces(line, close + 1) == line.size()};
  }
  const std::size_t comma = line.find(',', start);
  std::size_t last = comma == std::string_view::npos ? line.size() : comma;
  while (last > start && line[last - 1] == ' ') --last;
  return {start, last - start, comma == std::string_view::npos};
}

}  // namespace

Field fieldOf(std::string_view line) {
  const FieldPlace place = placeOfField(line);
  return {Text(line.substr(place.start, place.length)), place.onlyField};
}

Text toUpper(std::string_view text) {
  Text upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  return upper;
}

bool textEquals(std::string_view a, std::string_view b) { return a == b; }

LineEntry::LineEntry(TextScreen& screen, Keyboard& keyboard, ConsoleFlags flags)
    : screen_(screen), keyboard_(keyboard), flags_(flags) {}

Text LineEntry::readLine(std::string_view prompt) {
  for (;;) {
    screen_.writePrompt(prompt);
    screen_.writePrompt("? ");
    Text line = LineEditor(screen_, keyboard_, flags_).run();
    if (RedirectedOutput* output = screen_.redirectedOutput()) {
      // The accepted line is all that the output gets of the typing.
      output->write(line);
      screen_.endLine();
      if (flags_.inputIsConsole) screen_.echoLineAdvance();
    } else {
      screen_.endLine();
    }
    // The field is cut out of the line itself: no second text.
    const FieldPlace field = placeOfField(line);
    if (field.onlyField) return std::move(line.erase(field.start + field.length).erase(0, field.start));
    screen_.endLine();
    screen_.writeText("Redo from start");
    screen_.endLine();
  }
}

}  // namespace console
