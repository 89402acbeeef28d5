#pragma once

// A text file read a line at a time within bounds on its bytes, on the
// length of a line and on its lines, so that no file (an endless pipe,
// /dev/zero, a binary or one far too big) can take more memory or time than
// the bounds allow: it is refused at the first one it passes.

#include <cstddef>
#include <istream>
#include <string>

namespace design::cli {

struct TextBounds {
  std::size_t bytes = std::size_t{1} << 20;  // 1 MiB
  std::size_t lineBytes = 4096;              // a line, without its end
  std::size_t lines = 10000;
};

class TextLines {
 public:
  // Lines of `in`, whose messages name it `name`.
  TextLines(std::istream& in, std::string name, TextBounds bounds = {});

  // The next line, without its "\n" (a "\r" before it is kept), into `line`;
  // false at the end of the file. Throws InputError, naming the file and the
  // bound, for a bound passed, a control byte other than tab and carriage
  // return (a file that is not text) and a file that cannot be read.
  bool next(std::string& line);

  // The number of the line `next` gave last, from 1.
  std::size_t lineNumber() const { return lineNumber_; }

 private:
  [[noreturn]] void refuse(const std::string& why) const;
  [[noreturn]] void refuseLine(const std::string& why) const;  // naming the line
  void take(char c, std::string& line);

  std::istream& in_;
  std::string name_;
  TextBounds bounds_;
  std::size_t bytes_ = 0;
  std::size_t lineNumber_ = 0;
};

}  // namespace design::cli
