#include "console/redirected_output.hpp"

#include <algorithm>

#include "platform/posix/fd_io.hpp"

namespace console {

namespace {
constexpr std::size_t blockSize = 64 * 1024;
// In memory the block starts small and doubles.
constexpr std::size_t memoryStart = 4 * 1024;
}  // namespace

RedirectedOutput::RedirectedOutput(int fd)
    : fd_(fd),
      block_(std::make_unique_for_overwrite<char[]>(fd >= 0 ? blockSize : memoryStart)),
      capacity_(fd >= 0 ? blockSize : memoryStart) {}

RedirectedOutput::~RedirectedOutput() {
  try {
    flush();
  } catch (const platform::OutputClosed&) {
    // Nothing is left to tell: the reader has gone.
  }
}

void RedirectedOutput::makeRoom(std::size_t size) {
  if (fd_ >= 0) {
    flush();
    if (size <= capacity_) return;
  }
  // Only a text larger than a whole block gets here with a descriptor.
  const std::size_t capacity = std::max(capacity_ * 2, used_ + size);
  auto block = std::make_unique_for_overwrite<char[]>(capacity);
  std::copy_n(block_.get(), used_, block.get());
  block_ = std::move(block);
  capacity_ = capacity;
}

void RedirectedOutput::flush() {
  if (fd_ < 0 || used_ == 0) return;
  // What could not be written is dropped all the same, never sent twice.
  const std::size_t used = used_;
  used_ = 0;
  lineStart_ -= static_cast<std::ptrdiff_t>(used);
  platform::writeAll(fd_, {block_.get(), used});
}

}  // namespace console
