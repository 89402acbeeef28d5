#include "console/byte_keyboard.hpp"

#include "platform/posix/fd_io.hpp"

namespace console {

std::optional<platform::Key> ByteKeyboard::nextKey() {
  if (next_ == filled_) {
    if (ended_) return std::nullopt;
    if (beforeWait_) beforeWait_();
    filled_ = platform::readSome(fd_, buffer_.data(), buffer_.size());
    next_ = 0;
    if (filled_ == 0) {
      ended_ = true;
      return std::nullopt;
    }
  }
  return platform::Key::character(static_cast<std::uint8_t>(buffer_[next_++]));
}

}  // namespace console
