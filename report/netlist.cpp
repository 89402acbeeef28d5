#include "report/netlist.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "model/built_circuit.hpp"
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

// A net of circuit `n` as a node: the circuit's number before the band's
// ("w_3" of circuit 1 is "w1_3"), after a net of the stage ("out1"); ground
// is every circuit's.
std::string node(const std::string& net, const std::string& n) {
  if (net == "0") return net;
  const std::size_t band = net.find('_');
  return band == std::string::npos ? net + n : net.substr(0, band) + n + net.substr(band);
}

// An element's name, as the netlist has always named it, for SPICE's noise
// and node listings that tools read by name: the circuit's number after a
// reference's first part ("C1_3" of circuit 1 is "C1_1_3", "RIN" "RIN1"); the
// stage's op-amp XOP1, band 3's follower XF1_3, its pot's halves RA1_3 and
// RB1_3 (beside a comment that names the part each stands for).
std::string element(const Component& part, const std::string& n) {
  const std::string band = part.band ? "_" + std::to_string(*part.band + 1) : "";
  switch (part.role) {
    case ComponentRole::stageAmplifier: return "XOP" + n;
    case ComponentRole::followerAmplifier: return "XF" + n + band;
    case ComponentRole::slider: return n + band;
    default: break;
  }
  const std::size_t first = part.reference.find('_');
  return first == std::string::npos ? part.reference + n
                                    : part.reference.substr(0, first + 1) + n + part.reference.substr(first);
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

// Every part of the built stage, as its one description holds it: a pot as
// its two halves either side of the wiper (A from P, B to N); the supply's
// decoupling on rails of their own, which carry no signal.
void writeStage(std::ostream& out, std::size_t index, const Circuit& c, const std::string& opAmp) {
  const BuiltCircuit built = buildCircuit(*c.stage);
  const std::string n = std::to_string(index + 1);
  const auto at = [&](const Component& part, const std::string& pin) { return node(netOf(part, pin), n); };
  out << "\n"
      << wrapped("* " + outputNode(index) + ": " + c.label, 80, "* ") << "VIN" << n << " " << node("in", n)
      << " 0 DC 0 AC 1\n"
      << "VPOS" << n << " " << node("vcc", n) << " 0 DC " << number(built.supplyVolts) << "\n"
      << "VNEG" << n << " " << node("vee", n) << " 0 DC " << number(-built.supplyVolts) << "\n";
  std::optional<std::size_t> band;
  for (const Component& part : built.components) {
    if (part.band && part.band != band) {
      band = part.band;
      out << "* band " << formatQuantity(c.stage->bands[*band].nominal, Unit::hertz) << ", wiper at "
          << number(c.wipers[*band]) << "\n";
    }
    switch (part.kind) {
      case ComponentKind::resistor:
        out << element(part, n) << " " << at(part, "1") << " " << at(part, "2") << " " << number(part.value) << "\n";
        break;
      case ComponentKind::capacitor:
        out << element(part, n) << " " << at(part, "1") << " " << at(part, "2") << " " << number(part.value) << "\n";
        break;
      case ComponentKind::potentiometer: {
        const double x = c.wipers[*part.band];
        const std::string k = element(part, n);
        out << "* " << part.reference << " = RA" << k << " + RB" << k << "\n";
        writeResistor(out, "A" + k, at(part, "P"), at(part, "W"), x * part.value);
        writeResistor(out, "B" + k, at(part, "W"), at(part, "N"), (1 - x) * part.value);
        break;
      }
      case ComponentKind::amplifier:
        out << "* " << part.reference << " = " << element(part, n) << "\n"
            << element(part, n) << " " << at(part, "+") << " " << at(part, "-") << " " << at(part, "out") << " "
            << opAmp << "\n";
        break;
    }
  }
}

}  // namespace

std::string outputNode(std::size_t index) { return "out" + std::to_string(index + 1); }

std::string followerNode(std::size_t index, std::size_t band) {
  return "o" + std::to_string(index + 1) + "_" + std::to_string(band + 1);
}

std::string sourceName(std::size_t index) { return "VIN" + std::to_string(index + 1); }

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
