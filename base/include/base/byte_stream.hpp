#pragma once

#include <cstddef>
#include <string_view>

namespace base {

// The terminal or the output went away (EIO, EPIPE, ...): the program ends quietly.
struct OutputClosed {};

// Where the bytes of an input come from; the edge the program runs in gives
// one (a descriptor on a terminal's system, say).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // One read of at most `size` bytes: the count, 0 at the end of the input.
  // A read that fails counts as the end of the input.
  virtual std::size_t readSome(char* buffer, std::size_t size) = 0;
};

// Where the bytes of an output go.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // All of `bytes`, or OutputClosed when the output can no longer be written.
  virtual void writeAll(std::string_view bytes) = 0;
};

}  // namespace base
