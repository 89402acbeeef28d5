// gyrator eq --show noise, noise-density and noise-plot.

#include "cli/noise_view.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "cli/opamp_choice.hpp"
#include "cli/value_text.hpp"
#include "model/opamps.hpp"
#include "report/quantity.hpp"

namespace design::cli {

namespace {

// 0 dBu: 1 mW into 600 Ω.
const double dbuVolts = std::sqrt(0.6);

// The totals are taken over at least this many points of the sweep's range,
// so that a short sweep shown still has its noise summed finely.
constexpr std::size_t leastIntegrationPoints = 1000;

// The text tells the largest sources, and the rest together: the records tell every one.
constexpr std::size_t mostRows = 12;

// Takes RMS volts. Zero volts gives minus infinity.
double dbu(double volts) { return 20 * std::log10(volts / dbuVolts); }

// The size passed to snprintf bounds the text to the buffer, so a huge value would be cut short
// and not overrun it.
std::string fixed(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string microvolts(double volts) { return report::formatPlain(volts * 1e6, 3); }

// Rounds to tenths before it picks the sign, so a level of -0.04 reads "0.0 dBu" with no sign. The
// digits come from the absolute value because the minus is written as the true minus sign and not
// the hyphen printf would give: -98.26 becomes "−98.3 dBu".
std::string dbuText(double volts) {
  const double d = std::round(dbu(volts) * 10) / 10;
  return (d > 0 ? "+" : d < 0 ? "\u2212" : "") + fixed(std::fabs(d), 1) + " dBu";
}

// Takes a voltage density in V/√Hz and tells it in nV/√Hz, without the unit, for a table cell.
std::string densityText(double volts) { return report::formatPlain(volts * 1e9, 3); }

// Null when no part was named, in which case the op-amps add no noise of their own.
const OpAmpModel* modelOf(const Stage& stage) { return stage.opAmp.model; }

// What a source is, for the tables: its part and, for a band's, the band.
std::string sourceName(const NoiseSource& s) {
  // Bands are counted from 0 in the sources and from 1 in the names, so band 0 gives "RV_1" and
  // "R1_1". A part added to NoisePart needs a case here, or its name comes out empty.
  switch (s.part) {
    case NoisePart::rin: return "RIN";
    case NoisePart::rfb: return "RFB";
    case NoisePart::stageVoltage: return "stage op-amp, voltage";
    case NoisePart::stageCurrentPlus: return "stage op-amp, current at +";
    case NoisePart::stageCurrentMinus: return "stage op-amp, current at \u2212";
    case NoisePart::potToP: return "RV_" + std::to_string(s.band + 1) + ", P to wiper";
    case NoisePart::potToN: return "RV_" + std::to_string(s.band + 1) + ", wiper to N";
    case NoisePart::r1: return "R1_" + std::to_string(s.band + 1);
    case NoisePart::r2: return "R2_" + std::to_string(s.band + 1);
    case NoisePart::followerVoltage: return "follower " + std::to_string(s.band + 1) + ", voltage";
    case NoisePart::followerCurrent: return "follower " + std::to_string(s.band + 1) + ", current";
  }
  return "";
}

// Decides whether source.band may be used as an index into the stage's bands. It lists the parts
// of the stage as a whole and takes the rest to be a band's, so a new part that belongs to the
// stage has to be added here.
bool isBands(const NoiseSource& s) {
  return s.part != NoisePart::rin && s.part != NoisePart::rfb && s.part != NoisePart::stageVoltage &&
         s.part != NoisePart::stageCurrentPlus && s.part != NoisePart::stageCurrentMinus;
}

// Defined as what the other two tests leave, so each source is of exactly one kind. The plot
// depends on this: its three kinds add up to the whole with nothing missed or counted twice.
bool isCurrent(NoisePart part) { return !isResistor(part) && !isOpAmpVoltage(part); }

// Its size: the resistor's ohms, or the op-amp's density and corner.
std::string valueText(const NoiseSource& s, const Stage& stage) {
  // Resistors must be dealt with first, since they are there without a named op-amp too, when the
  // model used on the next line is null. A source that gets past this line needs a stage with a
  // model.
  if (isResistor(s.part)) return compact(s.ohms, report::Unit::ohm);
  const OpAmpModel& m = *modelOf(stage);
  const bool voltage = isOpAmpVoltage(s.part);
  const double white = voltage ? m.voltageNoise : m.currentNoise;
  const double corner = voltage ? m.voltageNoiseCorner : m.currentNoiseCorner;
  // Current densities below 100 fA/√Hz are told in femtoamperes and the rest in picoamperes: 8e-16
  // reads as 0.8 fA/√Hz and 4e-13 as 0.4 pA/√Hz.
  std::string text = voltage ? report::plainNumber(white * 1e9, 3) + " nV/\u221aHz"
                             : (white < 1e-13 ? report::plainNumber(white * 1e15, 3) + " fA/\u221aHz"
                                              : report::plainNumber(white * 1e12, 3) + " pA/\u221aHz");
  // A corner of zero means there is no 1/f rise to tell, so the value stands alone.
  if (corner > 0) text += ", 1/f " + compact(corner, report::Unit::hertz);
  return text;
}

std::string curveLabel(const NoiseOfSetting& n, bool severalStages) {
  return severalStages ? n.label + ", " + n.stage->partsName + " parts" : n.label;
}

// The sources in order of their share, the largest first; those alike to
// six digits (the two halves of a pot at flat) in the circuit's order.
std::vector<std::size_t> bySize(const NoiseTotals& totals) {
  // Holds indices and not sources, because the same index reaches into sources, sourceFlat and
  // sourceWeighted.
  std::vector<std::size_t> order(totals.sourceFlat.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Rounds to six significant digits: for 1.2345678e-6 the scale is 1e-11, and 123456.78 rounds to
  // 123457, so the key is 1.23457e-6. Comparing rounded keys keeps the order consistent, which a
  // test for "nearly equal" between pairs would not, and sorting needs that.
  const auto key = [&](std::size_t s) {
    const double v = totals.sourceFlat[s];
    // The logarithm below needs a value above zero. Silent sources, and a value that is not a
    // number, get the key 0 and go last.
    if (!(v > 0)) return 0.0;
    const double scale = std::pow(10, std::floor(std::log10(v)) - 5);
    return std::round(v / scale) * scale;
  };
  // The sort has to be a stable one: it is what leaves sources with equal keys in the circuit's
  // order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) > key(b); });
  return order;
}

// Independent noises add as powers, so a share is a ratio of squares: 3 µV out of 5 µV is 9/25, or
// 36%. A whole of zero gives a share of zero and avoids dividing by it.
double share(double part, double whole) { return whole > 0 ? part * part / (whole * whole) : 0; }

std::string rangeText(const Sweep& sweep) {
  return compact(sweep.from, report::Unit::hertz) + " to " + compact(sweep.to, report::Unit::hertz);
}

}  // namespace

// An empty result means the name is not a noise view, which leaves the caller free to try it as
// something else.
std::optional<NoiseView> noiseViewNamed(std::string_view name) {
  if (name == "noise") return NoiseView::summary;
  if (name == "noise-density") return NoiseView::density;
  if (name == "noise-plot") return NoiseView::plot;
  return std::nullopt;
}

std::vector<Option> noiseOptions() {
  return {{"reference", 0, "LEVEL",
           "for the noise views: the output level the signal-to-noise ratio is told against, in dBu, dBV or volts "
           "RMS (0dBu, +4dBu, -10dBV, 1V, 775mV)",
           "0dBu"}};
}

// Returns the reference in RMS volts, whichever unit it was given in. The value used when none is
// given is the 0dBu that the option's help names as its default.
double readReference(const Arguments& args) {
  const std::optional<std::string> given = args.text("reference");
  if (!given) return dbuVolts;
  std::string text = *given;
  // Removes spaces wherever they stand, so "+4 dBu" and "+4dBu" read alike.
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  // Lowers the case of the text but not of the suffix, so suffixes must be passed in small
  // letters. The length test comes first because stepping back further than the start of the text
  // would be undefined.
  const auto endsWith = [&](std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
  };
  // Drops the unit's characters and one leading plus before parsing: "+4dBu" with a suffix of 3
  // becomes "+4" and then "4". A minus is left for the parser.
  const auto number = [&](std::size_t suffix) {
    const std::string digits = text.substr(0, text.size() - suffix);
    return digits.starts_with('+') ? report::parseQuantity(digits.substr(1), report::Unit::none)
                                   : report::parseQuantity(digits, report::Unit::none);
  };
  // Stays empty if the number cannot be read or is out of range, so that one error below serves
  // all the ways to fail.
  std::optional<double> volts;
  constexpr double mostDecibels = 60;
  // The decibel units have to be tried before the plain V, because "dBV" ends in a V as well:
  // "-10dBV" would otherwise be read as volts with "-10dB" for its number.
  if (endsWith("dbu") || endsWith("dbv")) {
    const std::optional<double> db = number(3);
    // +4 dBu gives 0.7746 × 10^0.2 = 1.228 V, and -10 dBV gives 0.316 V. Both ends of the ±60 dB
    // range are accepted.
    if (db && std::fabs(*db) <= mostDecibels) volts = (endsWith("dbu") ? dbuVolts : 1.0) * std::pow(10, *db / 20);
  } else {
    // A number with no unit is taken as volts. Only the V is cut off, so in "775mV" the m stays
    // with the number for the parser to read as milli.
    const std::optional<double> v = number(endsWith("v") ? 1 : 0);
    // Zero must be refused here, since the signal-to-noise ratio takes the logarithm of the
    // reference.
    if (v && *v > 0 && *v <= 1000) volts = *v;
  }
  if (!volts) {
    throw InputError(args.quoted("reference") +
                         ": expected a level in dBu, dBV or volts RMS, such as 0dBu, +4dBu, -10dBV or 1V "
                         "(within \u00b160 dB, up to 1 kV)",
                     {"reference"});
  }
  return *volts;
}

// Does all the solving, so that write and plot only format. There is one entry for each pair of
// setting and stage, the stages running fastest. The entries keep pointers into the stages of the
// ShownEqualiser passed in, which must therefore outlive this object. Without density, the entries
// hold just the totals and the sources, which is enough for the summary view but not for the
// density or the plot.
EqualiserNoise::EqualiserNoise(const ShownEqualiser& shown, bool density) : shown_(shown) {
  const Equaliser& eq = shown.eq;
  const std::vector<double> frequencies = frequenciesOf(eq.sweep);
  Sweep fine = eq.sweep;
  // Raises a short sweep to the least number of points and leaves a longer one alone: 200 become
  // 1000, 3000 stay 3000. The range itself does not change, so the totals still cover what is
  // shown.
  fine.points = std::max(fine.points, leastIntegrationPoints);
  const std::vector<double> integration = frequenciesOf(fine);
  for (std::size_t s = 0; s < eq.settings.size(); ++s) {
    // The wipers depend on the setting and the taper, not on the stage, so they are worked out
    // once for all the stages.
    const std::vector<double> wipers = wipersOf(eq.settings[s], eq.taper);
    for (const Stage& stage : eq.stages) {
      NoiseOfSetting n{shown.settingLabels[s], &stage, s, {}, {}, {}};
      if (density) {
        n.density = stageNoise(stage, wipers, frequencies);
        n.sources = n.density.sources;
      }
      // When the sweep shown is already fine enough, the density just found is on the very points
      // the totals need and is summed as it is. Otherwise the totals are solved on their own finer
      // points.
      if (density && fine.points == eq.sweep.points) {
        n.totals = noiseTotals(n.density);
      } else {
        n.totals = stageNoiseTotals(stage, wipers, integration);
        // With no density at hand, the list of sources is taken from a solve over no frequencies
        // at all. It has to be in the same order as the totals, because write looks sources up by
        // the totals' indices.
        if (!density) n.sources = stageNoise(stage, wipers, {}).sources;
      }
      settings_.push_back(std::move(n));
    }
  }
}

// Four ways out: the summary as text, the summary as records, the density as text and the density
// as records. The first three return early. A view other than the summary gets the density, for
// which the object must have been built with density. The reference matters to the summary alone.
void EqualiserNoise::write(std::ostream& out, report::Format format, NoiseView view, double reference) const {
  const Equaliser& eq = shown_.eq;
  const bool several = eq.stages.size() > 1;
  if (view == NoiseView::summary && format == report::Format::text) {
    out << "\n"
        << report::wrapped(
               "Noise at the output from " + rangeText(eq.sweep) + ": resistors at " +
               report::plainNumber(noiseCelsius) + " \u00b0C, the input driven from 0 \u03a9" +
               (modelOf(eq.stages.front()) ? "" : ", op-amps without noise of their own (--opamp NAME adds theirs)") +
               "; the signal-to-noise ratio for " + dbuText(reference) + " (" + report::formatPlain(reference, 4) +
               " V) at the output.");
    // The sources of each entry are ranked by their unweighted noise; the A-weighted columns
    // follow that order and need not fall steadily themselves.
    for (const NoiseOfSetting& n : settings_) {
      const NoiseTotals& t = n.totals;
      out << "\n"
          << report::wrapped(curveLabel(n, several) + ": " + microvolts(t.flat) + " \u00b5V (" + dbuText(t.flat) +
                             "), A-weighted " + microvolts(t.aWeighted) + " \u00b5V (" + dbuText(t.aWeighted) +
                             "); signal to noise " + fixed(20 * std::log10(reference / t.flat), 1) +
                             " dB, A-weighted " + fixed(20 * std::log10(reference / t.aWeighted), 1) + " dB");
      Rows rows{{"source", "band", "value", "\u00b5V", "share", "A \u00b5V", "A share"}};
      // These hold sums of squares until the row is written, since the noises add as powers.
      double restFlat = 0, restWeighted = 0;
      std::size_t rest = 0;
      for (const std::size_t s : bySize(t)) {
        const NoiseSource& source = n.sources[s];
        const double flatShare = share(t.sourceFlat[s], t.flat);
        const double weightedShare = share(t.sourceWeighted[s], t.aWeighted);
        // The heading is already in rows, so more than mostRows rows means that twelve sources
        // have been written. Of 20 sources, the twelve largest get a row and the other eight are
        // summed.
        if (rows.size() > mostRows) {
          restFlat += t.sourceFlat[s] * t.sourceFlat[s];
          restWeighted += t.sourceWeighted[s] * t.sourceWeighted[s];
          ++rest;
          continue;
        }
        // The test for a band's source guards the index: the parts of the stage as a whole get a
        // dash and bands is not touched.
        rows.push_back({sourceName(source), isBands(source) ? centreText(n.stage->bands[source.band].nominal) : "-",
                        valueText(source, *n.stage), microvolts(t.sourceFlat[s]), fixed(flatShare * 100, 1) + "%",
                        microvolts(t.sourceWeighted[s]), fixed(weightedShare * 100, 1) + "%"});
      }
      if (rest > 0) {
        // The square root brings the sum back to volts: 3 µV and 4 µV left over are told as 5 µV
        // together.
        rows.push_back({"the other " + std::to_string(rest) + " together", "", "", microvolts(std::sqrt(restFlat)),
                        fixed(share(std::sqrt(restFlat), t.flat) * 100, 1) + "%", microvolts(std::sqrt(restWeighted)),
                        fixed(share(std::sqrt(restWeighted), t.aWeighted) * 100, 1) + "%"});
      }
      report::writeColumns(out, rows, 3);
    }
    out << "\n"
        << report::wrapped(
               "\u00b5V RMS over the range; share: of the noise power. A: weighted by IEC 61672's "
               "A curve. Resistors: 4kTR; op-amps: their data sheets' densities (docs/opamps.md), "
               "rising as 1/f below the corner.");
    return;
  }
  // The records tell each source with no cut at twelve, and repeat the totals, the reference and
  // the range in each so that one can be read alone. Fields that do not fit a source, such as the
  // ohms of an op-amp, are left empty.
  if (view == NoiseView::summary) {
    report::RecordWriter records(out, format, true);
    for (const NoiseOfSetting& n : settings_) {
      const NoiseTotals& t = n.totals;
      for (const std::size_t s : bySize(t)) {
        const NoiseSource& source = n.sources[s];
        records.write(
            {report::textField("setting", n.label),
             report::textField("parts", n.stage->partsName),
             report::textField("opamp", modelOf(*n.stage) ? std::string(modelOf(*n.stage)->name) : ""),
             report::textField("source", sourceName(source)),
             report::numberField("band_hz", isBands(source) ? std::optional<double>(n.stage->bands[source.band].nominal)
                                                            : std::nullopt),
             report::numberField("ohm", isResistor(source.part) ? std::optional<double>(source.ohms) : std::nullopt),
             report::numberField("noise_uv", t.sourceFlat[s] * 1e6),
             report::numberField("share_pct", share(t.sourceFlat[s], t.flat) * 100),
             report::numberField("a_noise_uv", t.sourceWeighted[s] * 1e6),
             report::numberField("a_share_pct", share(t.sourceWeighted[s], t.aWeighted) * 100),
             report::numberField("total_uv", t.flat * 1e6),
             report::numberField("total_dbu", dbu(t.flat)),
             report::numberField("a_total_uv", t.aWeighted * 1e6),
             report::numberField("a_total_dbu", dbu(t.aWeighted)),
             report::numberField("reference_v", reference),
             report::numberField("snr_db", 20 * std::log10(reference / t.flat)),
             report::numberField("a_snr_db", 20 * std::log10(reference / t.aWeighted)),
             report::numberField("from_hz", eq.sweep.from),
             report::numberField("to_hz", eq.sweep.to),
             report::numberField("celsius", noiseCelsius)});
      }
    }
    records.finish();
    return;
  }
  // The density: at each frequency, the whole and its largest source.
  const std::vector<double>& f = settings_.front().density.frequencies;
  // Finds the largest source at one frequency by comparing their contributions there. On a tie the
  // earlier source stays, and there must be at least one source for the index 0 to be valid.
  const auto largest = [](const StageNoise& d, std::size_t i) {
    std::size_t best = 0;
    for (std::size_t s = 1; s < d.sources.size(); ++s)
      if (d.at(s, i) > d.at(best, i)) best = s;
    return sourceName(d.sources[best]);
  };
  if (format == report::Format::text) {
    out << "\n"
        << report::wrapped(
               "Noise density at the output in nV/\u221aHz (A: A-weighted), and its largest source; "
               "resistors at " +
               report::plainNumber(noiseCelsius) + " \u00b0C, the input driven from 0 \u03a9.")
        << "\n";
    // Each entry takes three columns, so its label is followed by two blanks to keep the two
    // heading rows in step.
    Rows header{{""}, {"f"}};
    for (const NoiseOfSetting& n : settings_) {
      header[0].insert(header[0].end(), {curveLabel(n, several), "", ""});
      header[1].insert(header[1].end(), {"nV/\u221aHz", "A", "largest"});
    }
    const auto row = [&](std::size_t i) {
      std::vector<std::string> cells{report::formatQuantity(f[i], report::Unit::hertz)};
      for (const NoiseOfSetting& n : settings_) {
        // The total is held as a power density, in V²/Hz, and the root gives the voltage density.
        const double d = std::sqrt(n.density.total[i]);
        // The A-weighting applies to power too, so a voltage takes its root: a weighting of 0.25
        // halves the density told.
        cells.insert(cells.end(),
                     {densityText(d), densityText(d * std::sqrt(aWeighting(f[i]))), largest(n.density, i)});
      }
      return cells;
    };
    // One flag for each column, true where the text stands to the left. Only the names of the
    // largest sources do, the third column of each entry; the flags have to match the cells that
    // row builds.
    std::vector<bool> left{false};
    for (std::size_t k = 0; k < settings_.size(); ++k) left.insert(left.end(), {false, false, true});
    // The widths must be known before the first line is written, so all lines are measured first,
    // headings included. The rows are built a second time for writing, which saves keeping them.
    report::Columns columns(left);
    for (const auto& line : header) columns.measure(line);
    for (std::size_t i = 0; i < f.size(); ++i) columns.measure(row(i));
    for (const auto& line : header) columns.write(out, line);
    // Measuring needs no stream, but writing stops as soon as the stream fails.
    for (std::size_t i = 0; i < f.size() && out; ++i) columns.write(out, row(i));
    return;
  }
  report::RecordWriter records(out, format, true);
  for (const NoiseOfSetting& n : settings_) {
    for (std::size_t i = 0; i < f.size() && out; ++i) {
      const double d = std::sqrt(n.density.total[i]);
      // The records keep the density in plain V/√Hz, as the field names say, whereas the table
      // tells nV/√Hz.
      records.write({report::textField("setting", n.label), report::textField("parts", n.stage->partsName),
                     report::textField("opamp", modelOf(*n.stage) ? std::string(modelOf(*n.stage)->name) : ""),
                     report::numberField("frequency_hz", f[i]), report::numberField("noise_v_rthz", d),
                     report::numberField("a_noise_v_rthz", d * std::sqrt(aWeighting(f[i]))),
                     report::textField("largest", largest(n.density, i))});
    }
  }
  records.finish();
}

// Needs an object built with density, and at least one entry: the frequencies are taken from the
// first, and the others were solved on the same ones.
report::Plot EqualiserNoise::plot() const {
  const Equaliser& eq = shown_.eq;
  const bool several = eq.stages.size() > 1;
  report::Plot plot{shown_.title,
                    "Noise density at the output in dB re 1 nV/\u221aHz: " + opAmpText(eq.stages.front().opAmp) +
                        ", resistors at " + report::plainNumber(noiseCelsius) + " \u00b0C",
                    settings_.front().density.frequencies,
                    {}};
  // Takes a power density, hence 10 times the logarithm and a reference of 1e-18 V²/Hz, the square
  // of 1 nV/√Hz. A density of 4 nV/√Hz is 1.6e-17 V²/Hz, or 12 dB.
  const auto decibels = [](double power) { return 10 * std::log10(power / 1e-18); };
  for (const NoiseOfSetting& n : settings_) {
    // The setting's index is the colour, so the stages under one setting share it and the last
    // flag marks those whose parts are not ideal.
    report::Curve c{curveLabel(n, several), {}, n.setting, n.stage->partsName != "ideal"};
    for (const double p : n.density.total) c.decibels.push_back(decibels(p));
    plot.curves.push_back(std::move(c));
  }
  // One setting of one stage: its noise by kind beside the whole.
  if (settings_.size() == 1) {
    const StageNoise& d = settings_.front().density;
    // The three tests cover each kind of part once, so at any frequency the powers of these curves
    // add up to the curve of the whole.
    const struct {
      const char* label;
      bool (*is)(NoisePart);
    } kinds[] = {{"resistors", isResistor},
                 {"op-amps' voltage noise", isOpAmpVoltage},
                 {"op-amps' current noise", isCurrent}};
    // The whole already has colour 0, the index of the only setting, so the kinds begin at 1.
    std::size_t colour = 1;
    for (const auto& kind : kinds) {
      report::Curve c{kind.label, {}, colour, false};
      // Records whether the kind has a source at all. Without a named op-amp, the op-amps' kinds
      // have none: their sum is zero, which is minus infinity in decibels, and such a curve is not
      // to be drawn.
      bool any = false;
      for (std::size_t i = 0; i < d.frequencies.size(); ++i) {
        double p = 0;
        for (std::size_t s = 0; s < d.sources.size(); ++s) {
          if (kind.is(d.sources[s].part)) {
            // Adds powers, not voltages, as the sources are independent; the decibels are taken
            // after the sum.
            p += d.at(s, i);
            any = true;
          }
        }
        c.decibels.push_back(decibels(p));
      }
      if (any) {
        plot.curves.push_back(std::move(c));
        // The colour moves on only when a curve has been kept, so a kind left out leaves no gap in
        // the colours.
        ++colour;
      }
    }
  }
  return plot;
}

}  // namespace design::cli
