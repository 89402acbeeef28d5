#include "console/redirected_output.hpp"

#include "platform/fd_io.hpp"

namespace console {

namespace {
constexpr std::size_t blockSize = 64 * 1024;
constexpr std::size_t columnLimit = 1 << 30;
}

RedirectedOutput::~RedirectedOutput() {
  try {
    flush();
  } catch (const platform::OutputClosed&) {
    // Nothing is left to tell: the reader has gone.
  }
}

void RedirectedOutput::write(std::string_view bytes) {
  buffer_ += bytes;
  advance(bytes.size());
}

void RedirectedOutput::writeBlanks(std::size_t count) {
  buffer_.append(count, ' ');
  advance(count);
}

void RedirectedOutput::advance(std::size_t written) {
  // Saturates: only comparisons with 80 ever read it.
  column_ = written > columnLimit - static_cast<std::size_t>(column_) ? static_cast<int>(columnLimit)
                                                                      : column_ + static_cast<int>(written);
  if (fd_ >= 0 && buffer_.size() >= blockSize) flush();
}

void RedirectedOutput::endLine() {
  buffer_ += "\r\n";
  column_ = 1;
  if (fd_ >= 0 && buffer_.size() >= blockSize) flush();
}

void RedirectedOutput::flush() {
  if (fd_ < 0 || buffer_.empty()) return;
  // The buffer keeps its room, so that the next block costs no allocation;
  // what could not be written is dropped all the same, never sent twice.
  try {
    platform::writeAll(fd_, buffer_);
  } catch (...) {
    buffer_.clear();
    throw;
  }
  buffer_.clear();
}

}  // namespace console
