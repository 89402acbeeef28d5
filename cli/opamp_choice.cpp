/*
 * Turns the --opamp and --gbw options into the op-amp to calculate with, and words that choice for
 * a report. A part's name is looked up among the known models, and a refusal lists them all; a
 * bare gain-bandwidth is paired with an assumed DC gain instead. An OpAmp without a gain-bandwidth
 * is told as ideal.
 */
#include "cli/opamp_choice.hpp"

#include <cmath>

#include "cli/value_text.hpp"
#include "model/opamps.hpp"
#include "report/quantity.hpp"

namespace design::cli {

namespace {

// The DC gain of a bare --gbw: 100 dB, a typical op-amp's.
constexpr double bareDcGain = 1e5;

}  // namespace

std::string opAmpNames() {
  std::string names;
  const auto models = opAmpModels();
  for (std::size_t i = 0; i < models.size(); ++i) {
    // Joins as in a sentence: A, B and C for three names, A and B for two.
    if (i > 0) names += i + 1 == models.size() ? " and " : ", ";
    names += models[i].name;
  }
  return names;
}

OpAmp readOpAmp(const Arguments& args) {
  if (args.has("opamp") && args.has("gbw")) {
    throw InputError("option '" + args.spelled("opamp") +
                         "' names a part with its own gain-bandwidth: it does not go with '" + args.spelled("gbw") +
                         "'",
                     {"opamp", "gbw"});
  }
  if (const std::optional<std::string> name = args.text("opamp")) {
    const OpAmpModel* model = findOpAmp(*name);
    if (!model)
      throw InputError(args.quoted("opamp") + ": no such op-amp; the known ones are " + opAmpNames(), {"opamp"});
    return opAmpOf(*model);
  }
  return OpAmp{args.positive("gbw", report::Unit::hertz), bareDcGain};
}

std::string opAmpText(const OpAmp& opAmp) {
  if (!opAmp.gbw) return "ideal op-amps";
  // dcGain is a plain ratio, told in decibels: 1e5 gives 20 * 5 = 100 dB.
  const std::string figures = compact(*opAmp.gbw, report::Unit::hertz) + " gain-bandwidth (one pole, DC gain " +
                              report::plainNumber(20 * std::log10(opAmp.dcGain)) + " dB)";
  if (opAmp.model) return std::string(opAmp.model->name) + " op-amps, " + figures;
  return "op-amps of " + figures;
}

}  // namespace design::cli
