#include "cli/command.hpp"

#include <iterator>

namespace design::cli {

namespace {

const OptionSpec commonSpecs[] = {{"r1", 0, true},          {"r2", 0, true},   {"format", 0, true},
                                  {"csv", 0, false},        {"json", 0, false}, {"help", 'h', false}};

}  // namespace

std::string qHelp(std::string_view qDefault) {
  return "  -q, --q Q              the Q: the centre frequency over the width of the\n"
         "                         band within 3 dB of the branch current's peak\n" +
         std::string(qDefault) +
         "  -b, --octaves N        the width of that band in octaves, instead of -q:\n"
         "                         Q = \u221a(2^N) / (2^N \u2212 1)\n";
}

std::vector<OptionSpec> specsWith(std::initializer_list<OptionSpec> own, std::span<const OptionSpec> more,
                                  std::span<const OptionSpec> evenMore) {
  std::vector<OptionSpec> specs(own);
  specs.insert(specs.end(), more.begin(), more.end());
  specs.insert(specs.end(), evenMore.begin(), evenMore.end());
  specs.insert(specs.end(), std::begin(commonSpecs), std::end(commonSpecs));
  return specs;
}

}  // namespace design::cli
