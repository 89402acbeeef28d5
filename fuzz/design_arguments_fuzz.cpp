// Feeds arbitrary command lines to the design commands (the bytes split at
// newlines into arguments) and checks the one contract every answer keeps:
// status 0 with an answer and, on standard error, nothing but warnings, or
// status 2 with one message and nothing on standard output; and every value
// read is a finite number.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/design.hpp"
#include "cli/world.hpp"
#include "report/quantity.hpp"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

// Every line a warning of the command ("gyrator check: warning: ..."), as a
// bare capacitance in farads gets.
bool onlyWarnings(const std::string& text, std::string_view command) {
  const std::string start = "gyrator " + std::string(command) + ": warning: ";
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, start.size(), start) != 0) return false;
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    at = end + 1;
  }
  return true;
}

// No file to read; a file written is kept in memory and dropped.
class NoFiles final : public design::cli::World {
 public:
  design::cli::FileToRead openForReading(const std::string&) override { return {}; }
  void writeWholeFile(const std::string&, const std::string&) override {}
  design::report::PlotCells terminalCells() override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> args;
  for (std::size_t start = 0; start <= bytes.size();) {
    const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
    args.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  for (const std::string_view arg : args) {
    for (const design::report::Unit unit : {design::report::Unit::none, design::report::Unit::hertz,
                                            design::report::Unit::farad, design::report::Unit::ohm}) {
      const auto value = design::report::parseQuantity(arg, unit);
      require(!value || std::isfinite(*value));
    }
  }
  if (args.empty() || !design::cli::isDesignCommand(args.front())) return 0;
  // A world of no files: whatever --parts names cannot be read, and what
  // --svg writes stays in memory.
  NoFiles world;
  std::ostringstream out;
  std::ostringstream err;
  const int status = design::cli::runDesignCommand(args, out, err, world);
  require(status == 0 || status == 2);
  if (status == 0) require(!out.str().empty() && onlyWarnings(err.str(), args.front()));
  if (status == 2) require(out.str().empty() && err.str().find('\n') + 1 != 0);
  return 0;
}
