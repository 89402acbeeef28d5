#pragma once

// The slider settings that bring the stage's response closest to a target
// curve: least squares in dB on a log-frequency grid, every slider within its
// travel (through the taper), optionally within a boost and cut, optionally
// with a level offset fitted too. One setting for several targets (ganged
// pots) or one for each (separate pots). Plain values in and out: the fit
// words nothing and knows no option.

#include <cstddef>
#include <optional>
#include <vector>

#include "model/slider.hpp"
#include "model/stage.hpp"

namespace design {

// A point of a target or a measurement: a frequency (Hz, the points of one
// curve strictly increasing) and its level in dB; its weight in the fit.
struct TargetPoint {
  double frequency = 0;
  double decibels = 0;
  double weight = 1;
};

struct FitCurve {
  std::vector<TargetPoint> points;
  // A measurement to flatten: the target is its inverse about its mean over
  // the grid; otherwise it is matched as it is.
  bool flatten = false;
};

struct FitRequest {
  Stage stage;
  Taper taper = Taper::linear;
  std::vector<FitCurve> curves;  // one for each channel
  bool ganged = true;            // one setting for every curve, fitted jointly; else one each
  // The grid: `points` log-spaced from `from` to `to` (Hz), where the curves
  // are taken by straight lines in log frequency between their points (held
  // level beyond their ends).
  Sweep grid;
  bool fitLevel = false;  // a level (dB, one for each curve) added to the stage's response
  // Each slider kept where its band, the others flat, boosts and cuts at most
  // this many dB at its centre.
  std::optional<double> limit;
  double shortfall = 1;  // dB: where the fit misses the target by more, it falls short
};

// A stretch of the grid where the fit misses by more than the request's shortfall.
struct Shortfall {
  double from = 0;  // Hz, the first and last grid frequency of the stretch
  double to = 0;
  double worst = 0;  // dB, the fit less the target where it misses most
};

// The fit of one curve, or of a given setting to it.
struct ChannelFit {
  std::vector<double> travels;  // one per band, 0 full cut to 1 full boost
  double level = 0;             // dB added to the stage's response
  std::vector<double> target;   // dB on the grid
  std::vector<double> fitted;   // the stage's response there, the level added
  double rms = 0;               // dB, of fitted - target over the grid
  double worst = 0;             // the largest |fitted - target|
  double worstAt = 0;           // Hz, where it is
  std::vector<Shortfall> shortfalls;
};

struct FitResult {
  std::vector<double> frequencies;  // the grid
  std::vector<double> lowest;       // each slider's travel bounds, by the limit
  std::vector<double> highest;
  std::vector<ChannelFit> channels;  // one for each curve
  std::size_t iterations = 0;        // of the solver, all told
};

// The fit; the request's curves each of two points or more, the grid within
// their span and of two points or more.
FitResult fitTarget(const FitRequest& request);

// How a given setting (a travel per band, a level) meets curve `curve` of the
// request on the grid: as fitTarget tells its own.
ChannelFit settingFit(const FitRequest& request, std::size_t curve, const std::vector<double>& travels, double level);

// Half of the sum of the weighted squares of fitted - target over the grid,
// for the setting given; the quantity fitTarget makes least.
double fitCost(const FitRequest& request, std::size_t curve, const std::vector<double>& travels, double level);

// The stage's gain in dB at `frequency` for the travels given, and into
// `slopes` its derivative by each travel: a row of the fit's Jacobian.
double gainAndSlopes(const Stage& stage, Taper taper, const std::vector<double>& travels, double frequency,
                     std::vector<double>& slopes);

// The travel at which the wiper sits mid-track: where every taper is flat.
double flatTravel(Taper taper);

// d(wiperAt)/d(travel).
double wiperSlope(Taper taper, double travel);

// The travel bounds of every slider for the request's limit: [0, 1] without one.
void travelBounds(const FitRequest& request, std::vector<double>& lowest, std::vector<double>& highest);

}  // namespace design
