#pragma once

// `gyrator eq`'s arguments read into the model's request, with what the
// answers and messages say of how it was asked for; and the model's
// equaliser, its refusals and its warnings in words.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.hpp"
#include "cli/command.hpp"
#include "cli/shared_options.hpp"
#include "cli/world.hpp"
#include "model/equaliser.hpp"

namespace design::cli {

// How the bands were asked for, as the title and the messages name them.
struct BandsAsked {
  std::string title;  // "Octave bands of ISO 266: Q 1.414 (1 octave), R1 1 kΩ, R2 100 kΩ", "Bands of parts.csv"
  std::optional<QChoice> q;  // planned bands: the Q and how it was asked for
  bool isoCentres = false;   // the centres of ISO 266, which are never unusual
  std::string file;          // bands from a file: its name
};

// A --set as given, and the frequency that named each of its sliders.
struct SettingAsked {
  std::string text;
  std::vector<std::string> frequencies;
};

struct EqualiserArguments {
  EqualiserRequest request;
  BandsAsked bands;
  std::vector<SettingAsked> settings;  // one for each of the request's
};

// Every argument of the equaliser (its bands, stage, settings and sweep),
// read in one pass, with `settings` where no --set is given; throws
// InputError for one that cannot be used.
std::vector<std::string> defaultSettings();  // boost, flat and cut
EqualiserArguments readEqualiserArguments(const Arguments& args, World& world,
                                          const std::vector<std::string>& settings = defaultSettings());

// The equaliser as the answers show it: the model's, the title of its bands
// and the label of each setting.
struct ShownEqualiser {
  Equaliser eq;
  std::string title;                       // the bands and how their parts were found
  std::vector<std::string> settingLabels;  // "flat", "all boost", "1 kHz boost, 250 Hz at 20%"
  std::string scalingNote;                 // bands scaled to R1s apart: how far, and what it does; or empty
};

// The model's equaliser for `asked`, its refusal told as an InputError.
ShownEqualiser equaliserOrRefuse(const Arguments& args, const EqualiserArguments& asked);

// The warnings of values far from those of audio circuits, and of bands that act as one.
void noteEqualiserWarnings(const Arguments& args, const EqualiserArguments& asked, const Equaliser& eq,
                           Warnings& warnings);

// "no band at '3k'; the bands are 31.5 Hz, 63 Hz, ...", after `what` names the argument.
std::string noBandText(const std::string& what, const std::string& text, const std::vector<double>& nominals);

// The heading of every answer of `eq`: the bands, the stage, the range
// chosen; each line within `width` columns.
void writeEqualiserHeader(std::ostream& out, const ShownEqualiser& shown, std::size_t width = 80);

// "Stage: RIN 3.3 kΩ, RFB 3.3 kΩ, pots 10 kΩ linear, ideal op-amps"
std::string stageLine(const Equaliser& eq);

// The cells of a terminal plot: --width and --height, or the terminal's.
report::PlotCells readPlotCells(const Arguments& args, World& world);

// A frequency as a label shows it: "31.5 Hz", "1 kHz".
std::string centreText(double frequency);

}  // namespace design::cli
