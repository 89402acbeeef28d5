// gyrator eq's op-amps by name and its noise views end to end: the netlist
// it writes through ngspice's .noise beside its own densities and total,
// the totals' arithmetic, and the bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/answer_text.hpp"
#include "support/run_command.hpp"
#include "support/spice_run.hpp"

namespace {

using testing_support::number;
using testing_support::runGyrator;

// The rows of a CSV answer by column name; a quoted field may hold commas.
std::vector<std::map<std::string, std::string>> rowsOf(const std::string& csv) {
  // The parser walks the text once, with `row` always holding at least one cell, so `row.back()`
  // is valid from the first character and an empty field stays an empty string. A row enters the
  // table only when its newline arrives.
  std::vector<std::vector<std::string>> table;
  std::vector<std::string> row(1);
  bool quoted = false;
  for (const char c : csv) {
    // Quote marks only switch the state and are never stored; inside quotes a comma or newline
    // falls through to the last branch and is kept as text. So "a,b",1 gives two cells, a,b and 1.
    if (c == '"') quoted = !quoted;
    else if (c == ',' && !quoted) row.emplace_back();
    else if (c == '\n' && !quoted) table.push_back(std::exchange(row, std::vector<std::string>(1)));
    else row.back() += c;
  }
  std::vector<std::map<std::string, std::string>> rows;
  // Row 0 is the header, so the data start at 1. Empty or header-only text gives no rows, and
  // `table[0]` is then never touched.
  for (std::size_t r = 1; r < table.size(); ++r) {
    std::map<std::string, std::string> named;
    // Cells pair up only as far as both rows reach: a short row lacks its last columns, and a
    // later `at()` on one of them throws.
    for (std::size_t k = 0; k < table[0].size() && k < table[r].size(); ++k) named[table[0][k]] = table[r][k];
    rows.push_back(named);
  }
  return rows;
}

std::vector<std::string> eq(std::vector<std::string> args) {
  args.insert(args.begin(), "eq");
  return args;
}

// The gains are compared as printed text, not within a tolerance, so both runs must give the same
// digits at every point.
TEST(OpAmpByName, ItsResponseIsThatOfItsGainBandwidthAndDcGain) {
  // The NE5532's 10 MHz and 100 dB are a bare --gbw 10M's.
  const auto named = runGyrator(eq({"third", "--opamp", "ne5532", "--show", "response", "--csv", "--points", "40"}));
  const auto bare = runGyrator(eq({"third", "--gbw", "10M", "--show", "response", "--csv", "--points", "40"}));
  ASSERT_EQ(named.exitStatus, 0) << named.err;
  const auto a = rowsOf(named.out), b = rowsOf(bare.out);
  // Must stop the test here, as the loop below indexes `b` by the size of `a`.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].at("gain_db"), b[i].at("gain_db"));
    EXPECT_EQ(a[i].at("opamp"), "NE5532");
    EXPECT_EQ(b[i].at("opamp"), "");
  }
  // The TL072's 106 dB is not a bare one's 100 dB.
  const auto tl = runGyrator(eq({"third", "--opamp", "TL072", "--show", "response", "--csv", "--points", "40"}));
  const auto threeM = runGyrator(eq({"third", "--gbw", "3M", "--show", "response", "--csv", "--points", "40"}));
  EXPECT_NE(tl.out, threeM.out);
}

TEST(NoiseView, SharesAddUpAndTheRatiosFollowFromTheTotals) {
  const auto r = runGyrator(eq({"third", "--opamp", "TL072", "--show", "noise", "--csv", "--reference", "1V"}));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const auto rows = rowsOf(r.out);
  ASSERT_GT(rows.size(), 150u);
  // Starting from infinity lets the first row pass the descending check.
  double shares = 0, aShares = 0, previous = INFINITY;
  for (const auto& row : rows) {
    shares += number(row.at("share_pct"));
    aShares += number(row.at("a_share_pct"));
    EXPECT_LE(number(row.at("noise_uv")), previous * (1 + 1e-5));  // the largest first
    previous = number(row.at("noise_uv"));
  }
  EXPECT_NEAR(shares, 100, 0.1);
  EXPECT_NEAR(aShares, 100, 0.1);
  const double total = number(rows[0].at("total_uv")) * 1e-6;
  EXPECT_NEAR(total * 1e6, 54.8, 0.05);  // flat, default stage: the TL072's 18 nV/√Hz dominates
  EXPECT_EQ(rows[0].at("source"), "stage op-amp, voltage");
  // 0 dBu is √0.6 V, about 0.7746 V, so 54.8 µV is about -83.0 dBu; against the 1 V reference the
  // same total gives a ratio of about 85.2 dB.
  EXPECT_NEAR(number(rows[0].at("total_dbu")), 20 * std::log10(total / std::sqrt(0.6)), 1e-9);
  EXPECT_NEAR(number(rows[0].at("snr_db")), 20 * std::log10(1 / total), 1e-9);
  EXPECT_LT(number(rows[0].at("a_total_uv")), number(rows[0].at("total_uv")));
  // The same levels as dBu, dBV and volts.
  for (const std::string level : {"+4dBu", "1.228V", "1.2277 V", "1.7815 dBV", "1228m"}) {
    // +4 dBu is 0.7746 × 10^(4/20) = 1.2277 V, and 1.7815 dBV is 10^(1.7815/20), the same. The
    // levels written as 1.228 V are 0.3 mV off, inside the 1 mV tolerance.
    const auto s = runGyrator(eq({"third", "--opamp", "TL072", "--show", "noise", "--csv", "--reference", level}));
    ASSERT_EQ(s.exitStatus, 0) << level << s.err;
    EXPECT_NEAR(number(rowsOf(s.out)[0].at("reference_v")), 1.2277, 1e-3) << level;
  }
}

// The netlist the program writes, with its op-amps' noise, through ngspice's
// .noise at the points of the program's own density view.
TEST(NoiseView, DensityAndTotalAgreeWithNgspiceOnTheNetlistItWrites) {
  const std::vector<std::vector<std::string>> cases{
      {"octave", "--opamp", "NE5532", "--set", "boost", "-s", "E24"},
      {"third", "--opamp", "OPA2134", "--set", "1k=boost,4k=cut,100=0.3", "--range", "12"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = eq(c);
    args.insert(args.end(), {"--points", "1000"});
    // The three runs differ only in the view asked for, so the netlist, density and total describe
    // one circuit with the same settings.
    auto netlistArgs = args, densityArgs = args, totalArgs = args;
    netlistArgs.insert(netlistArgs.end(), {"--show", "netlist"});
    densityArgs.insert(densityArgs.end(), {"--show", "noise-density", "--csv"});
    totalArgs.insert(totalArgs.end(), {"--show", "noise", "--csv"});
    const auto netlist = runGyrator(netlistArgs);
    const auto density = runGyrator(densityArgs);
    const auto total = runGyrator(totalArgs);
    ASSERT_EQ(netlist.exitStatus, 0) << netlist.err;
    // Circuit 1 is the ideal parts (or the only one); the rows of its density come first.
    testing_support::TemporaryDirectory t;
    std::string deck = netlist.out;
    // The leading newline ties the match to the start of a line; `ac + 1` below steps over it, so
    // it survives the replacement.
    const std::size_t ac = deck.find("\n.ac ");
    const std::size_t noise = deck.find("* the noise at 25 C: ");
    ASSERT_NE(noise, std::string::npos);
    // The netlist carries its .noise card in a comment line; 21 is the length of the prefix
    // searched for above, and the card runs to the end of that line.
    const std::string card = deck.substr(noise + 21, deck.find('\n', noise) - noise - 21);
    // The card takes the place of the whole .ac line, up to but not including its newline, so the
    // deck runs the noise analysis instead.
    deck.replace(ac + 1, deck.find('\n', ac + 1) - ac - 1, card);
    // An empty string means that ngspice ran without failure. Its spectrum is in the plot noise1
    // and the integrated total in noise2, hence a `setplot` before each file is written.
    ASSERT_EQ(testing_support::runSpiceDeck(t, deck,
                                            "setplot noise1\nwrdata " + t.path("d") +
                                                " onoise_spectrum\nsetplot noise2\nwrdata " + t.path("t") +
                                                " onoise_total\n"),
              "");
    std::ifstream in(t.dir / "d");
    const auto ours = rowsOf(density.out);
    std::size_t i = 0;
    double worst = 0, f = 0, v = 0;
    for (; in >> f >> v; ++i) {
      ASSERT_LT(i, ours.size());
      // Points are paired by index, so the frequencies must agree within 0.1 % before the
      // densities are compared; otherwise a shifted grid would pass for a noise error.
      ASSERT_NEAR(number(ours[i].at("frequency_hz")) / f, 1, 1e-3) << i;
      worst = std::max(worst, std::fabs(20 * std::log10(number(ours[i].at("noise_v_rthz")) / v)));
    }
    // Without a minimum count, an empty or cut-off file would leave `worst` at or near 0 and the
    // next check would pass. The 0.1 dB limit there is about 1.2 % in voltage.
    EXPECT_GE(i, 300u);
    EXPECT_LT(worst, 0.1) << c[0];
    std::ifstream tin(t.dir / "t");
    double index = 0, theirs = 0;
    // The file holds a scale value before the total, which has to be read past first.
    tin >> index >> theirs;
    EXPECT_NEAR(20 * std::log10(number(rowsOf(total.out)[0].at("total_uv")) * 1e-6 / theirs), 0, 0.1) << c[0];
  }
}

TEST(NoiseView, BadInputIsRefusedWithWhatWasExpected) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--show", "noise", "--reference", "loud"}, "--reference 'loud': expected a level in dBu, dBV or volts RMS"},
      {{"--show", "noise", "--reference", "0 dBm"}, "expected a level in dBu, dBV or volts RMS"},
      {{"--show", "noise", "--reference", "-1V"}, "expected a level in dBu, dBV or volts RMS"},
      {{"--show", "noise", "--reference", "nan dBu"}, "expected a level in dBu, dBV or volts RMS"},
      {{"--show", "response", "--reference", "0dBu"}, "option '--reference' is for --show noise"},
      {{"--show", "noise-plot", "--csv"}, "--show noise-plot has no CSV or JSON form; --show noise-density gives"},
      {{"--show", "hiss"},
       "expected figures, response, law, plot, netlist, parts, taper, noise, noise-density, noise-plot, headroom"},
      {{"--show", "noise", "--width", "80"}, "option '--width' is for --show plot"},
      {{"--show", "noise", "--opamp", "5532"}, "no such op-amp; the known ones are TL072"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"eq", "octave"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = runGyrator(args);
    // Each case begins with --show and a view, so `args[1]` names the view in the failure message.
    EXPECT_EQ(r.exitStatus, 2) << c.args[1];
    // The message need only occur somewhere in the error text, which lets some cases give just its
    // tail. Standard output must stay empty, so no partial answer comes with a refusal.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
