#pragma once

// A netlist run through ngspice's batch mode: its AC analysis, and the
// complex value of each vector asked for ("v(out1)", "i(VIN1)") at every
// frequency it took, in full precision.

#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/answer_text.hpp"

namespace testing_support {

// Runs `netlist` through ngspice's batch mode in `t`, with `commands` (each
// line ending in a newline) after the analysis, numbers in full precision
// and one frequency column for all vectors; ngspice's log where it failed,
// empty where it ran.
inline std::string runSpiceDeck(const TemporaryDirectory& t, std::string netlist, const std::string& commands) {
  netlist.insert(netlist.rfind(".end"),
                 ".control\nset wr_singlescale\noption numdgt=17\nrun\n" + commands + "quit 0\n.endc\n");
  std::ofstream(t.dir / "deck.cir") << netlist;
  const std::string command = "ngspice -b " + t.path("deck.cir") + " >" + t.path("log") + " 2>&1";
  if (std::system(command.c_str()) == 0) return {};
  std::ostringstream log;
  log << "ngspice failed (scripts/install-test-deps.sh installs it):\n" << std::ifstream(t.dir / "log").rdbuf();
  return log.str();
}

struct SpiceRun {
  std::vector<double> frequencies;
  std::vector<std::vector<std::complex<double>>> outputs;  // [vector][point]
  std::string failure;                                     // ngspice's log where it failed; empty otherwise
};

inline SpiceRun runSpice(const std::string& netlist, const std::vector<std::string>& vectors) {
  TemporaryDirectory t;
  const std::filesystem::path data = t.dir / "out.txt";
  std::string wrdata = "wrdata " + data.string();
  for (const std::string& v : vectors) wrdata += " " + v;
  SpiceRun run;
  run.outputs.resize(vectors.size());
  run.failure = runSpiceDeck(t, netlist, wrdata + "\n");
  if (!run.failure.empty()) return run;
  std::ifstream in(data);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    double f = 0;
    if (!(fields >> f)) continue;
    run.frequencies.push_back(f);
    for (std::size_t i = 0; i < vectors.size(); ++i) {
      double re = 0, im = 0;
      fields >> re >> im;
      run.outputs[i].push_back({re, im});
    }
  }
  return run;
}

}  // namespace testing_support
