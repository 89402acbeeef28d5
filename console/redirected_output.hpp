#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace console {

// Standard output when it is not the console: the bytes of the texts, ends of
// line as 13 10, buffered and written in large blocks. The column count is the
// one the fit check and tabTo use there.
class RedirectedOutput {
 public:
  // fd < 0 keeps everything in memory (for tests).
  explicit RedirectedOutput(int fd = -1) : fd_(fd) {}
  RedirectedOutput(const RedirectedOutput&) = delete;
  RedirectedOutput& operator=(const RedirectedOutput&) = delete;
  ~RedirectedOutput();

  void write(std::string_view bytes);
  void writeBlanks(std::size_t count);
  void endLine();
  int column() const { return column_; }
  void flush();
  // What has been written and not yet flushed (everything, with fd < 0).
  const std::string& pending() const { return buffer_; }

 private:
  // The column after `written` more bytes; a full block goes out.
  void advance(std::size_t written);

  int fd_;
  int column_ = 1;
  std::string buffer_;
};

}  // namespace console
