// gyrator eq --show headroom and --show impedance: every op-amp output and
// the input, from the model's nodal solve (model/nodes.hpp).

#include "cli/node_views.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "cli/value_text.hpp"
#include "model/nodes.hpp"
#include "report/quantity.hpp"

namespace design::cli {

namespace {

// What an op-amp of no named part is taken to swing to: within 1.5 V of
// each rail, as the usual audio parts on ±15 V do.
constexpr double assumedFromRails = 1.5;
// An inclusive limit for one rail, not for the span between them: readSupply takes 100 and refuses
// 100.5. Its error message spells the 100 out on its own, so the two have to change together.
constexpr double mostSupply = 100;               // volts a rail, far beyond any op-amp's
// This is an RMS voltage, while the headroom figures are peaks, so a peak is divided by √2 before
// it is set against this: 1.095 V peak is 0.775 V RMS, or 0 dBu.
constexpr double dbuVolts = 0.7745966692414834;  // 0 dBu, √0.6 V rms

std::string voltsText(double volts) { return report::formatPlain(volts, 3) + " V"; }

// Slew rates are held in volts per second and told in volts per microsecond: 13e6 reads as 13
// V/µs.
std::string slewText(double voltsPerSecond) { return report::plainNumber(voltsPerSecond / 1e6, 3) + " V/\u00b5s"; }

std::string dbuText(double voltsPeak) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f dBu", 20 * std::log10(voltsPeak / std::sqrt(2.0) / dbuVolts));
  return text;
}

// "stage", "1 kHz": an op-amp output in a table.
std::string outputName(const Stage& stage, std::size_t k) {
  // The numbering of outputs used all through this code: 0 is the stage's own op-amp and k from 1
  // is the follower of bands[k - 1]. Gains, peaks, slew rates and atBoost are indexed the same
  // way.
  return k == 0 ? "stage" : centreText(stage.bands[k - 1].nominal);
}

// "the stage's output", "the 1 kHz follower": in a sentence.
std::string outputPhrase(const Stage& stage, std::size_t k) {
  return k == 0 ? "the stage's output" : "the " + centreText(stage.bands[k - 1].nominal) + " follower";
}

// The parts are named only when several stages are shown, where one setting gives a curve for each
// stage and the setting's label alone would not tell them apart.
std::string curveLabel(const std::string& label, const Stage& stage, const Equaliser& eq) {
  return eq.stages.size() > 1 ? label + ", " + partsName(stage) : label;
}

// One stage's outputs at each setting asked for and at the worst.
struct StageNodeSweeps {
  // Not owned: it points into the stages of the ShownEqualiser, which must outlive the sweeps and
  // keep its stages in place.
  const Stage* stage = nullptr;
  std::vector<NodeSweep> asked;  // one per setting
  // Does not depend on the settings asked for, so it is found once for the stage.
  WorstNodes worst;
};

// Gathers the solved nodes that the table, the records and the plot all draw on, so the three
// agree. The result follows the order of the stages, and within a stage asked[i] belongs to
// settings[i]; the callers rely on that pairing by index.
std::vector<StageNodeSweeps> sweepsOf(const ShownEqualiser& shown, const std::vector<NodeSetting>& settings,
                                      const std::vector<double>& frequencies) {
  std::vector<StageNodeSweeps> sweeps;
  for (const Stage& stage : shown.eq.stages) {
    // The loop variable is a reference, so this address is that of the stage in the equaliser.
    // Looping by value would leave the pointer dangling after the pass.
    StageNodeSweeps s{&stage, {}, worstNodes(stage, frequencies)};
    for (const NodeSetting& setting : settings) s.asked.push_back(sweepNodes(stage, setting.wipers, frequencies));
    sweeps.push_back(std::move(s));
  }
  return sweeps;
}

// Tells where the swing comes from: the named part's own figures, or the assumption when model is
// null. With no part there is no slew rate to tell either, so the text points to the option that
// brings one. ±15 V without a part reads as a swing of ±13.5 V, within 1.5 V of each rail.
std::string supplyText(const Supply& supply) {
  const std::string rails = "Supply \u00b1" + report::plainNumber(supply.volts) + " V: ";
  const std::string swing =
      "\u00b1" + voltsText(supply.swing()) + ", within " + report::plainNumber(supply.fromRails) + " V of each rail";
  if (!supply.model) {
    return rails + "op-amps assumed to swing to " + swing + " (--opamp names a part, with its own swing and slew rate)";
  }
  return rails + std::string(supply.model->name) + " outputs swing to " + swing + "; it slews " +
         slewText(supply.model->slewRate);
}

// "Flat: at most 9.55 V peak in (...) before the stage's output reaches ±13.5 V; ..."
std::string levelText(const std::string& label, const Stage& stage, const Headroom& h, const Supply& supply,
                      double top) {
  // Two outputs may be named here, since the one that reaches the swing first need not be the one
  // that has to slew fastest at the top of the sweep. The slew rate told is the one needed with
  // the input already at the level just given, so it is the hardest case before clipping.
  std::string text = label + ": at most " + voltsText(h.level) + " peak in (" + voltsText(h.level / std::sqrt(2.0)) +
                     " rms, " + dbuText(h.level) + ") before " + outputPhrase(stage, h.limiting) + " reaches \u00b1" +
                     voltsText(supply.swing()) + "; then at " + compact(top, report::Unit::hertz) + " " +
                     outputPhrase(stage, h.fastest) + " slews " + slewText(h.slewRates[h.fastest]);
  // Without a part there is no slew rate to judge the needed one by, so the sentence ends here.
  // The lines below may then use supply.model freely.
  if (!supply.model) return text;
  const double rate = supply.model->slewRate;
  const std::string name(supply.model->name);
  if (h.slewRates[h.fastest] <= rate) return text + " (" + name + ": " + slewText(rate) + ", enough)";
  // The slew needed grows in proportion to the input, so the level is scaled down by the ratio of
  // the part's rate to the needed one. If 10 V peak needs 1.2 V/µs and the part gives 0.6 V/µs, it
  // keeps up to 10 × 0.6 / 1.2 = 5 V peak.
  return text + " (" + name + ": " + slewText(rate) + ", too slow: fast enough up to " +
         voltsText(h.level * rate / h.slewRates[h.fastest]) + " peak in)";
}

// Writes a table for each stage, with a row for each op-amp output, and under it a sentence on the
// largest input for each setting and for the worst. The sweeps must come from the same settings in
// the same order, because asked[i] is headed by settings[i].
void writeHeadroomText(std::ostream& out, const ShownEqualiser& shown, const std::vector<NodeSetting>& settings,
                       const Supply& supply, const std::vector<StageNodeSweeps>& sweeps) {
  writeHeader(out, shown);
  out << report::wrapped(supplyText(supply));
  const Sweep& sweep = shown.eq.sweep;
  for (const StageNodeSweeps& s : sweeps) {
    const Stage& stage = *s.stage;
    out << "\n"
        << report::wrapped(partsTitle(stage) + ": the largest gain of each op-amp output over the input, " +
                           compact(sweep.from, report::Unit::hertz) + " to " + compact(sweep.to, report::Unit::hertz));
    // Two heading rows grow side by side: the first names the setting, the second the columns
    // under it. Blank cells pad the first so that both stay as long as the rows below. Two
    // settings give 1 + 2 × 2 + 3 = 8 cells.
    Rows rows{{""}, {"op-amp"}};
    for (const NodeSetting& setting : settings) {
      rows[0].insert(rows[0].end(), {setting.label, ""});
      rows[1].insert(rows[1].end(), {"dB", "at"});
    }
    rows[0].insert(rows[0].end(), {"worst", "", ""});
    rows[1].insert(rows[1].end(), {"dB", "at", "setting"});
    for (std::size_t k = 0; k < opAmpOutputs(stage); ++k) {
      std::vector<std::string> row{outputName(stage, k)};
      // Appends to the row being built, so the calls must come in the order of the headings: the
      // settings asked for, then the worst.
      const auto peakCells = [&](const NodePeak& p) {
        // A gain is a ratio of voltages, hence 20 times the logarithm: a gain of 2 is 6.02 dB.
        row.insert(row.end(),
                   {dbText(20 * std::log10(p.gain)), report::formatQuantity(p.frequency, report::Unit::hertz)});
      };
      for (const NodeSweep& asked : s.asked) peakCells(asked.peaks[k]);
      peakCells(s.worst.peaks[k]);
      // Chosen for this output alone: one row may say boost and the next cut, so the worst column
      // need not describe a single position of the sliders.
      row.push_back(s.worst.atBoost[k] ? "all boost" : "all cut");
      rows.push_back(std::move(row));
    }
    report::writeColumns(out, rows, 1);
    for (std::size_t i = 0; i < settings.size(); ++i) {
      std::string label = settings[i].label;
      // The label opens a sentence here, so "flat" becomes "Flat"; a label that begins with a
      // digit stays as it is. The cast to unsigned char is needed because toupper is undefined for
      // a negative char.
      label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
      out << report::wrapped(
          levelText(label, stage, headroomOf(s.asked[i].peaks, supply.swing(), sweep.to), supply, sweep.to));
    }
    out << report::wrapped(
        levelText("Worst", stage, headroomOf(s.worst.peaks, supply.swing(), sweep.to), supply, sweep.to));
  }
  out << "\nThe peak of each op-amp's output over the input's, in dB, and where; stage:\n"
         "the stage's own op-amp, whose output is the equaliser's; a frequency: that\n"
         "band's follower. Worst: each output at every slider's end that lifts it\n"
         "most, full boost or full cut. The largest input is the swing over the\n"
         "highest gain; the slew rate is 2\u03c0\u00b7f\u00b7V at the top of the sweep for it.\n";
}

// Writes one record for each output under each setting of each stage, with the worst after the
// settings asked for. What belongs to the whole setting, such as the largest input, is repeated in
// each of its records, so that a record can be read alone.
void writeHeadroomRecords(std::ostream& out, report::Format format, const ShownEqualiser& shown,
                          const std::vector<NodeSetting>& settings, const Supply& supply,
                          const std::vector<StageNodeSweeps>& sweeps) {
  report::RecordWriter records(out, format, true);
  const double top = shown.eq.sweep.to;
  // Stays empty when no part is named, so the field tells that nothing is known instead of a rate
  // of zero. It is in V/µs, as the needed rate beside it is.
  std::optional<double> opAmpSlew;
  if (supply.model) opAmpSlew = supply.model->slewRate / 1e6;
  for (const StageNodeSweeps& s : sweeps) {
    const Stage& stage = *s.stage;
    const report::Record common = stageFields(stage);
    // Runs one step past the last setting on purpose: the extra pass is the worst. With two
    // settings, i = 0 and 1 are those asked for and i = 2 is the worst.
    for (std::size_t i = 0; i <= settings.size(); ++i) {
      const bool worst = i == settings.size();
      // The test has to come before the index, because asked has no element for the extra pass.
      const std::vector<NodePeak>& peaks = worst ? s.worst.peaks : s.asked[i].peaks;
      const Headroom h = headroomOf(peaks, supply.swing(), top);
      for (std::size_t k = 0; k < peaks.size(); ++k) {
        report::Record r{report::textField("setting", worst ? "worst" : settings[i].label)};
        r.insert(r.end(), common.begin(), common.end());
        // The same fields go into each record whatever the case, with an empty value where one
        // does not apply: no nominal frequency for the stage's output, no worst_at for a setting
        // asked for. This keeps the columns alike from record to record.
        r.insert(r.end(),
                 {report::textField("output", k == 0 ? "stage" : "follower"),
                  report::numberField("nominal_hz",
                                      k == 0 ? std::nullopt : std::optional<double>(stage.bands[k - 1].nominal)),
                  report::numberField("peak_gain_db", 20 * std::log10(peaks[k].gain)),
                  report::numberField("peak_hz", peaks[k].frequency),
                  report::numberField("top_gain_db", 20 * std::log10(peaks[k].atTop)),
                  report::textField("worst_at", worst ? (s.worst.atBoost[k] ? "boost" : "cut") : ""),
                  report::numberField("supply_v", supply.volts), report::numberField("swing_v", supply.swing()),
                  report::numberField("max_input_v_peak", h.level),
                  report::numberField("max_input_v_rms", h.level / std::sqrt(2.0)),
                  report::numberField("max_input_dbu", 20 * std::log10(h.level / std::sqrt(2.0) / dbuVolts)),
                  report::boolField("limits", k == h.limiting), report::numberField("slew_hz", top),
                  report::numberField("slew_needed_v_per_us", h.slewRates[k] / 1e6),
                  report::numberField("opamp_slew_v_per_us", opAmpSlew)});
        records.write(r);
      }
    }
  }
  records.finish();
}

// An infinite impedance stands for no current drawn at all, and it is told in words since no
// number of ohms fits it.
std::string impedanceText(std::complex<double> z) {
  return std::isinf(std::abs(z)) ? "open" : report::formatQuantity(std::abs(z), report::Unit::ohm);
}

// The angle of an infinite impedance means nothing, so a dash fills the cell and the columns stay
// in step.
std::string impedancePhase(std::complex<double> z) { return std::isinf(std::abs(z)) ? "-" : degreesText(degrees(z)); }

// One curve of the impedance view. The records take the bare setting, such as "worst", while the
// label is for people: "worst (all cut)", with the parts added when several stages are shown.
struct ImpedanceCurve {
  std::string setting;  // as the records name it
  std::string label;    // as the table heads it
  // Borrowed from the equaliser's stages, so a curve must not outlive the ShownEqualiser it was
  // made from.
  const Stage* stage = nullptr;
  InputImpedance z;
};

// Goes by setting and then by stage, and puts the worst of each stage after all the settings: two
// settings and two stages make six curves, the last two being the worst. The same frequencies must
// be handed to the writers, since a curve keeps its lowest point as an index into them.
std::vector<ImpedanceCurve> impedancesOf(const ShownEqualiser& shown, const std::vector<NodeSetting>& settings,
                                         const std::vector<double>& frequencies) {
  std::vector<ImpedanceCurve> curves;
  for (const NodeSetting& setting : settings) {
    for (const Stage& stage : shown.eq.stages) {
      curves.push_back({setting.label, curveLabel(setting.label, stage, shown.eq), &stage,
                        inputImpedance(stage, setting.wipers, frequencies)});
    }
  }
  // The heaviest load: every slider at full cut, each branch straight from P
  // to ground (the tests search every corner of small stages for a heavier).
  for (const Stage& stage : shown.eq.stages) {
    // A wiper at 0.0 is full cut, and the vector holds one for each band of this stage.
    curves.push_back({"worst", curveLabel("worst (all cut)", stage, shown.eq), &stage,
                      inputImpedance(stage, std::vector<double>(stage.bands.size(), 0.0), frequencies)});
  }
  return curves;
}

void writeImpedanceText(std::ostream& out, const ShownEqualiser& shown, const std::vector<double>& frequencies,
                        const std::vector<ImpedanceCurve>& curves) {
  writeHeader(out, shown);
  out << report::wrapped(
      "The input impedance: what the source sees, RIN and all that hangs from the + input (the pots, and "
      "through them the branches and the - input's side); open where no current flows.");
  for (const ImpedanceCurve& c : curves) {
    // The index of the lowest point serves both the ohms here and the frequencies below, which is
    // why the two lists have to match point for point.
    const std::complex<double> lowest = c.z.ohms[c.z.lowest];
    // If even the lowest magnitude is infinite, then so is the impedance at the other points. The
    // sentence then says "at every frequency", as no single frequency or angle could be told.
    out << report::wrapped("Lowest, " + c.label + ": " + impedanceText(lowest) +
                           (std::isinf(std::abs(lowest))
                                ? " at every frequency"
                                : " at " + report::formatQuantity(frequencies[c.z.lowest], report::Unit::hertz) + " (" +
                                      degreesText(degrees(lowest)) + "\u00b0)"));
  }
  out << "\n";
  // As in the headroom table, the blank cell after each label lines the two heading rows up: one
  // column for the frequency and two for each curve.
  Rows header{{""}, {"f"}};
  for (const ImpedanceCurve& c : curves) {
    header[0].insert(header[0].end(), {c.label, ""});
    header[1].insert(header[1].end(), {"|Z|", "\u00b0"});
  }
  // Builds the cells of one frequency on demand. The table writer gets this and the number of
  // rows, so the rows need not be gathered here first.
  const auto row = [&](std::size_t i) {
    std::vector<std::string> cells{report::formatQuantity(frequencies[i], report::Unit::hertz)};
    for (const ImpedanceCurve& c : curves)
      cells.insert(cells.end(), {impedanceText(c.z.ohms[i]), impedancePhase(c.z.ohms[i])});
    return cells;
  };
  report::writeRowsOf(out, header, frequencies.size(), row);
}

void writeImpedanceRecords(std::ostream& out, report::Format format, const std::vector<double>& frequencies,
                           const std::vector<ImpedanceCurve>& curves) {
  report::RecordWriter records(out, format, true);
  for (const ImpedanceCurve& curve : curves) {
    const report::Record common = stageFields(*curve.stage);
    // The lowest point belongs to the whole curve and is repeated in each of its records.
    const std::complex<double> lowest = curve.z.ohms[curve.z.lowest];
    // Turns a value that has no meaning on an open input into an empty field. The value is worked
    // out before the call even then, and dropped; the "open" field tells why the others are empty.
    const auto finite = [](std::complex<double> z, double value) {
      return std::isinf(std::abs(z)) ? std::nullopt : std::optional<double>(value);
    };
    // Testing the stream as well ends the loop early once output fails, for instance when the
    // reader of a pipe has gone.
    for (std::size_t i = 0; i < frequencies.size() && out; ++i) {
      const std::complex<double> z = curve.z.ohms[i];
      report::Record r{report::textField("setting", curve.setting)};
      r.insert(r.end(), common.begin(), common.end());
      r.insert(r.end(), {report::numberField("frequency_hz", frequencies[i]),
                         report::numberField("impedance_ohm", finite(z, std::abs(z))),
                         report::numberField("phase_deg", finite(z, degrees(z))),
                         report::boolField("open", std::isinf(std::abs(z))),
                         report::numberField("lowest_ohm", finite(lowest, std::abs(lowest))),
                         report::numberField("lowest_hz", finite(lowest, frequencies[curve.z.lowest]))});
      records.write(r);
    }
  }
  records.finish();
}

// The highest of the followers at each frequency.
std::vector<double> highestFollower(const NodeSweep& sweep) {
  // Starts at zero, which a gain never goes below, and skips gains[0], the stage's own output. The
  // follower that wins may differ from one frequency to the next, so the result is an envelope and
  // not the response of any one band.
  std::vector<double> highest(sweep.gains[0].size(), 0.0);
  for (std::size_t k = 1; k < sweep.gains.size(); ++k) {
    for (std::size_t i = 0; i < highest.size(); ++i) highest[i] = std::max(highest[i], sweep.gains[k][i]);
  }
  return highest;
}

// A gain of zero becomes minus infinity, as the logarithm has it; nothing is clamped here.
std::vector<double> decibelsOf(const std::vector<double>& gains) {
  std::vector<double> db;
  db.reserve(gains.size());
  for (const double g : gains) db.push_back(20 * std::log10(g));
  return db;
}

}  // namespace

// Turns --set into wiper positions for the views above. Without the option there is one setting,
// named "flat", so the views have at least that one to show.
std::vector<NodeSetting> nodeSettings(const Arguments& args, const ShownEqualiser& shown) {
  const Equaliser& eq = shown.eq;
  if (!args.has("set")) {
    // A setting with no level given for any band. The number of bands is taken from the first
    // stage, so the equaliser must have a stage.
    const Setting flat{std::vector<std::optional<double>>(eq.stages.front().bands.size()), {}};
    return {{"flat", wipersOf(flat, eq.taper)}};
  }
  std::vector<NodeSetting> settings;
  // Labels and settings are parallel lists: the label at s belongs to the setting at s.
  for (std::size_t s = 0; s < eq.settings.size(); ++s)
    settings.push_back({shown.settingLabels[s], wipersOf(eq.settings[s], eq.taper)});
  return settings;
}

// Settles the rails and how near to them the outputs swing, then checks that the op-amp can work
// there. The checks run on the default supply as well as on one given, because a part may be
// unable to take the default.
Supply readSupply(const Arguments& args, const OpAmp& opAmp) {
  Supply supply;
  supply.model = opAmp.model;
  supply.fromRails = opAmp.model ? opAmp.model->swingFromRails : assumedFromRails;
  if (const std::optional<std::string> given = args.text("supply")) {
    std::string text = *given;
    // The prefixes are tried in turn: "+/-15V" loses its sign at the third and then its V below,
    // leaving "15". The trailing loop also takes spaces, so "15 V" comes down to the same.
    for (const std::string prefix : {"\u00b1", "+-", "+/-"})
      if (text.starts_with(prefix)) text = text.substr(prefix.size());
    while (!text.empty() && (text.back() == 'V' || text.back() == 'v' || text.back() == ' ')) text.pop_back();
    const std::optional<double> volts = report::parseQuantity(text, report::Unit::none);
    // The comparisons are written as negations so that a value that is not a number fails them
    // too: it is neither above zero nor within the limit.
    if (!volts || !(*volts > 0) || !(*volts <= mostSupply)) {
      throw InputError(
          args.quoted("supply") + ": expected each rail's volts above zero, up to 100, such as 15 for " + "\u00b115 V",
          {"supply"});
    }
    supply.volts = *volts;
  }
  // Errors begin with what the user typed or, when nothing was typed, with the default, so that
  // the message does not blame an option that was not given.
  const std::string asked = args.has("supply") ? args.quoted("supply") : "the supply of \u00b115 V (the default)";
  if (const OpAmpModel* m = supply.model) {
    const auto rails = [](double total) { return "\u00b1" + report::plainNumber(total / 2) + " V"; };
    // The part's limits count the whole span between the rails, while volts is one rail, hence the
    // doubling. A part for 10 to 36 V in all takes ±5 to ±18 V, both ends included.
    if (2 * supply.volts < m->minSupply || 2 * supply.volts > m->maxSupply) {
      throw InputError(asked + ": the " + std::string(m->name) + " runs on " + rails(m->minSupply) + " to " +
                           rails(m->maxSupply) + " (" + report::plainNumber(m->minSupply) + " to " +
                           report::plainNumber(m->maxSupply) + " V in all)",
                       {"supply", "opamp"});
    }
  } else if (!(supply.swing() > 0)) {
    // Reached only without a named part. ±1.5 V would leave a swing of zero and is refused; a
    // swing above zero is needed because the largest input is the swing divided by the highest
    // gain.
    throw InputError(asked + ": an op-amp's output is taken to swing to within " +
                         report::plainNumber(assumedFromRails) + " V of each rail, which leaves it none",
                     {"supply"});
  }
  return supply;
}

// The sweeps are solved before anything is written, and both forms of output are given the same
// ones.
void writeHeadroom(std::ostream& out, report::Format format, const ShownEqualiser& shown,
                   const std::vector<NodeSetting>& settings, const Supply& supply) {
  const std::vector<double> frequencies = frequenciesOf(shown.eq.sweep);
  const std::vector<StageNodeSweeps> sweeps = sweepsOf(shown, settings, frequencies);
  if (format == report::Format::text) writeHeadroomText(out, shown, settings, supply, sweeps);
  else writeHeadroomRecords(out, format, shown, settings, supply, sweeps);
}

// Needs no supply, because it plots gains and these do not depend on the rails. Each stage gives
// two curves for each setting and two more for the worst.
report::Plot headroomPlot(const ShownEqualiser& shown, const std::vector<NodeSetting>& settings) {
  const Equaliser& eq = shown.eq;
  const std::vector<double> frequencies = frequenciesOf(eq.sweep);
  const std::vector<StageNodeSweeps> sweeps = sweepsOf(shown, settings, frequencies);
  // The legend names the outputs; the title stays the bands', as the response's does.
  report::Plot plot{shown.title, stageText(eq), frequencies, {}};
  // A colour for each setting's pair of curves: the stage's output, and the
  // highest follower at each frequency; the worst last.
  for (std::size_t i = 0; i <= settings.size(); ++i) {
    const bool worst = i == settings.size();
    for (const StageNodeSweeps& s : sweeps) {
      const std::string label = worst ? "worst" : settings[i].label;
      // Marks the curves of a stage whose parts are not the ideal ones, so that the plot can tell
      // them from the ideal stage's in the same colour.
      const bool standard = s.stage->partsName != "ideal";
      const NodeSweep& boost = s.worst.boost;
      const NodeSweep& cut = s.worst.cut;
      // For the worst this starts empty and only its gains are filled in below; the curves read
      // nothing else of it.
      NodeSweep shownSweep = worst ? NodeSweep{} : s.asked[i];
      if (worst) {
        // Each output at its own worst end, as the table has it.
        for (std::size_t k = 0; k < boost.gains.size(); ++k)
          shownSweep.gains.push_back(s.worst.atBoost[k] ? boost.gains[k] : cut.gains[k]);
      }
      // Colours go in pairs: 2i for the stage's output and 2i + 1 for the highest follower. With
      // two settings asked for, the worst takes 4 and 5. Stages under the same setting share their
      // colours.
      plot.curves.push_back(
          {curveLabel("stage output, " + label, *s.stage, eq), decibelsOf(shownSweep.gains[0]), 2 * i, standard});
      plot.curves.push_back({curveLabel("highest follower, " + label, *s.stage, eq),
                             decibelsOf(highestFollower(shownSweep)), 2 * i + 1, standard});
    }
  }
  return plot;
}

// One list of frequencies serves both the solve and the writing, as the lowest point of a curve is
// only an index into it.
void writeImpedance(std::ostream& out, report::Format format, const ShownEqualiser& shown,
                    const std::vector<NodeSetting>& settings) {
  const std::vector<double> frequencies = frequenciesOf(shown.eq.sweep);
  const std::vector<ImpedanceCurve> curves = impedancesOf(shown, settings, frequencies);
  if (format == report::Format::text) writeImpedanceText(out, shown, frequencies, curves);
  else writeImpedanceRecords(out, format, frequencies, curves);
}

}  // namespace design::cli
