// Feeds arbitrary bytes to parseNumber and checks that every double it gives,
// and the bytes themselves read as a double, survive a format-parse-format trip.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/error_trap.hpp"
#include "console/number_format.hpp"
#include "console/number_parse.hpp"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

// Whether a standard text shows a power of ten: its only significant digit is 1.
bool showsPowerOfTen(std::string_view shown) {
  int ones = 0;
  for (char c : shown.substr(0, shown.find('D'))) {
    if (c >= '2' && c <= '9') return false;
    ones += c == '1';
  }
  return ones == 1;
}

// The double read back from a text is at least as close to it as d was, so it
// shows the same text, except below a power of ten, where the finer grid of
// the decade below can show it as 9.999999999999999. Either way the second
// trip is stable.
void checkRoundTrip(double d) {
  const console::Text shown = console::formatNumber(d);
  require(shown.size() >= 2 && shown.size() <= 23 && shown.back() != ' ');
  try {
    const console::Text again = console::formatNumber(console::parseNumber(shown));
    if (again == shown) return;
    require(showsPowerOfTen(shown));
    require(console::formatNumber(console::parseNumber(again)) == again);
  } catch (const console::RunError& e) {
    // The top few doubles round up to 1.797693134862316D+308, which lies
    // beyond the largest double plus half a unit and so reads as overflow.
    require(e.code() == console::error::overflow && shown.substr(1) == "1.797693134862316D+308");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    checkRoundTrip(console::parseNumber(text));
  } catch (const console::RunError& e) {
    require(e.code() == console::error::overflow || e.code() == console::error::typeMismatch);
  }
  if (size >= sizeof(double)) {
    double raw = 0;
    std::memcpy(&raw, data, sizeof raw);
    if (std::isfinite(raw)) checkRoundTrip(raw);
  }
  return 0;
}
