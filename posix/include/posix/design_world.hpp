#pragma once

#include <istream>
#include <memory>
#include <string>

#include "cli/world.hpp"

namespace posix {

// The design commands' world on a POSIX system: files through the file
// system, a file written into a new one beside it and renamed over it once
// complete, the plot as wide as the terminal on standard output.
class DesignWorld final : public design::cli::World {
 public:
  design::cli::FileToRead openForReading(const std::string& path) override;
  void writeWholeFile(const std::string& path, const std::string& content) override;
  design::report::PlotCells terminalCells() override;
};

}  // namespace posix
