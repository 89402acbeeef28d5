#pragma once

// The op-amps a stage can be built with, by name: each one's typical figures
// from its maker's data sheet (docs/opamps.md names the sheets), for the
// response (gain-bandwidth, open-loop gain), the noise, the headroom (swing,
// supply) and the slew rate.

#include <span>
#include <string_view>

#include "model/stage.hpp"

namespace design {

struct OpAmpModel {
  std::string_view name;          // "TL072"
  double gbw = 0;                 // Hz, gain-bandwidth product
  double dcGain = 0;              // open-loop DC gain, V/V
  double voltageNoise = 0;        // V/√Hz, white (above the corner)
  double voltageNoiseCorner = 0;  // Hz, 1/f corner of the voltage noise; 0 none
  double currentNoise = 0;        // A/√Hz, white
  double currentNoiseCorner = 0;  // Hz; 0 none
  double slewRate = 0;            // V/s
  double swingFromRails = 0;      // V: the output swings to within this of each rail (at swingLoad)
  double minSupply = 0;           // V, the least total supply (V+ − V−) it is specified for
  double maxSupply = 0;           // V, the most
  int amplifiersPerPackage = 2;   // 1, 2 or 4
  std::string_view package;       // "dual, DIP-8/SOIC-8"
  std::string_view source;        // the data sheet the figures come from
  double swingLoad = 0;           // ohms, the load the swing is given for
};

// The noise densities at a frequency, with the 1/f rise below the corner:
// e(f)² = e² · (1 + corner / f).
double voltageNoiseAt(const OpAmpModel& model, double frequency);  // V/√Hz
double currentNoiseAt(const OpAmpModel& model, double frequency);  // A/√Hz

std::span<const OpAmpModel> opAmpModels();
const OpAmpModel* findOpAmp(std::string_view name);  // case-insensitive; nullptr when unknown
OpAmp opAmpOf(const OpAmpModel& model);              // the single-pole model of the response, naming `model`

}  // namespace design
