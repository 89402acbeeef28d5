#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// The terminal or the output went away (EIO, EPIPE, ...): the program ends quietly.
struct OutputClosed {};

// Writes all of `bytes` to fd, retrying after EINTR and waiting out EAGAIN;
// throws OutputClosed when the descriptor can no longer be written.
void writeAll(int fd, std::string_view bytes);

// One read of at most `size` bytes: the count, 0 at the end of the input.
// Retries after EINTR; a read error counts as the end of the input.
std::size_t readSome(int fd, char* buffer, std::size_t size);

}  // namespace platform
