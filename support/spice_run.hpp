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

struct SpiceRun {
  std::vector<double> frequencies;
  std::vector<std::vector<std::complex<double>>> outputs;  // [vector][point]
  std::string failure;                                     // ngspice's log where it failed; empty otherwise
};

inline SpiceRun runSpice(const std::string& netlist, const std::vector<std::string>& vectors) {
  TemporaryDirectory t;
  const std::filesystem::path data = t.dir / "out.txt";
  std::string deck = netlist;
  const std::size_t end = deck.rfind(".end");
  std::string control = ".control\nset wr_singlescale\noption numdgt=17\nrun\nwrdata " + data.string();
  for (const std::string& v : vectors) control += " " + v;
  control += "\nquit 0";
  deck.insert(end, control + "\n.endc\n");
  std::ofstream(t.dir / "deck.cir") << deck;
  const std::string command = "ngspice -b " + (t.dir / "deck.cir").string() + " >" + (t.dir / "log").string() + " 2>&1";
  SpiceRun run;
  run.outputs.resize(vectors.size());
  if (std::system(command.c_str()) != 0) {
    std::ostringstream log;
    log << "ngspice failed (scripts/install-test-deps.sh installs it):\n" << std::ifstream(t.dir / "log").rdbuf();
    run.failure = log.str();
    return run;
  }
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
