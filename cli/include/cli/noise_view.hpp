#pragma once

// gyrator eq's noise views: the noise at the stage's output for each setting
// asked for (flat by default), its sources and their shares (--show noise),
// its density over the sweep (--show noise-density) and its plot
// (--show noise-plot, and --svg beside either).

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.hpp"
#include "cli/equaliser.hpp"
#include "cli/options.hpp"
#include "model/noise.hpp"
#include "report/output.hpp"
#include "report/plot.hpp"

namespace design::cli {

enum class NoiseView { summary, density, plot };

// "noise", "noise-density", "noise-plot"; none for another view's name.
std::optional<NoiseView> noiseViewNamed(std::string_view name);

std::vector<Option> noiseOptions();

// --reference: 0 dBu, +4dBu, -10 dBV, 1V, 775mV; volts RMS (default 0 dBu).
double readReference(const Arguments& args);

// One setting's noise with one stage's parts: its density over the sweep
// (for the views that show it), and its totals over the sweep's range.
struct NoiseOfSetting {
  std::string label;
  const Stage* stage = nullptr;
  std::size_t setting = 0;
  std::vector<NoiseSource> sources;
  StageNoise density;
  NoiseTotals totals;
};

// The noise of every setting and stage of `shown`, over its sweep.
class EqualiserNoise {
 public:
  // With `density`, the density over the sweep too, for noise-density, the
  // plots and the SVG; without, the totals alone.
  EqualiserNoise(const ShownEqualiser& shown, bool density);

  // The text after the equaliser's header, or the records.
  void write(std::ostream& out, report::Format format, NoiseView view, double reference) const;
  report::Plot plot() const;

 private:
  const ShownEqualiser& shown_;
  std::vector<NoiseOfSetting> settings_;
};

}  // namespace design::cli
