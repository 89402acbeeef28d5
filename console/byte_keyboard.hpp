#pragma once

#include <array>
#include <cstddef>
#include <functional>

#include "console/keyboard.hpp"

namespace console {

// A standard input that is not the console: each byte is the key of the same
// code. Read in large blocks, not byte by byte through the kernel.
class ByteKeyboard : public Keyboard {
 public:
  // beforeWait runs before every read that may block (to show the screen or
  // flush what was written so far).
  explicit ByteKeyboard(int fd, std::function<void()> beforeWait = {})
      : fd_(fd), beforeWait_(std::move(beforeWait)) {}

  std::optional<platform::Key> nextKey() override;
  bool keyWaiting() override { return next_ < filled_; }
  // Bytes of a file are not typed ahead: nothing is dropped.
  void discardTypeAhead() override {}

 private:
  int fd_;
  std::function<void()> beforeWait_;
  std::array<char, 64 * 1024> buffer_{};
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
};

}  // namespace console
