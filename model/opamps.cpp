/*
 * Holds a fixed table of op-amp figures, finds a part in it by name and turns it into the OpAmp
 * that a stage is solved with. That OpAmp keeps a pointer to its table entry, through which the
 * noise calculation later asks for the densities at each frequency. The table is built at compile
 * time and lasts as long as the program, so pointers and spans into it stay valid.
 */
#include "model/opamps.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace design {

namespace {

// Typical figures at ±15 V and 25 °C. A corner comes from the data sheet's
// spot figures at two frequencies (e at f_low and the white e, corner =
// f_low·((e_low/e)² − 1)); where the sheet gives one frequency only, none.
constexpr OpAmpModel tl072{.name = "TL072",
                           .gbw = 3e6,
                           .dcGain = 2e5,
                           .voltageNoise = 18e-9,
                           .currentNoise = 0.01e-12,
                           .slewRate = 13e6,
                           .swingFromRails = 1.5,
                           .minSupply = 10,
                           .maxSupply = 30,
                           .amplifiersPerPackage = 2,
                           .package = "dual, DIP-8/SOIC-8",
                           .source = "TI TL07x data sheet (SLOS080), TL07xC figures",
                           .swingLoad = 10e3};

// The same die four to a package.
constexpr OpAmpModel quadOf(OpAmpModel dual, std::string_view name) {
  // `dual` is a copy, so the part passed in keeps its own name and package. The name is a view and
  // is not copied, so its text must outlive the model, as a string literal does.
  dual.name = name;
  dual.amplifiersPerPackage = 4;
  dual.package = "quad, DIP-14/SOIC-14";
  return dual;
}

// Densities are per √Hz and slew rates in V/s, so 13e6 is 13 V/µs. The corners follow from the
// formula above: for the NE5532's voltage noise, 30·((8/5)² − 1) = 46.8 Hz.
constexpr std::array models{
    tl072,
    quadOf(tl072, "TL074"),
    OpAmpModel{.name = "NE5532",
               .gbw = 10e6,
               .dcGain = 1e5,
               .voltageNoise = 5e-9,
               .voltageNoiseCorner = 46.8,  // 8 nV/√Hz at 30 Hz
               .currentNoise = 0.7e-12,
               .currentNoiseCorner = 416,  // 2.7 pA/√Hz at 30 Hz
               .slewRate = 9e6,
               .swingFromRails = 2,
               .minSupply = 10,
               .maxSupply = 30,
               .amplifiersPerPackage = 2,
               .package = "dual, DIP-8/SOIC-8",
               .source = "TI NE5532 data sheet (SLOS075)",
               .swingLoad = 600},
    OpAmpModel{.name = "OPA2134",
               .gbw = 8e6,
               .dcGain = 1e6,
               .voltageNoise = 8e-9,
               .currentNoise = 3e-15,
               .slewRate = 20e6,
               .swingFromRails = 1,
               .minSupply = 5,
               .maxSupply = 36,
               .amplifiersPerPackage = 2,
               .package = "dual, DIP-8/SOIC-8",
               .source = "TI OPAx134 data sheet (SBOS058)",
               .swingLoad = 2e3},
    OpAmpModel{.name = "LM4562",
               .gbw = 55e6,
               .dcGain = 1e7,
               .voltageNoise = 2.7e-9,
               .voltageNoiseCorner = 46.2,  // 6.4 nV/√Hz at 10 Hz
               .currentNoise = 1.6e-12,
               .currentNoiseCorner = 27.5,  // 3.1 pA/√Hz at 10 Hz
               .slewRate = 20e6,
               .swingFromRails = 1,
               .minSupply = 5,
               .maxSupply = 34,
               .amplifiersPerPackage = 2,
               .package = "dual, DIP-8/SOIC-8",
               .source = "TI LM4562 data sheet (SNAS326)",
               .swingLoad = 2e3},
    // A 741-class bipolar part: gain, bandwidth, slew and swing from the
    // LM741's sheet; that sheet gives no noise, so the densities are the round
    // figures of the class.
    OpAmpModel{.name = "generic",
               .gbw = 1e6,
               .dcGain = 2e5,
               .voltageNoise = 20e-9,
               .currentNoise = 0.5e-12,
               .slewRate = 0.5e6,
               .swingFromRails = 2,
               .minSupply = 10,
               .maxSupply = 30,
               .amplifiersPerPackage = 1,
               .package = "single, DIP-8/SOIC-8",
               .source = "TI LM741 data sheet (SNOSC25); noise: 741-class round figures",
               .swingLoad = 2e3},
};

// Folds ASCII letters only and ignores the locale; other characters pass unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The sizes are compared first because std::equal is given no end for `b` and would read past a
// shorter one. "tl072" matches "TL072", but a part of a name does not.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

double withCorner(double white, double corner, double frequency) {
  // Returning here also avoids the division, so without a corner any frequency will do. With one,
  // the frequency must be above zero.
  if (corner <= 0) return white;
  // Noise power rises as 1/f below the corner, and the root turns it back into a density. At the
  // corner itself the result is √2 times the white value; for 5 nV/√Hz with a corner at 46.8 Hz,
  // 30 Hz gives 5·√2.56 = 8 nV/√Hz.
  return white * std::sqrt(1 + corner / frequency);
}

}  // namespace

double voltageNoiseAt(const OpAmpModel& model, double frequency) {
  return withCorner(model.voltageNoise, model.voltageNoiseCorner, frequency);
}

double currentNoiseAt(const OpAmpModel& model, double frequency) {
  return withCorner(model.currentNoise, model.currentNoiseCorner, frequency);
}

std::span<const OpAmpModel> opAmpModels() { return models; }

// Gives null for an unknown name, so callers must check before they use the result. Otherwise the
// pointer is to the table's own entry, not to a copy.
const OpAmpModel* findOpAmp(std::string_view name) {
  const auto found =
      std::find_if(models.begin(), models.end(), [&](const OpAmpModel& m) { return sameName(m.name, name); });
  return found == models.end() ? nullptr : &*found;
}

// Stores the address of `model`, so pass a table entry or something else that outlives the result;
// a temporary would leave the pointer dangling. Setting gbw makes the op-amp a single-pole one
// instead of ideal.
OpAmp opAmpOf(const OpAmpModel& model) { return OpAmp{.gbw = model.gbw, .dcGain = model.dcGain, .model = &model}; }

}  // namespace design
