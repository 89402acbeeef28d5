/*
 * Finds out which bands a command works on and which Q they get. The operands are either one set
 * name or a list of frequencies; a named set carries its spacing in octaves, a list carries none.
 * readBandQ needs the set from readBandSet, because that spacing supplies the Q when the user gave
 * none.
 */
#include "cli/band_set.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "model/circuit.hpp"
#include "report/quantity.hpp"

namespace design::cli {

namespace {

std::string lowerCase(std::string text) {
  // std::tolower is undefined for negative values other than EOF, hence the unsigned char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

BandSet readBandSet(const Arguments& args) {
  const std::vector<std::string>& operands = args.operands();
  if (operands.empty()) throw InputError("which bands? expected octave, third or frequencies such as 60,250,1k");
  const std::string& first = operands.front();
  const std::string setName = lowerCase(first);
  if (setName == "octave" || setName == "third") {
    if (operands.size() > 1) throw InputError("unexpected argument '" + operands[1] + "' after '" + first + "'");
    if (setName == "octave") return BandSet{"Octave bands of ISO 266", octaveBands(), 1.0};
    return BandSet{"Third-octave bands of ISO 266", thirdOctaveBands(), 1.0 / 3};
  }
  // A lone word may have been meant as the name of a set.
  if (operands.size() == 1 && first.find(',') == std::string::npos &&
      !report::parseQuantity(first, report::Unit::hertz) && !report::beyondRange(first, report::Unit::hertz)) {
    // A word with a comma, or a number merely out of range, passes on to the loop below, whose
    // message names the item.
    throw InputError("'" + first + "': expected octave, third or a frequency above zero, such as 1k or 31.5");
  }
  BandSet set{"Bands", {}, std::nullopt};
  for (const std::string& operand : operands) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = operand.find(',', start);
      // The count npos takes the rest of the operand: "60,250" yields 60, then 250 and the end.
      const std::string item = operand.substr(start, comma == std::string::npos ? comma : comma - start);
      const double f = positiveQuantity(item, report::Unit::hertz, "frequency '" + item + "'");
      // A typed frequency is its own nominal and exact centre.
      set.centres.push_back(BandCentre{f, f});
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return set;
}

QChoice readBandQ(const Arguments& args, const BandSet& set) {
  if (std::optional<QChoice> q = readQ(args)) return *q;
  if (!set.spacing) throw InputError("a list of frequencies needs -q Q or --octaves N", {"q", "octaves"});
  return QChoice{qForOctaves(*set.spacing), set.spacing,
                 "--octaves (default " + std::string(*set.spacing == 1 ? "1" : "1/3") + ")"};
}

}  // namespace design::cli
