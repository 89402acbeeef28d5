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
  // Saturates: only comparisons with 80 ever read it.
  column_ = bytes.size() > columnLimit - static_cast<std::size_t>(column_) ? static_cast<int>(columnLimit)
                                                                         : column_ + static_cast<int>(bytes.size());
  if (fd_ >= 0 && buffer_.size() >= blockSize) flush();
}

void RedirectedOutput::endLine() {
  buffer_ += "\r\n";
  column_ = 1;
  if (fd_ >= 0 && buffer_.size() >= blockSize) flush();
}

void RedirectedOutput::flush() {
  if (fd_ < 0 || buffer_.empty()) return;
  std::string out;
  out.swap(buffer_);
  platform::writeAll(fd_, out);
}

}  // namespace console
