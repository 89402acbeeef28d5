// Feeds arbitrary bytes as a target file to `eq --target` and checks its
// contract: the file read is refused with one message, or gives two or more
// points, finite, in range and strictly increasing; and the command answers
// with status 0, a --set and nothing but warnings on standard error, or
// status 2 with one message and nothing on standard output.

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
#include "cli/target_file.hpp"
#include "cli/world.hpp"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

// The one file to read is the input; a file written is dropped.
class OneFile final : public design::cli::World {
 public:
  explicit OneFile(std::string text) : text_(std::move(text)) {}
  design::cli::FileToRead openForReading(const std::string&) override {
    return {std::make_unique<std::istringstream>(text_), ""};
  }
  void writeWholeFile(const std::string&, const std::string&) override {}
  design::report::PlotCells terminalCells() override { return {}; }

 private:
  std::string text_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  bool read = false;
  try {
    std::istringstream in(text);
    const std::vector<design::TargetPoint> points = design::cli::readTargetFile(in, "f");
    require(points.size() >= 2);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const design::TargetPoint& p = points[i];
      require(std::isfinite(p.decibels) && std::isfinite(p.weight) && p.frequency > 0 && p.frequency <= 1e6);
      require(i == 0 || p.frequency > points[i - 1].frequency);
    }
    read = true;
  } catch (const design::cli::InputError&) {
  }
  const std::vector<std::string_view> args{"eq", "octave", "--target", "f.txt", "--points", "24", "--fit-level"};
  std::ostringstream out;
  std::ostringstream err;
  OneFile world(text);
  std::vector<std::string> refused;
  const int status = design::cli::runDesignCommand(args, out, err, world, refused);
  if (status == 0) {
    require(read && out.str().find("\n--set 31.5=") != std::string::npos);
    for (std::size_t at = 0; at < err.str().size();) {
      require(err.str().compare(at, 22, "gyrator eq: warning: t") == 0);
      at = err.str().find('\n', at) + 1;
      require(at != 0);
    }
  } else {
    require(status == 2 && out.str().empty());
  }
  return 0;
}
