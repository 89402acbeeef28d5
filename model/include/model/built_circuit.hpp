#pragma once

// The equaliser as it is built on one channel's board: every part with its
// reference, value, kind and the nets its pins join; the op-amps as
// amplifiers of packages, each package decoupled on both rails. The netlist,
// the schematic and the parts list all read this one description, so that
// they name the same parts with the same values and connections.
//
// Nets: "in" the source, "p" and "n" the stage's + and - inputs, "out" its
// output; for band k (from 1) "w_k" its pot's wiper, "g_k" the gyrator's
// node (C1, C2, R1), "f_k" the follower's + input, "o_k" its output; "0"
// ground, "vcc" and "vee" the supply rails.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/slider.hpp"
#include "model/stage.hpp"

namespace design {

enum class ComponentKind { resistor, capacitor, potentiometer, amplifier };

// What a part does in the stage, which decides how it is bought.
enum class ComponentRole {
  input,     // RIN
  feedback,  // RFB
  slider,    // a band's pot
  branchC1,  // C1, C2, R1, R2 of a band's branch
  branchC2,
  branchR1,
  branchR2,
  stageAmplifier,     // the stage's op-amp
  followerAmplifier,  // a band's follower
  decoupling,         // a package's supply capacitor
};

// A capacitor's dielectric, as suits its value and place.
enum class Dielectric {
  c0g,            // C0G/NP0 ceramic: small values, no voltage or temperature coefficient to speak of
  polypropylene,  // film
  polyester,      // film, for the largest values
  x7r,            // ceramic, for supply decoupling only
};

struct Pin {
  std::string name;  // "1", "2"; a pot's "P" (to the + input), "N" and "W"; an amplifier's "+", "-", "out"
  std::string net;
};

struct Component {
  std::string reference;  // "RIN", "C1_3", "RV_3", "U2A", "CD_1"
  ComponentKind kind = ComponentKind::resistor;
  ComponentRole role = ComponentRole::input;
  double value = 0;                 // ohms or farads; 0 for an amplifier
  std::string series;               // "E24"; empty for a value from no series
  std::optional<double> tolerance;  // relative, ±
  std::optional<std::size_t> band;  // the band it belongs to, from 0
  std::vector<Pin> pins;
  // Capacitors: the dielectric and the voltage it is rated for.
  Dielectric dielectric = Dielectric::c0g;
  double ratedVolts = 0;
  // Resistors: the most a sine of the whole supply could dissipate in it,
  // and the power it is rated for (well above that).
  double worstWatts = 0;
  double ratedWatts = 0;
  std::string package;   // an amplifier's package: "U2"
  std::size_t unit = 0;  // and its place in it: 0 for U2A, 1 for U2B
};

// The op-amps' package, as bought.
struct OpAmpPackage {
  std::string name;     // "generic dual op-amp", or a model's name
  bool generic = true;  // no model named: any of the usual audio duals fits
  std::size_t amplifiersPerPackage = 2;
  std::string package;      // "SOIC-8"
  std::string positivePin;  // the supply pins: "8", "4" for a dual
  std::string negativePin;
};

// The pins of amplifier `unit` (from 0) of the package: + input, - input and
// output, as the usual single, dual and quad pinouts number them.
struct AmplifierPins {
  int plus = 0;
  int minus = 0;
  int out = 0;
};
AmplifierPins amplifierPins(const OpAmpPackage& package, std::size_t unit);

// The usual package of op-amps with this many amplifiers each (1, 2 or 4),
// under `name` (none: a generic part).
OpAmpPackage opAmpPackage(std::size_t amplifiersPerPackage, const std::optional<std::string>& name = std::nullopt);

// The package of the stage's op-amps: the named part's (as many amplifiers
// to a package as it has), or a generic dual.
OpAmpPackage opAmpPackageOf(const OpAmp& opAmp);

struct PackageUse {
  std::string reference;                // "U2"
  std::vector<std::string> amplifiers;  // "U2A", "U2B"
  std::vector<std::string> decoupling;  // "CD_3" (V+), "CD_4" (V-)
};

// How the stage is built beyond its values.
struct BuildChoice {
  std::size_t channels = 1;
  std::optional<double> capacitorTolerance;  // relative; none: the usual ±5 %
  std::optional<double> resistorTolerance;   // none: the usual ±1 %
  double supplyVolts = 15;                   // ± rails
  std::optional<OpAmpPackage> opAmps;        // none: opAmpPackageOf the stage's op-amp
  // RIN and RFB as bought, where they differ from the stage's (the standard
  // value nearest the one a range chose), and their series.
  std::optional<double> inputResistor;
  std::optional<double> feedbackResistor;
  std::string inputSeries;
  std::string capacitorSeries;  // the bands' C1 and C2; empty: from no series
  std::string resistorSeries;   // R1 and R2
  Taper taper = Taper::linear;
};

struct BuiltCircuit {
  std::string partsName;              // the stage's: "ideal", "E24"
  std::vector<Component> components;  // one channel's, in order: the stage, each band, the decoupling
  std::vector<PackageUse> packages;
  OpAmpPackage opAmps;
  OpAmp opAmpModel;  // how the netlist simulates every amplifier
  std::size_t channels = 1;
  double supplyVolts = 15;
  Taper taper = Taper::linear;
  double potTolerance = 0.2;  // the usual track tolerance
  // The slider's middle is flat (linear and W tapers): a centre detent helps.
  bool centreDetent = true;
  std::vector<double> nominals;  // Hz, each band's
};

BuiltCircuit buildCircuit(const Stage& stage, const BuildChoice& choice = {});

// The net that pin `pin` of `component` is on; empty for none.
std::string netOf(const Component& component, const std::string& pin);

}  // namespace design
