// Feeds arbitrary bytes to the field rules as one typed line: the field is
// always a piece of the line, a line without commas and quotes is one plain
// field, and a field put between quotes comes back unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/line_entry.hpp"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

std::string_view withoutOuterSpaces(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const console::Field field = console::fieldOf(line);
  require(field.text.size() <= line.size());
  require(line.find(field.text) != std::string_view::npos);

  const bool plainOnly = line.find_first_of(",\"") == std::string_view::npos;
  if (plainOnly) {
    require(field.onlyField);
    require(field.text == withoutOuterSpaces(line));
  }
  // Only a comma or a closing quote can leave something after the field.
  if (!field.onlyField) require(!plainOnly);

  if (field.text.find('"') == std::string::npos) {
    const console::Field quoted = console::fieldOf(" \"" + field.text + "\" ");
    require(quoted.onlyField && quoted.text == field.text);
  }

  const console::Text upper = console::toUpper(line);
  require(upper.size() == line.size() && console::toUpper(upper) == upper);
  require(console::textEquals(upper, line) == (upper == line));
  return 0;
}
