#pragma once

// The band centres of ISO 266: exact centres 1000 · 10^(n/10) Hz, and the
// nominal values by which the bands are known.

#include <vector>

namespace design {

struct BandCentre {
  double nominal = 0;  // Hz
  double exact = 0;    // Hz
};

std::vector<BandCentre> octaveBands();       // 31.5 Hz to 16 kHz, 10 bands
std::vector<BandCentre> thirdOctaveBands();  // 20 Hz to 20 kHz, 31 bands

}  // namespace design
