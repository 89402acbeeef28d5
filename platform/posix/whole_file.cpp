// Writing a file whole or not at all, at the terminal's edge: the design mode
// declares it and stays free of the system.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "design/command.hpp"

namespace design {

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

void writeWholeFile(const std::string& path, const std::string& content) {
  struct stat existing{};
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

}  // namespace design
