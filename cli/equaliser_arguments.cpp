// gyrator eq's arguments: the bands, the stage, the settings and the sweep.

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "cli/equaliser.hpp"
#include "model/figures.hpp"
#include "cli/parts_file.hpp"

namespace design::cli {

namespace {

constexpr double defaultResistor = 3300;
constexpr double defaultPot = 10000;
constexpr std::size_t mostBands = 64;  // sixth-octave bands over the audio range are 61
constexpr std::size_t mostPoints = 20000;
constexpr std::size_t mostSettings = 16;

}  // namespace

// A whole number from `least` to `most`.
std::optional<std::size_t> readCount(const Arguments& args, std::string_view name, std::size_t least,
                                     std::size_t most) {
  const std::optional<std::string> text = args.text(name);
  if (!text) return std::nullopt;
  std::size_t value = 0;
  bool whole = !text->empty() && text->size() < 10;
  for (const char c : *text) {
    whole = whole && c >= '0' && c <= '9';
    if (whole) value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  if (!whole || value < least || value > most) {
    throw InputError(args.quoted(name) + ": expected a whole number from " + std::to_string(least) + " to " +
                     std::to_string(most));
  }
  return value;
}

namespace {

// ±12, 12, 12dB, +-12 dB: a range in decibels above zero.
double readRange(const Arguments& args) {
  std::string text = *args.text("range");
  for (const std::string prefix : {"\u00b1", "+-", "+/-", "+"})
    if (text.starts_with(prefix)) text = text.substr(prefix.size());
  for (const std::string suffix : {"dB", "db", "DB"}) {
    if (text.ends_with(suffix)) text = text.substr(0, text.size() - suffix.size());
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  const std::optional<double> db = report::parseQuantity(text, report::Unit::none);
  constexpr double mostDecibels = 60;
  if (!db || !(*db > 0) || !(*db <= mostDecibels))
    throw InputError(args.quoted("range") + ": expected a boost and cut in dB above zero, up to 60, such as 12");
  return *db;
}

}  // namespace

std::string centreText(double f) { return compact(f, report::Unit::hertz); }

namespace {

// The bands and their parts: planned from the operands, or read from a file.
struct Bands {
  std::string title;
  std::vector<StageBand> ideal;
  std::vector<StageBand> standard;  // empty without standard parts
  std::string seriesName;
  std::string capacitorSeries;      // the standard C1 and C2 from it
  std::string resistorSeries;       // R1 and R2 from it (-R, -r); empty: as given
};

Bands plannedBands(const Arguments& args, UnusualValues& unusual) {
  const BandSet set = readBandSet(args);
  const QChoice q = readBandQ(args, set);
  const Resistors r = readResistors(args);
  const PartChoice choice = readPartChoice(args, r);
  if (args.has("q") || args.has("octaves")) noteUnusualQ(unusual, q);
  unusual.noteResistors(args, r);
  if (!set.spacing) {
    for (const BandCentre& c : set.centres)
      unusual.note("the centre frequency", c.exact, usualFrequencies, "band " + centreText(c.nominal));
  }
  if (set.centres.size() > mostBands) {
    throw InputError("an equaliser of " + std::to_string(set.centres.size()) + " bands: this mode takes up to " +
                     std::to_string(mostBands));
  }
  Bands bands;
  bands.title = set.title + ": " + qLabel(q) + ", R1 " + compact(r.r1, report::Unit::ohm) + ", R2 " + compact(r.r2, report::Unit::ohm);
  if (choice.capacitors) {
    bands.seriesName = seriesLabel(choice);
    bands.title += ", parts from " + bands.seriesName;
    bands.capacitorSeries = choice.capacitors->name;
    if (const std::optional<Series> resistors = resistorSeries(choice)) bands.resistorSeries = resistors->name;
  }
  const BandPlanner planner(PlanRequest{q.q, r.r1, r.r2, choice, std::nullopt});
  for (std::size_t i = 0; i < set.centres.size(); ++i) {
    const BandCentre& centre = set.centres[i];
    const BandPlan plan = planOrRefuse(planner, centre.exact, "band " + centreText(centre.nominal), q.asked(), i);
    bands.ideal.push_back(StageBand{centre.nominal, centre.exact, plan.ideal});
    if (!choice.capacitors) continue;
    if (!plan.standard) {
      throw InputError("band " + centreText(centre.nominal) + ": no standard parts from " + bands.seriesName +
                       " give it a resonance");
    }
    bands.standard.push_back(StageBand{centre.nominal, centre.exact, plan.standard->parts});
  }
  return bands;
}

Bands fileBands(const Arguments& args, World& world) {
  refuseOperands(args);
  for (const std::string_view name :
       {"q", "octaves", "series", "round-resistors", "resistor-series", "r1-min", "r1-max", "r1", "r2"}) {
    if (args.has(name)) {
      throw InputError("option '" + args.spelled(name) + "' does not go with '" + args.spelled("parts") +
                       "': the parts come from the file");
    }
  }
  const std::string path = *args.text("parts");
  const std::unique_ptr<std::istream> in = world.openForReading(path);
  if (!in || !*in) throw InputError(args.quoted("parts") + ": cannot read the file");
  const PartsFile file = readPartsFile(*in, path);
  if (file.bands.size() > mostBands) {
    throw InputError(path + ": " + std::to_string(file.bands.size()) + " bands; this mode takes up to " +
                     std::to_string(mostBands));
  }
  Bands bands;
  bands.title = "Bands of " + path;
  if (file.series) {
    bands.resistorSeries = file.resistorSeries.value_or("");
    bands.seriesName = *file.series;
    // Named as the plan names them: "E12/E96" for resistors of their own series.
    if (!bands.resistorSeries.empty() && bands.resistorSeries != *file.series) bands.seriesName += "/" + bands.resistorSeries;
    bands.title += ", parts from " + bands.seriesName;
    bands.capacitorSeries = *file.series;
  }
  for (std::size_t i = 0; i < file.bands.size(); ++i) {
    const FileBand& b = file.bands[i];
    const std::optional<Response> response = respond(b.ideal);
    if (!b.frequency && !response) {
      throw InputError(path + ": band " + std::to_string(i + 1) + " has no frequency_hz and its parts give no resonance");
    }
    const double centre = b.frequency ? *b.frequency : response->frequency;
    const double nominal = b.nominal.value_or(centre);
    bands.ideal.push_back(StageBand{nominal, centre, b.ideal});
    if (b.standard) bands.standard.push_back(StageBand{nominal, centre, *b.standard});
  }
  return bands;
}

// The position of one slider: a travel from 0 to 1, a percentage, or a
// word; none for flat, the middle of the track.
std::optional<double> readTravel(const std::string& text, const std::string& what) {
  if (text == "boost") return 1;
  if (text == "cut") return 0;
  if (text == "flat") return std::nullopt;
  const bool percent = text.ends_with('%');
  const std::optional<double> value = report::parseQuantity(percent ? text.substr(0, text.size() - 1) : text, report::Unit::none);
  const double travel = value ? *value / (percent ? 100 : 1) : NAN;
  if (!(travel >= 0 && travel <= 1)) {
    throw InputError(what + ": a slider's travel runs from 0 (full cut) to 1 (full boost), or 0% to 100%; "
                     "also boost, flat or cut, for all or for bands as FREQUENCY=TRAVEL (1k=boost)");
  }
  return travel;
}

std::string travelText(const std::optional<double>& travel) {
  if (!travel) return "flat";
  if (*travel == 1) return "boost";
  if (*travel == 0) return "cut";
  return "at " + report::plainNumber(*travel * 100, 6) + "%";
}

}  // namespace

std::size_t findBand(const std::vector<StageBand>& bands, const std::string& text, const std::string& what) {
  const std::optional<double> f = report::parseQuantity(text, report::Unit::hertz);
  if (f) {
    for (std::size_t i = 0; i < bands.size(); ++i) {
      if (std::fabs(bands[i].nominal / *f - 1) < 1e-6) return i;
    }
  }
  std::string list;
  for (std::size_t i = 0; i < bands.size() && i < 12; ++i) list += (i ? ", " : "") + centreText(bands[i].nominal);
  if (bands.size() > 12) list += ", ...";
  throw InputError(what + ": no band at '" + text + "'; the bands are " + list);
}

namespace {

Setting readSetting(const std::string& text, const std::vector<StageBand>& bands) {
  const std::string what = "--set '" + text + "'";
  Setting s{"", std::vector<std::optional<double>>(bands.size())};
  if (text.find('=') == std::string::npos) {
    const std::optional<double> travel = readTravel(text, what);
    std::fill(s.travel.begin(), s.travel.end(), travel);
    s.label = travel ? "all " + travelText(travel) : "flat";
    return s;
  }
  std::vector<bool> named(bands.size());
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos) {
      throw InputError(what + ": expected bands as FREQUENCY=TRAVEL, such as 1k=boost or 1k=0.75, apart by commas");
    }
    const std::size_t band = findBand(bands, item.substr(0, equals), what);
    if (named[band]) throw InputError(what + ": the " + centreText(bands[band].nominal) + " band is set twice");
    named[band] = true;
    s.travel[band] = readTravel(item.substr(equals + 1), what);
    s.label += (s.label.empty() ? "" : ", ") + centreText(bands[band].nominal) + " " + travelText(s.travel[band]);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return s;
}

std::vector<Setting> readSettings(const Arguments& args, const std::vector<StageBand>& bands) {
  std::vector<std::string> texts = args.texts("set");
  if (texts.empty()) texts = {"boost", "flat", "cut"};
  if (texts.size() > mostSettings) {
    throw InputError(std::to_string(texts.size()) + " settings: this mode takes up to " + std::to_string(mostSettings) +
                     " at once");
  }
  std::vector<Setting> settings;
  for (const std::string& text : texts) settings.push_back(readSetting(text, bands));
  return settings;
}

Sweep readSweep(const Arguments& args) {
  Sweep sweep;
  sweep.from = args.positive("from", report::Unit::hertz, sweep.from);
  sweep.to = args.positive("to", report::Unit::hertz, sweep.to);
  sweep.points = readCount(args, "points", 2, mostPoints).value_or(sweep.points);
  if (!(sweep.to > sweep.from)) {
    throw InputError(args.quoted(args.has("to") ? "to" : "from") + ": expected --to above --from (here " +
                     centreText(sweep.from) + " to " + centreText(sweep.to) + ")");
  }
  return sweep;
}

OpAmp readOpAmp(const Arguments& args) { return OpAmp{args.positive("gbw", report::Unit::hertz), 1e5}; }

// Whether the stage's gain, at the ends of the sweep and at every band's
// centre with all sliders at either end or flat, is a number the arithmetic
// holds: values far beyond those of audio circuits can take it out of range.
bool withinRange(const Stage& stage, const Sweep& sweep) {
  std::vector<double> frequencies{sweep.from, sweep.to};
  for (const StageBand& band : stage.bands) frequencies.push_back(band.centre);
  for (const double x : {0.0, 0.5, 1.0}) {
    const std::vector<double> wipers(stage.bands.size(), x);
    for (const double f : frequencies) {
      const double db = decibels(stageGain(stage, wipers, f));
      if (!std::isfinite(db)) return false;
    }
  }
  return true;
}

// Bands so close that their branches are one band: at the same frequency, or
// nearer each other than a tenth of the narrower one's width at 3 dB. Each
// such pair of neighbours is told, the first few of them.
void noteSameBands(const std::vector<StageBand>& bands, Warnings& warnings) {
  std::vector<std::size_t> order(bands.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return bands[a].centre < bands[b].centre; });
  // Each band's width at 3 dB, worked out once: a band is in two pairs.
  std::vector<double> widths(bands.size());
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const std::optional<Response> r = respond(bands[i].parts);
    widths[i] = r && r->q ? bands[i].centre / *r->q : 0.0;
  }
  constexpr std::size_t mostTold = 3;
  std::size_t pairs = 0;
  for (std::size_t k = 1; k < order.size(); ++k) {
    const std::size_t i = std::min(order[k - 1], order[k]);
    const std::size_t j = std::max(order[k - 1], order[k]);
    const StageBand& a = bands[i];
    const StageBand& b = bands[j];
    const double apart = std::fabs(b.centre - a.centre);
    const bool same = a.nominal == b.nominal || apart == 0;
    if (!same && !(apart < 0.1 * std::min(widths[i], widths[j]))) continue;
    if (++pairs > mostTold) continue;
    const std::string which = "bands " + std::to_string(i + 1) + " and " + std::to_string(j + 1);
    if (same) {
      warnings.push_back(which + " are both at " + centreText(a.nominal) +
                         ": their branches act as one band, and --set and --band name only the first");
    } else {
      warnings.push_back(which + " (" + centreText(a.nominal) + " and " + centreText(b.nominal) + ") lie " +
                         report::formatPlain(apart / std::min(a.centre, b.centre) * 100, 2) +
                         "% apart, within a tenth of their width at 3 dB: their branches act as one band");
    }
  }
  if (pairs > mostTold) {
    warnings.push_back(std::to_string(pairs - mostTold) +
                       (pairs - mostTold == 1 ? " more pair of bands acts as one band" : " more pairs of bands act as one band each"));
  }
}

}  // namespace

Equaliser readEqualiser(const Arguments& args, Warnings& warnings, World& world) {
  UnusualValues unusual;
  const Bands bands = args.has("parts") ? fileBands(args, world) : plannedBands(args, unusual);
  Equaliser eq;
  eq.title = bands.title;
  eq.capacitorSeries = bands.capacitorSeries;
  eq.resistorSeries = bands.resistorSeries;
  if (args.has("range") && (args.has("rin") || args.has("rfb"))) {
    throw InputError("option '" + args.spelled("range") + "' chooses RIN and RFB: it does not go with '" +
                     args.spelled(args.has("rin") ? "rin" : "rfb") + "'");
  }
  const double rin = args.positive("rin", report::Unit::ohm, defaultResistor);
  const double rfb = args.positive("rfb", report::Unit::ohm, defaultResistor);
  const double pot = args.positive("pot", report::Unit::ohm, defaultPot);
  const OpAmp opAmp = readOpAmp(args);
  eq.stages.push_back(Stage{"ideal", rin, rfb, pot, opAmp, bands.ideal});
  if (!bands.standard.empty()) eq.stages.push_back(Stage{bands.seriesName, rin, rfb, pot, opAmp, bands.standard});
  if (const std::optional<std::string> taper = args.text("taper")) {
    const std::optional<Taper> t = findTaper(*taper);
    if (!t) throw InputError(args.quoted("taper") + ": expected linear, log or w");
    eq.taper = *t;
  }
  if (args.has("range")) {
    const double db = readRange(args);
    // The parts that will be built: the standard ones when there are some.
    const Stage& built = eq.stages.back();
    const std::optional<double> givenPot = args.positive("pot", report::Unit::ohm);
    const std::optional<RangeStage> chosen = stageForRange(built, db, givenPot);
    if (!chosen && givenPot) {
      throw InputError(args.quoted("range") + ": with pots of " + compact(pot, report::Unit::ohm) +
                       " no RIN = RFB reaches it; the most they give is \u00b1" + report::formatPlain(largestRange(built)) +
                       " dB: choose a larger --pot or a smaller range");
    }
    if (!chosen) {
      Stage largest = built;
      largest.pot = largestUsualPot;
      throw InputError(args.quoted("range") + ": no pot up to 1 M\u03a9 reaches it with RIN = RFB a quarter of the "
                       "pot or less; the most a 1 M\u03a9 pot gives is \u00b1" + report::formatPlain(largestRange(largest)) +
                       " dB: choose a smaller range, a larger R1 or a larger Q");
    }
    const std::optional<double> r = chosen->resistor;
    // RIN and RFB are bought with the bands' resistors: from their series
    // (-R, -r), else from E24, as metal-film resistors come at least.
    const Series series = findSeries(bands.resistorSeries).value_or(*findSeries("E24"));
    const Neighbours n = neighbours(series, *r);
    const auto rangeWith = [&](double standard) {
      Stage rounded = built;
      rounded.rin = rounded.rfb = standard;
      rounded.pot = chosen->pot;
      return weakestBoost(rounded);
    };
    // The nearer neighbour, unless only the other one still reaches the range.
    const bool belowNearer = std::fabs(std::log(n.below / *r)) < std::fabs(std::log(n.above / *r));
    double standard = belowNearer ? n.below : n.above;
    double standardDb = rangeWith(standard);
    if (standardDb < db) {
      const double other = belowNearer ? n.above : n.below;
      if (const double otherDb = rangeWith(other); otherDb >= db) {
        standard = other;
        standardDb = otherDb;
      }
    }
    eq.range = RangeChoice{db, *r, chosen->pot, !givenPot, std::string(series.name), standard, standardDb};
    for (Stage& s : eq.stages) {
      s.rin = s.rfb = *r;
      s.pot = chosen->pot;
    }
  }
  eq.settings = readSettings(args, bands.ideal);
  eq.sweep = readSweep(args);
  for (const auto& [name, value] : {std::pair{"rin", eq.stages.front().rin}, std::pair{"rfb", eq.stages.front().rfb},
                                    std::pair{"pot", eq.stages.front().pot}}) {
    if (args.has(name)) unusual.noteResistor(args, name, value);  // with the hint that m is milli
    else unusual.note("--" + std::string(name), value, usualResistors);
  }
  if (const std::optional<double> gbw = eq.stages.front().opAmp.gbw) unusual.note(args.quoted("gbw"), *gbw, usualGainBandwidths);
  for (const std::string_view name : {"from", "to"}) {
    if (args.has(name)) unusual.note(args.quoted(name), name == "from" ? eq.sweep.from : eq.sweep.to, usualSweeps);
  }
  for (const Stage& stage : eq.stages) {
    if (!withinRange(stage, eq.sweep)) {
      throw InputError("the stage's response would lie beyond the range of the arithmetic (about 1e\u00b1300); "
                       "choose values nearer those of audio circuits");
    }
  }
  unusual.tell(warnings);
  noteSameBands(bands.ideal, warnings);
  return eq;
}

}  // namespace design::cli
