// gyrator eq: the whole equaliser, every band's slider in one op-amp stage.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/built_stage.hpp"
#include "cli/command.hpp"
#include "cli/equaliser.hpp"
#include "cli/fit.hpp"
#include "cli/node_views.hpp"
#include "cli/noise_view.hpp"
#include "cli/opamp_choice.hpp"
#include "cli/part_ranges.hpp"
#include "cli/plan_records.hpp"
#include "cli/shared_options.hpp"
#include "cli/taper_view.hpp"
#include "cli/value_text.hpp"
#include "model/figures.hpp"
#include "model/opamps.hpp"
#include "report/netlist.hpp"
#include "report/plot.hpp"
#include "report/svg_plot.hpp"
#include "report/terminal_plot.hpp"

namespace design::cli {

namespace {

// The text is wrapped by hand, since adjacent literals join into one string with nothing added
// between them; the empty line at its end sets it apart from whatever is printed next.
constexpr std::string_view eqAbout =
    "Usage: gyrator eq (octave | third | FREQUENCY... | --parts FILE) [OPTION]...\n"
    "The whole graphic equaliser: each band's branch hangs from the wiper of a\n"
    "slider pot between the two inputs of one op-amp stage (the source through\n"
    "RIN into +, the output through RFB into -). The stage's gain in dB and\n"
    "phase for the slider settings asked for, the figures of every band at full\n"
    "boost and cut, the slider law, a plot, an SVG picture and a SPICE netlist.\n"
    "\n";

constexpr std::string_view eqExamples =
    "Examples: gyrator eq octave -s E24\n"
    "          gyrator eq octave -s E24 --show plot --set boost --set 1k=boost\n"
    "          gyrator eq third --range 12 --gbw 3M --svg third.svg\n"
    "          gyrator eq --parts parts.csv --show response --csv\n"
    "          gyrator eq octave -s E12 -r E96 --channels 2 --show parts --schematic eq.svg\n"
    "          gyrator eq octave -s E24 --target room.txt --flatten --fit-level\n";

// Borrows the option groups for Q, resistors, series and ranges from the shared builders and adds
// only --parts of its own, so a change to a shared group shows up here without an edit.
std::vector<Option> bandOptions() {
  return joined({qOptions("", "(default: -b\u00a01 for octave, -b\u00a01/3 for third)"),
                 resistorOptions(),
                 seriesOptions(),
                 rangeOptions(),
                 {{"parts", 0, "FILE",
                   "the bands' parts from the CSV that 'gyrator bands --csv' wrote (columns by name: c1_f, c2_f, "
                   "r1_ohm, r2_ohm; nominal_hz, frequency_hz and std_* too)"}}});
}

// The names here are the keys the rest of the command looks options up by, such as "supply" in
// runEq, so renaming one means changing its lookups too.
std::vector<Option> stageOptions() {
  return {{"rin", 0, "R", "RIN, from the source to the + input", "3.3k"},
          {"rfb", 0, "R", "RFB, from the output to the - input", "3.3k"},
          {"pot", 0, "R", "each slider pot, end to end", "10k"},
          {"range", 0, "DB",
           "instead of --rin and --rfb: RIN = RFB (and, without --pot, the pots) chosen so that every band boosts "
           "and cuts at least DB, the others flat (e.g. 12)"},
          {"taper", 0, "T",
           "the pots' law: linear (the default), log (audio, 10% of the track at half travel) or w (two audio "
           "halves)"},
          {"opamp", 0, "NAME",
           "the op-amp of the stage and of every follower, by name: TL072, TL074, NE5532, OPA2134, LM4562 or "
           "generic (a 741-class part); its gain-bandwidth and DC gain for the response, its noise for --show noise"},
          {"gbw", 0, "F",
           "instead of --opamp: a bare single-pole op-amp of this gain-bandwidth product (DC gain 100 dB), no noise "
           "of its own (default: ideal op-amps)"},
          {"supply", 0, "V",
           "the op-amps' supply, \u00b1V: for --show headroom (the part's own swing from its rails; for ideal and "
           "bare op-amps taken as 1.5 V), and the ratings on the parts list and the rails of the schematic",
           "15"}};
}

// An entry with an empty description, such as --to or --r-tolerance, is covered by the text of the
// entry just before it, so such pairs have to stay next to each other. From noiseOptions() only
// the first entry is taken, which needs that list to be non-empty; it is copied before the
// temporary list goes away.
std::vector<Option> viewOptions() {
  return {
      {"show", 0, "WHAT",
       "figures (the default): each band's boost and cut at its centre, alone and with the others flat, its "
       "peak, Q and drift, the ripple with all at full boost; response: gain and phase at every frequency; law: "
       "the gain at each band's centre over the travel for each taper; taper: which taper spreads each band's boost "
       "and cut most evenly over the travel, measured, and why; plot: the response in the terminal; "
       "netlist: the circuit for SPICE (ngspice); parts: the parts list of the stage that is built, to order from: "
       "each part's type, rating and tolerance, the op-amp packages and their decoupling; noise: the noise "
       "at the output from --from to --to, flat and A-weighted, each source's share and the signal-to-noise "
       "ratio; noise-density: its density at every frequency; noise-plot: that in the terminal; headroom: each "
       "op-amp output's largest gain over the input, the largest input before one leaves its swing on --supply "
       "and the slew rate it needs, at the settings and at the worst; headroom-plot: those gains in the terminal; "
       "impedance: what the stage puts on its source, over the sweep, and its lowest. With --target: fit (the "
       "default), response or plot"},
      {"channels", 0, "N",
       "the parts list's quantities for N channels (2 for stereo), the pots N-gang; the schematic notes it"},
      {"c-tolerance", 0, "P",
       "the capacitors' and the resistors' tolerance in per cent on the parts list and the schematic (default 5 "
       "and 1)"},
      {"r-tolerance", 0, "P", ""},
      {"schematic", 0, "FILE",
       "also write the schematic of the stage that is built as an SVG picture, with the parts list's references "
       "and values"},
      {"schematic-bands", 0, "HOW",
       "all (the default): every band drawn; one: the first drawn and a table of every band's parts"},
      {"set", 0, "SETTING",
       "the sliders for response, plot, netlist, the noise views, headroom, impedance and --svg; may be given "
       "again for more curves. flat, boost, cut, a travel for all (0.75 or 75%), or bands by their frequency: "
       "1k=boost, 1k=1,250=0.2, 4k=cut (others flat). Travel: 0 full cut, 1 full boost, through the taper; flat: "
       "the middle of the track (default: boost, flat and cut; flat for the noise, headroom and impedance)"},
      {"band", 0, "F", "the figures and the law of this band only"},
      {"from", 0, "F", "the frequencies of the response (default 20 to 20k)"},
      {"to", 0, "F", ""},
      {"points", 0, "N", "how many, log-spaced", "200"},
      {"svg", 0, "FILE",
       "also write the response as an SVG picture (the noise density, with a noise view; the op-amp outputs' "
       "gains, with --show headroom or headroom-plot)"},
      {"width", 0, "N", "the plot's width in columns (default: the terminal's)"},
      {"height", 0, "N", "the plot's height in lines", "20"},
      noiseOptions().front()};
}

// Built on the first call and kept for the life of the program, so the reference handed out stays
// valid and later calls cost nothing. The order of the groups here is their order in the joined
// list.
const std::vector<Option>& eqOptions() {
  static const std::vector<Option> options =
      joined({headed("The bands, as 'gyrator bands' plans them:", bandOptions()), headed("The stage:", stageOptions()),
              headed("What to show:", viewOptions()), headed("Fitting the sliders to a target:", fitOptions()),
              formatOptions()});
  return options;
}

// The three noise names share the single value noise; which of them was asked for is kept apart,
// in the NoiseView that runEq reads. A new view needs a value here, a name in readView and a case
// in the switch of runEq.
enum class View { figures, response, law, plot, netlist, parts, taper, noise, headroom, headroomPlot, impedance };

// Turns the text of --show into a View, with figures when the option is absent. It runs only when
// no target is given, because a target has its own set of names, "fit" among them, which would be
// refused here.
View readView(const Arguments& args) {
  const std::string name = args.text("show").value_or("figures");
  if (name == "figures") return View::figures;
  if (name == "response") return View::response;
  if (name == "law") return View::law;
  if (name == "plot") return View::plot;
  if (name == "netlist") return View::netlist;
  if (name == "parts") return View::parts;
  if (name == "taper") return View::taper;
  // noiseViewNamed owns the spelling of the noise views, so their names are not repeated as
  // comparisons here. The message below does list them by hand and has to be kept in step.
  if (noiseViewNamed(name)) return View::noise;
  if (name == "headroom") return View::headroom;
  if (name == "headroom-plot") return View::headroomPlot;
  if (name == "impedance") return View::impedance;
  throw InputError(args.quoted("show") +
                       ": expected figures, response, law, plot, netlist, parts, taper, noise, noise-density, "
                       "noise-plot, headroom, headroom-plot or impedance",
                   {"show"});
}

// A missing Q becomes the word "none", so that a table cell is not left blank and is not mistaken
// for a zero.
std::string qText(const std::optional<double>& q, int digits) { return q ? report::formatPlain(*q, digits) : "none"; }

std::string hertzText(const std::optional<double>& f) {
  return f ? report::formatQuantity(*f, report::Unit::hertz) : "none";
}

}  // namespace

// Decibels to a hundredth, with their sign: "+12.46", "-3.10", "0.00".
std::string dbText(double db) {
  char text[32];
  // Rounding comes before the test for zero, so that a tiny negative value loses its sign: -0.004
  // gives round(-0.4) = -0, which equals 0 and prints as "0.00" and not "-0.00". A value of 12.456
  // becomes 1246 / 100 and prints as "+12.46".
  const double shown = std::round(db * 100) / 100;
  std::snprintf(text, sizeof text, shown == 0 ? "%.2f" : "%+.2f", shown == 0 ? 0.0 : shown);
  return text;
}

// One decimal and no plus sign. The rounding serves only to find values that would print as
// "-0.0": -0.04 gives round(-0.4) = -0 and is shown as "0.0", while -0.06 gives -1, so the value
// itself goes to the format and comes out as "-0.1".
std::string degreesText(double degrees) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", std::round(degrees * 10) / 10 == 0 ? 0.0 : degrees);
  return text;
}

// The name "ideal" marks the stage with exact values, and it is compared as text here and in
// plotOf. Only the capital letter differs from partsName, for use at the head of a table.
std::string partsTitle(const Stage& stage) {
  return stage.partsName == "ideal" ? "Ideal parts" : stage.partsName + " parts";
}

// "ideal parts", "E24 parts"
std::string partsName(const Stage& stage) { return stage.partsName + " parts"; }

// Describes the whole equaliser from its first stage alone: RIN, RFB, the pots and the op-amp are
// taken to be the same in the other stages, which differ in the parts of their bands.
std::string stageText(const Equaliser& eq) {
  const Stage& s = eq.stages.front();
  // With a range, the stage as bought: the standard RIN = RFB, the exact one beside it.
  const std::string resistors =
      eq.range ? "RIN = RFB " + compact(s.rin, report::Unit::ohm) + " as bought (" +
                     report::formatQuantity(eq.range->resistor, report::Unit::ohm) + " exact)"
               : "RIN " + compact(s.rin, report::Unit::ohm) + ", RFB " + compact(s.rfb, report::Unit::ohm);
  // The taper comes from the equaliser and not from the stage, since it belongs to how a slider's
  // travel is turned into a wiper position and is the same for the stages shown.
  return "Stage: " + resistors + ", pots " + compact(s.pot, report::Unit::ohm) + " " +
         std::string(taperName(eq.taper)) + ", " + opAmpText(s.opAmp);
}

// Each line within 80 columns, as the tables' own notes are, or within a
// narrower plot's width.
void writeHeader(std::ostream& out, const ShownEqualiser& shown, std::size_t width) {
  const Equaliser& eq = shown.eq;
  out << report::wrapped(shown.title, width);
  if (!shown.scalingNote.empty()) out << report::wrapped(shown.scalingNote, width);
  out << report::wrapped(stageText(eq), width);
  // These two paragraphs appear only when --range chose the resistors. The first gives the exact
  // answer for the decibels asked for, the second the standard value that is used in its place.
  if (eq.range) {
    // The words "that reaches it" depend on the standard value's own result: with 12 dB asked for,
    // a value giving 12.3 dB keeps them, and one giving 11.8 dB drops them while still showing its
    // ±11.8 dB.
    const RangeChoice& r = *eq.range;
    out << report::wrapped("For \u00b1" + report::plainNumber(r.decibels) +
                               " dB at the weakest band, the others flat: RIN = RFB = " +
                               report::formatQuantity(r.resistor, report::Unit::ohm) +
                               (r.potChosen ? ", pots " + compact(r.pot, report::Unit::ohm) +
                                                  " (the smallest usual pot at least four times RIN)"
                                            : ""),
                           width)
        << report::wrapped("To buy: " + compact(r.standard, report::Unit::ohm) + ", the nearest " + r.seriesName +
                               " value" + (r.standardDecibels >= r.decibels ? " that reaches it" : "") + ", \u00b1" +
                               report::formatPlain(r.standardDecibels) + " dB; every answer is for it",
                           width);
  }
}

namespace {

// Writes one table per set of parts, a row for each chosen band. The same band indices are used in
// every stage, so the stages must hold the same bands in the same order.
void writeFiguresText(std::ostream& out, const ShownEqualiser& shown, const std::vector<std::size_t>& bands) {
  writeHeader(out, shown);
  const Equaliser& eq = shown.eq;
  for (const Stage& stage : eq.stages) {
    out << "\n" << partsTitle(stage) << ":\n";
    // Two heading rows: the upper one names a group over its first column and leaves the rest of
    // the group blank. Both must have as many cells as the rows pushed below, eleven, or the
    // headings slide off their columns.
    Rows rows{{"", "others flat", "", "alone", "", "full boost", "", "", "branch", "", ""},
              {"band", "boost", "cut", "boost", "cut", "peak", "Q", "alone", "peak", "Q", "drift"}};
    for (const std::size_t b : bands) {
      // One call supplies the whole row. Its optional members are empty where no peak or Q could
      // be found, and those cells read "none". Drift is held as a fraction, so 0.012 is shown as
      // 1.2%.
      const BandFigures f = bandFigures(stage, b);
      rows.push_back({centreText(stage.bands[b].nominal), dbText(f.boost), dbText(f.cut), dbText(f.boostAlone),
                      dbText(f.cutAlone), hertzText(f.peakFrequency), qText(f.boostQ, 3), qText(f.aloneQ, 3),
                      hertzText(f.branchPeak), qText(f.branchQ, 3),
                      f.drift ? report::formatPlain(*f.drift * 100, 2) + "%" : "none"});
    }
    report::writeColumns(out, rows, 1);
    // Taken over the whole stage, so this line is the same whether or not --band narrowed the
    // table above it. The ripple is highest less lowest: from +10.90 to +12.40 dB it is 1.5 dB.
    const Ripple r = allBoostRipple(stage);
    out << "All at full boost: " << dbText(r.lowest) << " to " << dbText(r.highest) << " dB from "
        << centreText(stage.bands.front().nominal) << " to " << centreText(stage.bands.back().nominal)
        << ", a ripple of " << report::formatPlain(r.highest - r.lowest, 3) << " dB\n";
  }
  out << "\nBoost and cut at the band's centre, in dB. Peak: where its full boost\n"
         "peaks, the others flat; Q: that peak over the width where the boost is above\n"
         "half its dB (alone: the band alone in the stage); branch: where the branch's\n"
         "current peaks, with these op-amps, and its Q at 3 dB; drift: how far the\n"
         "peak or dip moves over the travel, in per cent of the centre. None: no\n"
         "peak of its own within three octaves (lost in slow op-amps' roll-off), or\n"
         "a boost that does not rise above 0 dB, which has no Q at half its dB.\n";
}

}  // namespace

// The stage's values; with a range, RIN = RFB as bought, and the exact one
// and the ranges of both.
report::Record stageFields(const Stage& stage, const std::optional<RangeChoice>& range) {
  // These fields are shared by the records of the figures, the response, the law and the taper
  // view, so a column renamed or moved here changes in all four. An op-amp without a named model
  // leaves "opamp" as empty text; the field itself stays.
  report::Record r{report::textField("parts", stage.partsName),
                   report::numberField("rin_ohm", stage.rin),
                   report::numberField("rfb_ohm", stage.rfb),
                   report::numberField("pot_ohm", stage.pot),
                   report::numberField("gbw_hz", stage.opAmp.gbw),
                   report::textField("opamp", stage.opAmp.model ? std::string(stage.opAmp.model->name) : "")};
  // The three extra fields come as a group. Whether they are there depends on the equaliser's
  // range and not on the band or stage, so the records of one run keep the same columns.
  if (range) {
    r.insert(r.end(),
             {report::numberField("range_db", range->decibels), report::numberField("range_exact_ohm", range->resistor),
              report::numberField("range_bought_db", range->standardDecibels)});
  }
  return r;
}

namespace {

// The machine-readable twin of the figures table: one flat record per stage and band, with the
// stage's values repeated in each so that a row can be read on its own.
std::vector<report::Record> figuresRecords(const Equaliser& eq, const std::vector<std::size_t>& bands) {
  std::vector<report::Record> records;
  for (const Stage& stage : eq.stages) {
    // One wiper position for each band, at 1.0, full boost. These go to stageGain as they are,
    // without the taper, which has no part in where the end of the track lies.
    const std::vector<double> up(stage.bands.size(), 1.0);
    // Worked out once per stage, outside the loop over the bands, because it does not depend on
    // the band; the same two limits are then copied into each of the stage's records.
    const Ripple ripple = allBoostRipple(stage);
    for (const std::size_t b : bands) {
      const BandFigures f = bandFigures(stage, b);
      const StageBand& band = stage.bands[b];
      report::Record r{report::numberField("nominal_hz", band.nominal), report::numberField("centre_hz", band.centre)};
      const report::Record common = stageFields(stage, eq.range);
      r.insert(r.end(), common.begin(), common.end());
      // A missing figure stays an empty optional, so drift is scaled to per cent only when there
      // is one. The gain with everything at full boost is taken at the band's centre, while the
      // lowest and highest beside it are those of the whole stage.
      r.insert(r.end(),
               {report::textField("taper", std::string(taperName(eq.taper))), report::numberField("boost_db", f.boost),
                report::numberField("cut_db", f.cut), report::numberField("boost_alone_db", f.boostAlone),
                report::numberField("cut_alone_db", f.cutAlone), report::numberField("peak_hz", f.peakFrequency),
                report::numberField("boost_q", f.boostQ), report::numberField("alone_q", f.aloneQ),
                report::numberField("branch_peak_hz", f.branchPeak), report::numberField("branch_q", f.branchQ),
                report::numberField("drift_pct", f.drift ? std::optional<double>(*f.drift * 100) : std::nullopt),
                report::numberField("all_boost_db", decibels(stageGain(stage, up, band.centre))),
                report::numberField("all_boost_lowest_db", ripple.lowest),
                report::numberField("all_boost_highest_db", ripple.highest)});
      records.push_back(r);
    }
  }
  return records;
}

// One curve per setting and parts: the gains over the sweep.
struct SettingResponse {
  // Both pointers look into the ShownEqualiser the responses were made from and own nothing, so
  // that object must outlive them and its labels and stages must not be moved or resized
  // meanwhile.
  const std::string* label = nullptr;
  const Stage* stage = nullptr;
  // Two curves of the same setting but different parts share this index, which is how plotOf can
  // tell the plot that they belong together.
  std::size_t settingIndex = 0;
  // Entry i is the gain at entry i of the frequency list given to responsesOf; the writers index
  // both with one counter and do not check the lengths.
  std::vector<std::complex<double>> gains;
};

// Settings run in the outer loop and stages in the inner, so the curves of one setting with
// different parts lie side by side in tables and plots. The work is the product of the three
// counts: 3 settings, 2 stages and 200 frequencies take 1200 calls of stageGain.
std::vector<SettingResponse> responsesOf(const ShownEqualiser& shown, const std::vector<double>& frequencies) {
  const Equaliser& eq = shown.eq;
  std::vector<SettingResponse> responses;
  for (std::size_t s = 0; s < eq.settings.size(); ++s) {
    // The taper is applied once per setting, here, since the wiper positions depend neither on the
    // parts nor on the frequency. From this point on only positions on the track count, not slider
    // travel.
    const std::vector<double> wipers = wipersOf(eq.settings[s], eq.taper);
    for (const Stage& stage : eq.stages) {
      // The label is found by the setting's own index, so settingLabels must run parallel to
      // settings.
      SettingResponse r{&shown.settingLabels[s], &stage, s, {}};
      r.gains.reserve(frequencies.size());
      for (const double f : frequencies) r.gains.push_back(stageGain(stage, wipers, f));
      responses.push_back(std::move(r));
    }
  }
  return responses;
}

// The parts are named only when there is more than one set to tell apart: a lone stage gives
// "boost", two give "boost, ideal parts" and "boost, E24 parts".
std::string curveLabel(const SettingResponse& r, const Equaliser& eq) {
  return eq.stages.size() > 1 ? *r.label + ", " + partsName(*r.stage) : *r.label;
}

// Written a row at a time: a long sweep is never held as text.
void writeResponseText(std::ostream& out, const ShownEqualiser& shown, const std::vector<double>& frequencies,
                       const std::vector<SettingResponse>& responses) {
  writeHeader(out, shown);
  const Equaliser& eq = shown.eq;
  out << "\n";
  // Each curve takes two columns, gain and phase, so its label fills the upper cell of the first
  // and an empty cell stands over the second. With 2 curves both rows have 1 + 2 * 2 = 5 cells, as
  // the rows from the lambda below do.
  Rows header{{""}, {"f"}};
  for (const SettingResponse& r : responses) {
    header[0].insert(header[0].end(), {curveLabel(r, eq), ""});
    header[1].insert(header[1].end(), {"dB", "\u00b0"});
  }
  // Builds the cells of row i when asked. It refers to the frequencies and responses rather than
  // copying them, which is sound because it is used only within this function.
  const auto row = [&](std::size_t i) {
    std::vector<std::string> cells{report::formatQuantity(frequencies[i], report::Unit::hertz)};
    for (const SettingResponse& r : responses)
      cells.insert(cells.end(), {dbText(decibels(r.gains[i])), degreesText(degrees(r.gains[i]))});
    return cells;
  };
  report::writeRowsOf(out, header, frequencies.size(), row);
}

// Long form: a record per curve and frequency, not a column per curve as in the text table, so the
// columns stay the same however many settings are asked for.
void writeResponseRecords(std::ostream& out, report::Format format, const Equaliser& eq,
                          const std::vector<double>& frequencies, const std::vector<SettingResponse>& responses) {
  report::RecordWriter records(out, format, true);
  for (const SettingResponse& r : responses) {
    // Made once per curve and copied into its records, since the stage does not change along the
    // sweep.
    const report::Record common = stageFields(*r.stage, eq.range);
    // The test of the stream ends the loop as soon as writing has failed, for instance when the
    // reader of a pipe has gone, so that a long sweep is not formatted for nobody.
    for (std::size_t i = 0; i < frequencies.size() && out; ++i) {
      report::Record record{report::textField("setting", *r.label)};
      record.insert(record.end(), common.begin(), common.end());
      record.insert(record.end(), {report::textField("taper", std::string(taperName(eq.taper))),
                                   report::numberField("frequency_hz", frequencies[i]),
                                   report::numberField("gain_db", decibels(r.gains[i])),
                                   report::numberField("phase_deg", degrees(r.gains[i]))});
      records.write(record);
    }
  }
  records.finish();
}

// Gives indices into the stage's bands and not frequencies, so that the same choice can be applied
// to the other stages. Without --band it is the full list, 0 up to one less than the number of
// bands.
std::vector<std::size_t> chosenBands(const Arguments& args, const Stage& stage) {
  if (!args.has("band")) {
    std::vector<std::size_t> all(stage.bands.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    return all;
  }
  const std::string text = *args.text("band");
  const std::optional<double> frequency = report::parseQuantity(text, report::Unit::hertz);
  // Text that is no frequency and a frequency that matches no band both end as an empty result,
  // and so in the same message, which is given the nominal frequencies there are to choose from.
  const std::optional<std::size_t> band = frequency ? bandAt(stage.bands, *frequency) : std::nullopt;
  if (!band) throw InputError(noBandText(args.quoted("band"), text, nominalsOf(stage.bands)));
  return {*band};
}

// A table for each pairing of stage and chosen band, a row for each step of travel. The three
// tapers stand side by side whichever one --taper named, so they can be compared.
void writeLawText(std::ostream& out, const ShownEqualiser& shown, const std::vector<std::size_t>& bands) {
  writeHeader(out, shown);
  const Equaliser& eq = shown.eq;
  for (const Stage& stage : eq.stages) {
    for (const std::size_t b : bands) {
      out << "\n"
          << partsTitle(stage) << ", band " << centreText(stage.bands[b].nominal)
          << ": the gain at its centre, the others flat\n";
      Rows rows{{"travel", "linear", "log", "W", "peak or dip"}};
      for (const LawStep& s : sliderLaw(stage, b)) {
        // At half travel the linear pot sits in the middle of its track, where the response is
        // flat and has no peak or dip to name, hence the dash. The comparison is exact, and 0.5
        // has an exact binary form, but a step computed as nearly 0.5 would miss it.
        rows.push_back({report::plainNumber(s.travel * 100, 3) + "%", dbText(s.linear), dbText(s.log), dbText(s.w),
                        s.travel == 0.5 ? "-" : hertzText(s.extremum)});
      }
      report::writeColumns(out, rows, 0);
    }
  }
  // The advice is drawn from the last stage alone, the same one the taper view uses, and weighs
  // only the bands chosen with --band.
  out << "\nIn dB, for each taper; where the linear pot's response peaks or dips.\n"
      << report::wrapped(taperAdviceLine(taperAdvice(eq.stages.back(), bands)));
}

// One record per stage, band and step of travel. Travel stays a fraction from 0 to 1 here, where
// the text table shows per cent, and the extremum is passed on at half travel too.
std::vector<report::Record> lawRecords(const Equaliser& eq, const std::vector<std::size_t>& bands) {
  std::vector<report::Record> records;
  for (const Stage& stage : eq.stages) {
    for (const std::size_t b : bands) {
      for (const LawStep& s : sliderLaw(stage, b)) {
        report::Record r{report::numberField("nominal_hz", stage.bands[b].nominal),
                         report::numberField("centre_hz", stage.bands[b].centre)};
        const report::Record common = stageFields(stage, eq.range);
        r.insert(r.end(), common.begin(), common.end());
        r.insert(r.end(), {report::numberField("travel", s.travel), report::numberField("linear_db", s.linear),
                           report::numberField("log_db", s.log), report::numberField("w_db", s.w),
                           report::numberField("extremum_hz", s.extremum)});
        records.push_back(r);
      }
    }
  }
  return records;
}

// Turns the complex gains into decibels and drops the phase. Both the terminal plot and the SVG
// picture are made from this, so the two show the same curves with the same labels.
report::Plot plotOf(const ShownEqualiser& shown, const std::vector<double>& frequencies,
                    const std::vector<SettingResponse>& responses) {
  const Equaliser& eq = shown.eq;
  report::Plot plot{shown.title, stageText(eq), frequencies, {}};
  for (const SettingResponse& r : responses) {
    // The index ties together the curves of one setting, and the last flag is true for any parts
    // other than the ideal ones, so the plot can tell the two kinds apart.
    report::Curve c{curveLabel(r, eq), {}, r.settingIndex, r.stage->partsName != "ideal"};
    c.decibels.reserve(r.gains.size());
    for (const std::complex<double> g : r.gains) c.decibels.push_back(decibels(g));
    plot.curves.push_back(std::move(c));
  }
  return plot;
}

// Puts a circuit for each setting and stage into one netlist, with the sliders already turned into
// wiper positions. The circuits point at the stages in shown and do not copy them, so they must be
// used while it lives, as they are here.
void writeNetlistOf(std::ostream& out, const ShownEqualiser& shown) {
  const Equaliser& eq = shown.eq;
  std::vector<report::Circuit> circuits;
  for (std::size_t s = 0; s < eq.settings.size(); ++s) {
    for (const Stage& stage : eq.stages) {
      circuits.push_back(
          report::Circuit{&stage, wipersOf(eq.settings[s], eq.taper),
                          shown.settingLabels[s] + ", " + partsName(stage) + ", " + opAmpText(stage.opAmp)});
    }
  }
  report::writeNetlist(out, "gyrator eq: " + shown.title, circuits, eq.sweep);
}

// Starts from the terminal's own size and lets --width and --height override it one by one.
report::PlotCells readCells(const Arguments& args, World& world) {
  report::PlotCells cells = world.terminalCells();
  constexpr std::size_t narrowest = 40;
  // The lower limit of 40 serves twice: as the least value for --width, and as a floor under the
  // terminal's width. A terminal of 30 columns thus still gets a plot 40 wide, and one of 132 gets
  // 132.
  cells.width =
      static_cast<std::size_t>(readCount(args, "width", narrowest, 1000).value_or(std::max(cells.width, narrowest)));
  cells.height = static_cast<std::size_t>(readCount(args, "height", 5, 200).value_or(cells.height));
  return cells;
}

// Checks that need only the arguments come first, then the equaliser is worked out and its
// warnings noted, then the options that depend on it are checked. Files are written after that and
// the answer last, so a refusal leaves neither a file nor half an answer. Refusals leave as
// InputError, naming the options concerned; reaching the end returns 0.
int runEq(const Arguments& args, std::ostream& out, Warnings& warnings, World& world) {
  // This must come before readView, which would refuse "fit", the default view with a target. From
  // here on the command belongs to runTargetFit, and none of the checks below apply to it.
  if (fitAsked(args)) return runTargetFit(args, out, warnings, world);
  const report::Format format = readFormat(args);
  const View view = readView(args);
  // The view alone says only that some noise view was asked for; this says which one, and being
  // empty means it was none of them.
  const std::optional<NoiseView> noise = noiseViewNamed(args.text("show").value_or(""));
  const bool plots = view == View::plot || noise == NoiseView::plot || view == View::headroomPlot;
  // Plots and netlists are text by nature. The message points to the view with the same content as
  // numbers: noise-density for noise-plot, headroom for headroom-plot, and response for plot and
  // netlist.
  if (format != report::Format::text && (plots || view == View::netlist)) {
    throw InputError("--show " + args.text("show").value_or("") + " has no CSV or JSON form; --show " +
                         (noise                        ? "noise-density"
                          : view == View::headroomPlot ? "headroom"
                                                       : "response") +
                         " gives the numbers",
                     {"show"});
  }
  // An option that would have no effect is refused and not silently ignored, here and in the
  // checks that follow, so that nobody takes an answer to reflect a value it never used.
  if (args.has("reference") && !noise) {
    throw InputError("option '" + args.spelled("reference") + "' is for --show noise, noise-density and noise-plot",
                     {"reference", "show"});
  }
  const double reference = readReference(args);
  for (const std::string_view name : {"channels", "c-tolerance", "r-tolerance"}) {
    if (args.has(name) && view != View::parts && !args.has("schematic")) {
      throw InputError("option '" + args.spelled(name) + "' is for --show parts and --schematic",
                       {name, "show", "schematic"});
    }
  }
  if (args.has("schematic-bands") && !args.has("schematic")) {
    throw InputError("option '" + args.spelled("schematic-bands") + "' is for --schematic", {"schematic-bands"});
  }
  constexpr std::size_t mostChannels = 1000;
  const auto channels = static_cast<std::size_t>(readCount(args, "channels", 1, mostChannels).value_or(1));
  // The noise is that of the stage at rest unless a setting is asked for.
  const EqualiserArguments asked =
      readEqualiserArguments(args, world, noise ? std::vector<std::string>{"flat"} : defaultSettings());
  // Everything below reads from this object, through eq or through pointers into its stages and
  // labels, so it has to stay in place until the end of the function.
  const ShownEqualiser shown = equaliserOrRefuse(args, asked);
  noteEqualiserWarnings(args, asked, shown.eq, warnings);
  const Equaliser& eq = shown.eq;
  // The options of what to show of it are read once it stands: --band names
  // one of its bands, and its warnings go before a refusal of any of them.
  const report::PlotCells cells = plots ? readCells(args, world) : report::PlotCells{};
  if (args.has("band") && view != View::figures && view != View::law && view != View::taper) {
    throw InputError("option '" + args.spelled("band") + "' is for --show figures, law and taper", {"band", "show"});
  }
  // The figures, the law and the parts list hold at every setting and
  // frequency: a setting or sweep given for them would go unseen.
  const bool nodes = view == View::headroom || view == View::headroomPlot || view == View::impedance;
  // Asking for an SVG picture is enough to allow these options with any view. With --show figures,
  // --set 1k=boost is refused, but with --svg added it is accepted and decides the curves of the
  // picture, while the table stays as it was.
  const bool drawsCurves = view == View::response || view == View::plot || view == View::netlist ||
                           view == View::noise || nodes || args.has("svg");
  for (const std::string_view name : {"set", "from", "to", "points"}) {
    if (args.has(name) && !drawsCurves) {
      throw InputError("option '" + args.spelled(name) +
                           "' is for --show response, plot, netlist, noise, headroom and impedance, and --svg",
                       {name, "show", "svg"});
    }
  }
  // These measure the terminal plot only, so --svg does not make them acceptable.
  for (const std::string_view name : {"width", "height"}) {
    if (args.has(name) && !plots)
      throw InputError("option '" + args.spelled(name) + "' is for --show plot, noise-plot and headroom-plot",
                       {name, "show"});
  }
  // Only the parts list and the schematic need the stage worked out as something to build; this
  // one flag decides both whether that is done and whether the supply is read for it.
  const bool builds = view == View::parts || args.has("schematic");
  if (args.has("supply") && view != View::headroom && !builds) {
    throw InputError("option '" + args.spelled("supply") + "' is for --show headroom and parts, and --schematic",
                     {"supply", "show"});
  }
  const bool headroom = view == View::headroom || view == View::headroomPlot;
  // The parts' ratings and the schematic's rails follow the supply asked for.
  const Supply supply = headroom || builds ? readSupply(args, eq.stages.front().opAmp) : Supply{};
  const std::vector<NodeSetting> nodeSet = nodes ? nodeSettings(args, shown) : std::vector<NodeSetting>{};
  const std::vector<std::size_t> bands = chosenBands(args, eq.stages.front());
  const std::vector<double> frequencies = frequenciesOf(eq.sweep);
  // The sweep is the costly part, so it is skipped unless it will be shown. A picture asked for
  // with a noise or headroom view draws that view's own curves and does not need it; with other
  // views, such as figures or impedance, the picture is of the response.
  const bool needsResponse = view == View::response || view == View::plot || (args.has("svg") && !noise && !headroom);
  const std::vector<SettingResponse> responses =
      needsResponse ? responsesOf(shown, frequencies) : std::vector<SettingResponse>{};
  std::optional<EqualiserNoise> noiseFigures;
  // The second argument is true for the density and plot views, and for the summary when a picture
  // is wanted too, because the picture is drawn from the noise plot.
  if (noise) noiseFigures.emplace(shown, noise != NoiseView::summary || args.has("svg"));
  // The picture first: a file that cannot be written leaves no answer behind.
  if (const std::optional<std::string> path = args.text("svg")) {
    // Drawn in memory and handed over in one piece, so that an error while drawing comes before
    // the file is touched.
    std::ostringstream svg;
    report::writeSvg(svg, noise      ? noiseFigures->plot()
                          : headroom ? headroomPlot(shown, nodeSet)
                                     : plotOf(shown, frequencies, responses));
    world.writeWholeFile(*path, svg.str());
  }
  const BuiltCircuit built = builds ? builtStageOf(args, shown, channels, supply.volts) : BuiltCircuit{};
  // The circuit is filled in whenever --schematic is given, because that option alone sets builds;
  // in a run with neither a schematic nor a parts list, an empty one is passed. Like the picture,
  // this comes before the answer.
  writeSchematicFileOf(args, shown, built, world);
  // There is no default case: each view has its own, so a compiler that warns about unhandled
  // enumerators can point here when one is added.
  switch (view) {
    case View::figures:
      if (format == report::Format::text) writeFiguresText(out, shown, bands);
      else writeRecords(out, format, figuresRecords(eq, bands), true);
      break;
    case View::response:
      if (format == report::Format::text) writeResponseText(out, shown, frequencies, responses);
      else writeResponseRecords(out, format, eq, frequencies, responses);
      break;
    case View::law:
      if (format == report::Format::text) writeLawText(out, shown, bands);
      else writeRecords(out, format, lawRecords(eq, bands), true);
      break;
    case View::plot:
      // The heading follows a narrow plot but does not grow past 80 columns with a wide one: a
      // width of 60 wraps it at 60, a width of 120 at 80.
      writeHeader(out, shown, std::min<std::size_t>(cells.width, 80));
      out << "\n";
      report::writeTerminalPlot(out, plotOf(shown, frequencies, responses), cells);
      break;
    // Takes no format, since CSV and JSON were refused for this view at the start.
    case View::netlist: writeNetlistOf(out, shown); break;
    case View::parts: writeBomOf(out, format, shown, built); break;
    case View::taper: {
      // The stage as built: the standard parts where there are some.
      const Stage& bought = eq.stages.back();
      // Restricted to the bands of --band when it is given, so the advice may differ from that for
      // the whole equaliser.
      const TaperAdvice advice = taperAdvice(bought, bands);
      if (format != report::Format::text) {
        writeRecords(out, format, taperRecords(bought, advice, stageFields(bought, eq.range)), true);
        break;
      }
      writeHeader(out, shown);
      writeTaperText(out, bought, advice, eq.taper);
      break;
    }
    case View::noise: {
      // Filled whenever this case is reached: readView returns the noise view only for a name that
      // noiseViewNamed accepts, and the same test decided above whether to work out the noise.
      const EqualiserNoise& figures = *noiseFigures;
      // The heading is for text alone, as it would spoil CSV or JSON. The noise plot passes this
      // test as well, because other formats were refused for it earlier.
      if (format == report::Format::text) writeHeader(out, shown, plots ? std::min<std::size_t>(cells.width, 80) : 80);
      if (noise == NoiseView::plot) {
        const report::Plot plot = figures.plot();
        // The noise plot brings a subtitle of its own, printed here between the heading and the
        // plot.
        out << report::wrapped(plot.subtitle, std::min<std::size_t>(cells.width, 80)) << "\n";
        report::writeTerminalPlot(out, plot, cells);
      } else {
        // Only the summary and the density come this way; the reference level matters here and not
        // to the plot.
        figures.write(out, format, *noise, reference);
      }
      break;
    }
    case View::headroom: writeHeadroom(out, format, shown, nodeSet, supply); break;
    case View::headroomPlot:
      writeHeader(out, shown, std::min<std::size_t>(cells.width, 80));
      out << "\n";
      report::writeTerminalPlot(out, headroomPlot(shown, nodeSet), cells);
      break;
    case View::impedance: writeImpedance(out, format, shown, nodeSet); break;
  }
  return 0;
}

}  // namespace

void writeEqualiserHeader(std::ostream& out, const ShownEqualiser& shown, std::size_t width) {
  writeHeader(out, shown, width);
}

// readCells has internal linkage, so this is the way for other source files to get a plot size
// with the same limits as this command's.
report::PlotCells readPlotCells(const Arguments& args, World& world) { return readCells(args, world); }

std::string stageLine(const Equaliser& eq) { return stageText(eq); }

// The only way from outside to runEq and the texts above, which are local to this file. The
// command is built on the first call and lives as long as the program, and eqOptions and runEq are
// passed as functions, not called here.
const Command& equaliserCommand() {
  static const Command command{"eq",       "the whole equaliser: gain at any slider setting, plot, netlist",
                               eqAbout,    eqOptions,
                               eqExamples, runEq};
  return command;
}

}  // namespace design::cli
