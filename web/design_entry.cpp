// The design commands in the page: the same C++ as `gyrator design`,
// `bands` and `eq`, in a WebAssembly module of their own (they need no
// Asyncify and share nothing with the calculator's run). The page hands a
// command line over as one argument a line and reads back the answer, the
// messages and the files the command wrote (the SVG of `eq --svg`), which
// this edge keeps in memory instead of a file system.
#include <emscripten.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/design.hpp"
#include "cli/world.hpp"

namespace {

struct Answer {
  int status = 0;
  std::string out;
  std::string err;
  std::map<std::string, std::string> files;
};

Answer& answer() {
  static Answer a;
  return a;
}

// The page's world: no files to read, the files written kept for the page to
// read (design_file), the terminal plot in a box of 100 columns, in Unicode,
// without ANSI colours.
class PageWorld final : public design::cli::World {
 public:
  std::unique_ptr<std::istream> openForReading(const std::string&) override { return nullptr; }
  void writeWholeFile(const std::string& path, const std::string& content) override { answer().files[path] = content; }
  design::report::PlotCells terminalCells() override {
    design::report::PlotCells cells;
    cells.width = 100;
    cells.unicode = true;
    cells.colour = false;
    return cells;
  }
};

}  // namespace

extern "C" {

// Runs one design command, its arguments one a line (from the command's
// name on); the exit status, with the answer in design_output and the
// messages in design_errors.
EMSCRIPTEN_KEEPALIVE int design_run(const char* lines) {
  Answer& a = answer();
  a = Answer{};
  std::vector<std::string> words;
  std::istringstream in(lines);
  for (std::string word; std::getline(in, word);) words.push_back(word);
  const std::vector<std::string_view> args(words.begin(), words.end());
  std::ostringstream out;
  std::ostringstream err;
  PageWorld world;
  a.status = design::cli::runDesignCommand(args, out, err, world);
  a.out = out.str();
  a.err = err.str();
  return a.status;
}

EMSCRIPTEN_KEEPALIVE const char* design_output() { return answer().out.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* design_errors() { return answer().err.c_str(); }

// A file the last command wrote; empty if it wrote none by that name.
EMSCRIPTEN_KEEPALIVE const char* design_file(const char* path) {
  static const std::string none;
  const auto& files = answer().files;
  const auto found = files.find(path);
  return found == files.end() ? none.c_str() : found->second.c_str();
}

}
