#pragma once

// The shape of a design command, the commands, and the pieces of their help
// texts and option tables that several of them share.

#include <array>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.hpp"
#include "cli/world.hpp"

namespace design::cli {

using Rows = std::vector<std::vector<std::string>>;
using Warnings = std::vector<std::string>;  // told on standard error; the exit status stays

struct Command {
  std::string_view name;
  std::string_view summary;
  const std::vector<OptionSpec>& (*specs)();
  std::string (*help)();
  // Writes the whole answer to `out`, reaching files and the terminal through
  // `world`; throws InputError for arguments that cannot be used.
  int (*run)(const Arguments&, std::ostream&, Warnings&, World&);
};

// One file each.
const Command& designCommand();
const Command& checkCommand();
const Command& bandsCommand();
const Command& equaliserCommand();

inline constexpr std::string_view valuesNote =
    "Values take SI prefixes and an optional unit: 56n, 4.7nF, 4n7, 2k2, 2.2k,\n"
    "100k, 4R7, 1kHz; M and, as in SPICE, Meg or meg are mega, m is milli: 1M,\n"
    "1Meg. Numbers in CSV and JSON are in hertz, farads, henries and ohms, in\n"
    "full precision.\n";

inline constexpr std::string_view resistorHelp =
    "      --r1 R             R1, from the band's node to the follower's output\n"
    "                         (default 1k)\n"
    "      --r2 R             R2, from the follower's input to ground (default 100k)\n";

inline constexpr std::string_view seriesHelp =
    "  -s, --series E         standard values for C1 and C2 from the series E6, E12,\n"
    "                         E24, E48, E96 or E192 (IEC 60063)\n"
    "  -R, --round-resistors  R1 and R2 from the series as well\n"
    "  -r, --resistor-series E\n"
    "                         R1 and R2 from a series of their own, chosen jointly\n"
    "                         with the capacitors of --series: for their\n"
    "                         neighbouring values, the R1 and R2 that bring f and Q\n"
    "                         closest\n"
    "      --r1-min R, --r1-max R\n"
    "                         the range of R1 for -r (default half and twice R1);\n"
    "                         R2/R1 lies from 4\u00b7Q\u00b2, the least the Q needs, to ten\n"
    "                         times R2/R1 as given\n";

// The options of the series, for the commands that choose standard parts.
inline constexpr std::array<OptionSpec, 5> seriesSpecs{{{"series", 's', true},
                                                       {"round-resistors", 'R', false},
                                                       {"resistor-series", 'r', true},
                                                       {"r1-min", 0, true},
                                                       {"r1-max", 0, true}}};

inline constexpr std::string_view toleranceHelp =
    "      --c-tolerance P, --r-tolerance P\n"
    "                         the tolerance of the capacitors and of the resistors\n"
    "                         in per cent (5 or 5%; the one not given 0): the\n"
    "                         spread of each band's f and Q over builds with each\n"
    "                         part drawn evenly within its tolerance\n"
    "      --draws N          builds drawn for that (default 1000, at most 1000000)\n"
    "      --seed N           the draws' seed (default 1): the same seed, the same\n"
    "                         figures\n"
    "      --limit P          the share of builds within P per cent of the targets\n"
    "                         in both f and Q is shown (default 2)\n";

inline constexpr std::array<OptionSpec, 5> toleranceSpecs{{{"c-tolerance", 0, true},
                                                          {"r-tolerance", 0, true},
                                                          {"draws", 0, true},
                                                          {"seed", 0, true},
                                                          {"limit", 0, true}}};

// The Q options, with the default told in `qDefault` (whole lines).
std::string qHelp(std::string_view qDefault);

inline constexpr std::string_view formatHelp =
    "      --format FORMAT    text (the default), csv or json\n"
    "      --csv, --json      the same as --format csv, --format json\n"
    "  -h, --help             show this help and exit\n";

// The command's own options, then those every command takes.
std::vector<OptionSpec> specsWith(std::initializer_list<OptionSpec> own, std::span<const OptionSpec> more = {},
                                  std::span<const OptionSpec> evenMore = {});

}  // namespace design::cli
