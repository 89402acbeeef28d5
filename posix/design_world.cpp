// What the design commands ask of the system, given by the terminal's edge:
// files read, files written whole or not at all, the terminal a plot is for.

#include "posix/design_world.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

namespace posix {

using design::cli::FileError;
using design::report::PlotCells;

namespace {

// Whether all of `content` went to `fd` and reached the file.
bool writeAll(int fd, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return ::fsync(fd) == 0 || errno == EINVAL;
}

[[noreturn]] void cannotWrite(const std::string& path, int error) {
  throw FileError("cannot write '" + path + "': " + std::strerror(error));
}

// Writes all of `content` to `fd` and closes it: 0, or the errno of the
// first step that failed.
int writeAndClose(int fd, const std::string& content) {
  const bool written = writeAll(fd, content);
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  if (!written) return writeError;
  return closed ? 0 : errno;
}

// Straight into a file that is not a regular one (a pipe, /dev/stdout, a
// terminal): renaming over it would put a regular file in its place.
void writeInto(const std::string& path, const std::string& content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) cannotWrite(path, errno);
  if (const int error = writeAndClose(fd, content)) cannotWrite(path, error);
}

}  // namespace

void DesignWorld::writeWholeFile(const std::string& path, const std::string& content) {
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
    writeInto(path, content);
    return;
  }
  // Through a symbolic link to the file it names, which is then replaced,
  // not the link.
  std::string target = path;
  if (exists) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string temporary = (slash == std::string::npos ? "" : dir) + ".gyrator-XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) cannotWrite(path, errno);
  // A file replaced keeps its permissions; a new one is made as any new
  // file would be, within the user's umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, exists ? existing.st_mode & 07777 : 0666 & ~mask);
  if (const int error = writeAndClose(fd, content)) {
    ::unlink(temporary.c_str());
    cannotWrite(path, error);
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(temporary.c_str());
    cannotWrite(path, renameError);
  }
}

// A directory opens as a file would, and fails only when read: it is told
// apart first, by name.
design::cli::FileToRead DesignWorld::openForReading(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return {nullptr, std::strerror(EISDIR)};
  errno = 0;
  auto in = std::make_unique<std::ifstream>(path);
  if (!*in) return {nullptr, errno != 0 ? std::strerror(errno) : ""};
  return {std::move(in), ""};
}

// Its width (or COLUMNS, or 80), whether the locale is UTF-8 and whether
// colours suit it.
PlotCells DesignWorld::terminalCells() {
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

}  // namespace posix
