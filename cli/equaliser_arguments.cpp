// gyrator eq's arguments, read in one pass into the model's request: the
// bands, the stage, the settings and the sweep.

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/band_set.hpp"
#include "cli/equaliser.hpp"
#include "cli/opamp_choice.hpp"
#include "cli/part_ranges.hpp"
#include "cli/parts_file.hpp"
#include "cli/shared_options.hpp"
#include "cli/value_text.hpp"
#include "report/quantity.hpp"

namespace design::cli {

namespace {

// One value serves both RIN and RFB, so the two are equal unless an option changes one of them.
constexpr double defaultResistor = 3300;
constexpr double defaultPot = 10000;
constexpr std::size_t mostBands = 64;  // sixth-octave bands over the audio range are 61
constexpr std::size_t mostPoints = 20000;
constexpr std::size_t mostSettings = 16;

}  // namespace

// Kept outside the unnamed namespace, so other source files can write a centre frequency in the
// same form.
std::string centreText(double f) { return compact(f, report::Unit::hertz); }

namespace {

// ±12, 12, 12dB, +-12 dB: a range in decibels above zero.
double readRange(const Arguments& args) {
  // The option must be present: its text is read without a test, and readStage calls this after
  // checking for it.
  std::string text = *args.text("range");
  // The lone plus comes last on purpose. Taken first, it would turn +-12 into -12, which is
  // refused below. As ordered, "+-12 dB" loses the prefix, then the unit, then the space, and
  // leaves 12.
  for (const std::string prefix : {"\u00b1", "+-", "+/-", "+"})
    if (text.starts_with(prefix)) text = text.substr(prefix.size());
  for (const std::string suffix : {"dB", "db", "DB"}) {
    if (text.ends_with(suffix)) text = text.substr(0, text.size() - suffix.size());
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  const std::optional<double> db = report::parseQuantity(text, report::Unit::none);
  constexpr double mostDecibels = 60;
  // The comparisons are negated so that a value that is not a number is refused too. 0 is refused
  // and 60 is accepted.
  if (!db || !(*db > 0) || !(*db <= mostDecibels))
    throw InputError(args.quoted("range") + ": expected a boost and cut in dB above zero, up to 60, such as 12",
                     {"range"});
  return *db;
}

// The bands of the operands, with their Q, resistors and parts.
void readPlannedBands(const Arguments& args, EqualiserArguments& asked) {
  const BandSet set = readBandSet(args);
  const QChoice q = readBandQ(args, set);
  const Resistors r = readResistors(args);
  std::optional<PartRanges> ranges = readPartRanges(args);
  const PartChoice choice = readPartChoice(args, r, ranges);
  // The count is checked after the options are read, so a mistake in an option is reported ahead
  // of too many bands.
  if (set.centres.size() > mostBands) {
    throw InputError("an equaliser of " + std::to_string(set.centres.size()) + " bands: this mode takes up to " +
                     std::to_string(mostBands));
  }
  asked.request.bands = PlannedBands{set.centres, q.q, r.r1, r.r2, choice, ranges};
  asked.bands.title = set.title + ": " + qLabel(q) + ", " +
                      (ranges ? scaledResistorsText(r, *ranges)
                              : "R1 " + compact(r.r1, report::Unit::ohm) + ", R2 " + compact(r.r2, report::Unit::ohm));
  asked.bands.q = q;
  asked.bands.isoCentres = set.spacing.has_value();
}

// The bands of --parts, with their parts.
void readFileBands(const Arguments& args, World& world, EqualiserArguments& asked) {
  // A parts file settles the bands and their parts by itself, so operands and the options that
  // would choose parts are refused rather than ignored. A new option of that kind has to join the
  // list below.
  refuseOperands(args);
  for (const std::string_view name : {"q", "octaves", "series", "round-resistors", "resistor-series", "r1-min",
                                      "r1-max", "r1", "r2", "c-min", "c-max", "r-min", "r-max"}) {
    if (args.has(name)) {
      throw InputError("option '" + args.spelled(name) + "' does not go with '" + args.spelled("parts") +
                           "': the parts come from the file",
                       {name, "parts"});
    }
  }
  const std::string path = *args.text("parts");
  const FileToRead file = world.openForReading(path);
  // There may be no stream at all or one that has already failed. Both are refused alike, with the
  // reason added when there is one.
  if (!file.stream || !*file.stream) {
    throw InputError(args.quoted("parts") + ": cannot read the file" + (file.whyNot.empty() ? "" : ": " + file.whyNot),
                     {"parts"});
  }
  GivenBands bands = readPartsFile(*file.stream, path);
  if (bands.bands.size() > mostBands) {
    throw InputError(path + ": " + std::to_string(bands.bands.size()) + " bands; this mode takes up to " +
                     std::to_string(mostBands));
  }
  // The bands are moved into the request, so their count has to be checked before this.
  asked.request.bands = std::move(bands);
  asked.bands.title = "Bands of " + path;
  asked.bands.file = path;
}

Taper readTaper(const Arguments& args) {
  const std::optional<std::string> taper = args.text("taper");
  if (!taper) return Taper::linear;
  const std::optional<Taper> t = findTaper(*taper);
  if (!t) throw InputError(args.quoted("taper") + ": expected linear, log or w", {"taper"});
  return *t;
}

// RIN, RFB, the pots, the op-amps and the pots' law; or a range that chooses RIN and RFB.
StageRequest readStage(const Arguments& args) {
  // A range leads to RIN and RFB being chosen, so a typed value for either would conflict. If both
  // are typed, the message names rin.
  if (args.has("range") && (args.has("rin") || args.has("rfb"))) {
    throw InputError("option '" + args.spelled("range") + "' chooses RIN and RFB: it does not go with '" +
                         args.spelled(args.has("rin") ? "rin" : "rfb") + "'",
                     {"range", args.has("rin") ? "rin" : "rfb"});
  }
  StageRequest stage;
  stage.rin = args.positive("rin", report::Unit::ohm, defaultResistor);
  stage.rfb = args.positive("rfb", report::Unit::ohm, defaultResistor);
  stage.pot = args.positive("pot", report::Unit::ohm, defaultPot);
  stage.opAmp = readOpAmp(args);
  stage.taper = readTaper(args);
  if (args.has("range")) stage.range = readRange(args);
  // The pot holds 10000 both by default and when 10k is typed. This flag keeps the two apart, so
  // that a typed pot is not replaced by a chosen one.
  stage.choosePot = !args.has("pot");
  return stage;
}

// The position of one slider: a travel from 0 to 1, a percentage, or a
// word; none for flat, the middle of the track.
std::optional<double> readTravel(const std::string& text, const std::string& what) {
  if (text == "boost") return 1;
  if (text == "cut") return 0;
  if (text == "flat") return std::nullopt;
  const bool percent = text.ends_with('%');
  const std::optional<double> value =
      report::parseQuantity(percent ? text.substr(0, text.size() - 1) : text, report::Unit::none);
  // Text that cannot be read becomes NAN, which fails the range test below and meets the same
  // refusal as 1.2 or -5%. A percentage is divided by 100, so 75% gives 0.75.
  const double travel = value ? *value / (percent ? 100 : 1) : NAN;
  if (!(travel >= 0 && travel <= 1)) {
    throw InputError(what +
                         ": a slider's travel runs from 0 (full cut) to 1 (full boost), or 0% to 100%; "
                         "also boost, flat or cut, for all or for bands as FREQUENCY=TRAVEL (1k=boost)",
                     {"set"});
  }
  return travel;
}

// One --set: a travel for all, or bands by their frequency, apart by commas.
SettingRequest readSetting(const std::string& text, SettingAsked& asked) {
  // The option's text is kept for messages and copied into asked. Without an equals sign the whole
  // text is one travel for all bands, and the list of sliders stays empty.
  const std::string what = "--set '" + text + "'";
  asked.text = text;
  if (text.find('=') == std::string::npos) return SettingRequest{readTravel(text, what), {}};
  SettingRequest s;
  std::size_t start = 0;
  // Walks the items between commas: 1k=boost,2k=25% gives 1k with travel 1, then 2k with travel
  // 0.25. A trailing comma leaves an empty last item, which has no equals sign and is refused.
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos) {
      throw InputError(what + ": expected bands as FREQUENCY=TRAVEL, such as 1k=boost or 1k=0.75, apart by commas",
                       {"set"});
    }
    const std::string frequency = item.substr(0, equals);
    // An unreadable frequency is not refused here: it goes into the request without a value. Its
    // typed text is stored at the same index in asked.frequencies, so the two lists must grow
    // together.
    s.sliders.push_back(SliderRequest{report::parseQuantity(frequency, report::Unit::hertz),
                                      readTravel(item.substr(equals + 1), what)});
    asked.frequencies.push_back(frequency);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return s;
}

// The defaults apply when no --set is given, and they pass through the same parser as typed
// settings.
void readSettings(const Arguments& args, EqualiserArguments& asked, const std::vector<std::string>& defaults) {
  std::vector<std::string> texts = args.texts("set");
  if (texts.empty()) texts = defaults;
  if (texts.size() > mostSettings) {
    throw InputError(
        std::to_string(texts.size()) + " settings: this mode takes up to " + std::to_string(mostSettings) + " at once");
  }
  for (const std::string& text : texts) {
    SettingAsked setting;
    // This call also fills setting, so it must come before the move below. Both lists gain one
    // entry per text and stay matched by index.
    asked.request.settings.push_back(readSetting(text, setting));
    asked.settings.push_back(std::move(setting));
  }
}

// The starting values come from Sweep itself and remain where an option is absent.
Sweep readSweep(const Arguments& args) {
  Sweep sweep;
  sweep.from = args.positive("from", report::Unit::hertz, sweep.from);
  sweep.to = args.positive("to", report::Unit::hertz, sweep.to);
  sweep.points = static_cast<std::size_t>(readCount(args, "points", 2, mostPoints).value_or(sweep.points));
  // The ends are compared after both are read, since one typed end can cross the default of the
  // other. The message quotes --to if it was given, otherwise --from, and shows both values in
  // use.
  if (!(sweep.to > sweep.from)) {
    throw InputError(args.quoted(args.has("to") ? "to" : "from") + ": expected --to above --from (here " +
                         centreText(sweep.from) + " to " + centreText(sweep.to) + ")",
                     {"from", "to"});
  }
  return sweep;
}

}  // namespace

// As travels these are 1, no value and 0: full boost, the middle of the track and full cut.
std::vector<std::string> defaultSettings() { return {"boost", "flat", "cut"}; }

// The bands are read first, then the stage, the settings and the sweep, so with several mistakes
// the earliest in that order is the one reported. The settings passed in are used only if the user
// gave none.
EqualiserArguments readEqualiserArguments(const Arguments& args, World& world,
                                          const std::vector<std::string>& settings) {
  EqualiserArguments asked;
  if (args.has("parts")) readFileBands(args, world, asked);
  else readPlannedBands(args, asked);
  asked.request.stage = readStage(args);
  readSettings(args, asked, settings);
  asked.request.sweep = readSweep(args);
  return asked;
}

}  // namespace design::cli
