// gyrator bands: the parts of every band of an equaliser.

#include "design/command.hpp"

#include <optional>
#include <string>
#include <vector>

#include "design/bands.hpp"

namespace design {

namespace {

std::string bandsHelp() {
  return std::string(
             "Usage: gyrator bands (octave | third | FREQUENCY...) [OPTION]...\n"
             "The parts of every band of a graphic equaliser: the ISO 266 octave bands\n"
             "(31.5 Hz to 16 kHz, 10 bands), third-octave bands (20 Hz to 20 kHz, 31\n"
             "bands), or the frequencies given (apart or in one list: 60,250,1k,4k,15k).\n"
             "Each row holds the band's nominal and exact centre, the ideal C1, C2 and L,\n"
             "and with --series the standard parts and the frequency and Q they give.\n"
             "The parts of an ISO band are for its exact centre, 1000\u00b710^(n/10) Hz, not\n"
             "the nominal one (31.5 Hz stands for 31.62 Hz); the errors are against it.\n"
             "\n") +
         qHelp("                         (default: -b 1 for octave, -b 1/3 for third;\n"
               "                         a list of frequencies needs -q or -b)\n") +
         std::string(resistorHelp) + std::string(seriesHelp) + std::string(formatHelp) + "\n" +
         std::string(valuesNote) + "\nExample: gyrator bands third -q 4.3 --series E24\n";
}

// Built on the first call and kept, so the reference stays good for the whole run.
const std::vector<OptionSpec>& bandsSpecs() {
  static const std::vector<OptionSpec> specs = specsWith(
      {{"q", 'q', true}, {"octaves", 'b', true}, {"series", 's', true}, {"round-resistors", 'R', false}});
  return specs;
}

std::string bandsTitle(const BandSet& set, const QChoice& q, const Resistors& r, const std::optional<Series>& series) {
  std::string title = set.title + ": " + qLabel(q) + ", R1 " + compact(r.r1, Unit::ohm) + ", R2 " + compact(r.r2, Unit::ohm);
  if (series) title += ", parts from " + std::string(series->name);
  title += "\n";
  // A plain list of frequencies has no spacing and gets no such note, since its parts are not for
  // ISO centres.
  if (set.spacing) title += "Parts for the exact centres, 1000\u00b710^(n/10) Hz, not the nominal ones; errors against them\n";
  return title + "\n";
}

// The order and the conditions here must match bandRow, or values land under the wrong heading.
// There are 5 columns without a series, 11 with one, and 13 when the resistors are rounded too;
// resistorsToo changes nothing without a series.
std::vector<std::string> bandsHeader(const std::optional<Series>& series, bool resistorsToo) {
  std::vector<std::string> header{"band", "centre", "C1", "C2", "L"};
  if (series) {
    const std::string name(series->name);
    header.insert(header.end(), {"C1 " + name, "C2 " + name});
    if (resistorsToo) header.insert(header.end(), {"R1 " + name, "R2 " + name});
    header.insert(header.end(), {"f", "f err", "Q", "Q err"});
  }
  return header;
}

std::vector<std::string> bandRow(const BandCentre& centre, const BandPlan& p, const std::optional<Series>& series,
                                 bool resistorsToo) {
  std::vector<std::string> row{compact(centre.nominal, Unit::hertz), formatQuantity(p.targets.frequency, Unit::hertz),
                               formatQuantity(p.ideal.c1, Unit::farad), formatQuantity(p.ideal.c2, Unit::farad),
                               formatQuantity(p.idealInductance, Unit::henry)};
  // Without standard parts the row ends after the five ideal columns.
  if (series && p.standard) {
    const Choice& c = *p.standard;
    row.insert(row.end(), {standardText(c.parts.c1, Unit::farad, *series), standardText(c.parts.c2, Unit::farad, *series)});
    if (resistorsToo)
      row.insert(row.end(), {standardText(c.parts.r1, Unit::ohm, *series), standardText(c.parts.r2, Unit::ohm, *series)});
    row.insert(row.end(), {formatQuantity(c.response.frequency, Unit::hertz), formatPercent(c.frequencyError),
                           qText(c.response.q), errorText(c.qError)});
  }
  return row;
}

std::string bandName(const BandCentre& centre) { return "band " + compact(centre.nominal, Unit::hertz); }

int runBands(const Arguments& args, std::ostream& out, Warnings& warnings) {
  const Format format = readFormat(args);
  const BandSet set = readBandSet(args);
  const Resistors r = readResistors(args);
  const std::optional<Series> series = readSeries(args);
  // Needs the set already read, because the default bandwidth depends on which bands were asked
  // for.
  const QChoice q = readBandQ(args, set);
  const bool resistorsToo = args.has("round-resistors");
  // One planner serves both passes: Q, resistors and series are the same for every band, and only
  // the centre changes.
  const BandPlanner planner(PlanRequest{q.q, r.r1, r.r2, PartChoice{series, resistorsToo}, q.asked()});

  // Every band is checked before the first line is written, so that a band
  // that cannot be made leaves no partial table; the text's columns are
  // measured on the way. Then each band is planned again and written at
  // once: the answer is never held whole.
  UnusualValues unusual;
  // Only a Q or bandwidth given by the user is noted; the default of a band set is not.
  if (args.has("q") || args.has("octaves")) noteUnusualQ(unusual, q);
  unusual.noteResistors(args, r);
  // Taken before the loop on purpose of order: an odd centre frequency noted for one band must not
  // silence the capacitor notes of the bands after it.
  const bool inputsUnusual = unusual.any();
  Columns columns(0);
  const std::vector<std::string> header = bandsHeader(series, resistorsToo);
  columns.measure(header);
  for (const BandCentre& centre : set.centres) {
    const std::string band = bandName(centre);
    Parts ideal;
    if (format == Format::text) {
      // The width of a column depends on every cell in it, so text needs the full plan of each
      // band already in this pass.
      const BandPlan plan = planner.plan(centre.exact, band);
      columns.measure(bandRow(centre, plan, series, resistorsToo));
      ideal = plan.ideal;
    } else {
      // The other formats have no widths to measure, so the ideal parts are enough here, both to
      // check the band and for the notes below.
      ideal = planner.ideal(centre.exact, band);
    }
    // With a spacing the centres come from the band set; only listed frequencies are the user's
    // own and worth a note.
    if (!set.spacing) unusual.note("the centre frequency", centre.exact, usualFrequencies, band);
    // Once Q or the resistors have been noted, the capacitors that follow from them are not noted
    // band by band as well.
    if (inputsUnusual) continue;
    unusual.note("C1", ideal.c1, usualCapacitors, band);
    unusual.note("C2", ideal.c2, usualCapacitors, band);
  }
  // Both passes over the bands are kept apart by this: the notes are complete before any output
  // begins.
  unusual.tell(warnings);

  if (format == Format::text) {
    out << bandsTitle(set, q, r, series);
    // The header can be written only now, when the first pass has measured all the rows below it.
    columns.write(out, header);
  }
  RecordWriter records(out, format, true);
  for (const BandCentre& centre : set.centres) {
    if (!out) break;  // nobody reads the rest
    // The same planner and centre as in the first pass, so the row fits the widths measured there.
    const BandPlan plan = planner.plan(centre.exact, bandName(centre));
    if (format == Format::text) {
      columns.write(out, bandRow(centre, plan, series, resistorsToo));
    } else {
      records.write(planRecord(plan, centre.nominal, series));
    }
  }
  records.finish();
  return 0;
}

}  // namespace

const Command& bandsCommand() {
  // A local static is built on the first call, so the command table in design.cpp can take its
  // address during start-up, whatever order the files are initialised in. The specs and help are
  // passed as functions and built only when called for.
  static const Command command{"bands", "every band's parts: ISO 266 octaves, third-octaves or a list", bandsSpecs, bandsHelp, runBands};
  return command;
}

}  // namespace design
