// gyrator eq --target: the sliders fitted to a target curve or set to
// flatten a measurement, with the residual and the --set that gives it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli/equaliser.hpp"
#include "cli/fit.hpp"
#include "cli/shared_options.hpp"
#include "cli/target_file.hpp"
#include "cli/value_text.hpp"
#include "model/fit.hpp"
#include "report/output.hpp"
#include "report/plot.hpp"
#include "report/svg_plot.hpp"
#include "report/terminal_plot.hpp"

namespace design::cli {

namespace {

// Fits the equaliser's sliders to one or two target curves and reports how close they come.
// runTargetFit refuses clashing options, builds the equaliser, reads the targets, narrows the grid
// to what the files cover and hands a FitRequest to fitTarget. The travels found are rounded to
// what --set accepts and evaluated again by settingFit, so the residuals, warnings and views
// describe a setting the user can type. Request, result and targets then go together in a Shown to
// the text, record, response or plot writer.
constexpr std::size_t mostTargets = 2;
// In dB, and itself allowed. The message in readLimit spells out 60, so change both together.
constexpr double mostLimit = 60;
// This must match the five decimals that travelText prints; otherwise the --set shown would differ
// from the travels that were evaluated.
constexpr double travelStep = 1e5;  // travels shown, and given to --set, to 0.00001
constexpr double knobMark = 5;      // a centre-detented knob marked -5 .. 0 .. +5

// Both fitAsked and refuseOthers read this list: a name in it brings the command here even without
// --target, where it is then refused with a message that says why.
const std::vector<std::string_view>& fitOnly() {
  static const std::vector<std::string_view> names{"flatten", "fit-level", "limit", "separate"};
  return names;
}

enum class FitView { fit, response, plot };

FitView readFitView(const Arguments& args) {
  const std::string name = args.text("show").value_or("fit");
  if (name == "fit") return FitView::fit;
  if (name == "response") return FitView::response;
  if (name == "plot") return FitView::plot;
  throw InputError(args.quoted("show") + ": with --target, expected fit, response or plot", {"show", "target"});
}

// What the fit is asked: the options of the equaliser's that do not go with
// it refused, its own read.
void refuseOthers(const Arguments& args) {
  // When fitAsked led here without a target, one of these options was given, so the loop throws
  // and the checks below can count on a target.
  if (!args.has("target")) {
    for (const std::string_view name : fitOnly()) {
      if (args.has(name)) throw InputError("option '" + args.spelled(name) + "' is for --target", {name, "target"});
    }
  }
  if (args.has("set")) {
    throw InputError("option '" + args.spelled("set") +
                         "' does not go with --target: the fit finds the setting (and tells the --set that gives it)",
                     {"set", "target"});
  }
  for (const std::string_view name : {"band", "channels", "reference"}) {
    if (args.has(name)) {
      throw InputError("option '" + args.spelled(name) + "' does not go with --target", {name, "target"});
    }
  }
  // Passing this check means that separate pots imply two targets, which writeFitText relies on
  // when it counts its columns.
  if (args.has("separate") && args.texts("target").size() < 2) {
    throw InputError("option '" + args.spelled("separate") + "' is for two targets, one for each channel",
                     {"separate", "target"});
  }
}

std::optional<double> readLimit(const Arguments& args) {
  if (!args.has("limit")) return std::nullopt;
  const std::optional<double> db = report::parseQuantity(*args.text("limit"), report::Unit::none);
  // The comparisons are negated so that a NaN is refused too: 0 and 60.1 fail, 60 passes.
  if (!db || !(*db > 0) || !(*db <= mostLimit)) {
    throw InputError(
        args.quoted("limit") + ": expected the most boost and cut in dB, above zero and up to 60, such as 6",
        {"limit"});
  }
  return db;
}

// The file flag matters to gridOf: a file's points limit the range of the fit, while a shape is
// worked out for the sweep's own frequencies and limits nothing.
struct Target {
  std::string name;  // as given: a file's path or a shape
  std::vector<TargetPoint> points;
  bool file = false;
};

Target readTarget(const std::string& text, const std::vector<double>& frequencies, World& world) {
  // Shapes are tried before files, so a file called "flat" is taken for the shape of that name.
  if (std::optional<std::vector<TargetPoint>> shape = shapePoints(text, frequencies)) return {text, *shape, false};
  const FileToRead file = world.openForReading(text);
  // A missing stream and one already in a failed state are both unreadable; the reason is added
  // only when there is one.
  if (!file.stream || !*file.stream) {
    throw InputError("--target '" + text + "': cannot read the file" + (file.whyNot.empty() ? "" : ": " + file.whyNot),
                     {"target"});
  }
  return {text, readTargetFile(*file.stream, text), true};
}

// The grid within the range asked and within every file's points: a file
// must have a point in the range, and the stretch they share is fitted.
Sweep gridOf(const Sweep& sweep, const std::vector<Target>& targets) {
  // The copy keeps the number of points, so a narrowed range is sampled more closely.
  Sweep grid = sweep;
  for (const Target& t : targets) {
    if (!t.file) continue;
    // The first and last points are taken as the lowest and highest frequencies, so a file's
    // points must be in ascending order and not empty.
    const double first = t.points.front().frequency;
    const double last = t.points.back().frequency;
    // This tests the range asked, not the narrowed grid. A file with points only at 10 Hz and 30
    // kHz spans 20 Hz to 20 kHz but has no point inside it, and is refused.
    const bool inside = std::any_of(t.points.begin(), t.points.end(), [&](const TargetPoint& p) {
      return p.frequency >= sweep.from && p.frequency <= sweep.to;
    });
    // The limits build up over the files: with 20 Hz to 20 kHz asked, one file from 30 Hz to 15
    // kHz and another from 50 Hz to 18 kHz leave 50 Hz to 15 kHz.
    grid.from = std::max(grid.from, first);
    grid.to = std::min(grid.to, last);
    // Equal ends are refused as well, so a file with a single point cannot be fitted.
    if (!inside || !(grid.to > grid.from)) {
      throw InputError(t.name + ": no stretch of its points within the range of the fit, " + centreText(sweep.from) +
                           " to " + centreText(sweep.to) + " (they run from " + centreText(first) + " to " +
                           centreText(last) + "); --from and --to set the range",
                       {"target", "from", "to"});
    }
  }
  return grid;
}

std::string fixed(double value, int decimals, bool sign = false) {
  const double step = std::pow(10.0, decimals);
  // Rounding comes before the sign is chosen, so the sign suits the figure printed: with two
  // decimals, 1.5 gives "+1.50", and both 0.004 and -0.004 give "0.00".
  double shown = std::round(value * step) / step;
  if (shown == 0) shown = 0;  // no "-0.0"
  char text[64];
  std::snprintf(text, sizeof text, sign && shown != 0 ? "%+.*f" : "%.*f", decimals, shown);
  return text;
}

std::string dbText(double db) { return fixed(db, 2, true); }

// A travel as --set takes it: "0.71234", "1", "0".
std::string travelText(double travel) {
  // The decimal point stops the stripping of zeros: "0.50000" becomes "0.5", while "0.00000"
  // becomes "0." and then "0", not an empty string.
  std::string text = fixed(travel, 5);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// The band's name as --set names it: "31.5", "1000", "12500".
std::string bandName(double nominal) {
  char text[32];
  // Six significant figures, so a centre of 1234.567 is written 1234.57.
  std::snprintf(text, sizeof text, "%.6g", nominal);
  return text;
}

// Maps travel 0 to 1 linearly onto the marks: 0 gives -5, 0.5 gives 0 and 0.75 gives +2.5.
double knobOf(double travel) { return (travel - 0.5) * 2 * knobMark; }

// The travels must be in the order of the stage's bands, as one index pairs them; the result reads
// like "1000=0.5,2000=1".
std::string setText(const Stage& stage, const std::vector<double>& travels) {
  std::string text;
  for (std::size_t b = 0; b < travels.size(); ++b)
    text += (b > 0 ? "," : "") + bandName(stage.bands[b].nominal) + "=" + travelText(travels[b]);
  return text;
}

// One channel index serves targets, request.curves and fit.channels alike, so the three must keep
// the order in which the targets were given.
struct Shown {
  FitRequest request;
  FitResult fit;  // the solver's, its travels to 0.00001 as --set takes them
  std::vector<Target> targets;
};

// A frequency to three figures, as a residual and a warning name it: "22.9 Hz", "11.5 kHz".
std::string roundHertz(double f) {
  char text[32];
  if (f >= 1000) std::snprintf(text, sizeof text, "%.3g kHz", f / 1000);
  else std::snprintf(text, sizeof text, "%.3g Hz", f);
  return text;
}

std::string residualText(const ChannelFit& c) {
  return "RMS " + fixed(c.rms, 3) + " dB, largest " + fixed(c.worst, 3) + " dB at " + roundHertz(c.worstAt);
}

std::string targetLabel(const Target& t, const FitCurve& curve) {
  return t.name + (curve.flatten ? " (flattened)" : "");
}

void writeFitText(std::ostream& out, const ShownEqualiser& shown, const Shown& s) {
  writeEqualiserHeader(out, shown);
  const FitRequest& r = s.request;
  const Stage& stage = r.stage;
  const std::size_t channels = s.targets.size();
  std::string about = "Fitted over " + centreText(r.grid.from) + " to " + centreText(r.grid.to) + ", " +
                      std::to_string(r.grid.points) + " points, " + stage.partsName + " parts";
  if (r.limit) about += ", each band within \u00b1" + report::plainNumber(*r.limit) + " dB";
  if (channels > 1) about += r.ganged ? ", ganged pots (one setting for both)" : ", separate pots";
  out << report::wrapped(about);
  for (std::size_t c = 0; c < channels; ++c) {
    out << report::wrapped((channels > 1 ? "Channel " + std::to_string(c + 1) + ": " : "Target: ") +
                           targetLabel(s.targets[c], r.curves[c]) +
                           (r.fitLevel ? ", level " + dbText(s.fit.channels[c].level) + " dB fitted" : ""));
  }
  out << "\n";
  // Ganged pots share one setting, so a single column from the first channel speaks for both. A
  // lone target also counts as ganged.
  const std::size_t columnsShown = r.ganged ? 1 : channels;
  Rows rows;
  // The heading row starts with a blank over the band names, and each channel's label is followed
  // by two blanks, because a channel fills three columns.
  if (columnsShown > 1) {
    rows.push_back({""});
    for (std::size_t c = 0; c < columnsShown; ++c)
      rows[0].insert(rows[0].end(), {"channel " + std::to_string(c + 1), "", ""});
  }
  rows.push_back({"band"});
  for (std::size_t c = 0; c < columnsShown; ++c) rows.back().insert(rows.back().end(), {"travel", "%", "knob"});
  for (std::size_t b = 0; b < stage.bands.size(); ++b) {
    std::vector<std::string> row{centreText(stage.bands[b].nominal)};
    for (std::size_t c = 0; c < columnsShown; ++c) {
      const double t = s.fit.channels[c].travels[b];
      // A travel of 0.71234 fills the three cells with "0.71234", "71.2%" and "+2.1".
      row.insert(row.end(), {fixed(t, 5), fixed(t * 100, 1) + "%", fixed(knobOf(t), 1, true)});
    }
    rows.push_back(row);
  }
  report::writeColumns(out, rows, 1);
  out << "\n";
  // Residuals are told per channel even for ganged pots, since the one setting misses each target
  // by a different amount.
  for (std::size_t c = 0; c < channels; ++c) {
    out << report::wrapped("Residual" + (channels > 1 ? " of channel " + std::to_string(c + 1) : std::string()) + ": " +
                           residualText(s.fit.channels[c]));
  }
  // Unlike the lines around it, the setting is not wrapped, so it stays on one line to be copied.
  for (std::size_t c = 0; c < columnsShown; ++c) {
    out << (columnsShown > 1 ? "Channel " + std::to_string(c + 1) + ": " : "") << "--set "
        << setText(stage, s.fit.channels[c].travels) << "\n";
  }
  out << "\n"
      << report::wrapped("Travel: 0 full cut, 1 full boost, through the " + std::string(taperName(r.taper)) +
                             " taper; knob: the mark of a centre-detented knob, -5 full cut, 0 the detent at half "
                             "travel, +5 full boost. The residual is the fit less the target over the grid" +
                             (r.fitLevel ? ", the level added" : "") + "; --set gives the same response" +
                             (r.fitLevel ? " before the level" : "") + ".",
                         80, "");
}

// These fields repeat in each record of a channel, so a row can be read without the others.
// Channels count from 1 here, but from 0 in the code.
report::Record commonFields(const Shown& s, std::size_t c) {
  const ChannelFit& f = s.fit.channels[c];
  return {report::numberField("channel", static_cast<double>(c + 1)),
          report::textField("target", s.targets[c].name),
          report::boolField("flatten", s.request.curves[c].flatten),
          report::textField("parts", s.request.stage.partsName),
          report::textField("taper", std::string(taperName(s.request.taper))),
          report::numberField("level_db", f.level),
          report::numberField("rms_db", f.rms),
          report::numberField("max_db", f.worst),
          report::numberField("max_hz", f.worstAt)};
}

// Writes a record for each band of each channel, so two targets on ten bands give twenty. Ganged
// channels are both written out here, unlike the single column of the text.
void writeFitRecords(std::ostream& out, report::Format format, const Shown& s) {
  report::RecordWriter records(out, format, true);
  for (std::size_t c = 0; c < s.targets.size(); ++c) {
    const ChannelFit& f = s.fit.channels[c];
    const std::string set = setText(s.request.stage, f.travels);
    for (std::size_t b = 0; b < f.travels.size(); ++b) {
      const StageBand& band = s.request.stage.bands[b];
      report::Record r = commonFields(s, c);
      r.insert(r.end(),
               {report::numberField("nominal_hz", band.nominal), report::numberField("centre_hz", band.centre),
                report::numberField("travel", f.travels[b]), report::numberField("travel_pct", f.travels[b] * 100),
                report::numberField("knob", knobOf(f.travels[b])), report::textField("set", set)});
      records.write(r);
    }
  }
  records.finish();
}

void writeFitResponse(std::ostream& out, report::Format format, const ShownEqualiser& shown, const Shown& s) {
  const std::vector<double>& f = s.fit.frequencies;
  if (format != report::Format::text) {
    report::RecordWriter records(out, format, true);
    for (std::size_t c = 0; c < s.targets.size(); ++c) {
      const ChannelFit& ch = s.fit.channels[c];
      // Testing the stream ends the work once a write has failed, for example when the reader of a
      // pipe has gone.
      for (std::size_t k = 0; k < f.size() && out; ++k) {
        records.write({report::numberField("channel", static_cast<double>(c + 1)),
                       report::textField("target", s.targets[c].name), report::numberField("frequency_hz", f[k]),
                       report::numberField("target_db", ch.target[k]), report::numberField("fit_db", ch.fitted[k]),
                       report::numberField("residual_db", ch.fitted[k] - ch.target[k])});
      }
    }
    records.finish();
    return;
  }
  writeEqualiserHeader(out, shown);
  out << "\n";
  const bool two = s.targets.size() > 1;
  Rows rows{{""}, {"f"}};
  for (std::size_t c = 0; c < s.targets.size(); ++c) {
    rows[0].insert(rows[0].end(), {two ? "channel " + std::to_string(c + 1) : "", "", ""});
    rows[1].insert(rows[1].end(), {"target", "fit", "residual"});
  }
  // With one channel the upper heading holds only blanks. It is dropped after both rows are
  // filled, so the indices 0 and 1 hold until then.
  if (!two) rows.erase(rows.begin());
  for (std::size_t k = 0; k < f.size(); ++k) {
    std::vector<std::string> row{report::formatQuantity(f[k], report::Unit::hertz)};
    // The headings were counted from the targets and these cells come from the fitted channels;
    // the two counts must agree or the columns shift.
    for (const ChannelFit& ch : s.fit.channels)
      row.insert(row.end(), {dbText(ch.target[k]), dbText(ch.fitted[k]), dbText(ch.fitted[k] - ch.target[k])});
    rows.push_back(row);
  }
  report::writeColumns(out, rows, 1);
}

// The SVG file and the terminal plot both draw this, so a change here shows in both.
report::Plot plotOf(const ShownEqualiser& shown, const Shown& s) {
  std::string subtitle;
  for (std::size_t c = 0; c < s.targets.size(); ++c)
    subtitle += (c > 0 ? "; " : "") +
                std::string(s.targets.size() > 1 ? "channel " + std::to_string(c + 1) + " " : "") +
                residualText(s.fit.channels[c]);
  report::Plot plot{shown.title, "Fit: " + subtitle, s.fit.frequencies, {}};
  for (std::size_t c = 0; c < s.targets.size(); ++c) {
    const ChannelFit& ch = s.fit.channels[c];
    const std::string prefix = s.targets.size() > 1 ? "channel " + std::to_string(c + 1) + " " : "";
    std::vector<double> miss;
    // The sign is that of the response table: above zero, the fit lies above the target.
    for (std::size_t k = 0; k < ch.fitted.size(); ++k) miss.push_back(ch.fitted[k] - ch.target[k]);
    // Multiplying by three gives each curve its own number: 0, 1 and 2 for the first channel, 3, 4
    // and 5 for the second.
    plot.curves.push_back(
        {prefix + "target: " + targetLabel(s.targets[c], s.request.curves[c]), ch.target, 3 * c, false});
    plot.curves.push_back({prefix + "fit" + (s.request.fitLevel ? ", level " + dbText(ch.level) + " dB" : ""),
                           ch.fitted, 3 * c + 1, false});
    plot.curves.push_back({prefix + "residual (fit less target)", miss, 3 * c + 2, false});
  }
  return plot;
}

// Where the fit falls short: "20 Hz to 28.2 Hz (by -8.31 dB), 16 kHz to 20 kHz (by +2.10 dB)".
std::string shortfallText(const std::vector<Shortfall>& shortfalls) {
  std::string text;
  constexpr std::size_t mostTold = 6;
  for (std::size_t i = 0; i < shortfalls.size() && i < mostTold; ++i) {
    const Shortfall& s = shortfalls[i];
    // A stretch that begins and ends at the same frequency is named once, without "to". Past six
    // stretches only a count follows, so eight end in "and 2 more stretches".
    text += (i > 0 ? ", " : "") + roundHertz(s.from) + (s.to > s.from ? " to " + roundHertz(s.to) : "") + " (by " +
            dbText(s.worst) + " dB)";
  }
  if (shortfalls.size() > mostTold) text += " and " + std::to_string(shortfalls.size() - mostTold) + " more stretches";
  return text;
}

}  // namespace

// fitOnly, refuseOthers and the readers look these options up by long name, so a renamed one must
// be changed there as well.
std::vector<Option> fitOptions() {
  return {{"target", 0, "T",
           "fit the sliders to T, a file of frequency and level (CSV with a header; columns apart by blanks, with * "
           "or # comment lines; a Room EQ Wizard export) or a shape: flat; tilt=S, bass=S, treble=S (S dB per octave "
           "about 1\u00a0kHz, S@F about F; joined by commas); loudness=P (ISO\u00a0226 at P phon against 80). Twice "
           "for two channels. --from, --to and --points: the range and grid of the fit"},
          {"flatten", 0, "", "the targets are measurements: fit their inverse about their mean"},
          {"fit-level", 0, "", "fit a level (a volume control's) too"},
          {"limit", 0, "DB", "keep each slider where its band, the others flat, boosts or cuts at most DB"},
          {"separate", 0, "", "with two targets: a setting for each (separate pots), not one for both (ganged)"}};
}

// True for a fit-only option without --target too, so that runTargetFit can refuse it by name
// instead of it going unnoticed.
bool fitAsked(const Arguments& args) {
  return args.has("target") || std::any_of(fitOnly().begin(), fitOnly().end(), [&](auto n) { return args.has(n); });
}

int runTargetFit(const Arguments& args, std::ostream& out, Warnings& warnings, World& world) {
  // Clashing options are refused before any target file is opened or the equaliser is built.
  refuseOthers(args);
  const report::Format format = readFormat(args);
  const FitView view = readFitView(args);
  if (format != report::Format::text && view == FitView::plot) {
    throw InputError("--show plot has no CSV or JSON form; --show response gives the numbers", {"show"});
  }
  for (const std::string_view name : {"width", "height"}) {
    if (args.has(name) && view != FitView::plot)
      throw InputError("option '" + args.spelled(name) + "' is for --show plot", {name, "show"});
  }
  const std::vector<std::string> texts = args.texts("target");
  if (texts.size() > mostTargets) {
    throw InputError(
        std::to_string(texts.size()) + " targets: a stereo equaliser takes one for each channel, two at most",
        {"target"});
  }
  const std::optional<double> limit = readLimit(args);
  // Finer than a fiftieth of an octave, a grid adds nothing to a fit of
  // audio bands but time.
  constexpr std::uint64_t mostFitPoints = 2000;
  // readCount gets no real upper bound here, so that 5000 points reach the message below, which
  // gives the fit's own limit.
  if (args.has("points") && readCount(args, "points", 2, UINT64_MAX) > mostFitPoints) {
    throw InputError(args.quoted("points") + ": the fit's grid takes up to 2000 points", {"points", "target"});
  }
  const EqualiserArguments asked = readEqualiserArguments(args, world);
  const ShownEqualiser shown = equaliserOrRefuse(args, asked);
  noteEqualiserWarnings(args, asked, shown.eq, warnings);
  // The plot's size is read only for the plot view; the others leave it at its default.
  const report::PlotCells cells = view == FitView::plot ? readPlotCells(args, world) : report::PlotCells{};

  Shown s;
  // These cover the whole sweep. The grid cannot be narrowed yet, because gridOf needs the targets
  // that are read with them.
  const std::vector<double> frequencies = frequenciesOf(shown.eq.sweep);
  for (const std::string& text : texts) s.targets.push_back(readTarget(text, frequencies, world));
  FitRequest& r = s.request;
  // The last stage is the one fitted: the standard parts where there are any, otherwise the only
  // stage there is.
  r.stage = shown.eq.stages.back();
  r.taper = shown.eq.taper;
  for (const Target& t : s.targets) r.curves.push_back(FitCurve{t.points, args.has("flatten")});
  r.ganged = !args.has("separate");
  r.grid = gridOf(shown.eq.sweep, s.targets);
  r.fitLevel = args.has("fit-level");
  r.limit = limit;
  s.fit = fitTarget(r);
  // What is shown is what --set gives: the travels as it takes them.
  for (std::size_t c = 0; c < s.fit.channels.size(); ++c) {
    // A travel of 0.712344 becomes 0.71234. The level is handed on as fitted, not fitted again for
    // the rounded travels.
    std::vector<double> travels = s.fit.channels[c].travels;
    for (double& t : travels) t = std::round(t * travelStep) / travelStep;
    s.fit.channels[c] = settingFit(r, c, travels, s.fit.channels[c].level);
  }
  for (std::size_t c = 0; c < s.fit.channels.size(); ++c) {
    const ChannelFit& ch = s.fit.channels[c];
    // This runs after the rounding, so a warning speaks of the misses of the setting shown, not of
    // the solver's finer one.
    if (ch.shortfalls.empty()) continue;
    warnings.push_back("the target " + targetLabel(s.targets[c], r.curves[c]) +
                       " is beyond the stage's reach: fitted to the nearest it can, it misses by more than " +
                       report::plainNumber(r.shortfall) + " dB at " + shortfallText(ch.shortfalls));
  }
  // The picture first: a file that cannot be written leaves no answer behind.
  if (const std::optional<std::string> path = args.text("svg")) {
    // The picture is finished in memory and then handed over whole, so an error while drawing it
    // comes before the file is touched.
    std::ostringstream svg;
    report::writeSvg(svg, plotOf(shown, s));
    world.writeWholeFile(*path, svg.str());
  }
  switch (view) {
    case FitView::fit:
      if (format == report::Format::text) writeFitText(out, shown, s);
      else writeFitRecords(out, format, s);
      break;
    case FitView::response: writeFitResponse(out, format, shown, s); break;
    case FitView::plot:
      // The header is held to 80 columns even when the plot is wider: 120 cells give 80, and 60
      // give 60.
      writeEqualiserHeader(out, shown, std::min<std::size_t>(cells.width, 80));
      out << "\n";
      report::writeTerminalPlot(out, plotOf(shown, s), cells);
      break;
  }
  // A target beyond the stage's reach is only a warning, so the status is still 0.
  return 0;
}

}  // namespace design::cli
