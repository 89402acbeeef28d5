/*
 * Turns a byte source into key presses: nextByte() hands out a block and refills it when used up,
 * and nextKey() makes each line end one Enter.
 */
#include "console/byte_keyboard.hpp"

namespace console {

namespace {
constexpr unsigned char carriageReturn = 13;
constexpr unsigned char lineFeed = 10;
}  // namespace

std::optional<unsigned char> ByteKeyboard::nextByte() {
  if (next_ == filled_) {
    if (ended_) return std::nullopt;
    if (beforeWait_) beforeWait_();
    filled_ = source_.readSome(buffer_.data(), buffer_.size());
    next_ = 0;
    // An empty read is the end for good: ended_ keeps the source from being read again.
    if (filled_ == 0) {
      ended_ = true;
      return std::nullopt;
    }
  }
  return static_cast<unsigned char>(buffer_[next_++]);
}

std::optional<base::Key> ByteKeyboard::nextKey() {
  std::optional<unsigned char> byte = nextByte();
  // 13 10 is one Enter: its 10 was ended by the 13 already.
  if (byte == lineFeed && afterCarriageReturn_) byte = nextByte();
  if (!byte) return std::nullopt;
  // Taken from the byte as read, before 10 becomes 13, so 10 10 stays two Enters.
  afterCarriageReturn_ = *byte == carriageReturn;
  return base::Key::character(*byte == lineFeed ? carriageReturn : *byte);
}

}  // namespace console
