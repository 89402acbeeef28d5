#pragma once

// What the design commands ask of the system they run on: files read and
// written, the terminal a plot is drawn for. The edge that runs a command
// gives it (the terminal program's is posix::DesignWorld, the page's its
// own), as the calculator is given its Edge; the commands never reach the
// system themselves.

#include <istream>
#include <memory>
#include <string>

#include "cli/arguments.hpp"
#include "report/terminal_plot.hpp"

namespace design::cli {

// A file that cannot be written: exit status 1.
class FileError : public InputError {
 public:
  using InputError::InputError;
};

// A file open for reading, or why it could not be opened.
struct FileToRead {
  std::unique_ptr<std::istream> stream;  // none when it could not be
  std::string whyNot;                    // "No such file or directory", or none known
};

class World {
 public:
  virtual ~World() = default;
  // The file at `path`, open for reading (read it through TextLines, which
  // bounds what it takes).
  virtual FileToRead openForReading(const std::string& path) = 0;
  // Writes `content` to `path` whole or not at all; throws FileError.
  virtual void writeWholeFile(const std::string& path, const std::string& content) = 0;
  // What the terminal on standard output offers a plot.
  virtual report::PlotCells terminalCells() = 0;
};

}  // namespace design::cli
