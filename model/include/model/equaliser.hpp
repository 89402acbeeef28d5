#pragma once

// The whole equaliser asked for in plain values: its bands, planned from
// their centres or with their parts given; the stage around them; the
// slider settings and the sweep of its response. From that request, the
// equaliser: the stage with the ideal parts and, where there are standard
// ones, the stage with those; or the refusal that says, in values, why not.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/bands.hpp"
#include "model/plan.hpp"
#include "model/slider.hpp"
#include "model/stage.hpp"

namespace design {

// Bands planned from their centres, all with the same Q and resistors.
struct PlannedBands {
  std::vector<BandCentre> centres;
  double q = 0;
  double r1 = 0;  // ohms
  double r2 = 0;
  PartChoice parts;
  std::optional<PartRanges> ranges = std::nullopt;  // each band's R1 and R2 scaled into them
};

// A band whose parts are given, as a table of parts holds it.
struct GivenBand {
  std::optional<double> nominal;    // Hz, the band's name; none: its centre
  std::optional<double> frequency;  // Hz, where it is meant to peak; none: where its parts peak
  Parts ideal;
  std::optional<Parts> standard;
};

struct GivenBands {
  std::vector<GivenBand> bands;
  // Where every band has standard parts: the capacitors' series ("E24"; none
  // names them "standard"), and the resistors', where they come from a series
  // of their own.
  std::optional<std::string> series;
  std::optional<std::string> resistorSeries;
};

struct StageRequest {
  double rin = 0;  // ohms
  double rfb = 0;
  double pot = 0;  // each slider pot, end to end
  OpAmp opAmp;
  Taper taper = Taper::linear;
  // Instead of rin and rfb: RIN = RFB for which the weakest band, the others
  // flat, boosts and cuts at least this many dB; with `choosePot` the pot
  // chosen for it too (stageForRange).
  std::optional<double> range;
  bool choosePot = false;
};

// One slider named by its band's nominal frequency, and its travel (none: flat).
struct SliderRequest {
  std::optional<double> frequency;  // Hz; none names no band
  std::optional<double> travel;
};

// One setting of the sliders: the ones named, the others flat; with none
// named, every slider at `travel`.
struct SettingRequest {
  std::optional<double> travel;
  std::vector<SliderRequest> sliders;
};

struct EqualiserRequest {
  std::variant<PlannedBands, GivenBands> bands;
  StageRequest stage;
  std::vector<SettingRequest> settings;
  Sweep sweep;
};

// RIN = RFB chosen for a range, and the standard value to buy.
struct RangeChoice {
  double decibels = 0;          // asked for: ±
  double resistor = 0;          // RIN = RFB that gives it
  double pot = 0;               // with this pot
  bool potChosen = false;       // the pot chosen too, not given
  std::string seriesName;       // the series its standard value is taken from
  double standard = 0;          // that value
  double standardDecibels = 0;  // and the range it gives
};

struct Equaliser {
  std::vector<Stage> stages;    // the ideal parts first, then the standard ones if any
  std::string capacitorSeries;  // the standard C1 and C2 from this series
  std::string resistorSeries;   // R1 and R2 from this series; empty: as given
  Taper taper = Taper::linear;
  std::optional<RangeChoice> range;  // with a range the stages have its standard RIN = RFB, as bought
  std::vector<Setting> settings;     // one for each asked, in order
  Sweep sweep;
};

// Why an equaliser cannot be built, with the values that tell it; worded by
// whoever asked.
struct EqualiserRefusal {
  enum class Reason {
    bandRefused,       // band `band` cannot be planned: `plan` says why
    noStandardParts,   // no standard parts give band `band` a resonance
    noResonance,       // given band `band` has no frequency, and its parts no resonance
    rangeWithPot,      // with the pot given no RIN = RFB reaches the range; `mostDecibels` the most any gives
    rangeBeyondPots,   // no usual pot reaches it; `mostDecibels` the most the largest gives
    noBandAt,          // slider `slider` of setting `setting` names no band (`nominals` are the bands)
    setTwice,          // slider `slider` of setting `setting` names band `band` again
    beyondArithmetic,  // the stage's response would lie beyond the range of doubles
  };
  Reason reason = Reason::bandRefused;
  std::size_t band = 0;
  std::optional<PlanRefusal> plan;
  double mostDecibels = 0;
  std::size_t setting = 0;
  std::size_t slider = 0;
  std::vector<double> nominals;  // Hz, the nominal frequency of every band
};

// The equaliser of the request; throws EqualiserRefusal.
Equaliser buildEqualiser(const EqualiserRequest& request);

// The band whose nominal frequency is `frequency`, to a millionth; none when no band is.
std::optional<std::size_t> bandAt(const std::vector<StageBand>& bands, double frequency);

// The bands' nominal frequencies, in their order: what a refusal names them by.
std::vector<double> nominalsOf(const std::vector<StageBand>& bands);

// Two neighbouring bands whose branches act as one band: at the same
// frequency, or nearer each other than a tenth of the narrower one's width
// at 3 dB.
struct BandsAsOne {
  std::size_t first = 0;  // the bands' places, first < second
  std::size_t second = 0;
  bool same = false;  // the same nominal or centre
  double apart = 0;   // their distance over the lower centre
};
// Every such pair, from the lowest frequency up.
std::vector<BandsAsOne> bandsActingAsOne(const std::vector<StageBand>& bands);

}  // namespace design
