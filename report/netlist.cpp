#include "report/netlist.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/noise.hpp"
#include "model/opamps.hpp"
#include "report/output.hpp"
#include "report/quantity.hpp"

namespace design::report {

namespace {

// The gain SPICE gives its ideal op-amp: large enough that the answer is the
// ideal one to far better than 0.001 dB, small enough for its matrix.
constexpr double idealOpAmpGain = 1e9;

bool sameOpAmp(const OpAmp& a, const OpAmp& b) {
  return a.gbw == b.gbw && (!a.gbw || a.dcGain == b.dcGain) && a.model == b.model;
}

std::string number(double value) { return fullPrecision(value); }

// The resistor whose thermal noise (and flicker, for a 1/f corner) a noise
// source scales: SPICE has no noise source of its own for .noise.
constexpr double generatorOhms = 1000;

// A generator: the noise voltage of a resistor alone on `node`, 4kTR·(1 + corner/f),
// the flicker as the resistor's own KF/f (AF 0: whatever its current).
void writeGenerator(std::ostream& out, const std::string& name, const std::string& node, double corner) {
  out << "R" << name << " " << node << " 0 " << number(generatorOhms) << (corner > 0 ? " " + name + "_1f" : "") << "\n";
  if (corner > 0) {
    out << ".model " << name
        << "_1f R (kf=" << number(thermalDensity(generatorOhms) * corner / (generatorOhms * generatorOhms))
        << " af=0 ef=1)\n";
  }
}

// A named op-amp's noise: its voltage noise a source in series with the +
// input (so the amplifier below senses `inp_n`), its current noise one
// into each input.
void writeOpAmpNoise(std::ostream& out, const OpAmpModel& m) {
  const double generator = std::sqrt(thermalDensity(generatorOhms));
  out << "* " << m.name << " noise: " << number(m.voltageNoise) << " V/rtHz (1/f corner "
      << number(m.voltageNoiseCorner) << " Hz) at the + input, " << number(m.currentNoise) << " A/rtHz (corner "
      << number(m.currentNoiseCorner) << " Hz) into each input; each the noise of a " << number(generatorOhms)
      << " ohm resistor, scaled\n";
  writeGenerator(out, "NV", "nv", m.voltageNoiseCorner);
  out << "EN inp_n inp nv 0 " << number(m.voltageNoise / generator) << "\n";
  writeGenerator(out, "NP", "np", m.currentNoiseCorner);
  writeGenerator(out, "NN", "nn", m.currentNoiseCorner);
  out << "GNP inp 0 np 0 " << number(m.currentNoise / generator) << "\n"
      << "GNN inn 0 nn 0 " << number(m.currentNoise / generator) << "\n";
}

void writeOpAmp(std::ostream& out, const std::string& name, const OpAmp& opAmp) {
  out << ".subckt " << name << " inp inn out\n";
  // With noise the amplifier senses the + input behind its voltage noise.
  const std::string plus = opAmp.model ? "inp_n" : "inp";
  if (opAmp.model) writeOpAmpNoise(out, *opAmp.model);
  if (!opAmp.gbw) {
    out << "* ideal: a gain of " << number(idealOpAmpGain) << ", no delay\n"
        << "E1 out 0 " << plus << " inn " << number(idealOpAmpGain) << "\n";
  } else {
    // A0 over one pole: the current A0·(inp − inn)/R into R ∥ C, with
    // R·C = A0 / (2π·GBW), buffered.
    out << "* one pole: DC gain " << number(opAmp.dcGain) << ", gain-bandwidth product " << number(*opAmp.gbw)
        << " Hz\n"
        << "G1 0 pole " << plus << " inn 1\n"
        << "R1 pole 0 " << number(opAmp.dcGain) << "\n"
        << "C1 pole 0 " << number(1 / (2 * std::numbers::pi * *opAmp.gbw)) << "\n"
        << "E1 out 0 pole 0 1\n";
  }
  out << ".ends\n";
}

// A resistor, or for zero ohms (a wiper at the end of its track) a source of
// 0 V, the wire that SPICE accepts.
void writeResistor(std::ostream& out, const std::string& name, const std::string& a, const std::string& b,
                   double ohms) {
  if (ohms > 0) {
    out << "R" << name << " " << a << " " << b << " " << number(ohms) << "\n";
  } else {
    out << "V" << name << " " << a << " " << b << " 0\n";
  }
}

void writeStage(std::ostream& out, std::size_t index, const Circuit& c, const std::string& opAmp) {
  const Stage& s = *c.stage;
  const std::string n = std::to_string(index + 1);
  const std::string in = "in" + n, p = "p" + n, fb = "n" + n, o = outputNode(index);
  out << "\n"
      << wrapped("* " + o + ": " + c.label, 80, "* ") << "VIN" << n << " " << in << " 0 DC 0 AC 1\n"
      << "RIN" << n << " " << in << " " << p << " " << number(s.rin) << "\n"
      << "RFB" << n << " " << o << " " << fb << " " << number(s.rfb) << "\n"
      << "XOP" << n << " " << p << " " << fb << " " << o << " " << opAmp << "\n";
  for (std::size_t b = 0; b < s.bands.size(); ++b) {
    const StageBand& band = s.bands[b];
    const std::string k = n + "_" + std::to_string(b + 1);
    const std::string w = "w" + k, g = "g" + k, f = "f" + k, fo = "o" + k;
    const double x = c.wipers[b];
    out << "* band " << formatQuantity(band.nominal, Unit::hertz) << ", wiper at " << number(x) << "\n";
    writeResistor(out, "A" + k, p, w, x * s.pot);
    writeResistor(out, "B" + k, w, fb, (1 - x) * s.pot);
    out << "C1_" << k << " " << w << " " << g << " " << number(band.parts.c1) << "\n"
        << "C2_" << k << " " << g << " " << f << " " << number(band.parts.c2) << "\n"
        << "R2_" << k << " " << f << " 0 " << number(band.parts.r2) << "\n"
        << "R1_" << k << " " << g << " " << fo << " " << number(band.parts.r1) << "\n"
        << "XF" << k << " " << f << " " << fo << " " << fo << " " << opAmp << "\n";
  }
}

}  // namespace

std::string outputNode(std::size_t index) { return "out" + std::to_string(index + 1); }

void writeNetlist(std::ostream& out, std::string_view title, std::span<const Circuit> circuits, const Sweep& sweep) {
  out << wrapped("* " + std::string(title), 80, "* ");
  // One subcircuit per op-amp model among the circuits.
  std::vector<OpAmp> models;
  std::vector<std::string> names;
  std::vector<std::size_t> modelOf;
  for (const Circuit& c : circuits) {
    std::size_t m = 0;
    while (m < models.size() && !sameOpAmp(models[m], c.stage->opAmp)) ++m;
    if (m == models.size()) {
      models.push_back(c.stage->opAmp);
      names.push_back(c.stage->opAmp.gbw ? "opamp" + std::to_string(m + 1) : "opamp_ideal");
    }
    modelOf.push_back(m);
  }
  for (std::size_t m = 0; m < models.size(); ++m) writeOpAmp(out, names[m], models[m]);
  for (std::size_t i = 0; i < circuits.size(); ++i) writeStage(out, i, circuits[i], names[modelOf[i]]);
  const double decades = std::log10(sweep.to / sweep.from);
  const long perDecade = std::max(1L, std::lround(static_cast<double>(sweep.points - 1) / std::max(decades, 1e-9)));
  out << "\n.ac dec " << perDecade << " " << number(sweep.from) << " " << number(sweep.to) << "\n"
      << "* the gain in dB: vdb(" << outputNode(0) << "), its phase: vp(" << outputNode(0) << ")\n"
      << "* the noise at " << noiseCelsius << " C: .noise v(" << outputNode(0) << ") VIN1 dec " << perDecade << " "
      << number(sweep.from) << " " << number(sweep.to) << "\n"
      << ".options temp=" << noiseCelsius << "\n"
      << ".end\n";
}

}  // namespace design::report
