// The design commands end to end: the gyrator executable with arguments,
// its standard output and error and its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "model/bands.hpp"
#include "model/circuit.hpp"
#include "model/eseries.hpp"
#include "report/quantity.hpp"
#include "support/answer_text.hpp"
#include "support/run_command.hpp"

namespace {

using testing_support::characters;
using testing_support::lines;
using testing_support::number;
using testing_support::runGyrator;

// Cuts a line at each separator and keeps empty fields, so the count is one more than the
// separators: "a,,b" gives "a", "" and "b", and an empty line gives one empty field. Quotes have
// no meaning here, so a quoted field with a comma inside it would be cut in two. The CSV tests
// index columns by these positions, and the tests of documented runs cut command lines at blanks
// with it.
std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // The condition both finds the next separator and stops the loop when there is none. The step
  // then moves past the one just found, so that the same one is not found again.
  for (std::size_t at; (at = line.find(separator, start)) != std::string::npos; start = at + 1)
    fields.push_back(line.substr(start, at - start));
  // What follows the last separator, or the whole line if there was none. A line that ends in a
  // separator therefore ends in an empty field.
  fields.push_back(line.substr(start));
  return fields;
}

// The numbers of one key in JSON text, in order.
std::vector<double> jsonNumbers(const std::string& json, const std::string& key) {
  std::vector<double> values;
  const std::string start = "\"" + key + "\": ";
  // An object in an array repeats its keys, so the search goes on from just after each hit and
  // collects one number per object, in the order written.
  for (std::size_t at = json.find(start); at != std::string::npos; at = json.find(start, at + 1)) {
    const std::size_t from = at + start.size();
    // A member's value ends at the comma after it or, for the last member of an object, at the
    // newline before the closing brace. Both are searched for, and the nearer one ends the number.
    values.push_back(number(json.substr(from, json.find_first_of(",\n", from) - from)));
  }
  return values;
}

// The whole table is compared, so column widths, blank lines and rounding are pinned as well as
// the figures. R1 and R2 are not given and take their defaults of 1 kΩ and 100 kΩ. The inductance
// follows from C2·R1·(R2 − R1): 5.306 nF × 1 kΩ × 99 kΩ is 525.3 mH, and the 5.1 nF of E24 gives
// 504.9 mH. The errors are those of the rounded parts against the 1 kHz and Q 3 asked for, not
// against the ideal column.
TEST(DesignCommand, TableOfOneBandWithStandardParts) {
  const auto r = runGyrator({"design", "-f", "1k", "-q", "3", "--series", "E24"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "Band at 1 kHz, Q 3, R1 1 k\u03a9, R2 100 k\u03a9\n"
            "\n"
            "        ideal        E24\n"
            "C1   47.74 nF      47 nF\n"
            "C2   5.306 nF     5.1 nF\n"
            "L    525.3 mH   504.9 mH\n"
            "f   1.000 kHz  1.028 kHz  +2.80%\n"
            "Q       3.000      2.971  -0.95%\n");
}

// A width of N octaves stands for Q = 2^(N/2) / (2^N − 1). For 1/3 that is 1.1225 / 0.2599 =
// 4.318, the figure in the text form.
TEST(DesignCommand, BandwidthAsAFractionOfAnOctave) {
  const auto r = runGyrator({"design", "-b", "1/3", "--csv"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const std::vector<std::string> rows = lines(r.out);
  ASSERT_EQ(rows.size(), 2u);
  // The second CSV column is Q, and it is compared for exact equality. The command must therefore
  // print enough digits to give back the same double, and must work out 1/3 as the same double as
  // the compiler does.
  EXPECT_EQ(number(split(rows[1], ',')[1]), design::qForOctaves(1.0 / 3));
  // The text form rounds Q but keeps the width as the fraction that was typed, not as 0.3333.
  EXPECT_NE(runGyrator({"design", "-b", "1/3"}).out.find("Q 4.318 (1/3 octave)"), std::string::npos);
}

// Mixes the ways to write an option, "--freq=2.2k" in one argument and "--octaves" "1" in two, and
// the ways to write a value, where 2k2 is 2200. The answers are compared exactly with what the
// model gives for the same numbers, so neither reading the input nor printing the output may lose
// a bit.
TEST(DesignCommand, JsonHoldsFullPrecision) {
  const auto r = runGyrator({"design", "--freq=2.2k", "--octaves", "1", "--r1", "2k2", "--r2", "47k", "--json"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // One octave goes through qForOctaves here as well. Writing the rounded 1.414 instead would give
  // slightly different capacitors and fail the exact comparisons below.
  const std::optional<design::Parts> p = design::solve(2200, design::qForOctaves(1), 2200, 47000);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(jsonNumbers(r.out, "c1_f"), std::vector<double>{p->c1});
  EXPECT_EQ(jsonNumbers(r.out, "c2_f"), std::vector<double>{p->c2});
  EXPECT_EQ(jsonNumbers(r.out, "r1_ohm"), std::vector<double>{2200});
  // One band is a bare object. The bands command wraps its objects in an array, which its own
  // tests look for.
  EXPECT_TRUE(r.out.starts_with("{\n") && r.out.ends_with("}\n")) << r.out;
}

// The reverse of the design table: the E24 parts found there, 47 nF and 5.1 nF, must give back the
// same 1.028 kHz, Q 2.971 and 504.9 mH.
TEST(CheckCommand, PartsToResponse) {
  const auto r = runGyrator({"check", "--c1", "47nF", "--c2", "5n1", "--r1", "1k", "--r2", "100k"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // The values in plain farads and ohms, in the order C1, C2, R1, R2. The CSV run below is held to
  // this result although it gives no resistors, which ties the command's defaults to 1 kΩ and 100
  // kΩ.
  const std::optional<design::Response> expected = design::respond({47e-9, 5.1e-9, 1e3, 1e5});
  EXPECT_NE(r.out.find("Centre frequency  1.028 kHz"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Q                 2.971"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Inductance        504.9 mH"), std::string::npos) << r.out;
  // This second Q is not the 2.971 above it. Its value equals √(R2·C2 / (R1·C1)): 100 × 5.1 / 47
  // is 10.85, and the root of that is 3.294.
  EXPECT_NE(r.out.find("Screen's Q        3.294"), std::string::npos) << r.out;

  // The same two capacitors written another way, 5.1n for 5n1 and without the unit F, must be read
  // as the same values.
  const auto csv = runGyrator({"check", "--c1", "47n", "--c2", "5.1n", "--csv"});
  ASSERT_EQ(csv.exitStatus, 0) << csv.err;
  const std::vector<std::string> rows = lines(csv.out);
  ASSERT_EQ(rows.size(), 2u);
  const std::vector<std::string> keys = split(rows[0], ',');
  const std::vector<std::string> values = split(rows[1], ',');
  // The loop below reads both vectors with one index, so a row shorter than the header has to stop
  // the test here.
  ASSERT_EQ(keys.size(), values.size());
  // Columns are found by their heading and not by position, so a new column in the check output
  // does not disturb these comparisons. They are exact, as in the JSON test above.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == "frequency_hz") {
      EXPECT_EQ(number(values[i]), expected->frequency);
    }
    if (keys[i] == "q") {
      EXPECT_EQ(number(values[i]), *expected->q);
    }
  }
}

// E192 has three significant figures, which makes for wide cells. The test pins the wrapped title
// and note and then requires one width for the heading and every band.
TEST(BandsCommand, ThirdOctaveTableInAlignedColumns) {
  const auto r = runGyrator({"bands", "third", "--series", "E192"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const std::vector<std::string> rows = lines(r.out);
  // Six lines come before the bands: two of title, two of note, a blank one and the column
  // headings. The 31 bands run from n = −17 to n = 13 in the note's 1000·10^(n/10) Hz.
  ASSERT_EQ(rows.size(), 6u + 31u);
  // The title and the note within 80 columns.
  EXPECT_EQ(rows[0], "Third-octave bands of ISO 266: Q 4.318 (1/3 octave), R1 1 k\u03a9, R2 100 k\u03a9, parts");
  EXPECT_EQ(rows[1], "  from E192");
  EXPECT_EQ(rows[2], "Parts for the exact centres, 1000\u00b710^(n/10) Hz, not the nominal ones; errors");
  EXPECT_EQ(rows[3], "  against them");
  EXPECT_EQ(rows[4], "");
  // The width is counted in characters because Ω and µ take two bytes each in UTF-8. Byte counts
  // would differ between rows that line up on the screen.
  const std::size_t width = characters(rows[5]);
  for (std::size_t i = 5; i < rows.size(); ++i) EXPECT_EQ(characters(rows[i]), width) << rows[i];
  // The first column is the nominal frequency and the second the exact one. For n = −17,
  // 1000·10^(−1.7) is 19.95 Hz, the band called 20 Hz. The last row has n = 13, which gives 19.95
  // kHz.
  EXPECT_TRUE(rows[6].starts_with("   20 Hz   19.95 Hz")) << rows[6];
  EXPECT_TRUE(rows[36].starts_with("  20 kHz  19.95 kHz")) << rows[36];
  EXPECT_EQ(r.err, "");
}

// Uses the short forms -s and -R together with --format. The series for the resistors and the
// range for the capacitors each bring columns of their own, and these stand at the end of the row.
TEST(BandsCommand, CsvOfTheOctaveBands) {
  const auto r = runGyrator({"bands", "octave", "-s", "E12", "-R", "--c-max", "1u", "--format", "csv"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const std::vector<std::string> rows = lines(r.out);
  // The header and ten octave bands.
  ASSERT_EQ(rows.size(), 11u);
  const std::vector<std::string> header = split(rows[0], ',');
  EXPECT_EQ(header.front(), "nominal_hz");
  // The standard parts' figures, the resistors' series, then each band's scaling.
  EXPECT_EQ(header.end()[-4], "q_error_pct");
  EXPECT_EQ(header.end()[-3], "resistor_series");
  EXPECT_EQ(header.end()[-2], "scale");
  EXPECT_EQ(header.back(), "held_by");
  // The expected centres come from the model. Row 0 is the header, hence the i − 1 in the
  // comparisons below.
  const std::vector<design::BandCentre> centres = design::octaveBands();
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> fields = split(rows[i], ',');
    // Fields are read by number below, so a short row must end the test before it is indexed.
    ASSERT_EQ(fields.size(), header.size()) << rows[i];
    EXPECT_EQ(number(fields[0]), centres[i - 1].nominal);
    EXPECT_EQ(number(fields[1]), centres[i - 1].exact);
    // Column 8 names the capacitors' series. The streamed table's test relies on the same layout
    // when it reads the standard C1 from column 9.
    EXPECT_EQ(fields[8], "E12");
  }
}

// Commas and separate arguments may be mixed: three arguments make one list of five bands, in the
// order given. The single -q applies to all five.
TEST(BandsCommand, JsonOfAListOfFrequencies) {
  const auto r = runGyrator({"bands", "60,250", "1k", "4k,15k", "-q", "2", "--json"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // The parentheses around the vector are needed. EXPECT_EQ is a macro, and the preprocessor would
  // take the commas between the braces as separators of its own arguments.
  EXPECT_EQ(jsonNumbers(r.out, "nominal_hz"), (std::vector<double>{60, 250, 1000, 4000, 15000}));
  // Five elements of value 2, one for each band. With braces instead of parentheses it would be
  // the two numbers 5 and 2.
  EXPECT_EQ(jsonNumbers(r.out, "q"), std::vector<double>(5, 2));
  // An array of objects, with the objects indented by two blanks.
  EXPECT_TRUE(r.out.starts_with("[\n  {\n") && r.out.ends_with("  }\n]\n")) << r.out;
}

// Help goes to standard output with status 0. The usage line must name the command that was asked
// about, and the general help must list the bands command.
TEST(DesignCommands, HelpForEach) {
  for (const char* command : {"design", "check", "bands"}) {
    const auto r = runGyrator({command, "--help"});
    EXPECT_EQ(r.exitStatus, 0);
    // Without the std::string this would add two pointers to char, which does not compile.
    EXPECT_TRUE(r.out.starts_with(std::string("Usage: gyrator ") + command)) << r.out;
  }
  const auto help = runGyrator({"--help"});
  EXPECT_NE(help.out.find("  gyrator bands "), std::string::npos) << help.out;
}

// Wrong input must give status 2, nothing on standard output and a message that starts with the
// command and names the option as it was typed, short or long, with its value in quotes. Where the
// value was not typed, the message gives the default instead. A new kind of refusal belongs in
// this table.
TEST(DesignCommands, BadInputIsNamedWithExitStatus2) {
  struct Case {
    std::vector<std::string> args;
    // Only the beginning of standard error is compared, so a message may be cut short here where
    // its rest is pinned by another case. A message that ends in a newline also pins that nothing
    // more follows on that line.
    const char* message;
  };
  // Some figures can be traced. C2 goes as 1/f, so 5.306 nF at 1 kHz becomes 53.06 fF at 100 MHz.
  // With R2/R1 at 100, R2 at most 1 MΩ means R1 at most 10 kΩ. For a width of 1024 octaves 2^1024
  // overflows a double, yet Q is about 2^−512, which does not, so the message speaks of the parts
  // and not of the arithmetic. For 1e-17 octaves 2^N rounds to 1, yet Q is about 1.4e17 and has a
  // place in the range. Only 1e300 and 1e-320 put Q itself outside it.
  const std::vector<Case> cases{
      {{"design", "-f", "0"}, "gyrator design: -f '0': expected a frequency above zero"},
      // Numbers beyond a double's range, either way, are told as such.
      {{"design", "-f", "1e4000"},
       "gyrator design: -f '1e4000': the number is beyond the range of the arithmetic (about 1e\u00b1308)\n"},
      {{"design", "-f", "1e-4000"}, "gyrator design: -f '1e-4000': the number is beyond the range of the arithmetic"},
      {{"check", "--c1", "1e-4000", "--c2", "1n"}, "gyrator check: --c1 '1e-4000': the number is beyond the range"},
      {{"design", "-q", "-1e4000"}, "gyrator design: -q '-1e4000': the number is beyond the range"},
      {{"bands", "1e-4000Hz", "-q", "3"}, "gyrator bands: frequency '1e-4000Hz': the number is beyond the range"},
      {{"bands", "1e4000"}, "gyrator bands: frequency '1e4000': the number is beyond the range"},
      {{"eq", "octave", "--gbw", "1e4000"}, "gyrator eq: --gbw '1e4000': the number is beyond the range"},
      {{"design", "--r1", "-1k"}, "gyrator design: --r1 '-1k': expected a resistance above zero"},
      {{"check", "--c1", "56x", "--c2", "1n"}, "gyrator check: --c1 '56x': expected a capacitance above zero"},
      {{"design", "-q", "0"}, "gyrator design: -q '0': expected a number above zero"},
      {{"design", "-s", "E13"}, "gyrator design: -s 'E13': expected E6, E12, E24, E48, E96 or E192"},
      {{"design", "-q", "6"},
       "gyrator design: -q '6': Q 6.000 is out of reach with R1 1.000 k\u03a9 and R2 100.0 k\u03a9: the largest Q "
       "they give is 4.999"},
      {{"bands", "third", "--r2", "10k"},
       "gyrator bands: --octaves (default 1/3): a band 1/3 octave wide is out of reach with R1 1.000 k\u03a9 and R2 "
       "10.00 k\u03a9: the narrowest band they give is 0.9225 octaves; choose a wider band"},
      {{"bands", "octave", "-q", "6"}, "gyrator bands: -q '6': Q 6.000 is out of reach"},
      // A band that cannot be made, however late in the list, leaves no partial table in any form.
      {{"bands", "1k,2k,3k,100M", "-q", "3"}, "gyrator bands: band 100 MHz is too high for Q 3.000"},
      {{"bands", "1k,2k,3k", "100M", "-q", "3", "--csv"}, "gyrator bands: band 100 MHz is too high for Q 3.000"},
      {{"bands", "1k,2k,3k,100M", "-q", "3", "-s", "E12", "--json"}, "gyrator bands: band 100 MHz is too high"},
      {{"design", "-f", "100M"},
       "gyrator design: -f '100M' is too high for Q 3.000 with R1 1.000 k\u03a9 and R2 100.0 k\u03a9: C2 would be 53.06 fF"},
      {{"design", "--r2", "1k"}, "gyrator design: --r2 '1k': expected R2 above R1"},
      {{"design", "-q", "1e-300", "-f", "1e-200"},
       "gyrator design: -q '1e-300': Q 1.000e-300 is too low for R1 1.000 k\u03a9 and R2 100.0 k\u03a9: C1 would be "
       "more than a million times C2 at any frequency; choose a larger Q"},
      {{"design", "-f", "1e-300"},
       "gyrator design: -f '1e-300' with -q (default 3) and R1 1.000 k\u03a9 and R2 100.0 k\u03a9: the capacitors "
       "would lie beyond the range of the arithmetic"},
      {{"design", "--r1", "1e-300", "--r2", "1e300"}, "gyrator design: --r2 '1e300': R2/R1 is beyond the range"},
      {{"check", "--c1", "56n"}, "gyrator check: option '--c2' is required"},
      {{"bands"}, "gyrator bands: which bands?"},
      {{"bands", "1k,,2k", "-q", "3"}, "gyrator bands: frequency '': expected a frequency above zero"},
      {{"bands", "1k"}, "gyrator bands: a list of frequencies needs -q Q or --octaves N"},
      {{"bands", "octave", "third"}, "gyrator bands: unexpected argument 'third' after 'octave'"},
      {{"design", "extra"}, "gyrator design: unexpected argument 'extra'"},
      {{"design", "--bogus"}, "gyrator design: unknown option '--bogus'"},
      {{"design", "-q"}, "gyrator design: option '-q' needs a value"},
      {{"design", "-b", "1/0"},
       "gyrator design: -b '1/0': expected a width in octaves above zero, such as 1, 0.5 or 1/3"},
      {{"design", "--format", "xml"}, "gyrator design: --format 'xml': expected text, csv or json"},
      {{"design", "-R"}, "gyrator design: option '-R' needs --series"},
      {{"design", "-r", "E96"}, "gyrator design: option '-r' needs --series\n"},
      {{"bands", "octave", "--channels", "2"}, "gyrator bands: option '--channels' needs --parts-list\n"},
      {{"bands", "octave", "-p", "--channels", "0"},
       "gyrator bands: --channels '0': expected a number of channels from 1 to 1000, such as 2 for stereo\n"},
      {{"bands", "octave", "-p", "--channels", "two"},
       "gyrator bands: --channels 'two': expected a number of channels"},
      {{"bands", "octave", "-p", "--channels=1001"}, "gyrator bands: --channels '1001': expected a number of channels"},
      {{"bands", "1k,100M", "-q", "3", "-p"}, "gyrator bands: band 100 MHz is too high for Q 3.000"},
      {{"bands", "octave", "--draws", "100"}, "gyrator bands: option '--draws' needs --c-tolerance or --r-tolerance\n"},
      {{"design", "--seed", "3"}, "gyrator design: option '--seed' needs --c-tolerance or --r-tolerance\n"},
      {{"design", "--c-tolerance", "-1"},
       "gyrator design: --c-tolerance '-1': expected a share in per cent from 0 and below 50, such as 5 or 0.5%\n"},
      {{"design", "--r-tolerance", "50%"}, "gyrator design: --r-tolerance '50%': expected a share in per cent from 0"},
      {{"design", "--r-tolerance", "5%%"}, "gyrator design: --r-tolerance '5%%': expected a share in per cent"},
      {{"design", "--c-tolerance", "5", "--limit", "0"},
       "gyrator design: --limit '0': expected a share in per cent above 0 and below 100, such as 5 or 0.5%\n"},
      {{"design", "--c-tolerance", "5", "--draws", "0"},
       "gyrator design: --draws '0': expected a whole number from 1 to 1000000\n"},
      {{"design", "--c-tolerance", "5", "--draws", "1e3"}, "gyrator design: --draws '1e3': expected a whole number"},
      {{"bands", "third", "--c-tolerance", "5", "--draws", "1000001"}, "gyrator bands: --draws '1000001': expected"},
      {{"design", "--c-tolerance", "5", "--seed", "-1"},
       "gyrator design: --seed '-1': expected a whole number from 0 to 18446744073709551615\n"},
      {{"design", "--c-tolerance", "5", "--seed", "18446744073709551616"},
       "gyrator design: --seed '18446744073709551616'"},
      {{"bands", "octave", "-s", "E12", "-R", "--resistor-series", "E96"},
       "gyrator bands: options '-R' and '--resistor-series' exclude each other\n"},
      {{"design", "-s", "E12", "-r", "E97"}, "gyrator design: -r 'E97': expected E6, E12, E24, E48, E96 or E192\n"},
      {{"design", "-s", "E12", "--r1-min", "500"}, "gyrator design: option '--r1-min' needs --resistor-series\n"},
      {{"design", "-s", "E12", "-r", "E12", "--r1-min", "480", "--r1-max", "550"},
       "gyrator design: --r1-min '480' and --r1-max '550': no value of E12 lies between them\n"},
      {{"design", "-s", "E12", "-r", "E12", "--r1-min", "3k"},
       "gyrator design: --r1-min '3k' and --r1-max (default 2 k\u03a9): the least R1 is above the largest\n"},
      {{"bands", "octave", "--r1", "1k", "-s", "E12", "-r", "E96", "--r1-max", "2m"},
       "gyrator bands: --r1-min (default 500 \u03a9) and --r1-max '2m': the least R1 is above the largest; m is milli: "
       "for mega write M or Meg\n"},
      {{"design", "-s", "E12", "-r", "E12", "--r1-max", "0"},
       "gyrator design: --r1-max '0': expected a resistance above zero"},
      {{"design", "-f", "1k", "-q", "3", "-s", "E12", "-r", "E96", "--r1-min", "5k", "--r1-max", "10k"},
       "gyrator design: --r1 (default 1 k\u03a9) lies outside --r1-min '5k' and --r1-max '10k': the capacitors are "
       "solved for R1, so R1 must lie within its range\n"},
      {{"bands", "octave", "-s", "E12", "-r", "E96", "--r1", "4k7", "--r1-max", "3k3"},
       "gyrator bands: --r1 '4k7' lies outside --r1-min (default 2.35 k\u03a9) and --r1-max '3k3': the capacitors"},
      {{"eq", "octave", "-s", "E12", "-r", "E96", "--r1", "2k", "--r1-min", "2k2", "--r1-max", "4k7"},
       "gyrator eq: --r1 '2k' lies outside --r1-min '2k2' and --r1-max '4k7'"},
      {{"design", "--round-resistors"}, "gyrator design: option '--round-resistors' needs --series"},
      {{"design", "-q", "3", "-b", "1"}, "gyrator design: options '-q' and '-b' exclude each other"},
      {{"design", "--octaves=1", "--q", "3"}, "gyrator design: options '--q' and '--octaves' exclude each other"},
      {{"design", "--r2", "1m"},
       "gyrator design: --r2 '1m': expected R2 above R1 (here R1 1.000 kΩ, R2 1.000 mΩ): "
       "otherwise the gyrator simulates no inductance; m is milli: for mega write M or Meg\n"},
      {{"bands", "Octav"}, "gyrator bands: 'Octav': expected octave, third or a frequency above zero"},
      {{"bands", "1k", "Octave", "-q", "3"}, "gyrator bands: frequency 'Octave': expected a frequency above zero"},
      {{"design", "--csv", "--format", "xml"}, "gyrator design: --format 'xml': expected text, csv or json"},
      {{"check", "--c1", "1e300F", "--c2", "1e300F"},
       "gyrator check: --c1 '1e300F' and --c2 '1e300F' with R1 1.000 kΩ and R2 100.0 kΩ: the response would lie "
       "beyond the range of the arithmetic"},
      {{"check", "--c1", "1e-300F", "--c2", "1e-300F"}, "gyrator check: --c1 '1e-300F' and --c2 '1e-300F' with R1"},
      {{"check", "--c1", "1e200F", "--c2", "1e-200F"}, "gyrator check: --c1 '1e200F' and --c2 '1e-200F' with R1"},
      {{"check", "--c1", "1n", "--c2", "1n", "--r1", "1e-200", "--r2", "1e-190"},
       "gyrator check: --c1 '1n' and --c2 '1n' with R1 1.000e-200 Ω and R2 1.000e-190 Ω: the response would lie"},
      {{"design", "-q", "4.999"},
       "gyrator design: -q '4.999': Q 4.9990 is out of reach with R1 1.000 kΩ and R2 100.0 "
       "kΩ: the largest Q they give is 4.9985 ("},
      {{"design", "-b", "100"},
       "gyrator design: -b '100': a band 100 octaves wide is too wide for R1 1.000 kΩ and R2 "
       "100.0 kΩ: C1 would be more than a million times C2, and at -f (default 1k) C2 would be "
       "1.414e-24 F, below 1 pF, where the board's own capacitance takes over; choose a narrower band"},
      // A width whose Q is out of range either way, or cannot be formed at all, is told as a width.
      {{"design", "-b", "1e300"},
       "gyrator design: -b '1e300': a band 1e+300 octaves wide has a Q below the range of "
       "the arithmetic; choose a narrower band\n"},
      {{"design", "-b", "1024"},
       "gyrator design: -b '1024': a band 1024 octaves wide is too wide for R1 1.000 kΩ and "
       "R2 100.0 kΩ: C1 would be more than a million times C2 at any frequency; choose a "
       "narrower band\n"},
      {{"bands", "octave", "-b", "2000"}, "gyrator bands: -b '2000': a band 2000 octaves wide is too wide for R1"},
      {{"design", "-b", "1e-17"},
       "gyrator design: -b '1e-17': a band 1e-17 octaves wide is out of reach with R1 "
       "1.000 kΩ and R2 100.0 kΩ: the narrowest band they give is 0.2882 octaves; choose a "
       "wider band, a larger R2 or a smaller R1\n"},
      {{"design", "-b", "1e-320"},
       "gyrator design: -b '1e-320': a band 1e-320 octaves wide has a Q beyond the range "
       "of the arithmetic; choose a wider band\n"},
      {{"design", "-b", "1/3", "-f", "10M"}, "gyrator design: -f '10M' is too high for a band 1/3 octave wide with R1"},
      {{"design", "-q", "0.0005"}, "gyrator design: -q '0.0005': Q 0.0005000 is too low for R1"},
      {{"bands", "octave", "-q", "0.001", "--r1", "1k"}, "gyrator bands: -q '0.001': Q 0.001000 is too low for R1"},
      // Bands scaled into ranges that no scaling meets.
      {{"bands", "octave", "-q", "0.001", "--c-max", "1u"},
       "gyrator bands: band 31.5 Hz: no scaling of R1 and R2 (R2/R1 100.0) puts its parts within the ranges: C1 at "
       "most 1 \u00b5F (--c-max) needs R1 at least 5.033 M\u03a9, but C2 at least 1 nF (--c-min) needs R1 at most "
       "50.33 \u03a9; widen the ranges, or leave them out to keep R1 and R2 as they are\n"},
      {{"eq", "octave", "--r-min", "5k"},
       "gyrator eq: band 500 Hz: no scaling of R1 and R2 (R2/R1 100.0) puts its parts within the ranges: R1 at least "
       "5 k\u03a9 (--r-min), but C2 at least 1 nF (--c-min) needs R1 at most 4.585 k\u03a9;"},
      {{"bands", "octave", "-s", "E12", "-r", "E96", "--r1-max", "2m", "--c-max", "1u"},
       "gyrator bands: band 31.5 Hz: no scaling of R1 and R2 (R2/R1 100.0) puts its parts within the ranges: C1 at "
       "most 1 \u00b5F (--c-max) needs R1 at least 3.486 k\u03a9, but R1 at most 2 m\u03a9 (--r1-max);"},
      {{"design", "-f", "20", "-q", "0.3", "--c-max", "100n"},
       "gyrator design: -f '20': no scaling of R1 and R2 (R2/R1 100.0) puts its parts within the ranges: C1 at most "
       "100 nF (--c-max) needs R1 at least 265.0 k\u03a9, but R2 at most 1 M\u03a9 (--r-max) needs R1 at most "
       "10.00 k\u03a9;"},
      {{"bands", "octave", "--c-min", "1u", "--c-max", "1n"},
       "gyrator bands: --c-min '1u' and --c-max '1n': expected the least C below the largest\n"},
      {{"eq", "octave", "--r-min", "2M"}, "gyrator eq: --r-min '2M' and --r-max (default 1 M\u03a9): expected"},
      {{"bands", "octave", "--r-max", "50m"},
       "gyrator bands: --r-min (default 100 \u03a9) and --r-max '50m': expected the least R1 below the largest R2; m "
       "is milli: for mega write M or Meg\n"},
      {{"bands", "octave", "--r1", "2k", "--c-max", "2u"},
       "gyrator bands: option '--c-max' scales each band's R1 and R2: it does not go with '--r1', which keeps them as "
       "given\n"},
      {{"eq", "--parts", "x.csv", "--c-min", "2n"}, "gyrator eq: option '--c-min' does not go with '--parts'"},
      {{"design", "-q", "0.01", "-f", "100k"}, "gyrator design: -f '100k' is too high for Q 0.01000"},
      {{"check", "--c1", "1n", "--c2", "1u", "--r2", "1.01k"}, "gyrator check: these parts give no resonance"},
  };
  // Each case is a run of its own, and the expected message is printed with the checks that would
  // not show it, to tell which row of the table failed.
  for (const Case& c : cases) {
    const auto r = runGyrator(c.args);
    EXPECT_EQ(r.exitStatus, 2) << c.message;
    // A refused command must not leave half a table behind for a script to read. This matters for
    // the lists whose last band cannot be made: the bands before it must not have been printed.
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_TRUE(r.err.starts_with(c.message)) << r.err;
    // Every refusal closes with the hint at --help. Together with the check of the beginning, this
    // fixes both ends of the message and leaves the middle open.
    EXPECT_TRUE(r.err.ends_with("for more information.\n")) << r.err;
  }
}

// Zero, a negative width, words, a zero divisor, half a fraction, two strokes, infinity and an
// empty value are all told alike. Here the whole of standard error is compared, unlike the table
// above, so no second message may creep in. The empty value is shown as two quotes with nothing
// between them.
TEST(DesignCommands, EveryWrongWidthInOctavesGetsTheSameMessage) {
  for (const char* width : {"0", "-1", "abc", "1/0", "0/3", "/3", "1/", "1/3/4", "inf", ""}) {
    const auto r = runGyrator({"design", "-b", width});
    EXPECT_EQ(r.exitStatus, 2) << width;
    EXPECT_EQ(r.err, "gyrator design: -b '" + std::string(width) +
                         "': expected a width in octaves above zero, such as 1, 0.5 or 1/3\n"
                         "Try 'gyrator design --help' for more information.\n");
  }
}

// --json, --csv and --format set the same choice, and the last one counts whichever way it is
// written, as one argument or two.
TEST(DesignCommands, TheLastFormatOptionWins) {
  struct Case {
    // What follows "design" on the command line. All else is left to the defaults, so the text
    // form begins with "Band at".
    std::vector<std::string> options;
    const char* starts;  // CSV's header, JSON's brace or the text's heading
  };
  // In the last case a wrong value, xml, is overridden by the --json after it and is not refused.
  // In the table of bad input "--csv --format xml" is refused, because there the wrong value is
  // the last. A format must therefore be judged when the options have all been read and not as
  // each is met.
  const std::vector<Case> cases{
      {{"--json", "--csv"}, "frequency_hz,"},  {{"--csv", "--json"}, "{\n"},
      {{"--csv", "--format=text"}, "Band at"}, {{"--format", "json", "--csv"}, "frequency_hz,"},
      {{"--format=csv", "--json"}, "{\n"},     {{"--json", "--format", "csv"}, "frequency_hz,"},
      {{"--format", "xml", "--json"}, "{\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"design"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = runGyrator(args);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with(c.starts)) << c.options.front() << " " << c.options.back() << ":\n" << r.out;
  }
}

// Values too large or small for a prefix are shown with an exponent. The zeros that end an
// exponent belong to it: 1e20 must read 1e+20 and not 1e+2, even though zeros at the end of a
// fraction may be dropped.
TEST(DesignCommands, ValuesBeyondThePrefixesKeepTheirWholeExponent) {
  struct Case {
    std::vector<std::string> args;
    const char* shown;
  };
  // Such values are far from audio, but they are answered. Only the status and standard output are
  // checked here. The newline that begins the last text ties it to the start of a table row.
  const std::vector<Case> cases{
      {{"check", "--c1", "1e20", "--c2", "4.7n"}, "Parts: C1 1e+20 F, C2 4.7 nF,"},
      {{"check", "--c1", "1.5e20", "--c2", "4.7n"}, "Parts: C1 1.5e+20 F,"},
      {{"design", "-f", "1e-30", "--r1", "1e-20", "--r2", "1e-10"}, "Band at 1e-30 Hz, Q 3, R1 1e-20 Ω,"},
      {{"bands", "1e-20", "-q", "1", "--r1", "1e-20", "--r2", "1e-10"}, "\n1e-20 Hz  1.000e-20 Hz"},
  };
  for (const Case& c : cases) {
    const auto r = runGyrator(c.args);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
  }
}

// When a Q is refused, the message names the largest one possible, and rounding must not make that
// look as large as the Q refused. For Q 6 the bound can be shown as 4.999. For Q 4.999 this would
// contradict the refusal, so the two are shown with a further digit, as 4.9985 and 4.9990.
TEST(DesignCommands, TheLargestQIsShownBelowTheQAskedFor) {
  const double largest = design::largestQ(1e3, 1e5).q;
  // The first three lie above the true bound by shares of 1e-12, 1e-8 and 1e-5, and so need ever
  // more digits to be told apart from it. The rest are numbers a user might type.
  for (const double asked :
       {largest * (1 + 1e-12), largest * (1 + 1e-8), largest * (1 + 1e-5), 4.999, 4.9986, 5.0, 6.0}) {
    // Typed with all its digits, so that the command reads the same double. With fewer digits the
    // Q that is too large by 1e-12 could round back to the bound or below it and be accepted.
    const std::string typed = design::report::fullPrecision(asked);
    const auto r = runGyrator({"design", "-q", typed});
    // The text is cut up at fixed phrases below, which makes sense only for a refusal, so the loop
    // must not go on with an accepted Q.
    ASSERT_EQ(r.exitStatus, 2) << typed;
    // Skips the four characters of ": Q ". The number then runs to the next blank.
    const std::size_t askedAt = r.err.find(": Q ") + 4;
    const std::string shownAsked = r.err.substr(askedAt, r.err.find(' ', askedAt) - askedAt);
    // 27 is the length of the phrase searched for, its last blank included. It must change with
    // the wording.
    const std::size_t boundAt = r.err.find("the largest Q they give is ") + 27;
    const std::string shownBound = r.err.substr(boundAt, r.err.find(' ', boundAt) - boundAt);
    // The bound as printed, not just as computed, must be below the Q asked for.
    EXPECT_LT(number(shownBound), asked) << r.err;
    // Both numbers must also differ as text, or the message would say that a Q is out of reach and
    // in the same breath that it is the largest to be had.
    EXPECT_NE(shownBound, shownAsked) << r.err;
    // Keeps the figure honest from the other side: it may not be rounded so far down that it
    // misses the true bound by more than a thousandth.
    EXPECT_NEAR(number(shownBound) / largest, 1, 1e-3) << r.err;
  }
}

// A user who follows the advice in the message must succeed. The narrowest width is therefore
// typed back with the same resistors and has to be accepted, which means that it may be rounded up
// but not down past the true limit.
TEST(DesignCommands, TheNarrowestBandShownCanBeHad) {
  struct Case {
    const char* r1;
    const char* r2;
  };
  // The ratios R2/R1 run from 10 to 10000. A width of 0.01 octaves needs a Q of about 144, which
  // not even the last pair reaches, so each pair is refused and names its limit.
  for (const Case& c : {Case{"1k", "100k"}, Case{"1k", "10k"}, Case{"2k2", "47k"}, Case{"100", "1M"}}) {
    const auto r = runGyrator({"design", "-b", "0.01", "--r1", c.r1, "--r2", c.r2});
    ASSERT_EQ(r.exitStatus, 2) << c.r2;
    // 32 is the length of the phrase searched for, with its last blank. The width follows, up to
    // the next blank.
    const std::size_t at = r.err.find("the narrowest band they give is ") + 32;
    const std::string shown = r.err.substr(at, r.err.find(' ', at) - at);
    EXPECT_EQ(runGyrator({"design", "-b", shown, "--r1", c.r1, "--r2", c.r2}).exitStatus, 0) << shown;
    // The resistors are read by the program's own parseQuantity, so that "2k2" and "1M" need no
    // second table of numbers here.
    const double q =
        design::largestQ(
            number(design::report::fullPrecision(*design::report::parseQuantity(c.r1, design::report::Unit::ohm))),
            *design::report::parseQuantity(c.r2, design::report::Unit::ohm))
            .q;
    // octavesForQ turns the largest Q back into a width. The width shown has to be within a
    // thousandth of it, so that the rounding does not turn away bands that could be made.
    EXPECT_NEAR(number(shown) / design::octavesForQ(q), 1, 1e-3) << r.err;
  }
}

// A value that is possible but unusual gets a warning on standard error, while the answer still
// goes to standard output with status 0. Both ends of each usual range are part of the message.
TEST(DesignCommands, ValuesFarFromAnEqualisersAreAnsweredWithAWarning) {
  struct Case {
    std::vector<std::string> args;
    // All of standard error, in order. An empty string means that the command must say nothing.
    std::string warnings;
  };
  // Ends in a newline, as most messages stop here. The case that goes on with ": up to" cuts that
  // newline off with substr.
  const std::string usualC = " the capacitors of audio equalisers (10 pF to 100 µF)\n";
  // Has no newline, because the hint about m may follow. Where it does not, the case adds the
  // newline itself.
  const std::string usualR = " the resistors of audio circuits (10 Ω to 10 MΩ)";
  // Follows a resistance typed with a small m and found far too low, where 1m was probably meant
  // as 1M.
  const std::string milli = "; m is milli: for mega write M or Meg\n";
  // Traced: ten octaves have Q 2^5 / (2^10 − 1) = 0.03128. C1 goes as 1/f, so at 157.5 µF for 1 Hz
  // it is under 100 µF at 2 Hz, and one band is named. Several bands with the same trouble share a
  // line that names the worst. A value on the limit, --gbw 100k, is usual. At 1 kHz and Q 2 the
  // width is 500 Hz, so 1.06 kHz lies more than a tenth of it away and is not warned of. Five
  // equal bands make four pairs: three are named and one is counted.
  const std::vector<Case> cases{
      {{"design", "-f", "1u"},
       "gyrator design: warning: -f '1u' is 1 µHz, far below the frequencies of audio equalisers (10 Hz to 40 kHz)\n"},
      {{"design", "-f", "100k"},
       "gyrator design: warning: -f '100k' is 100 kHz, far above the frequencies of audio equalisers (10 Hz to 40 kHz)\n"},
      {{"design", "--r1", "1m"}, "gyrator design: warning: --r1 '1m' is 1 mΩ, far below" + usualR + milli},
      {{"design", "--r1", "4m7", "--r2", "1k"},
       "gyrator design: warning: --r1 '4m7' is 4.7 mΩ, far below" + usualR + milli},
      {{"design", "--r2", "100M"}, "gyrator design: warning: --r2 '100M' is 100 MΩ, far above" + usualR + "\n"},
      {{"design", "-s", "E12", "-r", "E96", "--r1-min", "1m"},
       "gyrator design: warning: --r1-min '1m' is 1 mΩ, far below" + usualR + milli},
      {{"eq", "octave", "--rin", "3m3", "--rfb", "3m3"},
       "gyrator eq: warning: --rin '3m3' is 3.3 mΩ, far below" + usualR + milli +
           "gyrator eq: warning: --rfb '3m3' is 3.3 mΩ, far below" + usualR + milli},
      {{"eq", "octave", "--pot", "1m"}, "gyrator eq: warning: --pot '1m' is 1 mΩ, far below" + usualR + milli},
      {{"eq", "octave", "--pot", "100M"}, "gyrator eq: warning: --pot '100M' is 100 MΩ, far above" + usualR + "\n"},
      {{"design", "-q", "0.001"},
       "gyrator design: warning: -q '0.001' is 0.001, far below the Q of equaliser bands (0.1 to 20)\n"},
      {{"design", "-b", "10"},
       "gyrator design: warning: the Q of -b '10' is 0.03128, far below the Q of equaliser bands (0.1 to 20)\n"},
      {{"design", "-q", "30", "--r1", "100", "--r2", "1M"},
       "gyrator design: warning: -q '30' is 30, far above the Q of equaliser bands (0.1 to 20)\n"},
      {{"design", "-f", "10", "--r1", "100", "--r2", "10k", "-q", "1"},
       "gyrator design: warning: C1 is 157.5 µF, far above" + usualC},
      {{"bands", "octave", "--c-max", "1e-2"},
       "gyrator bands: warning: --c-max '1e-2' is 10 mF, far above the capacitors of audio equalisers (10 pF to "
       "100 \u00b5F)\n"},
      {{"design", "--r-max", "1G"},
       "gyrator design: warning: --r-max '1G' is 1 G\u03a9, far above the resistors of audio circuits (10 \u03a9 to "
       "10 M\u03a9)\n"},
      {{"bands", "third", "-q", "0.1", "--r1", "1k"},
       "gyrator bands: warning: C2 of band 20 kHz is 7.978 pF, far below" + usualC},
      {{"bands", "1,2,3,20k", "-q", "1", "--r1", "1k"},
       "gyrator bands: warning: the centre frequency of 3 bands lies far below the frequencies of audio equalisers "
       "(10 Hz to 40 kHz): down to 1.000 Hz (band 1 Hz)\n"
       "gyrator bands: warning: C1 of band 1 Hz is 157.5 µF, far above" +
           usualC},
      {{"bands", "octave", "--r1", "10", "--r2", "1k", "-q", "1"},
       "gyrator bands: warning: C1 of 3 bands lies far above" + usualC.substr(0, usualC.size() - 1) +
           ": up to 498.2 µF (band 31.5 Hz)\n"},
      {{"check", "--c1", "1p", "--c2", "1p"},
       "gyrator check: warning: --c1 '1p' is 1 pF, far below" + usualC +
           "gyrator check: warning: --c2 '1p' is 1 pF, far below" + usualC},
      {{"eq", "octave", "--gbw", "50k"},
       "gyrator eq: warning: --gbw '50k' is 50 kHz, far below the gain-bandwidth of audio op-amps (100 kHz to 10 GHz)\n"},
      {{"eq", "octave", "--gbw", "100k"}, ""},
      {{"eq", "octave", "--gbw", "1M", "--show", "response", "--from", "1", "--to", "1M"}, ""},
      {{"eq", "octave", "--show", "response", "--from", "0.1", "--to", "10M"},
       "gyrator eq: warning: --from '0.1' is 100 mHz, far below the frequencies of audio responses (1 Hz to 1 MHz)\n"
       "gyrator eq: warning: --to '10M' is 10 MHz, far above the frequencies of audio responses (1 Hz to 1 MHz)\n"},
      {{"eq", "1k", "1000", "2k", "-q", "2"},
       "gyrator eq: warning: bands 1 and 2 are both at 1 kHz: their branches act as one band, and --set and --band "
       "name only the first\n"},
      {{"eq", "2k", "1k", "1.04k", "-q", "2"},  // 40 Hz apart, a tenth of 500 Hz is 50
       "gyrator eq: warning: bands 2 and 3 (1 kHz and 1.04 kHz) lie 4.0% apart, within a tenth of their width at 3 dB: "
       "their branches act as one band\n"},
      {{"eq", "1k", "1.06k", "-q", "2"}, ""},
      {{"eq", "1k", "1.12k", "-b", "1/6", "--r2", "1M"}, ""},  // sixth-octave neighbours
      {{"eq", "1k", "1k", "1k", "1k", "1k", "-q", "2"},
       "gyrator eq: warning: bands 1 and 2 are both at 1 kHz: their branches act as one band, and --set and --band "
       "name only the first\n"
       "gyrator eq: warning: bands 2 and 3 are both at 1 kHz: their branches act as one band, and --set and --band "
       "name only the first\n"
       "gyrator eq: warning: bands 3 and 4 are both at 1 kHz: their branches act as one band, and --set and --band "
       "name only the first\n"
       "gyrator eq: warning: 1 more pair of bands acts as one band\n"},
      {{"check", "--c1", "47n", "--c2", "5.1n", "--r2", "1.5k"}, ""},
      {{"check", "--c1", "10u", "--c2", "10u"},
       "gyrator check: warning: the centre frequency is 1.592 Hz, far below the frequencies of audio equalisers "
       "(10 Hz to 40 kHz)\n"},
  };
  for (const Case& c : cases) {
    const auto r = runGyrator(c.args);
    EXPECT_EQ(r.exitStatus, 0) << c.warnings;
    // A warning must not replace the answer.
    EXPECT_NE(r.out, "");
    EXPECT_EQ(r.err, c.warnings);
  }
  // The usual tables say nothing.
  for (const char* set : {"octave", "third"}) {
    // Ordinary choices for the equaliser and the tables, in both sets of bands. A warning that
    // appeared here would be met by nearly every user, so a change to the usual ranges has to pass
    // this first.
    const auto eq = runGyrator({"eq", set, "-s", "E12", "-r", "E96", "--gbw", "1M"});
    EXPECT_EQ(eq.exitStatus, 0);
    EXPECT_EQ(eq.err, "") << set;
    for (const char* series : {"E6", "E24", "E192"}) {
      // With -R the resistors come from the same series as the capacitors. E6 is the coarsest of
      // the series tried and E192 the finest, so rounding far or little must not set off a warning
      // either.
      const auto r = runGyrator({"bands", set, "--series", series, "-R"});
      EXPECT_EQ(r.exitStatus, 0);
      EXPECT_EQ(r.err, "") << set << " " << series;
    }
  }
}

// The lines above a command's table (its title, the stage, the notes) and
// its closing notes fit 80 columns, at the longest forms a builder types;
// wrapped, they say what they said on one line, numbers and all (the lines
// joined by blanks hold the sentence whole).
TEST(DesignCommands, HeaderAndNoteLinesFitEightyColumns) {
  // Two things are asked of each run: lines short enough for the terminal, and a sentence that
  // survives the wrapping with its words and numbers in order.
  struct Case {
    std::vector<std::string> args;
    // Must be false where the output ends in a table or has no prose after its last blank line.
    // Table rows may be wider than 80 columns and are not held to the limit.
    bool closingNote;      // the paragraph after the last blank line is prose too
    std::string sentence;  // in the header, its lines joined by blanks
  };
  // The arguments shared by the equaliser cases, chosen long so that the stage's lines have to
  // wrap. It is kept constant and copied for each case.
  const std::vector<std::string> eq{"eq",  "third",    "--r1", "1k",      "-s", "E12",   "-r", "E96",     "--r1-min",
                                    "680", "--r1-max", "1k5",  "--range", "12", "--gbw", "3M", "--taper", "log"};
  // Takes its list by value and appends it to a copy of eq, so the cases do not affect one
  // another. An empty list gives the plain command.
  const auto eqWith = [&](std::vector<std::string> more) {
    std::vector<std::string> args = eq;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // The figures in the sentences agree with each other. RIN must be at least 26.77 kΩ; the E96
  // value 26.7 kΩ is nearer but falls short, so 27.4 kΩ is bought. Four times 26.77 kΩ is 107.1
  // kΩ, which a 100 kΩ pot misses and 220 kΩ meets. The parts list has 31 followers and one op-amp
  // for the stage, 32 a channel and 64 for two.
  const std::vector<Case> cases{
      {{"design",  "-f",
        "1.2345k", "-b",
        "1/3",     "-s",
        "E24",     "-r",
        "E96",     "--r1-min",
        "680",     "--r1-max",
        "1k5",     "--c-tolerance",
        "5",       "--r-tolerance",
        "1",       "--draws",
        "2000",    "--seed",
        "12345",   "--limit",
        "1.5"},
       true,
       "Builds with capacitors \u00b15%, resistors \u00b11%, 2000 builds, seed 12345, each part drawn evenly"},
      {{"design", "-f", "1k", "-s", "E192", "--c-tolerance", "5"}, true, "A finer series than E192 buys nothing here"},
      {{"check", "--c1", "53.051n", "--c2", "4.7746n", "--r1", "1.0005k", "--r2", "100.05k"},
       false,
       "Parts: C1 53.051 nF, C2 4.7746 nF, R1 1.0005 k\u03a9, R2 100.05 k\u03a9"},
      {{"bands", "third", "--r1", "1k", "-s", "E12", "-r", "E96", "--r1-min", "680", "--r1-max", "1k5", "--c-tolerance",
        "5", "--r-tolerance", "1", "--limit", "1.5"},
       true,
       "capacitors from E12, resistors from E96 (R1 680 \u03a9 to 1.5 k\u03a9)"},
      {{"bands", "octave", "-s", "E6", "--c-tolerance", "0.1"}, true, "Parts for the exact centres"},
      {{"bands", "third", "-s", "E12", "-r", "E96", "--c-tolerance", "5", "--r-tolerance", "1", "-p", "--channels", "2",
        "--c-max", "1u"},
       true,
       "Parts list: Third-octave bands of ISO 266, Q 4.318 (1/3 octave), R1 1 k\u03a9, R2 100 k\u03a9 scaled per band "
       "into C 1 nF to 1 \u00b5F, R 100 \u03a9 to 1 M\u03a9"},
      {{"bands", "octave", "-s", "E12", "-r", "E96", "--c-max", "1u"},
       false,
       "capacitors from E12, resistors from E96 (R1 half to twice each band's)"},
      {eqWith({}), true,
       "Stage: RIN = RFB 27.4 k\u03a9 as bought (26.77 k\u03a9 exact), pots 220 k\u03a9 log, op-amps of 3 MHz "
       "gain-bandwidth (one pole, DC gain 100 dB) For \u00b112 dB at the weakest band, the others flat: RIN = RFB = "
       "26.77 k\u03a9, pots 220 k\u03a9 (the smallest usual pot at least four times RIN) To buy: 27.4 k\u03a9, the "
       "nearest E96 value that reaches it, \u00b112.03 dB; every answer is for it"},
      {eqWith({"--show", "law", "--band", "1k"}), true, "parts from E12/E96"},
      {eqWith({"--show", "response", "--set", "1k=boost,2k=0.3,4k=cut"}), false, "To buy: 27.4 k\u03a9"},
      {eqWith({"--show", "plot", "--width", "80", "--set", "boost", "--set", "1k=boost,2k=0.3,4k=cut"}), true,
       "To buy: 27.4 k\u03a9"},
      {eqWith({"--show", "parts", "--channels", "2"}), true,
       "64 op-amps (32 a channel: the stage's and a follower per band)"},
      {{"eq", "octave", "--rin", "3.3k", "--rfb", "4.7k", "--pot", "100k", "--taper", "w", "--gbw", "1.5M"},
       true,
       "Stage: RIN 3.3 k\u03a9, RFB 4.7 k\u03a9, pots 100 k\u03a9 W, op-amps of 1.5 MHz gain-bandwidth"},
  };
  for (const Case& c : cases) {
    const auto r = runGyrator(c.args);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const std::vector<std::string> all = lines(r.out);
    // The header is all that stands before the first blank line. If there is none, find gives the
    // end and the whole output is held to the limit.
    const auto firstBlank = std::find(all.begin(), all.end(), "");
    // base() of a reverse iterator points one element further on, so this is the line after the
    // last blank one, where the closing paragraph starts. Without a blank line it is the beginning
    // of the output.
    const auto lastBlank = std::find(all.rbegin(), all.rend(), "").base();
    for (auto line = all.begin(); line != firstBlank; ++line) EXPECT_LE(characters(*line), 80u) << *line;
    if (c.closingNote) {
      for (auto line = lastBlank; line != all.end(); ++line) EXPECT_LE(characters(*line), 80u) << *line;
    }
    // Undoes the wrapping: the two blanks that indent a continued line are taken off and the lines
    // are joined by one blank each. The sentence is then found wherever the breaks fell, and a
    // change in wrapping alone does not fail the test.
    std::string joined;
    for (const std::string& line : all)
      joined += (joined.empty() ? "" : " ") + line.substr(line.starts_with("  ") ? 2 : 0);
    EXPECT_NE(joined.find(c.sentence), std::string::npos) << c.sentence << "\n" << r.out;
  }
  // The netlist's comments, title and labels alike.
  const auto netlist = runGyrator(eqWith({"--show", "netlist", "--set", "1k=boost,2k=0.3,4k=cut,8k=0.75"}));
  // A long --set list is used so that the settings named in the netlist have to be wrapped too.
  ASSERT_EQ(netlist.exitStatus, 0) << netlist.err;
  for (const std::string& line : lines(netlist.out)) {
    // A line that begins with an asterisk is a comment in SPICE. The lines of the circuit itself
    // are not prose and are left out of the limit.
    if (line.starts_with("*")) {
      EXPECT_LE(characters(line), 80u) << line;
    }
  }
}

// Help and version refuse company on either side: in "-u -h" the other argument comes first and is
// still the one named. The option is named in the form that was typed.
TEST(DesignCommands, HelpAndVersionStandAlone) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases{
      {{"--version", "x"}, "gyrator: '--version' takes no other argument, not 'x'\n"},
      {{"-V", "--utf8"}, "gyrator: '-V' takes no other argument, not '--utf8'\n"},
      {{"--help", "x"}, "gyrator: '--help' takes no other argument, not 'x'\n"},
      {{"-u", "-h"}, "gyrator: '-h' takes no other argument, not '-u'\n"},
      {{"--colors=16", "--version"}, "gyrator: '--version' takes no other argument, not '--colors=16'\n"},
  };
  for (const Case& c : cases) {
    const auto r = runGyrator(c.args);
    EXPECT_EQ(r.exitStatus, 2) << c.message;
    EXPECT_EQ(r.out, "");
    // These messages come from the program and not from one of its commands, so the name before
    // the colon and the help hint are both plain gyrator.
    EXPECT_EQ(r.err, std::string(c.message) + "Try 'gyrator --help' for more information.\n");
  }
  // The same options alone are accepted, which shows that it is the extra argument that was
  // refused.
  EXPECT_EQ(runGyrator({"--version"}).exitStatus, 0);
  EXPECT_EQ(runGyrator({"-h"}).exitStatus, 0);
}

// Both edges rounded to four figures would read 5.033 MHz in the second case, although the band is
// 318.3 Hz wide. More digits are shown until they differ: 5.0328 and 5.0331. The third band is a
// million times narrower than that one and takes eight digits. For narrow bands the width itself
// is given in hertz and not in octaves.
TEST(CheckCommand, ANarrowBandShowsAWidthAndEdgesThatDiffer) {
  struct Case {
    std::vector<std::string> parts;
    const char* row;
  };
  const std::vector<Case> cases{
      {{"--c1", "47n", "--c2", "5.1n"}, "-3 dB band        0.4833 oct  869.5 Hz to 1.215 kHz"},
      {{"--c1", "1p", "--c2", "1p", "--r1", "1", "--r2", "1e9"},
       "-3 dB band        318.3 Hz   5.0328 MHz to 5.0331 MHz"},
      {{"--c1", "1p", "--c2", "1p", "--r1", "1", "--r2", "1e15"},
       "-3 dB band        318.3 µHz  5.0329211 kHz to 5.0329214 kHz"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"check"};
    args.insert(args.end(), c.parts.begin(), c.parts.end());
    const auto r = runGyrator(args);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // The newlines on both sides make this a whole line, so a digit or word added at its end would
    // be noticed.
    EXPECT_NE(r.out.find(std::string("\n") + c.row + "\n"), std::string::npos) << r.out;
  }
}

// A capacitor typed as "47" is read as 47 F, which is allowed but hardly meant. The warning gives
// the reason, and for most such values a suggestion, but the command still answers.
TEST(CheckCommand, ABareNumberOfFaradsIsWarnedOf) {
  struct Case {
    std::vector<std::string> capacitors;
    std::string warnings;
  };
  const std::string unit = ": a value without a prefix is in farads";
  const std::string usual = " the capacitors of audio equalisers (10 pF to 100 µF)\n";
  // The farad warning is for bare numbers from a size between 900 µF and 1 mF upwards: 0.0009 gets
  // the ordinary "far above" and 1e-3 the one about farads. A number typed with an exponent gets
  // no suggestion. With a unit or prefix, as in 47F or 47m, the value counts as intended and the
  // ordinary message is used.
  const std::vector<Case> cases{
      {{"--c1", "47", "--c2", "5.1n"}, "gyrator check: warning: --c1 '47' is 47 F" + unit + "; did you mean 47n?\n"},
      {{"--c1", "0.02", "--c2", "0.002"},
       "gyrator check: warning: --c1 '0.02' is 20 mF" + unit +
           "; did you mean 0.02n?\n"
           "gyrator check: warning: --c2 '0.002' is 2 mF" +
           unit + "; did you mean 0.002n?\n"},
      {{"--c1", "1e-3", "--c2", "5.1n"}, "gyrator check: warning: --c1 '1e-3' is 1 mF" + unit + "\n"},
      // With a prefix or a unit the value is meant as written; it is still far from the usual.
      {{"--c1", "47F", "--c2", "5.1n"}, "gyrator check: warning: --c1 '47F' is 47 F, far above" + usual},
      {{"--c1", "47m", "--c2", "5.1n"}, "gyrator check: warning: --c1 '47m' is 47 mF, far above" + usual},
      {{"--c1", "0.0009", "--c2", "5.1n"}, "gyrator check: warning: --c1 '0.0009' is 900 µF, far above" + usual},
      {{"--c1", "47n", "--c2", "5.1n"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"check"};
    args.insert(args.end(), c.capacitors.begin(), c.capacitors.end());
    const auto r = runGyrator(args);
    // Element 1 is the value of --c1, which tells the cases apart.
    EXPECT_EQ(r.exitStatus, 0) << c.capacitors[1];
    EXPECT_EQ(r.err, c.warnings);
    // The answer repeats the capacitors as they were read, so the user sees the misread value
    // there as well.
    EXPECT_TRUE(r.out.starts_with("Parts: C1 ")) << r.out;
  }
  // Before a refusal too, which the warning may explain.
  const auto refused = runGyrator({"check", "--c1", "47", "--c2", "47", "--r2", "1.01k"});
  // With R2 at 1.01 kΩ these parts are refused, so this run has both a warning and an error.
  EXPECT_EQ(refused.exitStatus, 2);
  // Warnings must be written before the parts are judged. If they were held back until the answer,
  // a refusal would hide the hint that 47 was read as farads.
  EXPECT_TRUE(refused.err.starts_with("gyrator check: warning: --c1 '47' is 47 F")) << refused.err;
}

// A script must be able to tell that its output was lost, so a failed write gives status 1 and a
// message. This is checked for help, for the version and for tables in two states of standard
// output, full and closed.
TEST(DesignCommands, AnOutputThatCannotBeWrittenIsTold) {
  using testing_support::StandardOutput;
  // The frequencies 20, 21 and so on up to 3019, 3000 in all. Their table is too long for one
  // block of output, so writing fails before the last band has been reached.
  std::string manyBands = "20";
  for (int i = 1; i < 3000; ++i) manyBands += "," + std::to_string(20 + i);
  struct Case {
    std::vector<std::string> args;
    StandardOutput output;
    // What stands before the colon in the message: the program alone for its own options, the
    // program and command otherwise.
    const char* name;
  };
  const std::vector<Case> cases{
      {{"--help"}, StandardOutput::full, "gyrator"},
      {{"--help"}, StandardOutput::closed, "gyrator"},
      {{"--version"}, StandardOutput::full, "gyrator"},
      {{"--version"}, StandardOutput::closed, "gyrator"},
      {{"design", "--help"}, StandardOutput::full, "gyrator design"},
      {{"bands", "octave", "--csv"}, StandardOutput::closed, "gyrator bands"},
      {{"bands", "third", "--json"}, StandardOutput::full, "gyrator bands"},
      // More than one block of output: the failure is found while the bands are written.
      {{"bands", manyBands, "-q", "3", "-s", "E24"}, StandardOutput::full, "gyrator bands"},
      {{"bands", manyBands, "-q", "3", "--csv"}, StandardOutput::closed, "gyrator bands"},
  };
  for (const Case& c : cases) {
    // Skips just the cases with a closed output when underValgrind() holds. Those with a full one
    // are still run.
    if (c.output == StandardOutput::closed && testing_support::underValgrind()) continue;
    const auto r = runGyrator(c.args, c.output);
    // Status 1 keeps a failed write apart from wrong input, which gives 2.
    EXPECT_EQ(r.exitStatus, 1) << c.args.front();
    // The whole of standard error is compared: the failure is told once, however many blocks could
    // not be written, and without the hint at --help.
    EXPECT_EQ(r.err, std::string(c.name) + ": cannot write to standard output\n");
  }
}

TEST(BandsCommand, AStreamedTableIsTheSameAsItsBandsOneAtATime) {
  // Thousands of bands, more than one block of output, against the rows of
  // each band asked for alone: the same numbers in the same columns.
  std::vector<std::string> frequencies;
  // All the frequencies with commas between them, as a single argument.
  std::string list;
  for (int i = 0; i < 2000; ++i) {
    // From 20 Hz to 20 kHz in equal ratios: i = 0 gives 20 · 1000^0 and i = 1999 gives 20 ·
    // 1000^1. Full precision lets the same text stand in the long list and in the single runs, so
    // both start from the same double.
    frequencies.push_back(design::report::fullPrecision(20 * std::pow(1000.0, i / 1999.0)));
    list += (i ? "," : "") + frequencies.back();
  }
  for (const char* format : {"--csv", "--json"}) {
    const auto whole = runGyrator({"bands", list, "-q", "2", "-s", "E24", format});
    ASSERT_EQ(whole.exitStatus, 0) << whole.err;
    // Filled at once for JSON. CSV has no such quoted key, so the vector is empty there and the
    // branch below fills it from the column.
    std::vector<double> c1s = jsonNumbers(whole.out, "std_c1_f");
    if (std::string(format) == "--csv") {
      const std::vector<std::string> rows = lines(whole.out);
      // A header and one row for each frequency. A band lost or doubled where two blocks of output
      // meet would show here.
      ASSERT_EQ(rows.size(), frequencies.size() + 1);
      // Column 9 is the standard C1, next to the series in column 8.
      for (std::size_t i = 1; i < rows.size(); ++i) c1s.push_back(number(split(rows[i], ',')[9]));
    } else {
      EXPECT_TRUE(whole.out.starts_with("[\n  {\n") && whole.out.ends_with("  }\n]\n"));
    }
    // The samples below index this vector up to 1999, so its size has to be right first.
    ASSERT_EQ(c1s.size(), frequencies.size()) << format;
    // The first band, one from the middle and the last. The last also shows that the end of the
    // output was written out. Comparing all 2000 would take as many runs of the program.
    for (const std::size_t i : {std::size_t{0}, std::size_t{777}, std::size_t{1999}}) {
      const auto one = runGyrator({"bands", frequencies[i], "-q", "2", "-s", "E24", "--json"});
      // The two must be equal as doubles: a band's numbers may not depend on its place in the list
      // or on its neighbours.
      EXPECT_EQ(jsonNumbers(one.out, "std_c1_f"), std::vector<double>{c1s[i]}) << frequencies[i];
    }
  }
  const std::vector<std::string> text = lines(runGyrator({"bands", list, "-q", "2", "-s", "E24"}).out);
  // Title, blank line and headings come before the bands. With a list of frequencies there is no
  // note about exact centres, so this is fewer than the six lines of the third-octave table.
  ASSERT_EQ(text.size(), 3 + frequencies.size());
  // Index 2 is the heading line. Columns must be wide enough from the start for bands that are
  // printed much later, so every row is measured against it.
  for (std::size_t i = 2; i < text.size(); ++i) EXPECT_EQ(characters(text[i]), characters(text[2])) << text[i];
}

// Given the film capacitors' range, each band's R1 and R2 are scaled together
// into it: the octave bands keep R1 1 kΩ where they can, the lowest two held
// by C1 at 1 µF, the highest three by C2 at 1 nF; R2/R1 stays 100, and every
// part, ideal and standard, lies in its range.
TEST(BandsCommand, EachBandScaledIntoTheCapacitorsRange) {
  const auto r = runGyrator({"bands", "octave", "-s", "E12", "-r", "E96", "--c-max", "1u", "--csv"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const std::vector<std::string> rows = lines(r.out);
  ASSERT_EQ(rows.size(), 11u);
  const std::vector<std::string> header = split(rows[0], ',');
  // Gives a heading's place in the row. The key has to be one of the headings, since find would
  // otherwise return the end and the index would lie one past the last field.
  const auto column = [&](const std::string& key) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), key) - header.begin());
  };
  // In the order of the ten bands: two limited by the largest C1, five left alone and three
  // limited by the smallest C2. The capacitors shrink as the frequency rises, so the limits are
  // met at the two ends of the list.
  const std::vector<std::string> held{"c1_max", "c1_max", "none",   "none",   "none",
                                      "none",   "none",   "c2_min", "c2_min", "c2_min"};
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> f = split(rows[i], ',');
    ASSERT_EQ(f.size(), header.size());
    EXPECT_EQ(f[column("held_by")], held[i - 1]) << rows[i];
    const double r1 = number(f[column("r1_ohm")]);
    // Both resistors take the same factor. The ratio of 100 is compared with a small margin
    // because dividing the printed values may round.
    EXPECT_NEAR(number(f[column("r2_ohm")]) / r1, 100, 1e-9);
    // The scale is counted from the default R1 of 1 kΩ, so 3.486 kΩ has the scale 3.486.
    EXPECT_NEAR(number(f[column("scale")]), r1 / 1000, 1e-12);
    // A band that nothing limits must keep exactly 1000 Ω. For the limited ones this is r1 itself,
    // and their size is checked by the limits below and by the two figures after the loop.
    const double expected = held[i - 1] == "none" ? 1000 : r1;
    EXPECT_EQ(r1, expected);
    // Holds in both directions: a band marked c1_max has exactly 1 µF, and one not marked does
    // not. The exact comparison means that the capacitor is set to the limit and not left a
    // rounding error beside it. C2 and 1 nF are treated alike below.
    EXPECT_EQ(number(f[column("c1_f")]) == 1e-6, held[i - 1] == "c1_max");
    EXPECT_EQ(number(f[column("c2_f")]) == 1e-9, held[i - 1] == "c2_min");
    for (const char* c : {"c1_f", "c2_f", "std_c1_f", "std_c2_f"}) {
      const double value = number(f[column(c)]);
      // The standard values are under the same limits as the ideal ones, so rounding to E12 may
      // not carry a capacitor out of the range. The margin of 1e-9 allows for rounding in the
      // arithmetic alone.
      EXPECT_TRUE(value >= 1e-9 * (1 - 1e-9) && value <= 1e-6 * (1 + 1e-9)) << c << " " << rows[i];
    }
    // No resistor range was given, so the default of 100 Ω to 1 MΩ applies: the smaller resistor
    // is held to its lower end and the larger to its upper end.
    EXPECT_GE(number(f[column("std_r1_ohm")]), 100);
    EXPECT_LE(number(f[column("std_r2_ohm")]), 1e6);
  }
  // At 1 kΩ the lowest band would need a C1 of 3.486 µF. Capacitors go as 1/R at a fixed frequency
  // and Q, so 3.486 times the resistance brings it to 1 µF.
  EXPECT_NEAR(number(split(rows[1], ',')[column("r1_ohm")]), 3486, 1);
  // The highest band has the opposite trouble: at 1 kΩ its C2 would be 0.145 nF, and 0.145 times
  // the resistance raises it to 1 nF.
  EXPECT_NEAR(number(split(rows[10], ',')[column("r1_ohm")]), 145.0, 0.1);
  // The table says what holds each band; without a range, or with resistors
  // given, every band keeps one R1.
  const auto text = runGyrator({"bands", "octave", "--c-min", "1n"});
  // Only --c-min was given, yet C1 is held at 1 µF. One end of a range is enough to turn the
  // scaling on, and the other limits then take their defaults.
  EXPECT_NE(
      text.out.find("  31.62 Hz  1.000 \u00b5F  20.85 nF   25.08 H  3.486 k\u03a9  348.6 k\u03a9  C1 at 1 \u00b5F max"),
      std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find(" 145.0 \u03a9  14.50 k\u03a9  C2 at 1 nF min\n"), std::string::npos) << text.out;
  // A resistor given by the user stops the scaling, so the column that tells what held each band
  // is absent.
  const auto kept = runGyrator({"bands", "octave", "--r2", "100k", "--csv"});
  EXPECT_EQ(kept.out.find("held_by"), std::string::npos);
  const auto plain = runGyrator({"bands", "octave", "--csv"});
  EXPECT_EQ(plain.out.find("held_by"), std::string::npos);
  // Without any range the default R1 is kept for all ten bands, and typing that same 1 kΩ makes no
  // difference to it.
  EXPECT_EQ(jsonNumbers(runGyrator({"bands", "octave", "--json"}).out, "r1_ohm"), std::vector<double>(10, 1000));
  EXPECT_EQ(jsonNumbers(runGyrator({"bands", "octave", "--r1", "1k", "--json"}).out, "r1_ohm"),
            std::vector<double>(10, 1000));
  // Wider ranges hold no band at all.
  const auto wide = runGyrator({"bands", "octave", "--c-min", "100p", "--c-max", "4.7u", "--csv"});
  // At 1 kΩ the largest C1 is 3.486 µF and the smallest C2 0.145 nF. Both lie within 100 pF to 4.7
  // µF, so no band reaches a limit.
  EXPECT_EQ(wide.out.find("c1_max"), std::string::npos);
  EXPECT_EQ(wide.out.find("c2_min"), std::string::npos);
}

// Choosing each part as the nearest value on its own can add up the errors. Here the four parts of
// a band are chosen together, and the test sets a bound for the combined error of f and Q.
TEST(BandsCommand, ResistorsFromTheirOwnSeriesChosenJointly) {
  // E12 capacitors with E96 resistors bring every octave band within 1 % of
  // f and Q together, where E12 alone misses by up to 6 %.
  const auto r = runGyrator({"bands", "octave", "-s", "E12", "-r", "E96", "--c-max", "1u", "--csv"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const std::vector<std::string> rows = lines(r.out);
  ASSERT_EQ(rows.size(), 11u);
  const std::vector<std::string> header = split(rows[0], ',');
  EXPECT_EQ(header.end()[-3], "resistor_series");
  const auto column = [&](const std::string& key) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), key) - header.begin());
  };
  // Used to look up whether a chosen resistor belongs to the series, independently of what the
  // table claims in its series column.
  const design::Series e96 = *design::findSeries("E96");
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> fields = split(rows[i], ',');
    ASSERT_EQ(fields.size(), header.size());
    EXPECT_EQ(fields[column("series")], "E12");
    EXPECT_EQ(fields[column("resistor_series")], "E96");
    const double f = number(fields[column("frequency_error_pct")]);
    const double q = number(fields[column("q_error_pct")]);
    // The two errors in per cent are joined as the sides of a right triangle, so 0.6 and 0.7 count
    // as 0.92. Neither can hide a large error in the other.
    EXPECT_LT(std::hypot(f, q), 1.0) << rows[i];
    for (const char* key : {"std_r1_ohm", "std_r2_ohm"}) {
      const double value = number(fields[column(key)]);
      const design::Neighbours n = design::neighbours(e96, value);
      // The values next below and next above coincide just when the value itself is in the series,
      // so this is a test of membership.
      EXPECT_TRUE(n.below == value && n.above == value) << key << " " << value;
    }
    // Half to twice the band's own R1, scaled with its capacitors.
    const double r1 = number(fields[column("std_r1_ohm")]);
    const double own = number(fields[column("r1_ohm")]);
    // No --r1-min or --r1-max was given, so the range follows each band's own R1. With a fixed
    // range around 1 kΩ the lowest band, scaled to 3.486 kΩ, would have nothing to choose from.
    EXPECT_TRUE(r1 >= own / 2 && r1 <= 2 * own) << r1 << " " << own;
  }
  // R1 as given keeps R1 and R2 as they are, within R1's range.
  const auto text =
      runGyrator({"bands", "octave", "--r1", "1k", "-s", "E12", "-r", "E96", "--r1-min", "680", "--r1-max", "1k5"});
  ASSERT_EQ(text.exitStatus, 0) << text.err;
  // The title names both series and the range of R1, and breaks after "from" so as to stay within
  // 80 columns.
  EXPECT_TRUE(
      text.out.starts_with("Octave bands of ISO 266: Q 1.414 (1 octave), R1 1 k\u03a9, R2 100 k\u03a9, capacitors "
                           "from\n  E12, resistors from E96 (R1 680 \u03a9 to 1.5 k\u03a9)\n"))
      << text.out;
  // With two series in use, each column of parts is headed by the series it comes from.
  EXPECT_NE(text.out.find("  C1 E12  C2 E12   R1 E96   R2 E96  "), std::string::npos) << text.out;
  const auto one = runGyrator({"design", "-s", "E12", "-r", "E96"});
  // The table for one band has a single column of standard parts, so its heading joins both series
  // with a stroke.
  EXPECT_NE(one.out.find("        ideal    E12/E96\n"), std::string::npos) << one.out;
  // R2 comes out as 95.3 kΩ although 100 kΩ is itself an E96 value. The nearest resistor is not
  // the best one once the rounding of the capacitors is counted in.
  EXPECT_NE(one.out.find("\nR2   100.0 k\u03a9    95.3 k\u03a9\n"), std::string::npos) << one.out;
}

TEST(BandsCommand, TheSpreadOfEachBandOverBuildsWithinTheTolerances) {
  // The tolerance may be written with or without the per cent sign. The seed is fixed, so the
  // random builds are the same on every run and the limits below cannot fail by chance.
  const std::vector<std::string> args{"bands",   "third", "-s",     "E24", "--c-tolerance", "5", "--r-tolerance", "1%",
                                      "--draws", "2000",  "--seed", "11",  "--json"};
  const auto r = runGyrator(args);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(runGyrator(args).out, r.out);  // the same seed, the same figures
  std::vector<std::string> other = args;
  other[10] = "12";
  EXPECT_NE(runGyrator(other).out, r.out);
  const std::vector<double> deviations = jsonNumbers(r.out, "f_sd_pct");
  const std::vector<double> lows = jsonNumbers(r.out, "f_low_pct");
  const std::vector<double> highs = jsonNumbers(r.out, "f_high_pct");
  const std::vector<double> means = jsonNumbers(r.out, "f_mean_error_pct");
  const std::vector<double> errors = jsonNumbers(r.out, "frequency_error_pct");
  const std::vector<double> within = jsonNumbers(r.out, "within_limit_pct");
  // The sizes are checked before the loop because it reads several of these vectors with one
  // index. Each must hold one number for each of the 31 bands.
  ASSERT_EQ(deviations.size(), 31u);
  ASSERT_EQ(within.size(), 31u);
  for (std::size_t i = 0; i < deviations.size(); ++i) {
    // ½·√(2·(5/√3)² + 2·(1/√3)²) = 2.08 %, for f ∝ (R1·R2·C1·C2)^−½.
    EXPECT_NEAR(deviations[i], 2.08, 0.15) << i;
    // The low and high ends are errors from the target, like the mean, and not distances from the
    // mean, so the mean has to lie strictly between them.
    EXPECT_LT(lows[i], means[i]);
    EXPECT_GT(highs[i], means[i]);
    EXPECT_NEAR(means[i], errors[i], 0.2);  // the builds spread around the standard parts' own f
    EXPECT_GE(within[i], 0);
    EXPECT_LE(within[i], 100);
  }
  // The tolerance is repeated with every band, so an object taken out of the array still tells how
  // it was made.
  EXPECT_EQ(jsonNumbers(r.out, "c_tolerance_pct"), std::vector<double>(31, 5));
  // The seed is written as a string. It may be as large as 18446744073709551615, and a reader that
  // holds JSON numbers as doubles would round anything of that size.
  EXPECT_NE(r.out.find("\"seed\": \"11\""), std::string::npos);
  // With E24 at least one band must have a rounding error that still matters beside the spread.
  EXPECT_NE(r.out.find("\"tolerance_dominates\": false"), std::string::npos);

  struct Case {
    std::vector<std::string> args;
    const char* last;  // the note under the table, its two lines joined
  };
  // Three endings of the table, according to how many bands have a rounding error below a third of
  // the spread: all of them, none, or some, which are then counted. E192 with wide tolerances and
  // E6 with very narrow ones force the first two.
  const std::vector<Case> cases{
      {{"bands", "octave", "-s", "E192", "--c-tolerance", "5"},
       "A finer series than E192 buys nothing in every band: there the rounding error is less than a third of the "
       "spread of the builds."},
      {{"bands", "octave", "-s", "E6", "--c-tolerance", "0.1"},
       "In every band the rounding to E6 is more than a third of the spread: a finer series still helps."},
      {{"bands", "third", "-s", "E24", "--c-tolerance", "5", "--r-tolerance", "1"},
       "A finer series than E24 buys nothing in 6 of 31 bands: there the rounding error is less than a third of the "
       "spread of the builds."},
  };
  for (const Case& c : cases) {
    const auto t = runGyrator(c.args);
    ASSERT_EQ(t.exitStatus, 0) << t.err;
    const std::vector<std::string> rows = lines(t.out);
    // The last two lines are read below, so there must be at least two.
    ASSERT_GE(rows.size(), 2u);
    EXPECT_LE(characters(rows[rows.size() - 2]), 80u);
    // The note is wrapped over two lines. Taking off the two blanks before the second and joining
    // them by one gives back the sentence.
    EXPECT_EQ(rows[rows.size() - 2] + " " + rows.back().substr(2), c.last);
    EXPECT_TRUE(rows.back().starts_with("  ")) << rows.back();
    EXPECT_NE(t.out.find("  Q err   f sd  "), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("  Q sd  "), std::string::npos) << t.out;
    // No --limit was given, so the share of builds is counted within the default of 2%.
    EXPECT_NE(t.out.find("  in \u00b12%\n"), std::string::npos) << t.out;
  }
  const auto one = runGyrator({"design", "-s", "E24", "--c-tolerance", "5", "--r-tolerance", "1", "--limit", "3"});
  ASSERT_EQ(one.exitStatus, 0) << one.err;
  // 1000 builds and seed 1 are the defaults. They are printed so that the figures can be had
  // again.
  EXPECT_NE(one.out.find("\nBuilds with capacitors \u00b15%, resistors \u00b11%, 1000 builds, seed 1, each part drawn\n"
                         "  evenly within its tolerance:\n"),
            std::string::npos)
      << one.out;
  // The limit given as 3 appears in the sentence, and it applies to f and Q at once.
  EXPECT_NE(one.out.find("\nWithin \u00b13% of the targets in f and Q: "), std::string::npos) << one.out;
  // The deviation of f is about 2.08%, and a third of that is 0.69%. The rounding error of 2.8% is
  // well above it, so a finer series would help and the sentence must be missing.
  EXPECT_EQ(one.out.find("buys nothing"), std::string::npos) << one.out;  // E24 misses 1 kHz by 2.8 %
  const auto fine = runGyrator({"design", "-s", "E192", "--c-tolerance", "5"});
  // For E192 the rounding error is small against 5% capacitors, and the sentence has to be the
  // very end of the output.
  EXPECT_TRUE(
      fine.out.ends_with("\nA finer series than E192 buys nothing here: the rounding error is less than a\n"
                         "  third of the spread of the builds.\n"))
      << fine.out;
}

// One build has no spread: its own errors are shown, said to be no more, and
// no deviation is made up for it.
TEST(DesignCommands, OneBuildIsShownAsNoSpread) {
  const auto design = runGyrator({"design", "--c-tolerance", "5", "--draws", "1"});
  ASSERT_EQ(design.exitStatus, 0) << design.err;
  // The table has a single error column in place of the deviation and the 95% range, which one
  // build cannot give.
  EXPECT_NE(design.out.find("\nOne build with capacitors \u00b15%, resistors exact, seed 1, each part drawn evenly\n"
                            "  within its tolerance; one build has no spread:\n\n"
                            "    error\nf  +2.34%\nQ  -1.75%\n"),
            std::string::npos)
      << design.out;
  // Neither the plural wording nor a deviation of zero may slip through. Zero would claim that the
  // builds do not vary, where in truth nothing is known about it.
  EXPECT_EQ(design.out.find("builds,"), std::string::npos) << design.out;
  EXPECT_EQ(design.out.find(" 0%  "), std::string::npos) << design.out;
  const auto bands = runGyrator({"bands", "octave", "--c-tolerance", "5", "--draws", "1"});
  ASSERT_EQ(bands.exitStatus, 0) << bands.err;
  EXPECT_NE(bands.out.find("one build has no spread: its errors are shown"), std::string::npos) << bands.out;
  for (const std::string& row : lines(bands.out)) {
    // Takes the rows with a frequency in plain Hz. The title and headings have no " Hz " in them,
    // and the note has a comma after its unit, so they are passed over.
    if (row.find(" Hz ") == std::string::npos) continue;
    // A dash stands where the deviation would be. This and the next check together tell "unknown"
    // from "zero".
    EXPECT_NE(row.find("    -  "), std::string::npos) << row;  // the sd columns
    EXPECT_EQ(row.find("0.00%"), std::string::npos) << row;
  }
  const auto csv = runGyrator({"design", "--c-tolerance", "5", "--draws", "1", "--csv"});
  ASSERT_EQ(csv.exitStatus, 0) << csv.err;
  const std::vector<std::string> rows = lines(csv.out);
  ASSERT_EQ(rows.size(), 2u);
  // Returns field n, counted from 0, by stepping over n commas. After the last comma find gives
  // npos, and npos + 1 wraps to 0, so a number past the end starts again at the first field.
  const auto field = [](const std::string& row, std::size_t n) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < n; ++i) from = row.find(',', from) + 1;
    return row.substr(from, row.find(',', from) - from);
  };
  // Looks for the heading from the first field on. A heading that is absent would let the search
  // go round the row for ever, so the count is stopped at 100.
  std::size_t sd = 0;
  while (field(rows[0], sd) != "f_sd_pct") ASSERT_LT(++sd, 100u) << rows[0];
  // In CSV an unknown deviation is an empty field. The field itself stays, so the columns after it
  // do not shift.
  EXPECT_EQ(field(rows[1], sd), "") << rows[1];
  const auto json = runGyrator({"design", "--c-tolerance", "5", "--draws", "1", "--json"});
  // JSON writes null for it. The low end of the range is then the error of the one build, the
  // 2.34% that the text form shows.
  EXPECT_NE(json.out.find("\"f_sd_pct\": null,\n  \"f_low_pct\": 2.3"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"q_sd_pct\": null,"), std::string::npos) << json.out;
  // Two builds are a spread, however small.
  const auto two = runGyrator({"design", "--c-tolerance", "5", "--draws", "2"});
  // From two builds on, the plural wording and the full table come back.
  EXPECT_NE(two.out.find("\nBuilds with capacitors \u00b15%, resistors exact, 2 builds, seed 1,"), std::string::npos)
      << two.out;
  EXPECT_NE(two.out.find("\n      sd     95% of builds\nf   1.8%  "), std::string::npos) << two.out;
}

TEST(BandsCommand, APartsListCountsEveryPartOfTheTable) {
  // Stereo third-octave bands, E24 capacitors at 5 % and E96 resistors at 1 %:
  // the list's quantities add up to four parts a band on each channel, every
  // reference is on one line, and each line's value is the table's own.
  const std::vector<std::string> choice{"third", "-s", "E24", "-r", "E96", "--c-tolerance", "5", "--r-tolerance", "1"};
  // Both commands are built from the same choice, so that the list and the table describe the same
  // parts. The list is then checked against the table and not against fixed numbers.
  std::vector<std::string> listArgs{"bands"};
  listArgs.insert(listArgs.end(), choice.begin(), choice.end());
  // Copied before the options of the list are added, since the table takes no --parts-list.
  std::vector<std::string> tableArgs = listArgs;
  listArgs.insert(listArgs.end(), {"--parts-list", "--channels", "2", "--csv"});
  tableArgs.push_back("--csv");
  const auto list = runGyrator(listArgs);
  ASSERT_EQ(list.exitStatus, 0) << list.err;
  const auto table = runGyrator(tableArgs);
  ASSERT_EQ(table.exitStatus, 0) << table.err;

  const std::vector<std::string> tableRows = lines(table.out);
  const std::vector<std::string> tableHeader = split(tableRows[0], ',');
  // As in the scaled bands' test, the key must be one of the headings.
  const auto tableColumn = [&](const std::string& key) {
    return static_cast<std::size_t>(std::find(tableHeader.begin(), tableHeader.end(), key) - tableHeader.begin());
  };
  std::map<std::string, double> partOf;  // "C1_3" to the table's value
  for (std::size_t band = 1; band < tableRows.size(); ++band) {
    const std::vector<std::string> fields = split(tableRows[band], ',');
    // Row 0 is the header, so the row number is also the number of the band as it stands in the
    // references, from 1 to 31.
    const std::string n = std::to_string(band);
    partOf["C1_" + n] = number(fields[tableColumn("std_c1_f")]);
    partOf["C2_" + n] = number(fields[tableColumn("std_c2_f")]);
    partOf["R1_" + n] = number(fields[tableColumn("std_r1_ohm")]);
    partOf["R2_" + n] = number(fields[tableColumn("std_r2_ohm")]);
  }
  // Four parts for each of 31 bands, 124 in all. A reference written twice would make the map
  // smaller.
  ASSERT_EQ(partOf.size(), 4u * 31u);

  const std::vector<std::string> rows = lines(list.out);
  EXPECT_EQ(rows[0], "part,value,unit,value_text,series,tolerance_pct,gangs,quantity,references");
  std::size_t capacitors = 0;
  std::size_t resistors = 0;
  std::map<std::string, int> seen;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> fields = split(rows[i], ',');
    ASSERT_EQ(fields.size(), 9u) << rows[i];
    EXPECT_EQ(fields[6], "1") << rows[i];  // no part of a band is shared by the channels
    const std::vector<std::string> references = split(fields[8], ' ');
    const auto quantity = static_cast<std::size_t>(number(fields[7]));
    // One line collects the equal parts of several bands. The references name the places on one
    // channel's board, and the quantity counts both channels.
    EXPECT_EQ(quantity, 2 * references.size()) << rows[i];
    (fields[0] == "capacitor" ? capacitors : resistors) += quantity;
    // The series and tolerances have to follow the kind of part: E24 at 5% for capacitors, E96 at
    // 1% for resistors.
    EXPECT_EQ(fields[4], fields[0] == "capacitor" ? "E24" : "E96");
    EXPECT_EQ(number(fields[5]), fields[0] == "capacitor" ? 5 : 1);
    for (const std::string& reference : references) {
      ++seen[reference];
      // A reference unknown to the table would be added to the map as 0 and fail against the value
      // in the list.
      EXPECT_EQ(partOf[reference], number(fields[1])) << reference;
    }
  }
  // Two capacitors a band, 31 bands and two channels make 124. The resistors come to the same.
  EXPECT_EQ(capacitors, 2u * 31u * 2u);
  EXPECT_EQ(resistors, 2u * 31u * 2u);
  // Every part of the table was met, and the next line adds that none was met twice. Together they
  // make the list complete without doubles.
  EXPECT_EQ(seen.size(), partOf.size());
  for (const auto& [reference, count] : seen) EXPECT_EQ(count, 1) << reference;

  // The format is the last argument, which lets the same list of arguments serve for JSON here
  // and, once it is taken off, for the text form below.
  listArgs.back() = "--json";
  const auto json = runGyrator(listArgs);
  ASSERT_EQ(json.exitStatus, 0) << json.err;
  // 4 × 31 × 2 is 248, stated once by the command and reached again below by adding up its
  // quantities. These are small whole numbers, so the sum of doubles is exact.
  EXPECT_EQ(jsonNumbers(json.out, "parts"), std::vector<double>{4 * 31 * 2});
  EXPECT_EQ(jsonNumbers(json.out, "channels"), std::vector<double>{2});
  double sum = 0;
  for (const double q : jsonNumbers(json.out, "quantity")) sum += q;
  EXPECT_EQ(sum, 4 * 31 * 2);

  listArgs.pop_back();
  const auto text = runGyrator(listArgs);
  ASSERT_EQ(text.exitStatus, 0) << text.err;
  // The heading says how the references are to be read for two channels. The columns start after
  // one blank line.
  EXPECT_TRUE(
      text.out.starts_with("Parts list: Third-octave bands of ISO 266, Q 4.318 (1/3 octave), R1 1 k\u03a9,\n"
                           "  R2 100 k\u03a9, capacitors from E24, resistors from E96\n"
                           "For 2 channels: each channel's board has the references shown\n\n"
                           "qty    value  part       series  tolerance  references\n"))
      << text.out;
  // The total must end the text and agree with the 248 of the JSON form.
  EXPECT_TRUE(text.out.ends_with(" parts\n") && text.out.find(", 248 parts\n") != std::string::npos) << text.out;
}

// The names of the two sets are taken in any mixture of capitals.
TEST(BandsCommand, SetNamesInAnyCase) {
  for (const char* name : {"Octave", "OCTAVE", "Third", "tHiRd"}) {
    const auto r = runGyrator({"bands", name, "--csv"});
    EXPECT_EQ(r.exitStatus, 0) << name << ": " << r.err;
    // One header and 10 octave or 31 third-octave bands. Both spellings of octave in the list
    // begin with a capital O, and those of third do not, so the first letter is enough to tell
    // them apart.
    EXPECT_EQ(lines(r.out).size(), 1 + (name[0] == 'O' ? 10u : 31u)) << name;
  }
}

// Reads a whole file from the source tree, whose place the build passes in as GYRATOR_SOURCE_DIR.
// Binary mode leaves the line ends as they are.
std::string sourceFile(const std::string& relative) {
  std::ifstream in(std::string(GYRATOR_SOURCE_DIR) + "/" + relative, std::ios::binary);
  // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot stand in a
  // function that returns a string. A file that does not open then gives empty text, in which no
  // examples are found.
  EXPECT_TRUE(in) << relative;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces every occurrence, from left to right. The text to look for must not be empty, as an
// empty one is found at every position.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // The step passes over the text just put in, so a replacement that contains what is searched for
  // is not replaced again.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// A documented run: "$ gyrator ARGS [| head -N]" and the lines shown after it.
struct Example {
  // The command line after "gyrator", cut at single blanks. There is no shell to take quotes away,
  // so a documented example cannot use a quoted argument.
  std::vector<std::string> args;
  std::size_t lines = 0;  // 0: all of them
  // Every line ends in a newline, the last one too, to match the output of a run.
  std::string shown;
};

// The examples of a document's lines: each "$ gyrator" line behind `indent`
// and the lines after it up to the next one or the end of the block.
std::vector<Example> examples(const std::vector<std::string>& document, const std::string& indent,
                              const std::string& blockEnd) {
  std::vector<Example> found;
  // The prompt is part of the search, so a mention of gyrator in running text is not taken for an
  // example.
  const std::string start = indent + "$ gyrator ";
  for (std::size_t i = 0; i < document.size(); ++i) {
    if (!document[i].starts_with(start)) continue;
    Example e;
    std::string command = document[i].substr(start.size());
    // " | head -" is nine characters long, and what follows is the number of lines to keep. The
    // pipe is not run: the number is stored and the command is cut off before it, so that the
    // program receives its own arguments only.
    if (const std::size_t pipe = command.find(" | head -"); pipe != std::string::npos) {
      e.lines = static_cast<std::size_t>(std::stoul(command.substr(pipe + 9)));
      command.resize(pipe);
    }
    e.args = split(command, ' ');
    std::vector<std::string> shown;
    // The output shown ends at the next example, at the line that closes the block, or at a line
    // that is neither empty nor indented. With an empty indent, as for the manual page, the last
    // condition does not apply and the closing line does the work.
    for (std::size_t j = i + 1; j < document.size() && !document[j].starts_with(start) && document[j] != blockEnd &&
                                (document[j].empty() || document[j].starts_with(indent));
         ++j) {
      // An empty line in a document may lack the indent, and taking substr beyond the end of a
      // string throws, so it is handled apart.
      shown.push_back(document[j].empty() ? "" : document[j].substr(indent.size()));
    }
    while (!shown.empty() && shown.back().empty()) shown.pop_back();
    // The blank lines at the end have been dropped by now, since they separate the example from
    // what follows and are not output.
    for (const std::string& line : shown) e.shown += line + "\n";
    found.push_back(e);
  }
  return found;
}

// Runs each example and compares the result letter for letter, so a change in the output has to be
// carried into the documents too.
void expectExamplesAreRealRuns(const std::vector<Example>& found, std::size_t atLeast) {
  // Guards against passing with nothing checked. If the layout of a document changed and its
  // examples were no longer recognised, the loop below would have nothing to do.
  EXPECT_GE(found.size(), atLeast);
  for (const Example& e : found) {
    const auto r = runGyrator(e.args);
    // A document shows a run as a terminal would, warnings included. The errors are put after the
    // output, so an example with both must show them in that order.
    std::string output = r.out + r.err;
    // Does the work of head: lines are added until there are as many as asked for. A shorter
    // output is kept whole.
    if (e.lines > 0) {
      std::string first;
      for (const std::string& line : lines(output)) {
        if (lines(first).size() == e.lines) break;
        first += line + "\n";
      }
      output = first;
    }
    EXPECT_EQ(output, e.shown) << "gyrator " << e.args.front() << " ...";
  }
}

TEST(DesignCommands, DocumentsShowRealRuns) {
  // The README indents its examples by four blanks.
  expectExamplesAreRealRuns(examples(lines(sourceFile("README.md")), "    ", "```"), 5);
  // The manual page is roff source, where a minus sign is written \- and a capital omega \(*W.
  // Both are turned back into the characters that the program prints and that the command line
  // needs. The examples there have no indent and end at the .EE request.
  const std::string page = replaced(replaced(sourceFile("docs/gyrator.1"), "\\-", "-"), "\\(*W", "\u03a9");
  expectExamplesAreRealRuns(examples(lines(page), "", ".EE"), 1);
}

}  // namespace
