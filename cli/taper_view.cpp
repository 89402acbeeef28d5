/*
 * Presents advice on which potentiometer taper moves the gain most evenly over its travel, as a
 * single line, as a table with the reasons in words, or as records for machine-readable output.
 * All three read the same TaperAdvice, whose bands hold one set of measures per taper. The text
 * forms condense those to each taper's worst band with worstOf. They rely on the tapers standing
 * in the order linear, log, W in each band, and on there being at least one band.
 */
#include "cli/taper_view.hpp"

#include <cstdio>

#include "cli/command.hpp"
#include "cli/equaliser.hpp"
#include "report/quantity.hpp"

namespace design::cli {

namespace {

// Fixed to two decimals so that the figures in a column line up; snprintf cuts an overlong text at
// the buffer's end.
std::string decibelText(double db) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", db);
  return text;
}

std::string timesText(double ratio) { return report::formatPlain(ratio, 2) + "\u00d7"; }

// Takes travel as a fraction and rounds to a tenth of a per cent: 0.4567 becomes 457 tenths, shown
// as 45.7%.
std::string percentText(double travel) { return report::plainNumber(std::round(travel * 1000) / 10, 3) + "%"; }

// The worst band of a taper: its unevenness and where its steepest tenth lies.
struct Worst {
  double unevenness = 0;
  double from = 0;
  // An index into Stage::bands, copied from the advice, and not the place of the entry in the
  // advice.
  std::size_t band = 0;
};

// `k` is the taper's place in each band's tapers. The comparison is strict, so the first of
// several equal bands is kept; with no unevenness above zero the result stays at its zeros.
Worst worstOf(const TaperAdvice& advice, std::size_t k) {
  Worst w;
  for (const BandTaperAdvice& b : advice.bands) {
    if (b.tapers[k].unevenness > w.unevenness) w = Worst{b.tapers[k].unevenness, b.tapers[k].steepestFrom, b.band};
  }
  return w;
}

// Must match the order of BandTaperAdvice::tapers and of the headings in the table. Anything other
// than linear and log is taken as W.
std::size_t indexOf(Taper t) { return t == Taper::linear ? 0 : t == Taper::log ? 1 : 2; }

// The steepest tenth is known by its start: 0.45 stands for the travel from 45 to 55 per cent.
std::string tenthText(double from) { return percentText(from) + " to " + percentText(from + 0.1); }

}  // namespace

std::string taperAdviceLine(const TaperAdvice& advice) {
  std::string others;
  for (std::size_t k = 0; k < 3; ++k) {
    // Each band has the tapers in the same order, so the first band's entry tells which taper `k`
    // is.
    const Taper t = advice.bands.front().tapers[k].taper;
    if (t == advice.best) continue;
    others += (others.empty() ? "" : ", ") + std::string(taperName(t)) + " " +
              report::formatPlain(worstOf(advice, k).unevenness, 2);
  }
  return "Most even over the travel: " + std::string(taperName(advice.best)) + " (its steepest tenth " +
         report::formatPlain(advice.worstUnevenness, 2) + " times the even step at worst; " + others +
         "); --show taper tells why.";
}

// `fitted` is the taper the stage has now. It affects the closing sentence alone, not the table or
// the advice.
void writeTaperText(std::ostream& out, const Stage& stage, const TaperAdvice& advice, Taper fitted) {
  out << "\n"
      << report::wrapped(std::string(stage.partsName == "ideal" ? "Ideal parts" : stage.partsName + " parts") +
                         ", as built: each band's gain at its centre over ten equal steps of travel, the others "
                         "flat; the steepest tenth in dB and against the even one (the range over ten)")
      << "\n";
  // Nine columns in two heading rows. Each data row must match them: band and range, two cells for
  // each of three tapers, then the most even one.
  Rows rows{{"", "", "linear", "", "log", "", "W", "", ""},
            {"band", "range", "steepest", "", "steepest", "", "steepest", "", "most even"}};
  for (const BandTaperAdvice& b : advice.bands) {
    std::vector<std::string> row{centreText(stage.bands[b.band].nominal), decibelText(b.range)};
    // The pair is the same measure twice: with a range of 24 dB the even step is 2.4, so a
    // steepest tenth of 6 dB is 2.5 times it.
    for (const TaperEvenness& e : b.tapers) row.insert(row.end(), {decibelText(e.steepest), timesText(e.unevenness)});
    row.push_back(std::string(taperName(b.best)));
    rows.push_back(row);
  }
  report::writeColumns(out, rows, 1);
  // The reason, from the measures: how uneven each taper is at its worst band, and where.
  const std::size_t best = indexOf(advice.best);
  // The winner is measured at its own worst band, and each rival below at its own, so the places
  // quoted may differ.
  const Worst bestWorst = worstOf(advice, best);
  std::string reason = "Most even: " + std::string(taperName(advice.best)) +
                       " pots. Their steepest tenth of travel moves " + report::formatPlain(bestWorst.unevenness, 2) +
                       " times the even step at worst (" + centreText(stage.bands[bestWorst.band].nominal) + ", " +
                       tenthText(bestWorst.from) + ")";
  for (std::size_t k = 0; k < 3; ++k) {
    if (k == best) continue;
    const Worst w = worstOf(advice, k);
    const Taper t = advice.bands.front().tapers[k].taper;
    reason += "; " + std::string(taperName(t)) + "'s " + report::formatPlain(w.unevenness, 2) + " times (" +
              centreText(stage.bands[w.band].nominal) + ", " + tenthText(w.from) + ")";
  }
  reason +=
      ". An even law moves every tenth of the travel alike; a steep tenth crowds the boost or cut into a "
      "small movement, and the flat tenths elsewhere do little.";
  // Index 1 is the log taper. Its flat point is read from the first band and stated for the whole
  // stage.
  const double logFlat = advice.bands.front().tapers[1].flatTravel;
  reason += " The log taper also puts flat (the middle of the track) at " + percentText(logFlat) +
            " of the travel, not at the middle, where linear and W put it.";
  reason += fitted == advice.best ? " The stage has them (--taper)."
                                  : " The stage has " + std::string(taperName(fitted)) + " pots (--taper " +
                                        std::string(taperName(advice.best)) + " for these).";
  out << "\n" << report::wrapped(reason);
}

// Makes one record for each pair of band and taper, so ten bands with three tapers give thirty.
std::vector<report::Record> taperRecords(const Stage& stage, const TaperAdvice& advice,
                                         const report::Record& stageFields) {
  std::vector<report::Record> records;
  for (const BandTaperAdvice& b : advice.bands) {
    for (const TaperEvenness& e : b.tapers) {
      report::Record r{report::numberField("nominal_hz", stage.bands[b.band].nominal),
                       report::numberField("centre_hz", stage.bands[b.band].centre)};
      // The stage's fields are repeated in each record, between the band's and the measures, so
      // that a record can be read alone and the order of fields stays the same.
      r.insert(r.end(), stageFields.begin(), stageFields.end());
      // The two flags differ in scope: most_even_here marks the best taper for this band, advised
      // the best for the stage. A band can favour a taper that is not advised.
      r.insert(r.end(),
               {report::textField("taper", std::string(taperName(e.taper))), report::numberField("range_db", b.range),
                report::numberField("steepest_db", e.steepest), report::numberField("steepest_from", e.steepestFrom),
                report::numberField("flattest_db", e.flattest), report::numberField("unevenness", e.unevenness),
                report::numberField("flat_travel", e.flatTravel),
                report::boolField("most_even_here", e.taper == b.best),
                report::boolField("advised", e.taper == advice.best)});
      records.push_back(r);
    }
  }
  return records;
}

}  // namespace design::cli
