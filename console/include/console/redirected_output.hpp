#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/byte_stream.hpp"

namespace console {

// How the transcript is written: the code page 437 bytes of the texts with
// 13 10 line ends, or the same characters in UTF-8 with 10 alone.
enum class TranscriptEncoding { cp437CrLf, utf8Lf };

// Standard output when it is not the console: the texts, ends of line,
// buffered and written in large blocks. The column count is the one the fit
// check and tabTo use there: characters, not bytes.
//
// Batch runs put every byte of their output through here, so the common
// case (code page 437, the bytes fit in the block) is a copy into place, inline.
class RedirectedOutput {
 public:
  // No sink keeps everything in memory (for tests).
  explicit RedirectedOutput(base::ByteSink* sink = nullptr,
                            TranscriptEncoding encoding = TranscriptEncoding::cp437CrLf);
  RedirectedOutput(const RedirectedOutput&) = delete;
  RedirectedOutput& operator=(const RedirectedOutput&) = delete;
  ~RedirectedOutput();

  // Texts: one code page 437 character per byte.
  void write(std::string_view bytes) {
    if (utf8_) return writeUtf8(bytes);
    if (bytes.size() > room()) makeRoom(bytes.size());
    if (!bytes.empty()) std::memcpy(end(), bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  void writeBlanks(std::size_t count) {
    if (count > room()) makeRoom(count);
    std::memset(end(), ' ', count);
    used_ += count;
  }
  void endLine() {
    if (room() < 2) makeRoom(2);
    char* at = end();
    if (utf8_) {
      at[0] = '\n';
      used_ += 1;
    } else {
      at[0] = '\r';
      at[1] = '\n';
      used_ += 2;
    }
    lineStart_ = static_cast<std::ptrdiff_t>(used_);
    extraBytes_ = 0;
  }
  // Teletype text (the fatal report, "*Break*"): its 13 10 are ends of line.
  void writeTeletype(std::string_view text);
  // Saturates: only comparisons with 80 ever read it.
  int column() const {
    const std::ptrdiff_t written = static_cast<std::ptrdiff_t>(used_) - lineStart_ - extraBytes_;
    return written < columnLimit ? static_cast<int>(written) + 1 : columnLimit;
  }
  void flush();
  // What has been written and not yet flushed (everything, without a sink): for the tests.
  std::string_view pending() const { return {block_.get(), used_}; }

 private:
  static constexpr int columnLimit = 1 << 30;

  std::size_t room() const { return capacity_ - used_; }
  char* end() { return block_.get() + used_; }
  // Room for `size` more bytes: the full block goes out (or, in memory, grows).
  void makeRoom(std::size_t size);
  void writeUtf8(std::string_view codes);

  base::ByteSink* sink_;
  // Where the current line began, counted in the block (below 0 once the
  // block has gone out since): the column is the distance from there.
  std::ptrdiff_t lineStart_ = 0;
  // The bytes of the current line beyond one per character (UTF-8 only).
  std::ptrdiff_t extraBytes_ = 0;
  bool utf8_;
  std::unique_ptr<char[]> block_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

}  // namespace console
