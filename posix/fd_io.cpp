#include "posix/fd_io.hpp"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>
#include <system_error>

namespace posix {

namespace {

enum class Room { some, never, watched };

// Waits until fd takes more bytes, or `watched` (when there is one) is
// readable. A signal that comes meanwhile (a resize, say) only wakes the wait.
Room waitWritable(int fd, int watched) {
  for (;;) {
    std::array<pollfd, 2> p{pollfd{fd, POLLOUT, 0}, pollfd{watched, POLLIN, 0}};
    const int n = ::poll(p.data(), watched >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0 && watched >= 0 && p[1].revents != 0) return Room::watched;
    return n > 0 && !(p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) ? Room::some : Room::never;
  }
}

// Writes what the descriptor takes without waiting; what is left stays in `bytes`.
WriteNow writeWhatFits(int fd, std::string_view& bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? WriteNow::noRoom : WriteNow::closed;
  }
  return WriteNow::whole;
}

}  // namespace

bool writeAllUnless(int fd, std::string_view bytes, int watched) {
  for (;;) {
    const WriteNow written = writeWhatFits(fd, bytes);
    if (written == WriteNow::whole) return true;
    const Room room = written == WriteNow::noRoom ? waitWritable(fd, watched) : Room::never;
    if (room == Room::watched) return false;
    if (room == Room::never) throw base::OutputClosed{};
  }
}

void writeAll(int fd, std::string_view bytes) { writeAllUnless(fd, bytes, -1); }

WriteNow writeWithoutWaiting(int fd, std::string_view bytes) {
  if (bytes.empty()) return WriteNow::whole;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return WriteNow::closed;
  // A descriptor shared with the shell gets its own flags back at once.
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const WriteNow result = writeWhatFits(fd, bytes);
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags);
  return result;
}

int openOwnNonBlocking(int fd) {
  struct stat shared {};
  if (::fstat(fd, &shared) != 0 || !S_ISCHR(shared.st_mode)) return -1;
  constexpr int mode = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // The link in /proc names the very file, whether or not its name can be
  // reached from here; elsewhere the terminal's name.
  int own = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), mode);
  if (own < 0) {
    std::array<char, 256> name{};
    if (::ttyname_r(fd, name.data(), name.size()) != 0) return -1;
    own = ::open(name.data(), mode);
    if (own < 0) return -1;
  }
  struct stat mine {};
  if (::fstat(own, &mine) != 0 || mine.st_rdev != shared.st_rdev) {
    ::close(own);
    return -1;
  }
  return own;
}

void holdClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Those below are open by now, so this one is the lowest free descriptor.
    const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held == fd) continue;
    if (held >= 0) ::close(held);
    throw std::system_error(held >= 0 ? EBADF : errno, std::generic_category(), "/dev/null");
  }
}

std::size_t readSome(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    return 0;
  }
}

}  // namespace posix
