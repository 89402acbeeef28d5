// gyrator bands: the parts of every band of an equaliser.

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "cli/band_set.hpp"
#include "cli/command.hpp"
#include "cli/part_ranges.hpp"
#include "cli/plan_records.hpp"
#include "cli/shared_options.hpp"
#include "cli/unusual_values.hpp"
#include "cli/value_text.hpp"
#include "model/bands.hpp"
#include "report/parts_list.hpp"

namespace design::cli {

namespace {

// The exact centre of the band named 31.5 Hz, worked out with n = -15: 1000·10^(-1.5) = 31.62 Hz.
constexpr std::string_view bandsAbout =
    "Usage: gyrator bands (octave | third | FREQUENCY...) [OPTION]...\n"
    "The parts of every band of a graphic equaliser: the ISO 266 octave bands\n"
    "(31.5 Hz to 16 kHz, 10 bands), third-octave bands (20 Hz to 20 kHz, 31\n"
    "bands), or the frequencies given (apart or in one list: 60,250,1k,4k,15k).\n"
    "Each row holds the band's nominal and exact centre, the ideal C1, C2 and L,\n"
    "and with --series the standard parts and the frequency and Q they give.\n"
    "The parts of an ISO band are for its exact centre, 1000\u00b710^(n/10) Hz, not\n"
    "the nominal one (31.5 Hz stands for 31.62 Hz); the errors are against it.\n"
    "\n";

// Built on the first call and kept, so the returned reference stays valid. The groups shared with
// other commands come from their own functions; only parts-list, a switch without a value, and
// channels, which takes a number, are declared here.
const std::vector<Option>& bandsOptions() {
  static const std::vector<Option> options = joined(
      {qOptions("", "(default: -b\u00a01 for octave, -b\u00a01/3 for third; a list of frequencies needs -q or -b)"),
       resistorOptions(),
       seriesOptions(),
       rangeOptions(),
       toleranceOptions(),
       {{"parts-list", 'p', "",
         "the parts list instead of the table: every value with its quantity and references (C1_1 to C1_31, R1_1, "
         "...), capacitors then resistors by value, with the series and the tolerance of each line"},
        {"channels", 0, "N",
         "the quantities for N channels (2 for stereo), each channel's board with the same references"}},
       formatOptions()});
  return options;
}

// "R1 1 kΩ, R2 100 kΩ", or how they are scaled.
std::string resistorsLabel(const Resistors& r, const std::optional<PartRanges>& ranges) {
  // With ranges every band gets its own scaled pair, so one R1 and one R2 in the title would be
  // untrue.
  if (ranges) return scaledResistorsText(r, *ranges);
  return "R1 " + compact(r.r1, report::Unit::ohm) + ", R2 " + compact(r.r2, report::Unit::ohm);
}

// "R1 680 Ω to 1.5 kΩ"; scaled bands, where no end is given, half to twice their own.
std::string r1RangeText(const PartChoice& parts) {
  // An end counts as not given when the low is 0 or the high is infinite. A low of 680 Ω alone
  // reads "R1 from 680 Ω to twice each band's".
  const bool low = parts.r1Low > 0;
  const bool high = std::isfinite(parts.r1High);
  if (low && high)
    return "R1 " + compact(parts.r1Low, report::Unit::ohm) + " to " + compact(parts.r1High, report::Unit::ohm);
  if (!low && !high) return "R1 half to twice each band's";
  return low ? "R1 from " + compact(parts.r1Low, report::Unit::ohm) + " to twice each band's"
             : "R1 from half each band's to " + compact(parts.r1High, report::Unit::ohm);
}

// Builds the lines above the table from the request alone, without looking at a plan, so it can be
// written before any row.
std::string bandsTitle(const BandSet& set, const QChoice& q, const Resistors& r, const PartChoice& parts,
                       const std::optional<Tolerances>& tolerances, const std::optional<PartRanges>& ranges) {
  std::string title = set.title + ": " + qLabel(q) + ", " + resistorsLabel(r, ranges);
  // A resistor series is tested first because both series are then named. This branch reads
  // parts.capacitors too, so a resistor series must not come without a capacitor series.
  if (parts.resistors) {
    title += ", capacitors from " + std::string(parts.capacitors->name) + ", resistors from " +
             std::string(parts.resistors->name) + " (" + r1RangeText(parts) + ")";
  } else if (parts.capacitors) {
    title += ", parts from " + std::string(parts.capacitors->name);
  }
  // Each sentence is wrapped by itself and then appended, so a long first one does not move the
  // breaks of the next.
  title = report::wrapped(title);
  // Only the named sets have a spacing. In a typed list nominal and exact centre are the same
  // number, and there is nothing to explain.
  if (set.spacing)
    title += report::wrapped(
        "Parts for the exact centres, 1000\u00b710^(n/10) Hz, not the nominal ones; errors against them");
  if (tolerances) {
    title += report::wrapped(
        tolerances->draws == 1
            ? "One build with " + tolerancesText(*tolerances) +
                  ", each part drawn evenly within its tolerance; one build has no spread: its errors are shown"
            : "Spread over builds with " + tolerancesText(*tolerances) +
                  ", each part drawn evenly within its tolerance; 95% of the builds within the range shown");
  }
  return title + "\n";
}

// The limit is held as a share: 0.05 is shown as "in ±5%".
std::string limitLabel(const Tolerances& t) { return "in \u00b1" + report::plainNumber(t.limit * 100) + "%"; }

// The columns must match bandRow cell for cell. Both append the same groups in the same order:
// scaling, standard parts, resulting figures, spread. The header goes by the request but the row
// by what the plan holds, so a plan has to carry a result for everything that was asked, or its
// row comes out short.
std::vector<std::string> bandsHeader(const PartChoice& parts, const std::optional<Tolerances>& tolerances,
                                     bool scaled) {
  std::vector<std::string> header{"band", "centre", "C1", "C2", "L"};
  if (scaled) header.insert(header.end(), {"R1", "R2", "held by"});
  if (parts.capacitors) {
    const std::string name(parts.capacitors->name);
    header.insert(header.end(), {"C1 " + name, "C2 " + name});
    if (const std::optional<Series> rs = resistorSeries(parts)) {
      header.insert(header.end(), {"R1 " + std::string(rs->name), "R2 " + std::string(rs->name)});
    }
    header.insert(header.end(), {"f", "f err", "Q", "Q err"});
  }
  if (tolerances) header.insert(header.end(), {"f sd", "f 95%", "Q sd", "Q 95%", limitLabel(*tolerances)});
  return header;
}

// A share in per cent without a sign: "2.08%".
std::string shareText(double share, int decimals = 2) {
  std::string text(32, '\0');
  // snprintf returns the length without the terminating zero, so the resize cuts that and the
  // unused rest away. A share of 0.0208 gives "2.08%"; 0.913 with one decimal gives "91.3%".
  text.resize(static_cast<std::size_t>(std::snprintf(text.data(), text.size(), "%.*f%%", decimals, share * 100)));
  return text;
}

// One table row, used twice for each band: first to measure the columns, then to write them. A new
// cell here needs its heading at the same place in bandsHeader.
std::vector<std::string> bandRow(const BandCentre& centre, const BandPlan& p, const PartChoice& parts,
                                 const std::optional<PartRanges>& ranges) {
  const std::optional<Series>& series = parts.capacitors;
  // The first cell names the band by its nominal centre; the second holds the frequency the parts
  // were planned for.
  std::vector<std::string> row{compact(centre.nominal, report::Unit::hertz),
                               report::formatQuantity(p.targets.frequency, report::Unit::hertz),
                               report::formatQuantity(p.ideal.c1, report::Unit::farad),
                               report::formatQuantity(p.ideal.c2, report::Unit::farad),
                               report::formatQuantity(p.idealInductance, report::Unit::henry)};
  if (ranges && p.scaling) {
    row.insert(row.end(), {report::formatQuantity(p.ideal.r1, report::Unit::ohm),
                           report::formatQuantity(p.ideal.r2, report::Unit::ohm), limitText(*p.scaling, *ranges)});
  }
  if (series && p.standard) {
    // From here on the cells describe the rounded parts and what they give, no longer the ideal
    // ones.
    const Choice& c = *p.standard;
    row.insert(row.end(), {standardText(c.parts.c1, report::Unit::farad, *series),
                           standardText(c.parts.c2, report::Unit::farad, *series)});
    // Without a series for the resistors there are no such cells, just as bandsHeader leaves out
    // their headings.
    if (const std::optional<Series> rs = resistorSeries(parts))
      row.insert(row.end(),
                 {standardText(c.parts.r1, report::Unit::ohm, *rs), standardText(c.parts.r2, report::Unit::ohm, *rs)});
    row.insert(row.end(), {report::formatQuantity(c.response.frequency, report::Unit::hertz),
                           report::formatPercent(c.frequencyError), qText(c.response.q), errorText(c.qError)});
  }
  if (p.spread) {
    const Spread& s = *p.spread;
    const auto range = [](const FigureSpread& f) {
      return report::formatPercent(f.low) + ".." + report::formatPercent(f.high);
    };
    // A single build has no deviation; the dash keeps the column filled, while the range beside it
    // still shows that build's errors.
    const auto deviation = [](const FigureSpread& f) { return f.builds > 1 ? shareText(f.deviation) : "-"; };
    row.insert(row.end(),
               {deviation(s.frequency), range(s.frequency), deviation(s.q), range(s.q), shareText(s.withinLimit, 1)});
  }
  return row;
}

// Whether a finer series would buy anything, told under the table.
std::string finerSeriesText(std::size_t dominated, std::size_t compared, const PartChoice& parts) {
  const std::string series = seriesLabel(parts);
  // With 7 of 31 bands dominated this reads "7 of 31 bands"; with all of them, "every band". It
  // goes unused when none is.
  const std::string where =
      dominated == compared ? "every band" : std::to_string(dominated) + " of " + std::to_string(compared) + " bands";
  // The caller must have compared at least one band: with 0 of 0 this branch would make a claim
  // about every band.
  if (dominated == 0) {
    return report::wrapped("In every band the rounding to " + series +
                           " is more than a third of the spread: a finer series "
                           "still helps.");
  }
  return report::wrapped("A finer series than " + series + " buys nothing in " + where +
                         ": there the rounding error is less than a third of the spread of the builds.");
}

// Refusals and warnings both name a band through this, so the user meets the same name in either.
std::string bandName(const BandCentre& centre) { return "band " + compact(centre.nominal, report::Unit::hertz); }

// The four parts of band `number` (C1_3, C2_3, R1_3, R2_3), as bought.
void appendBandParts(std::vector<report::ListedPart>& list, std::size_t number, const BandPlan& plan,
                     const PartChoice& parts, const std::optional<Tolerances>& tolerances) {
  // Rounded parts where the plan has them, otherwise the ideal ones, whose series name then stays
  // empty. A plan with standard parts presupposes a capacitor series, which is dereferenced next.
  const Parts& p = plan.standard ? plan.standard->parts : plan.ideal;
  const std::string capacitorSeries(plan.standard ? parts.capacitors->name : "");
  // Resistors carry a series name only if the plan was rounded and a series applies to them;
  // otherwise they are listed with their value alone.
  const std::optional<Series> resistors = plan.standard ? resistorSeries(parts) : std::nullopt;
  const std::string resistorName(resistors ? resistors->name : "");
  // Left absent, not zero, when no tolerances were asked for: a zero would declare the parts
  // exact.
  const std::optional<double> c = tolerances ? std::optional(tolerances->capacitors) : std::nullopt;
  const std::optional<double> rt = tolerances ? std::optional(tolerances->resistors) : std::nullopt;
  const std::string n = std::to_string(number);
  list.push_back(report::ListedPart{"C1_" + n, report::PartKind::capacitor, p.c1, capacitorSeries, c});
  list.push_back(report::ListedPart{"C2_" + n, report::PartKind::capacitor, p.c2, capacitorSeries, c});
  list.push_back(report::ListedPart{"R1_" + n, report::PartKind::resistor, p.r1, resistorName, rt});
  list.push_back(report::ListedPart{"R2_" + n, report::PartKind::resistor, p.r2, resistorName, rt});
}

// Tells the buyer where the values come from. Without a capacitor series they are ideal and the
// title ends early; with one, resistors that follow no series are marked as given.
std::string partsListTitle(const BandSet& set, const QChoice& q, const Resistors& r, const PartChoice& parts,
                           const std::optional<PartRanges>& ranges) {
  std::string title = "Parts list: " + set.title + ", " + qLabel(q) + ", " + resistorsLabel(r, ranges);
  if (!parts.capacitors) return title + "; ideal values, from no series (add --series to buy them)";
  title += ", capacitors from " + std::string(parts.capacitors->name);
  const std::optional<Series> resistors = resistorSeries(parts);
  return title + (resistors ? ", resistors from " + std::string(resistors->name) : ", resistors as given");
}

// An absent option gives nothing rather than 1, so that runBands can tell a typed --channels from
// the default and refuse it where it has no use.
std::optional<std::size_t> readChannels(const Arguments& args) {
  const std::optional<std::string> text = args.text("channels");
  if (!text) return std::nullopt;
  std::size_t value = 0;
  // from_chars skips no blanks and accepts no sign for an unsigned type. It stops at the first
  // foreign character, so "2x" reads as 2 without an error, and only the comparison of end with
  // the end of the text refuses it.
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  constexpr std::size_t mostChannels = 1000;
  if (text->empty() || error != std::errc{} || end != text->data() + text->size() || value < 1 ||
      value > mostChannels) {
    throw InputError(args.quoted("channels") + ": expected a number of channels from 1 to 1000, such as 2 for stereo",
                     {"channels"});
  }
  return value;
}

// What `bands` was asked for, read and checked.
struct BandsRequest {
  report::Format format = report::Format::text;
  BandSet set;
  Resistors r;
  PartChoice parts;
  std::optional<Tolerances> tolerances;
  QChoice q;
  std::optional<PartRanges> ranges;  // each band's R1 and R2 scaled into them
};

// The warnings of values far from an equaliser's: those given, then each
// band's, whose capacitors are told only when nothing given was unusual.
class BandWarnings {
 public:
  // Q is judged only if the user typed it or the octaves; one derived from the set's spacing is
  // not an input. inputsUnusual_ is settled here, before the first band, so an unusual centre
  // noted later does not silence the capacitor warnings.
  BandWarnings(const Arguments& args, const BandsRequest& request) : spaced_(request.set.spacing.has_value()) {
    if (args.has("q") || args.has("octaves")) noteUnusualQ(unusual_, request.q);
    unusual_.noteResistors(args, request.r);
    inputsUnusual_ = unusual_.any();
  }
  // Call it for every band before tell, which passes on what has been gathered.
  void note(const BandCentre& centre, const Parts& ideal) {
    const std::string band = bandName(centre);
    // Only typed centres are checked; those of a named set are fixed by the set.
    if (!spaced_) unusual_.note("the centre frequency", centre.exact, usualFrequencies, band);
    if (inputsUnusual_) return;
    unusual_.note("C1", ideal.c1, usualCapacitors, band);
    unusual_.note("C2", ideal.c2, usualCapacitors, band);
  }
  void tell(Warnings& warnings) const { unusual_.tell(warnings); }

 private:
  UnusualValues unusual_;
  // The centres come from a named set.
  bool spaced_ = false;
  bool inputsUnusual_ = false;
};

void writeBandsPartsList(std::ostream& out, const BandsRequest& b, std::size_t channels, BandWarnings& warned) {
  // The list needs every band before its first line; the tolerances only label its lines.
  const BandPlanner planner(PlanRequest{b.q.q, b.r.r1, b.r.r2, b.parts, std::nullopt, b.ranges});
  // Four entries for each band: the 31 third-octave bands make 124 before makePartsList turns them
  // into lines.
  std::vector<report::ListedPart> all;
  for (std::size_t i = 0; i < b.set.centres.size(); ++i) {
    // A band that cannot be made is refused here, while nothing has been written yet.
    const BandPlan plan = planOrRefuse(planner, b.set.centres[i].exact, bandName(b.set.centres[i]), b.q.asked(), i);
    warned.note(b.set.centres[i], plan.ideal);
    // References count from 1, so the first band holds C1_1, C2_1, R1_1 and R2_1.
    appendBandParts(all, i + 1, plan, b.parts, b.tolerances);
  }
  report::writePartsList(out, b.format, report::makePartsList(all, channels),
                         partsListTitle(b.set, b.q, b.r, b.parts, b.ranges));
}

void writeBandsTable(std::ostream& out, const BandsRequest& b, BandWarnings& warned, Warnings& warnings) {
  // Unlike for the parts list, the planner gets the tolerances, because the table shows the spread
  // they cause.
  const BandPlanner planner(PlanRequest{b.q.q, b.r.r1, b.r.r2, b.parts, b.tolerances, b.ranges});
  const bool text = b.format == report::Format::text;
  // Every band is checked before the first line is written, so that a band
  // that cannot be made leaves no partial table; the text's columns are
  // measured on the way. Then each band is planned again and written at
  // once: the answer is never held whole.
  report::Columns columns(0);
  const std::vector<std::string> header = bandsHeader(b.parts, b.tolerances, b.ranges.has_value());
  // Headings are measured along with the rows, since a heading can be wider than every cell below
  // it.
  columns.measure(header);
  for (std::size_t i = 0; i < b.set.centres.size(); ++i) {
    const BandCentre& centre = b.set.centres[i];
    if (text) {
      const BandPlan plan = planOrRefuse(planner, centre.exact, bandName(centre), b.q.asked(), i);
      columns.measure(bandRow(centre, plan, b.parts, b.ranges));
      warned.note(centre, plan.ideal);
    } else {
      // Records have no column widths to measure, so the ideal parts suffice here: they show
      // whether the band can be made and feed the warnings.
      warned.note(centre, idealOrRefuse(planner, centre.exact, bandName(centre), b.q.asked()));
    }
  }
  // Between the two passes: every band has been noted by now, and no line of the table is out yet.
  warned.tell(warnings);

  if (text) {
    out << bandsTitle(b.set, b.q, b.r, b.parts, b.tolerances, b.ranges);
    columns.write(out, header);
  }
  // Made for text as well, where it receives no record but is still finished at the end.
  report::RecordWriter records(out, b.format, true);
  std::size_t dominated = 0;
  std::size_t compared = 0;
  for (std::size_t i = 0; i < b.set.centres.size(); ++i) {
    if (!out) break;  // nobody reads the rest
    const BandCentre& centre = b.set.centres[i];
    // The same planner, centre and index as in the first pass: the row has to fit the columns
    // measured there.
    const BandPlan plan = planOrRefuse(planner, centre.exact, bandName(centre), b.q.asked(), i);
    if (text) {
      columns.write(out, bandRow(centre, plan, b.parts, b.ranges));
    } else {
      // The nominal centre is passed separately because the plan was made from the exact one.
      report::Record record = planRecord(plan, centre.nominal, b.parts);
      appendScaling(record, plan, b.ranges);
      appendSpread(record, plan, b.tolerances);
      records.write(record);
    }
    // A band is compared only when it has a spread, rounded parts and a Q error. Without
    // tolerances or without a series compared therefore stays 0, and the remark under the table is
    // left out.
    if (plan.spread && plan.standard && plan.standard->qError) {
      ++compared;
      dominated += toleranceDominates(plan.standard->frequencyError, *plan.standard->qError, *plan.spread);
    }
  }
  if (text && compared > 0) out << "\n" << finerSeriesText(dominated, compared, b.parts);
  records.finish();
}

// Reads and checks the whole request before anything is written, so an input error leaves the
// output empty. The order matters: readPartChoice takes the resistors and the ranges, and
// readBandQ takes the set, whose spacing may have to supply the Q.
int runBands(const Arguments& args, std::ostream& out, Warnings& warnings, World&) {
  BandsRequest b;
  b.format = readFormat(args);
  b.set = readBandSet(args);
  b.r = readResistors(args);
  b.ranges = readPartRanges(args);
  b.parts = readPartChoice(args, b.r, b.ranges);
  b.tolerances = readTolerances(args);
  b.q = readBandQ(args, b.set);
  const std::optional<std::size_t> channels = readChannels(args);
  // Refused rather than ignored, because the table has no quantities that a number of channels
  // could multiply.
  if (channels && !args.has("parts-list")) {
    throw InputError("option '" + args.spelled("channels") + "' needs --parts-list", {"channels", "parts-list"});
  }
  BandWarnings warned(args, b);
  if (args.has("parts-list")) {
    writeBandsPartsList(out, b, channels.value_or(1), warned);
    // Here the warnings follow the list; writeBandsTable tells its own before the first row, so
    // each path tells them once.
    warned.tell(warnings);
  } else {
    writeBandsTable(out, b, warned, warnings);
  }
  return 0;
}

}  // namespace

// The static object keeps the returned reference valid after the call. bandsOptions goes in as a
// function, so the option list is not built until someone asks for it.
const Command& bandsCommand() {
  static const Command command{"bands",      "every band's parts: ISO 266 octaves, third-octaves or a list", bandsAbout,
                               bandsOptions, "Example: gyrator bands third -q 4.3 --series E24\n",           runBands};
  return command;
}

}  // namespace design::cli
