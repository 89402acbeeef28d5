#pragma once

// Which pot law spreads a band's boost and cut most evenly over the travel:
// each taper's gain at the band's centre, the others flat, over ten equal
// steps of travel (the marks of a slider's scale), measured on the stage as
// it is built.

#include <array>
#include <cstddef>
#include <vector>

#include "model/slider.hpp"
#include "model/stage.hpp"

namespace design {

struct TaperEvenness {
  Taper taper = Taper::linear;
  double steepest = 0;      // dB: the most the gain moves over one tenth of the travel
  double steepestFrom = 0;  // the travel where that tenth begins
  double flattest = 0;      // dB: the least it moves over one tenth
  double unevenness = 0;    // steepest over the even tenth (the whole range over ten): 1 is even
  double flatTravel = 0;    // the travel at the middle of the track, where the band is flat
};

struct BandTaperAdvice {
  std::size_t band = 0;
  double range = 0;                     // dB from full cut to full boost, the same for every taper
  std::array<TaperEvenness, 3> tapers;  // linear, log, W
  Taper best = Taper::linear;           // the least unevenness
};

BandTaperAdvice bandTaperAdvice(const Stage& stage, std::size_t band);

// Every band's, and the taper whose most uneven band is least uneven.
struct TaperAdvice {
  std::vector<BandTaperAdvice> bands;
  Taper best = Taper::linear;
  double worstUnevenness = 0;  // of `best`, over the bands
};

TaperAdvice taperAdvice(const Stage& stage, const std::vector<std::size_t>& bands);

// The travel at which `taper` puts the wiper at `wiper` of the track.
double travelAt(Taper taper, double wiper);

}  // namespace design
