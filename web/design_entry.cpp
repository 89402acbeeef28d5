// The design commands in the page: the same C++ as `gyrator design`,
// `bands` and `eq`, in a WebAssembly module of their own (they need no
// Asyncify and share nothing with the calculator's run). The page hands a
// command line over as one argument a line and reads back the answer, the
// messages and the files the command wrote (the SVG of `eq --svg`), which
// this edge keeps in memory instead of a file system; and the options of each
// command, by which the panel names its fields and marks those refused.
#include <emscripten.h>

#include <map>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/design.hpp"
#include "cli/world.hpp"
#include "report/output.hpp"

namespace {

struct Answer {
  int status = 0;
  std::string out;
  std::string err;
  std::string refused;  // the long names of the options refused, one a line
  std::map<std::string, std::string> files;
};

Answer& answer() {
  static Answer a;
  return a;
}

// The files the page gave (a target pasted or dropped), by the name the
// command line reads them by.
std::map<std::string, std::string>& given() {
  static std::map<std::string, std::string> files;
  return files;
}

// The page's world: the files the page gave to read (design_give_file), the
// files written kept for the page to read (design_file), the terminal plot in
// a box of 100 columns, in Unicode, without ANSI colours.
class PageWorld final : public design::cli::World {
 public:
  design::cli::FileToRead openForReading(const std::string& path) override {
    const auto found = given().find(path);
    if (found == given().end()) return {nullptr, "No such file or directory"};
    return {std::make_unique<std::istringstream>(found->second), ""};
  }
  void writeWholeFile(const std::string& path, const std::string& content) override { answer().files[path] = content; }
  design::report::PlotCells terminalCells() override {
    design::report::PlotCells cells;
    cells.width = 100;
    cells.unicode = true;
    cells.colour = false;
    return cells;
  }
};

// A command's options as JSON: an array of {name, letter, value, help,
// default}, in the order of its --help.
std::string optionsJson(std::string_view command) {
  const std::span<const design::cli::Option> options = design::cli::designCommandOptions(command);
  std::vector<design::report::Record> records;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const design::cli::Option& o = options[i];
    records.push_back({design::report::textField("name", std::string(o.name)),
                       design::report::textField("letter", o.letter != 0 ? std::string(1, o.letter) : ""),
                       design::report::textField("value", std::string(o.value)),
                       design::report::textField("help", design::cli::optionHelp(options, i)),
                       design::report::textField("default", std::string(o.fallback))});
  }
  std::ostringstream json;
  design::report::writeJson(json, records, true);
  return json.str();
}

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
  std::vector<std::string> refused;
  a.status = design::cli::runDesignCommand(args, out, err, world, refused);
  a.out = out.str();
  a.err = err.str();
  for (const std::string& name : refused) a.refused += name + "\n";
  return a.status;
}

EMSCRIPTEN_KEEPALIVE const char* design_output() { return answer().out.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* design_errors() { return answer().err.c_str(); }
// The options the last command's refusal was about, one a line; none for an
// answer, or a refusal of no option.
EMSCRIPTEN_KEEPALIVE const char* design_refused() { return answer().refused.c_str(); }

// The options of the design command named, as JSON; an empty array for none.
EMSCRIPTEN_KEEPALIVE const char* design_options(const char* command) {
  static std::string json;
  json = optionsJson(command);
  return json.c_str();
}

// A file for the commands to read by `path` (a target's text), in place of
// any given before by that name.
EMSCRIPTEN_KEEPALIVE void design_give_file(const char* path, const char* content) { given()[path] = content; }

// A file the last command wrote; empty if it wrote none by that name.
EMSCRIPTEN_KEEPALIVE const char* design_file(const char* path) {
  static const std::string none;
  const auto& files = answer().files;
  const auto found = files.find(path);
  return found == files.end() ? none.c_str() : found->second.c_str();
}
}
