// The options' tables: the words of a command line as they read them, the
// --help written from them, every command's help its table's, and the
// options a refusal is about, which the page marks the fields of.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.hpp"
#include "cli/command.hpp"
#include "cli/design.hpp"
#include "cli/options.hpp"
#include "support/answer_text.hpp"

namespace {

using design::cli::Option;
using design::cli::Word;
using testing_support::characters;
using testing_support::lines;

// "option -f 1k", "unknown -x", "operand -5": a word as the tests say it.
std::string described(const Word& word) {
  // Each kind returns from its own case, so the return after the switch is reached only by a value
  // that is none of the enumerators.
  switch (word.kind) {
    // A word with an empty value is told by its spelling alone, so a flag reads "option -h" and an
    // option with its value "option -f 1k".
    case Word::Kind::option: return "option " + word.spelled + (word.value.empty() ? "" : " " + word.value);
    case Word::Kind::operand: return "operand " + std::string(word.text);
    case Word::Kind::optionsEnd: return "end";
    case Word::Kind::unknown: return "unknown " + word.spelled;
    case Word::Kind::valueMissing: return "missing " + word.spelled;
    case Word::Kind::valueUnwanted: return "unwanted " + word.spelled + " " + word.value;
  }
  return {};
}

// One option that takes a value and one flag: the empty third field makes the difference. The
// words point back into this table, so it has to outlive them, and its order counts for the
// address compared below.
const std::vector<Option> someOptions{{"freq", 'f', "F", "the centre frequency"}, {"help", 'h', "", "show this help"}};

// Long names must be given whole: getopt_long would take --fre for --freq, here it is unknown. A
// dash before a number, as in -5 or -.5, makes an operand, a lone dash is one too, and after "--"
// even -h is an operand.
TEST(OptionWords, AreReadAsGetoptLongReadsThem) {
  struct Case {
    std::vector<std::string_view> args;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases{
      {{"-f", "1k", "-f2k", "--freq", "3k", "--freq=4k"},
       {"option -f 1k", "option -f 2k", "option --freq 3k", "option --freq 4k"}},
      {{"--freq", "--help"}, {"option --freq --help"}},  // a value is the next argument, whatever it is
      {{"-h", "-hx", "--help=x"}, {"option -h", "unwanted -h x", "unwanted --help x"}},
      {{"-x1", "--fre=1", "--frequency"}, {"unknown -x", "unknown --fre", "unknown --frequency"}},
      {{"x", "-f"}, {"operand x", "missing -f"}},
      {{"-5", "-", "-.5", "--", "-h", "--freq"},
       {"operand -5", "operand -", "operand -.5", "end", "operand -h", "operand --freq"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words;
    for (const Word& word : design::cli::readWords(c.args, someOptions)) words.push_back(described(word));
    // The first argument names the failing case, so no case may have an empty argument list.
    EXPECT_EQ(words, c.words) << c.args.front();
  }
  const std::vector<std::string_view> args{"-f", "1k", "-h"};
  const std::vector<Word> words = design::cli::readWords(args, someOptions);
  // The value 1k takes up argument 1, so -h is the second word but the argument at index 2.
  EXPECT_EQ(words[1].at, 2u) << "an option's place is its own, not its value's";
  // Compared by address: the word has to refer to the table's own entry, not to a copy with the
  // same fields.
  EXPECT_EQ(words[1].option, &someOptions[1]);
}

TEST(OptionsHelp, EachOptionBesideItsHelpOrAboveItWhereItReachesTheColumn) {
  // The last argument of r1 is its default, which the help appends in brackets. An empty help
  // text, as r1-max has, puts the option on the line of the one before it. The no-break spaces
  // keep the formula in one piece when the text wraps, and come out as plain spaces.
  const std::vector<Option> options = design::cli::joined({
      {{"freq", 'f', "F", "the centre frequency"},
       {"r1", 0, "R", "R1, from the band's node to the follower's output", "1k"},
       {"round-resistors", 'R', "", "R1 and R2 from the series as well"},
       {"resistor-series", 'r', "E", "R1 and R2 from a series of their own"},
       {"r1-min", 0, "R", "the range of R1"},
       {"r1-max", 0, "R", ""}},
      design::cli::headed("The stage:", {{"octaves", 'b', "N",
                                          "the width of that band in octaves, instead of -q: "
                                          "Q\u00a0=\u00a0\u221a(2^N)\u00a0/\u00a0(2^N\u00a0\u2212\u00a01)"}}),
  });
  // The help starts at column 25. "  -R, --round-resistors" is 23 wide and leaves the two blanks
  // that part it from its help; "  -r, --resistor-series E" is 25 wide, so its help goes to the
  // next line.
  EXPECT_EQ(design::cli::optionsHelp(options),
            "  -f, --freq F           the centre frequency\n"
            "      --r1 R             R1, from the band's node to the follower's output\n"
            "                         (default 1k)\n"
            "  -R, --round-resistors  R1 and R2 from the series as well\n"
            "  -r, --resistor-series E\n"
            "                         R1 and R2 from a series of their own\n"
            "      --r1-min R, --r1-max R\n"
            "                         the range of R1\n"
            "\n"
            "The stage:\n"
            "  -b, --octaves N        the width of that band in octaves, instead of -q:\n"
            "                         Q = \u221a(2^N) / (2^N \u2212 1)\n");
  // With the column at 10, the 14 characters of "  -f, --freq=F" already pass it, so even this
  // short option has its help below.
  EXPECT_EQ(design::cli::optionsHelp(std::span(options).first(1), {10, '='}),
            "  -f, --freq=F\n          the centre frequency\n");
  EXPECT_EQ(design::cli::optionHelp(options, 1), "R1, from the band's node to the follower's output (default 1k)");
  EXPECT_EQ(design::cli::optionHelp(options, 5), "the range of R1") << "told with the option before it";
  EXPECT_EQ(design::cli::optionHelp(options, 6),
            "the width of that band in octaves, instead of -q: Q = \u221a(2^N) / (2^N \u2212 1)");
}

// The options a help's option lines tell ("-f", "--freq F", "--colors=WHEN"),
// each as one would give it: "-f", "--freq".
struct Told {
  std::string name;
  std::string value;  // as the help calls it; empty for a flag
};

std::vector<Told> optionsTold(const std::string& help, char joiner) {
  std::vector<Told> told;
  for (const std::string& line : lines(help)) {
    // Option lines start with two blanks and a dash, or with six and two dashes where there is no
    // short name. Headings and wrapped help text fail both tests.
    if (!line.starts_with("  -") && !line.starts_with("      --")) continue;
    const std::size_t start = line.find('-');
    // Two blanks end the labels. Where the help stands on the next line there are none, and the
    // huge length that results is cut by substr to the rest of the line.
    std::string labels = line.substr(start, line.find("  ", start) - start);
    // In "-f, --freq F" the first comma is at 2, so the next label starts at 4; no other follows,
    // the end at 12 is taken instead, and 14 stops the loop.
    for (std::size_t at = 0; at <= labels.size();) {
      const std::size_t comma = std::min(labels.find(", ", at), labels.size());
      const std::string label = labels.substr(at, comma - at);
      const std::size_t join = label.find(joiner);
      told.push_back({label.substr(0, join), join == std::string::npos ? "" : label.substr(join + 1)});
      at = comma + 2;
    }
  }
  // "-s, --series E": the short name takes the value the long one is told with.
  for (std::size_t i = 0; i + 1 < told.size(); ++i)
    if (told[i].name.size() == 2) told[i].value = told[i + 1].value;
  return told;
}

// Every option of the table told in the help, and every option told in it
// one of the table's, read as it is told: with its value, or as a flag.
void expectHelpOfTable(const std::string& help, std::span<const Option> options, const design::cli::HelpLayout& layout,
                       const std::string& what) {
  // Split with the layout's own joiner, since a blank and an equals sign part name and value at
  // different places.
  const std::vector<Told> told = optionsTold(help, layout.joiner);
  for (const Option& option : options) {
    const std::string name = "--" + std::string(option.name);
    const bool found =
        std::any_of(told.begin(), told.end(), [&](const Told& t) { return t.name == name && t.value == option.value; });
    EXPECT_TRUE(found) << what << ": " << name << " not in its help";
    if (option.letter != 0) {
      // The braces make a string of these two characters; parentheses would take the dash as a
      // count.
      const std::string letter{'-', option.letter};
      EXPECT_TRUE(std::any_of(told.begin(), told.end(), [&](const Told& t) { return t.name == letter; }))
          << what << ": " << letter;
    }
  }
  for (const Told& t : told) {
    std::vector<std::string_view> args{t.name};
    // Any value will do. If the table has a flag where the help tells a value, the "1" becomes a
    // word of its own and the count below fails; in the opposite case the word's kind is
    // valueMissing.
    if (!t.value.empty()) args.push_back("1");
    const std::vector<Word> words = design::cli::readWords(args, options);
    // This has to stop the helper, as the next line reads the first word.
    ASSERT_EQ(words.size(), 1u) << what << ": " << t.name;
    EXPECT_EQ(words[0].kind, Word::Kind::option) << what << ": " << t.name << " " << t.value;
  }
  const std::string table = design::cli::optionsHelp(options, layout);
  // The table's text must stand in the help unbroken, which also fixes the order and the wrapping.
  EXPECT_NE(help.find(table), std::string::npos) << what;
  // Characters are counted rather than bytes, because signs such as the root take several bytes in
  // UTF-8. A line may have 79 at most.
  for (const std::string& line : lines(table)) EXPECT_LT(characters(line), 80u) << what << ": " << line;
}

TEST(CommandHelp, IsWrittenFromTheTableTheCommandReads) {
  for (const design::cli::Command* command : {&design::cli::designCommand(), &design::cli::checkCommand(),
                                              &design::cli::bandsCommand(), &design::cli::equaliserCommand()}) {
    const std::string help = design::cli::helpText(*command);
    expectHelpOfTable(help, command->options(), {}, std::string(command->name));
    // Equal addresses show that the lookup by name gives the very table the command reads, not a
    // second one that could drift from it.
    EXPECT_EQ(design::cli::designCommandOptions(command->name).data(), command->options().data());
  }
  expectHelpOfTable(app::helpText(), app::programOptions(), app::programHelpLayout, "gyrator");
  // A name without a table of options gives an empty span.
  EXPECT_TRUE(design::cli::designCommandOptions("help").empty());
}

// No files; what is written is dropped.
class NoFiles final : public design::cli::World {
 public:
  design::cli::FileToRead openForReading(const std::string&) override { return {}; }
  void writeWholeFile(const std::string&, const std::string&) override {}
  design::report::PlotCells terminalCells() override { return {}; }
};

TEST(Refusals, NameTheOptionsTheyAreAbout) {
  // The arguments begin with the command's name; the options are long names without dashes, in the
  // order in which the refusal lists them.
  struct Case {
    std::vector<std::string_view> args;
    std::vector<std::string> options;
  };
  // A refusal may name options that were not given: -R alone also names series, --c1 alone names
  // only c2, and two bands without a width name both q and octaves. The list is empty where an
  // operand or an unknown option is at fault.
  const std::vector<Case> cases{
      {{"design", "-f", "abc"}, {"freq"}},
      {{"design", "-f", "1k -q"}, {"freq"}},  // a value that reads like an option is the value
      {{"design", "--freq=--r2"}, {"freq"}},
      {{"design", "-f"}, {"freq"}},
      {{"design", "-Rx"}, {"round-resistors"}},
      {{"design", "--r1", "100k", "--r2", "1k"}, {"r2"}},
      {{"design", "--r1", "100k"}, {"r1"}},
      {{"design", "-q", "2", "-b", "1"}, {"q", "octaves"}},
      {{"design", "-R"}, {"round-resistors", "series"}},
      {{"design", "--draws", "5"}, {"draws", "c-tolerance", "r-tolerance"}},
      // The model's refusals: of the Q, of the frequency, of both.
      {{"design", "-q", "100"}, {"q"}},
      {{"design", "-f", "1M", "-q", "0.2"}, {"freq"}},
      {{"design", "-f", "1e300"}, {"freq", "q"}},
      {{"bands", "octave", "-b", "1/1000"}, {"octaves"}},
      {{"bands", "1M,2M", "-q", "0.2"}, {}},  // a band of the list, not an option
      {{"design", "--bogus"}, {}},
      {{"design", "x"}, {}},
      {{"bands", "60", "250"}, {"q", "octaves"}},
      {{"bands", "foo"}, {}},
      {{"check", "--c1", "47n"}, {"c2"}},
      {{"eq", "octave", "--range", "200"}, {"range"}},
      {{"eq", "octave", "--range", "12", "--rin", "1k"}, {"range", "rin"}},
      {{"eq", "octave", "--show", "response", "--from", "20k", "--to", "20"}, {"from", "to"}},
  };
  NoFiles world;
  // Filled beforehand and shared by all the runs, so a run that leaves the list untouched or only
  // appends to it fails the comparison.
  std::vector<std::string> refused{"left over"};
  for (const Case& c : cases) {
    // New streams for each case keep the messages of earlier refusals out of a failure's text.
    std::ostringstream out;
    std::ostringstream err;
    // A refusal returns 2, an answered command 0.
    EXPECT_EQ(design::cli::runDesignCommand(c.args, out, err, world, refused), 2) << err.str();
    EXPECT_EQ(refused, c.options) << err.str();
  }
  std::ostringstream out;
  std::ostringstream err;
  const std::vector<std::string_view> answered{"design", "-f", "2k"};
  // The list still holds "from" and "to" from the last refusal, so finding it empty afterwards
  // proves that a successful run clears it.
  EXPECT_EQ(design::cli::runDesignCommand(answered, out, err, world, refused), 0);
  EXPECT_TRUE(refused.empty()) << "an answer leaves none";
}

}  // namespace
