#pragma once

#include <array>
#include <cstddef>
#include <functional>

#include "base/byte_stream.hpp"
#include "console/keyboard.hpp"

namespace console {

// A standard input that is not the console: each byte is the key of the same
// code, read in large blocks, not byte by byte through the kernel. Line ends
// of every text file work as Enter: a 10 that does not follow a 13 is Enter
// too, and the 10 of 13 10 counts for nothing.
class ByteKeyboard : public Keyboard {
 public:
  // beforeWait runs before every read that may block (to show the screen or
  // flush what was written so far).
  explicit ByteKeyboard(base::ByteSource& source, std::function<void()> beforeWait = {})
      : source_(source), beforeWait_(std::move(beforeWait)) {}

  std::optional<base::Key> nextKey() override;
  // The 10 of a 13 10 is no key of its own.
  bool keyWaiting() override {
    const std::size_t waiting = filled_ - next_;
    return waiting > 1 || (waiting == 1 && !(afterCarriageReturn_ && buffer_[next_] == '\n'));
  }
  // Bytes of a file are not typed ahead: nothing is dropped.
  void discardTypeAhead() override {}

 private:
  // The next byte, reading a new block when this one is used up; nullopt at the end.
  std::optional<unsigned char> nextByte();

  base::ByteSource& source_;
  std::function<void()> beforeWait_;
  std::array<char, 64 * 1024> buffer_{};
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
  bool afterCarriageReturn_ = false;
};

}  // namespace console
