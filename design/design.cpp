#include "design/design.hpp"

namespace design {

bool isDesignCommand(std::string_view) { return false; }

std::string commandSummary() { return {}; }

int runDesignCommand(std::span<const std::string_view>, std::ostream&, std::ostream& err) {
  err << "gyrator: no design commands yet\n";
  return 2;
}

}  // namespace design
