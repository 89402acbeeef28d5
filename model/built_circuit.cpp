/*
 * Turns a stage and the choices made for building it into a list of components, each with its
 * value, ratings, package and the net on each pin. buildCircuit works through small helpers that
 * each append to one component list: the input and feedback resistors and the stage's amplifier
 * first, then the parts of each band, then the decoupling capacitors. Amplifiers are dealt into
 * packages in the order they are made, so that order fixes their references, and decoupling has to
 * wait until the last package exists. Nets are plain strings, and two pins are joined when their
 * strings are equal, with "0" as ground.
 */
#include "model/built_circuit.hpp"

#include <algorithm>
#include <array>

#include "model/opamps.hpp"

namespace design {

namespace {

// Above this, C0G parts grow large and dear; film takes over.
constexpr double largestC0g = 10e-9;
// Polypropylene up to here, polyester above, where polypropylene grows too large.
constexpr double largestPolypropylene = 470e-9;
constexpr double decouplingFarads = 100e-9;
constexpr double usualCapacitorTolerance = 0.05;
constexpr double usualResistorTolerance = 0.01;

// Both limits are inclusive: exactly 10 nF is still C0G and exactly 470 nF still polypropylene.
Dielectric dielectricFor(double farads) {
  if (farads <= largestC0g) return Dielectric::c0g;
  return farads <= largestPolypropylene ? Dielectric::polypropylene : Dielectric::polyester;
}

// The lowest usual rating that is at least the whole supply, rail to rail:
// 50 V for ceramics, 63 V for film, and above.
double ratingFor(Dielectric dielectric, double supplyVolts) {
  const bool film = dielectric == Dielectric::polypropylene || dielectric == Dielectric::polyester;
  constexpr std::array<double, 5> ceramic{50, 100, 200, 500, 1000};
  constexpr std::array<double, 5> films{63, 100, 250, 400, 630};
  const auto& ratings = film ? films : ceramic;
  // Takes the first match, so the tables must stay in ascending order. A supply of ±15 V asks for
  // 30 V and gets 50 V in ceramic or 63 V in film; ±60 V asks for 120 V and gets 200 V or 250 V.
  for (const double v : ratings)
    if (v >= 2 * supplyVolts) return v;
  return ratings.back();
}

// A sine as large as the supply across the resistor: V²/2R. The rating is the
// smallest usual one at least twice that.
void ratePower(Component& c, double supplyVolts) {
  // The value must not be zero. With 15 V across 470 ohms this is 225 / 940, about 0.24 W; twice
  // that is 0.48 W, so the loop stops at 0.5 W.
  c.worstWatts = supplyVolts * supplyVolts / (2 * c.value);
  for (const double w : {0.25, 0.5, 1.0, 2.0, 5.0}) {
    c.ratedWatts = w;
    if (w >= 2 * c.worstWatts) break;
  }
}

Component part(std::string reference, ComponentKind kind, ComponentRole role, double value, std::string series,
               std::optional<double> tolerance, std::optional<std::size_t> band, std::vector<Pin> pins) {
  Component c;
  c.reference = std::move(reference);
  c.kind = kind;
  c.role = role;
  c.value = value;
  c.series = std::move(series);
  c.tolerance = tolerance;
  c.band = band;
  c.pins = std::move(pins);
  return c;
}

}  // namespace

OpAmpPackage opAmpPackage(std::size_t amplifiersPerPackage, const std::optional<std::string>& name) {
  OpAmpPackage p;
  // Any count other than 1 or 4 becomes a dual, zero included, so a package made here can serve as
  // the divisor in buildCircuit.
  p.amplifiersPerPackage = amplifiersPerPackage == 1 || amplifiersPerPackage == 4 ? amplifiersPerPackage : 2;
  p.generic = !name;
  switch (p.amplifiersPerPackage) {
    case 1:
      p.name = name.value_or("generic single op-amp");
      p.package = "SOIC-8";
      p.positivePin = "7";
      p.negativePin = "4";
      break;
    case 4:
      p.name = name.value_or("generic quad op-amp");
      p.package = "SOIC-14";
      p.positivePin = "4";
      p.negativePin = "11";
      break;
    default:
      p.name = name.value_or("generic dual op-amp");
      p.package = "SOIC-8";
      p.positivePin = "8";
      p.negativePin = "4";
  }
  return p;
}

AmplifierPins amplifierPins(const OpAmpPackage& package, std::size_t unit) {
  // The first two rows are also the pinout of a dual, so one table serves both. A unit past the
  // end of the package is held to its last amplifier: unit 5 of a dual gives 5, 6, 7.
  constexpr std::array<AmplifierPins, 4> quad{{{3, 2, 1}, {5, 6, 7}, {10, 9, 8}, {12, 13, 14}}};
  if (package.amplifiersPerPackage == 1) return {3, 2, 6};
  return quad[std::min<std::size_t>(unit, package.amplifiersPerPackage == 4 ? 3 : 1)];
}

OpAmpPackage opAmpPackageOf(const OpAmp& opAmp) {
  if (!opAmp.model) return opAmpPackage(2);
  const OpAmpModel& m = *opAmp.model;
  OpAmpPackage p = opAmpPackage(static_cast<std::size_t>(m.amplifiersPerPackage), std::string(m.name));
  // "dual, DIP-8/SOIC-8": the footprints after the kind.
  const std::size_t comma = m.package.find(", ");
  // Skips the comma and the space, leaving "DIP-8/SOIC-8" in the example. Text without a comma
  // keeps the package that opAmpPackage chose from the amplifier count.
  if (comma != std::string_view::npos) p.package = std::string(m.package.substr(comma + 2));
  return p;
}

std::string netOf(const Component& component, const std::string& pin) {
  for (const Pin& p : component.pins)
    if (p.name == pin) return p.net;
  // A pin that is not found gives an empty net name rather than an error.
  return "";
}

BuiltCircuit buildCircuit(const Stage& stage, const BuildChoice& choice) {
  BuiltCircuit built;
  built.partsName = stage.partsName;
  built.opAmps = choice.opAmps.value_or(opAmpPackageOf(stage.opAmp));
  built.opAmpModel = stage.opAmp;
  built.channels = choice.channels;
  built.supplyVolts = choice.supplyVolts;
  built.taper = choice.taper;
  built.centreDetent = choice.taper != Taper::log;
  const double rTolerance = choice.resistorTolerance.value_or(usualResistorTolerance);
  const double cTolerance = choice.capacitorTolerance.value_or(usualCapacitorTolerance);
  const double volts = choice.supplyVolts;
  std::vector<Component>& parts = built.components;

  const auto resistor = [&](std::string reference, ComponentRole role, double ohms, std::string series,
                            std::optional<std::size_t> band, std::string a, std::string b) {
    Component c = part(std::move(reference), ComponentKind::resistor, role, ohms, std::move(series), rTolerance, band,
                       {{"1", std::move(a)}, {"2", std::move(b)}});
    ratePower(c, volts);
    parts.push_back(std::move(c));
  };
  const auto capacitor = [&](std::string reference, ComponentRole role, double farads, std::string series,
                             std::optional<std::size_t> band, std::string a, std::string b) {
    Component c = part(std::move(reference), ComponentKind::capacitor, role, farads, std::move(series), cTolerance,
                       band, {{"1", std::move(a)}, {"2", std::move(b)}});
    // The dielectric is settled before the rating, which depends on it; X7R takes its rating from
    // the ceramic table.
    c.dielectric = role == ComponentRole::decoupling ? Dielectric::x7r : dielectricFor(farads);
    // Replaces the tolerance set by part(), so the chosen capacitor tolerance does not reach
    // decoupling.
    if (role == ComponentRole::decoupling) c.tolerance = 0.1;
    c.ratedVolts = ratingFor(c.dielectric, volts);
    parts.push_back(std::move(c));
  };
  // Amplifier i (0 the stage's, then each band's follower) is amplifier
  // i % n of package i / n.
  const std::size_t perPackage = built.opAmps.amplifiersPerPackage;
  const auto amplifier = [&](std::size_t i, ComponentRole role, std::optional<std::size_t> band, std::string plus,
                             std::string minus, std::string out) {
    const std::size_t package = i / perPackage;
    // Relies on being called with i = 0, 1, 2 and so on without gaps, so that the last package is
    // always the one i belongs to. With duals, i = 2 gives package 1 while only one exists, so U2
    // is opened.
    if (package == built.packages.size()) built.packages.push_back({"U" + std::to_string(package + 1), {}, {}});
    PackageUse& use = built.packages.back();
    // A single has no letter, just "U1"; in duals, i = 3 is "U2B".
    const std::string reference = perPackage == 1 ? use.reference : use.reference + char('A' + i % perPackage);
    use.amplifiers.push_back(reference);
    Component c = part(reference, ComponentKind::amplifier, role, 0, "", std::nullopt, band,
                       {{"+", std::move(plus)}, {"-", std::move(minus)}, {"out", std::move(out)}});
    c.package = use.reference;
    c.unit = i % perPackage;
    parts.push_back(std::move(c));
  };

  resistor("RIN", ComponentRole::input, choice.inputResistor.value_or(stage.rin), choice.inputSeries, std::nullopt,
           "in", "p");
  resistor("RFB", ComponentRole::feedback, choice.feedbackResistor.value_or(stage.rfb), choice.inputSeries,
           std::nullopt, "out", "n");
  amplifier(0, ComponentRole::stageAmplifier, std::nullopt, "p", "n", "out");
  for (std::size_t b = 0; b < stage.bands.size(); ++b) {
    const std::string k = std::to_string(b + 1);
    const Parts& p = stage.bands[b].parts;
    const std::string w = "w_" + k, g = "g_" + k, f = "f_" + k, o = "o_" + k;
    built.nominals.push_back(stage.bands[b].nominal);
    // Calls part() directly, since a potentiometer gets no power rating here. Every band's track
    // lies between the same two nets, p and n, and only the wiper net is its own.
    parts.push_back(part("RV_" + k, ComponentKind::potentiometer, ComponentRole::slider, stage.pot, "",
                         built.potTolerance, b, {{"P", "p"}, {"N", "n"}, {"W", w}}));
    // From the wiper, C1 leads to g, where C2, R1, R2 and the follower act as an inductor of about
    // R1·R2·C2 to ground. The two resonate in series, which sets the band's centre.
    capacitor("C1_" + k, ComponentRole::branchC1, p.c1, choice.capacitorSeries, b, w, g);
    capacitor("C2_" + k, ComponentRole::branchC2, p.c2, choice.capacitorSeries, b, g, f);
    resistor("R1_" + k, ComponentRole::branchR1, p.r1, choice.resistorSeries, b, g, o);
    resistor("R2_" + k, ComponentRole::branchR2, p.r2, choice.resistorSeries, b, f, "0");
    // Minus and out share net o, which makes the amplifier a unity-gain follower of f; it drives
    // R1 back to g. The index is b + 1 because 0 went to the stage's amplifier.
    amplifier(b + 1, ComponentRole::followerAmplifier, b, f, o, o);
  }
  // One capacitor at each supply pin of each package.
  std::size_t next = 1;
  // Numbering runs on across packages: five bands need six amplifiers, so three duals and CD_1 to
  // CD_6.
  for (PackageUse& use : built.packages) {
    for (const char* rail : {"vcc", "vee"}) {
      const std::string reference = "CD_" + std::to_string(next++);
      use.decoupling.push_back(reference);
      capacitor(reference, ComponentRole::decoupling, decouplingFarads, "", std::nullopt, rail, "0");
    }
  }
  return built;
}

}  // namespace design
