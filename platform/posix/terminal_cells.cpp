// What the terminal on standard output offers a plot: read here, at the
// terminal's edge, so that the design mode itself stays free of the system.

#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "design/terminal_plot.hpp"

namespace design {

PlotCells terminalCells() {
  PlotCells cells;
  winsize size{};
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  if (terminal && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    cells.width = size.ws_col;
  } else if (const char* columns = std::getenv("COLUMNS")) {
    const long n = std::strtol(columns, nullptr, 10);
    if (n > 0 && n < 10000) cells.width = static_cast<std::size_t>(n);
  }
  // The locale as the C library would take it: LC_ALL, then LC_CTYPE, then LANG.
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      locale = value;
      break;
    }
  }
  for (char& ch : locale) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  cells.unicode = locale.find("utf-8") != std::string::npos || locale.find("utf8") != std::string::npos;
  const char* term = std::getenv("TERM");
  cells.colour = terminal && std::getenv("NO_COLOR") == nullptr && term != nullptr && std::string_view(term) != "dumb";
  return cells;
}

}  // namespace design
