#pragma once

#include <cstddef>
#include <string_view>

#include "base/byte_stream.hpp"

namespace posix {

// Writes all of `bytes` to fd, retrying after EINTR and waiting out EAGAIN;
// throws OutputClosed when the descriptor can no longer be written.
void writeAll(int fd, std::string_view bytes);
// The same, except that a wait for room also ends when `watched` is
// readable (a stop signal waiting, say): false then, with the rest unwritten.
// A watched of -1 watches nothing.
bool writeAllUnless(int fd, std::string_view bytes, int watched);

// Writes what fits of `bytes` at once, never waiting for room (the
// descriptor made non-blocking for it when it is not, and given its flags
// back after, since the shell may share it).
enum class WriteNow { whole, noRoom, closed };
WriteNow writeWithoutWaiting(int fd, std::string_view bytes);

// A description of fd's terminal (or other character device) of our own,
// write-only and non-blocking: a write to it never blocks, where a shared
// description may not be made non-blocking (the shell would find it so).
// -1 when it cannot be opened; the caller closes it.
int openOwnNonBlocking(int fd);

// One read of at most `size` bytes: the count, 0 at the end of the input.
// Retries after EINTR; a read error counts as the end of the input.
std::size_t readSome(int fd, char* buffer, std::size_t size);

// A descriptor as the input or output of the console run time.
class FdSource : public base::ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  std::size_t readSome(char* buffer, std::size_t size) override { return posix::readSome(fd_, buffer, size); }

 private:
  int fd_;
};

class FdSink : public base::ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void writeAll(std::string_view bytes) override { posix::writeAll(fd_, bytes); }

 private:
  int fd_;
};

// Puts /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that nothing opened later takes its place. It is opened the other way
// round (write-only on 0, read-only on 1 and 2), so that reading the input
// or writing the output fails there as it does on the closed descriptor.
// Throws std::system_error when /dev/null cannot be opened.
void holdClosedStandardDescriptors();

}  // namespace posix
