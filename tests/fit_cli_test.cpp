// gyrator eq --target end to end: the --set it tells gives the response it
// shows, a measurement written by eq itself is fitted back to the setting
// that made it, the file formats agree with each other and with the shapes,
// two channels, the picture, and every kind of bad input refused whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/arguments.hpp"
#include "cli/target_file.hpp"
#include "support/answer_text.hpp"
#include "support/run_command.hpp"
#include "support/xml_check.hpp"

namespace {

using testing_support::lines;
using testing_support::number;
using testing_support::runGyrator;
using testing_support::TemporaryDirectory;

// A CSV line's fields: quotes around a field dropped, commas inside kept.
std::vector<std::string> splitCsv(const std::string& line) {
  std::vector<std::string> fields{""};
  bool inQuotes = false;
  for (const char c : line) {
    if (c == '"') inQuotes = !inQuotes;
    else if (c == ',' && !inQuotes) fields.emplace_back();
    else fields.back().push_back(c);
  }
  return fields;
}

// The rows of a CSV answer by column name.
std::vector<std::map<std::string, std::string>> csvRows(const std::string& text) {
  std::vector<std::map<std::string, std::string>> rows;
  const std::vector<std::string> all = lines(text);
  if (all.empty()) return rows;
  const std::vector<std::string> header = splitCsv(all[0]);
  for (std::size_t i = 1; i < all.size(); ++i) {
    const std::vector<std::string> fields = splitCsv(all[i]);
    EXPECT_EQ(fields.size(), header.size()) << all[i];
    std::map<std::string, std::string> row;
    for (std::size_t k = 0; k < std::min(fields.size(), header.size()); ++k) row[header[k]] = fields[k];
    rows.push_back(row);
  }
  return rows;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::vector<std::string> stage{"eq", "octave", "-s", "E24", "--gbw", "3M", "--taper", "log"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The --set the fit tells, fed back to eq, gives the response the fit shows
// (before its level): the same numbers, not merely near ones.
TEST(FitCommand, ItsSetGivesTheResponseItShows) {
  const std::vector<std::string> fit = with(stage, {"--target", "bass=2,treble=-1.5", "--fit-level", "--points", "64"});
  const auto answer = runGyrator(with(fit, {"--csv"}));
  ASSERT_EQ(answer.exitStatus, 0) << answer.err;
  const auto rows = csvRows(answer.out);
  ASSERT_EQ(rows.size(), 10u);
  const std::string set = rows[0].at("set");
  const double level = number(rows[0].at("level_db"));
  const auto response = runGyrator(with(fit, {"--show", "response", "--csv"}));
  ASSERT_EQ(response.exitStatus, 0) << response.err;
  const auto fitted = csvRows(response.out);
  const auto again = runGyrator(with(stage, {"--set", set, "--show", "response", "--points", "64", "--csv"}));
  ASSERT_EQ(again.exitStatus, 0) << again.err;
  std::vector<std::map<std::string, std::string>> plain;
  for (const auto& row : csvRows(again.out))
    if (row.at("parts") == "E24") plain.push_back(row);
  ASSERT_EQ(fitted.size(), plain.size());
  double worst = 0;
  for (std::size_t k = 0; k < plain.size(); ++k) {
    EXPECT_EQ(fitted[k].at("frequency_hz"), plain[k].at("frequency_hz"));
    worst = std::max(worst, std::abs(number(fitted[k].at("fit_db")) - level - number(plain[k].at("gain_db"))));
  }
  EXPECT_LT(worst, 1e-9);
  // And each band's travel in the rows is the one in the set.
  for (const auto& row : rows) {
    std::ostringstream item;
    item << row.at("nominal_hz") << "=";
    EXPECT_NE(set.find(item.str()), std::string::npos) << set;
  }
}

// A measurement that eq itself wrote (its own CSV, found by its column
// names), 70 dB loud and the mirror of a setting, flattened: the fit finds
// that setting again.
TEST(FitCommand, AMeasurementIsFlattenedBackToTheSettingThatMadeIt) {
  TemporaryDirectory t;
  const std::string setting =
      "31.5=0.8,63=0.7,125=0.9,250=0.75,500=0.6,1000=0.85,2000=0.95,4000=0.7,8000=0.8,16000=0.9";
  const auto made = runGyrator(with(stage, {"--set", setting, "--show", "response", "--points", "300", "--csv"}));
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  std::ofstream measurement(t.path("room.txt"));
  measurement << "* Measurement data measured by hand\n* Freq(Hz) SPL(dB) Phase(degrees)\n";
  for (const auto& row : csvRows(made.out))
    if (row.at("parts") == "E24")
      measurement << row.at("frequency_hz") << " " << 70 - number(row.at("gain_db")) << " " << row.at("phase_deg")
                  << "\n";
  measurement.close();
  const auto fit = runGyrator(with(stage, {"--target", t.path("room.txt"), "--flatten", "--fit-level", "--csv"}));
  ASSERT_EQ(fit.exitStatus, 0) << fit.err;
  EXPECT_EQ(fit.err, "");
  const std::vector<double> travels{0.8, 0.7, 0.9, 0.75, 0.6, 0.85, 0.95, 0.7, 0.8, 0.9};
  const auto rows = csvRows(fit.out);
  ASSERT_EQ(rows.size(), travels.size());
  for (std::size_t b = 0; b < travels.size(); ++b) EXPECT_NEAR(number(rows[b].at("travel")), travels[b], 1e-3);
  EXPECT_LT(number(rows[0].at("rms_db")), 1e-3);
  EXPECT_EQ(rows[0].at("flatten"), "true");
}

// One curve, -1 dB per octave, written in every form a file may take: each
// gives the fit of the shape tilt=-1 (straight in log f, so the points
// between the file's are the same).
TEST(FitCommand, EveryFileFormatGivesTheFitOfTheSameShape) {
  TemporaryDirectory t;
  const std::vector<double> f{10, 20, 100, 1000, 5000, 20000, 30000};
  const auto level = [](double x) { return -std::log2(x / 1000); };
  const auto table = [&](const std::string& head, const std::string& between, const std::string& end) {
    std::ostringstream s;
    s << head;
    for (const double x : f) s << x << between << level(x) << end;
    return s.str();
  };
  const struct {
    std::string name;
    std::string content;
  } files[] = {
      {"header.csv", table("frequency_hz,gain_db\n", ",", "\n")},
      {"spreadsheet.csv", "\xEF\xBB\xBF" + table("\"Frequency (Hz)\",\"Level (dB)\",weight\r\n", ",", ",1\r\n")},
      {"columns.txt", table("# a house curve\n\n", "  \t", "\n")},
      {"rew.txt", table("* Measurement data measured by REW\n* Freq(Hz), SPL(dB), Phase(degrees)\n", ", ", ", 0.0\n")},
      {"semicolons.txt", table("Freq;dB\n", ";", "\n")},
      {"short-names.csv", table("f,db\n", ",", "\n")},
  };
  const auto shape = runGyrator(with(stage, {"--target", "tilt=-1", "--csv"}));
  ASSERT_EQ(shape.exitStatus, 0) << shape.err;
  const double rms = number(csvRows(shape.out)[0].at("rms_db"));
  for (const auto& file : files) {
    std::ofstream(t.path(file.name), std::ios::binary) << file.content;
    const auto r = runGyrator(with(stage, {"--target", t.path(file.name), "--csv"}));
    ASSERT_EQ(r.exitStatus, 0) << file.name << ": " << r.err;
    const auto rows = csvRows(r.out);
    EXPECT_NEAR(number(rows[0].at("rms_db")), rms, 1e-6) << file.name;
    EXPECT_EQ(rows[0].at("set"), csvRows(shape.out)[0].at("set")) << file.name;
  }
}

TEST(FitCommand, TwoTargetsGiveTwoColumnsGangedOrSeparate) {
  const std::vector<std::string> two = with(stage, {"--target", "tilt=-1", "--target", "tilt=1", "--csv"});
  const auto ganged = runGyrator(two);
  ASSERT_EQ(ganged.exitStatus, 0) << ganged.err;
  const auto separate = runGyrator(with(two, {"--separate"}));
  ASSERT_EQ(separate.exitStatus, 0) << separate.err;
  const auto g = csvRows(ganged.out);
  const auto s = csvRows(separate.out);
  ASSERT_EQ(g.size(), 20u);
  ASSERT_EQ(s.size(), 20u);
  for (std::size_t b = 0; b < 10; ++b) {
    EXPECT_EQ(g[b].at("travel"), g[b + 10].at("travel"));
    EXPECT_EQ(g[b + 10].at("channel"), "2");
  }
  EXPECT_NE(s[0].at("set"), s[10].at("set"));
  // Separate: each channel as it is fitted alone.
  const auto alone = runGyrator(with(stage, {"--target", "tilt=1", "--csv"}));
  EXPECT_EQ(csvRows(alone.out)[0].at("set"), s[10].at("set"));
  const auto text = runGyrator(with(stage, {"--target", "tilt=-1", "--target", "tilt=1", "--separate"}));
  EXPECT_NE(text.out.find("channel 1"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Channel 2: --set "), std::string::npos) << text.out;
}

TEST(FitCommand, TheSameInputGivesTheSameAnswer) {
  const std::vector<std::string> args = with(stage, {"--target", "loudness=50", "--fit-level", "--json"});
  const auto first = runGyrator(args);
  ASSERT_EQ(first.exitStatus, 0) << first.err;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(runGyrator(args).out, first.out);
}

// Beyond reach: fitted to the nearest, exit 0, a warning naming where.
TEST(FitCommand, ATargetBeyondReachIsFittedWithAWarningOfWhere) {
  const auto r = runGyrator({"eq", "octave", "--target", "bass=12@100", "--limit", "6"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_NE(r.err.find("beyond the stage's reach"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("at 20 Hz to "), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("--set 31.5="), std::string::npos) << r.out;
}

TEST(FitCommand, ThePictureHasTheTargetTheFitAndTheResidual) {
  TemporaryDirectory t;
  const auto r = runGyrator(with(stage, {"--target", "loudness=60", "--fit-level", "--svg", t.path("fit.svg")}));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const std::string svg = slurp(t.path("fit.svg"));
  EXPECT_TRUE(testing_support::isWellFormedXml(svg));
  for (const std::string label : {"target: loudness=60", "fit, level", "residual (fit less target)"})
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  const auto plot = runGyrator(with(stage, {"--target", "loudness=60", "--show", "plot", "--width", "60"}));
  ASSERT_EQ(plot.exitStatus, 0) << plot.err;
  EXPECT_NE(plot.out.find("residual"), std::string::npos) << plot.out;
}

// Every bad target: one message on standard error, exit 2, nothing on
// standard output and no picture written.
TEST(FitCommand, BadTargetsAreRefusedWhole) {
  TemporaryDirectory t;
  const struct {
    std::string name;
    std::string content;  // none: the name is the path itself
    std::string message;
  } cases[] = {
      {"empty.txt", "", "empty.txt: the file is empty"},
      {"comments.txt", "* only\n# comments\n", "comments.txt: the file is empty"},
      {"header.csv", "freq,db\n", "header.csv: a header and no points"},
      {"one.txt", "1000 0\n", "one.txt: one point; a curve needs two or more"},
      {"words.txt", "hello there\n", "words.txt line 1: a header without a column of frequencies"},
      {"level.txt", "100 0\n200 loud\n", "level.txt line 2: the level 'loud' is not a number"},
      {"short.txt", "100 0\n200\n", "short.txt line 2: no level"},
      {"down.txt", "100 0\n50 1\n", "down.txt line 2: 50 Hz after 100 Hz on line 1: the frequencies must increase"},
      {"twice.txt", "100 0\n\n100 1\n", "twice.txt line 3: a second point at 100 Hz (line 1 has the first)"},
      {"zero.txt", "0 0\n100 0\n", "zero.txt line 1: the frequency 0 is out of range"},
      {"high.txt", "100 0\n2e6 0\n", "high.txt line 2: the frequency 2e6 is out of range"},
      {"nan.txt", "100 nan\n200 0\n", "nan.txt line 1: the level 'nan' is not a finite number"},
      {"inf.txt", "100 0\ninf 0\n", "inf.txt line 2: the frequency 'inf' is not a finite number"},
      {"huge.txt", "100 1e999\n", "huge.txt line 1: the level '1e999' is beyond the range of the arithmetic"},
      {"loud.txt", "100 400\n200 0\n", "loud.txt line 1: the level 400 dB is out of range"},
      {"weight.csv", "f_hz,db,weight\n100,0,-1\n", "weight.csv line 2: the weight -1 is out of range"},
      {"binary.bin",
       std::string("\x7f"
                   "ELF\x02\x01",
                   6),
       "binary.bin line 1: control byte 0x7F: not a text file"},
      {"outside.txt", "30000 0\n40000 0\n", "outside.txt: no stretch of its points within the range of the fit"},
      {"long.txt", std::string(5000, '1'), "long.txt line 1: more than 4096 bytes, the most a line may hold"},
      {"missing.txt", "", "cannot read the file: No such file or directory"},
      {"", "", "cannot read the file: Is a directory"},
      {"/dev/zero", "", "/dev/zero line 1: control byte 0x00: not a text file"},
  };
  for (const auto& c : cases) {
    std::string path = c.name.starts_with("/") ? c.name : t.path(c.name);
    if (c.name.empty()) path = t.dir.string();
    else if (c.name != "missing.txt" && !c.name.starts_with("/")) std::ofstream(path, std::ios::binary) << c.content;
    const auto r = runGyrator({"eq", "octave", "--target", path, "--svg", t.path("no.svg")});
    EXPECT_EQ(r.exitStatus, 2) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;  // and the line of --help
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_FALSE(std::filesystem::exists(t.path("no.svg"))) << c.name;
  }
}

// A pipe that never ends is read no further than the bound on lines, and the
// message says which bound.
TEST(FitCommand, ANeverEndingPipeIsReadToItsBoundAndNoFurther) {
  TemporaryDirectory t;
  const std::string pipe = t.path("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The writer ends on the broken pipe when the reader has gone.
  ASSERT_EQ(std::system(("(yes '* REW comment' > '" + pipe + "' 2>/dev/null &)").c_str()), 0);
  const auto r = runGyrator({"eq", "octave", "--target", pipe});
  EXPECT_EQ(r.exitStatus, 2) << r.err;
  EXPECT_NE(r.err.find(pipe + ": more than 100000 lines, the most a file may hold"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  // And the bound on bytes: long comment lines reach it first.
  std::ostringstream line;
  line << "# " << std::string(4000, 'x');
  std::istringstream big([&] {
    std::string s;
    for (int i = 0; i < 1100; ++i) s += line.str() + "\n";
    return s;
  }());
  try {
    design::cli::readTargetFile(big, "big");
    ADD_FAILURE() << "read whole";
  } catch (const design::cli::InputError& e) {
    EXPECT_EQ(std::string(e.what()), "big: more than 4 MiB, the most a file may hold");
  }
}

}  // namespace
