/*
 * Draws a built circuit as one SVG sheet: the stage, the supply, some notes, and then either a
 * cell for each band or the first band beside a table of them all. The drawing functions place
 * symbols, wires and labels at fixed offsets from an origin and write them to a shared Sheet,
 * which also counts what ends at each point of each net and how far right the labels reach.
 * writeSchematicSvg writes the SVG header only after all this, because the size of the page and
 * the junction dots follow from the finished drawing.
 */
#include "report/schematic_svg.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "report/parts_list.hpp"
#include "report/quantity.hpp"
#include "report/svg_plot.hpp"

namespace design::report {

namespace {

struct Point {
  double x = 0;
  double y = 0;
};

// "%g" keeps whole numbers short, 130 and not 130.000000, and gives at most six significant
// digits.
std::string coordinate(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string pointText(Point p) { return coordinate(p.x) + "," + coordinate(p.y); }

// The root element of the SVG sets this font size too, so text() writes a size only where it
// differs.
constexpr double labelSize = 11;
constexpr double cellWidth = 300;
// A cell has to hold all that drawBand draws: its lowest mark is the tag of the N label, which
// ends 320 below the top.
constexpr double cellHeight = 330;

// The characters of a label, for its width: bytes that are no character
// count one each, as U+FFFD shows them.
std::size_t charactersOf(const std::string& text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) {
    const auto c = base::firstUtf8Character(std::string_view(text).substr(i));
    i += c ? c->length : 1;
  }
  return n;
}

// The sheet as it is drawn: wires, symbols and labels, with the points where
// the wires and pins of each net end, for the junction dots.
class Sheet {
 public:
  // Needs at least one point. Only the two ends count towards a junction, not the corners between,
  // so a wire must be split wherever another joins it: drawStage draws three wires that meet at
  // one point rather than one long wire with a branch.
  void wire(const std::string& net, const std::vector<Point>& points) {
    body_ << "<polyline data-kind=\"wire\" data-net=\"" << svgEscaped(net) << "\" points=\"";
    for (std::size_t i = 0; i < points.size(); ++i) body_ << (i ? " " : "") << pointText(points[i]);
    body_ << "\"/>\n";
    end(net, points.front());
    end(net, points.back());
  }

  // `at` is on the baseline. `words` are escaped here, but `attributes` go in as they are, so they
  // must start with a blank and have their values escaped already.
  void text(Point at, const std::string& words, double size = labelSize, const char* anchor = "start",
            const std::string& attributes = "") {
    body_ << "<text x=\"" << coordinate(at.x) << "\" y=\"" << coordinate(at.y) << "\"";
    if (size != labelSize) body_ << " font-size=\"" << coordinate(size) << "\"";
    if (std::string_view(anchor) != "start") body_ << " text-anchor=\"" << anchor << "\"";
    // Presentation attributes, not a style sheet, which some renderers ignore.
    body_ << attributes << (attributes.find("fill=") == std::string::npos ? " fill=\"#000\"" : "")
          << " stroke=\"none\">" << svgEscaped(words) << "</text>\n";
    // An estimate of 0.6 of the font size for each character: "OUT" at 11 is taken as 19.8 wide.
    // Column widths in drawTable use the same factor.
    const double width = static_cast<double>(charactersOf(words)) * 0.6 * size;
    const double left = std::string_view(anchor) == "middle" ? at.x - width / 2
                        : std::string_view(anchor) == "end"  ? at.x - width
                                                             : at.x;
    // Only labels move this mark. Wires and symbols have to fit within the least width that
    // writeSchematicSvg allows for.
    right_ = std::max(right_, left + width);
  }

  // A part's symbol: its group names it, its value and its pins' places.
  void beginPart(const Component& c, const std::vector<std::pair<std::string, Point>>& pins,
                 const std::string& refs = "") {
    // `refs` replaces the reference where one symbol stands for several parts, as the decoupling
    // capacitors do. The group stays open until endGroup, so that the path and labels of the part
    // land inside it.
    body_ << "<g data-kind=\"part\" data-ref=\"" << svgEscaped(refs.empty() ? c.reference : refs) << "\" data-value=\""
          << fullPrecision(c.value) << "\" data-pins=\"";
    for (std::size_t i = 0; i < pins.size(); ++i) {
      body_ << (i ? " " : "") << pins[i].first << ":" << pointText(pins[i].second);
      // Pins count towards the junctions as wire ends do. The net comes from netOf, so the names
      // given to wire() must be spelled the same, or pin and wire are counted apart and the dot is
      // missing.
      end(netOf(c, pins[i].first), pins[i].second);
    }
    body_ << "\">\n";
  }
  void endGroup() { body_ << "</g>\n"; }
  // Nothing is escaped here: names put into `element` must be escaped by the caller.
  void raw(const std::string& element) { body_ << element << "\n"; }
  void path(const std::string& d, const std::string& attributes = "") {
    body_ << "<path d=\"" << d << "\"" << attributes << "/>\n";
  }

  // A net's label or a ground: a symbol of the net, at a point of it.
  void beginNet(const std::string& kind, const std::string& net, Point pin) {
    // The pin of a label, ground or terminal counts as one more end at its point.
    body_ << "<g data-kind=\"" << kind << "\" data-net=\"" << svgEscaped(net) << "\" data-pins=\"" << pointText(pin)
          << "\">\n";
    end(net, pin);
  }

  // A dot wherever three or more wire ends and pins of a net meet.
  std::string dots() const {
    std::ostringstream out;
    // Two ends at a point are just a wire going on or reaching a pin. Call this after all drawing,
    // since a later wire can still raise a count; the ordered map gives the same output for the
    // same circuit.
    for (const auto& [key, count] : ends_) {
      if (count < 3) continue;
      out << "<circle data-kind=\"junction\" data-net=\"" << svgEscaped(key.first) << "\" cx=\""
          << coordinate(key.second.first) << "\" cy=\"" << coordinate(key.second.second)
          << "\" r=\"3\" fill=\"#000\" stroke=\"none\"/>\n";
    }
    return out.str();
  }
  std::string body() const { return body_.str(); }
  double right() const { return right_; }

 private:
  // Points match only if their coordinates are exactly equal, so things that meet must compute the
  // place alike. The net is part of the key: wires of two nets that cross do not add up to a dot.
  void end(const std::string& net, Point p) { ++ends_[{net, {p.x, p.y}}]; }
  std::ostringstream body_;
  std::map<std::pair<std::string, std::pair<double, double>>, int> ends_;
  double right_ = 0;
};

// The zigzag of a resistor from `a` to `b` (a straight line, horizontal or
// vertical): leads, then six strokes 30 long.
std::string zigzag(Point a, Point b) {
  // The ends must agree exactly in one coordinate and be at least 30 apart, or the leads would run
  // back over the strokes.
  const bool across = a.y == b.y;
  const double mid = across ? (a.x + b.x) / 2 : (a.y + b.y) / 2;
  // Lets the line run right to left or upwards as well, as RFB in drawStage does.
  const double sign = (across ? b.x > a.x : b.y > a.y) ? 1 : -1;
  const auto at = [&](double along, double aside) {
    return across ? Point{along, a.y + aside} : Point{a.x + aside, along};
  };
  std::string d = "M" + pointText(a) + " L" + pointText(at(mid - 15 * sign, 0));
  // The peaks lie 5 apart, at alternate sides: for a line from 50 to 130 the middle is 90, the
  // strokes begin at 75, peak at 77.5, 82.5 and so on to 102.5, and end at 105.
  for (int i = 0; i < 6; ++i) d += " L" + pointText(at(mid - 15 * sign + (5 * i + 2.5) * sign, i % 2 ? 5 : -5));
  d += " L" + pointText(at(mid + 15 * sign, 0)) + " L" + pointText(b);
  return d;
}

// Anything but a capacitor is given in ohms, so this suits resistors and pots but not amplifiers;
// drawTable leaves those out.
std::string valueOf(const Component& c) {
  return seriesValueText(c.value, c.kind == ComponentKind::capacitor ? Unit::farad : Unit::ohm, c.series);
}

// Two lines of a label 13 apart: an 11-pixel font's line box is 13 high.
// Labels beside a horizontal part (above it) or a vertical one (to its right).
void labels(Sheet& s, const Component& c, Point a, Point b, const std::string& value, double above = 9) {
  // The distance `above` must clear the symbol: the default 9 passes a zigzag, which reaches 5 to
  // each side, while capacitor passes 13 for plates that reach 10.
  if (a.y == b.y) {
    const double x = (a.x + b.x) / 2;
    s.text({x, a.y - above - 13}, c.reference, labelSize, "middle", " data-kind=\"ref\"");
    s.text({x, a.y - above}, value, labelSize, "middle", " data-kind=\"value\"");
  } else {
    const double y = (a.y + b.y) / 2;
    s.text({a.x + 10, y - 3}, c.reference, labelSize, "start", " data-kind=\"ref\"");
    s.text({a.x + 10, y + 10}, value, labelSize, "start", " data-kind=\"value\"");
  }
}

// The order of the points decides which end is pin 1, and with it the net that each end is counted
// for.
void resistor(Sheet& s, const Component& c, Point one, Point two) {
  s.beginPart(c, {{"1", one}, {"2", two}});
  s.path(zigzag(one, two));
  labels(s, c, one, two, valueOf(c));
  s.endGroup();
}

// Two plates 8 apart, 20 long, across the line from `one` to `two`.
std::string plates(Point a, Point b) {
  // Either end may be the left one. The leads stop at the plate nearer to them: from 85 to 125 the
  // middle is 105, the plates stand at 101 and 109, and the leads fill the rest.
  if (a.y == b.y) {
    const double m = (a.x + b.x) / 2;
    return "M" + pointText(a) + " H" + coordinate(std::min(a.x, b.x) == a.x ? m - 4 : m + 4) + " M" +
           coordinate(m - 4) + "," + coordinate(a.y - 10) + " V" + coordinate(a.y + 10) + " M" + coordinate(m + 4) +
           "," + coordinate(a.y - 10) + " V" + coordinate(a.y + 10) + " M" +
           coordinate(std::min(a.x, b.x) == a.x ? m + 4 : m - 4) + "," + coordinate(a.y) + " H" + coordinate(b.x);
  }
  // A vertical capacitor must have `a` as its upper end, as the leads are not swapped here.
  const double m = (a.y + b.y) / 2;
  return "M" + pointText(a) + " V" + coordinate(m - 4) + " M" + coordinate(a.x - 10) + "," + coordinate(m - 4) + " H" +
         coordinate(a.x + 10) + " M" + coordinate(a.x - 10) + "," + coordinate(m + 4) + " H" + coordinate(a.x + 10) +
         " M" + coordinate(a.x) + "," + coordinate(m + 4) + " V" + coordinate(b.y);
}

// Its labels above the plates (`above`), from `labelX` on, or centred below them.
void capacitor(Sheet& s, const Component& c, Point one, Point two, bool above = true,
               std::optional<double> labelX = std::nullopt) {
  s.beginPart(c, {{"1", one}, {"2", two}});
  s.path(plates(one, two));
  // A given `labelX` decides alone, whatever `above` says. Both cases with labels above use the
  // same two heights, 13 and 26 over the line; the two cases that do not go through labels() suit
  // horizontal capacitors only.
  if (!labelX && above) {
    labels(s, c, one, two, valueOf(c), 13);
  } else if (labelX) {
    s.text({*labelX, one.y - 26}, c.reference, labelSize, "start", " data-kind=\"ref\"");
    s.text({*labelX, one.y - 13}, valueOf(c), labelSize, "start", " data-kind=\"value\"");
  } else {
    const double x = (one.x + two.x) / 2;
    s.text({x, one.y + 24}, c.reference, labelSize, "middle", " data-kind=\"ref\"");
    s.text({x, one.y + 37}, valueOf(c), labelSize, "middle", " data-kind=\"value\"");
  }
  s.endGroup();
}

// A ground: three bars under its pin.
void ground(Sheet& s, Point p) {
  // Ground is the net "0", the name the wires leading to it use as well.
  s.beginNet("ground", "0", p);
  // The lower-case commands are relative: bars 18, 12 and 6 wide, at 4, 8 and 12 under the pin.
  s.path("M" + pointText(p) + " v4 M" + coordinate(p.x - 9) + "," + coordinate(p.y + 4) + " h18 M" +
         coordinate(p.x - 6) + "," + coordinate(p.y + 8) + " h12 M" + coordinate(p.x - 3) + "," + coordinate(p.y + 12) +
         " h6");
  s.endGroup();
}

// A net's label: a tag pointing at its pin, above it or below.
void flag(Sheet& s, const std::string& net, const std::string& name, Point p, bool above) {
  s.beginNet("label", net, p);
  // Half the width of the tag grows with the name but is at least 9: "P" would give 7.3 and gets
  // 9, a name of five characters gets 20.5.
  const double half = std::max(9.0, static_cast<double>(charactersOf(name)) * 3.3 + 4);
  // Turns the tag over: it lies from 6 to 20 away from the pin, upwards for -1 and downwards for
  // 1.
  const double d = above ? -1 : 1;
  s.path("M" + pointText(p) + " L" + coordinate(p.x - half) + "," + coordinate(p.y + 6 * d) + " V" +
         coordinate(p.y + 20 * d) + " H" + coordinate(p.x + half) + " V" + coordinate(p.y + 6 * d) + " Z");
  s.text({p.x, p.y + (above ? -9 : 17)}, name, 10, "middle", " data-kind=\"net\"");
  s.endGroup();
}

// A terminal: a ring at the end of its wire, named beside it.
void terminal(Sheet& s, const std::string& net, const std::string& name, Point p, bool leftOfIt) {
  s.beginNet("terminal", net, p);
  // The centre is 4 beyond the end of the wire, so the ring of radius 4 just touches it and the
  // wire does not run into the ring.
  s.raw("<circle cx=\"" + coordinate(p.x + (leftOfIt ? -4 : 4)) + "\" cy=\"" + coordinate(p.y) +
        "\" r=\"4\" fill=\"#fff\"/>");
  s.text({p.x + (leftOfIt ? -12 : 12), p.y + 4}, name, labelSize, leftOfIt ? "end" : "start");
  s.endGroup();
}

// An op-amp: a triangle from `left`, its - input 15 above `centre`, + below;
// the package's pin numbers beside its pins.
void amplifier(Sheet& s, const Component& c, const OpAmpPackage& package, double left, double centre) {
  // Callers lead their wires to these three places by their own sums, 15 above and below `centre`
  // at `left` and 60 to the right of it, so a change here has to be made in drawStage and drawBand
  // too.
  const Point minus{left, centre - 15}, plus{left, centre + 15}, out{left + 60, centre};
  s.beginPart(c, {{"+", plus}, {"-", minus}, {"out", out}});
  s.path("M" + coordinate(left) + "," + coordinate(centre - 30) + " L" + pointText(out) + " L" + coordinate(left) +
             "," + coordinate(centre + 30) + " Z",
         " fill=\"#fff\"");
  s.text({left + 4, centre - 11}, "\u2212", 10);
  s.text({left + 4, centre + 19}, "+", 10);
  s.text({left + 17, centre + 4}, c.reference, 10, "start", " data-kind=\"ref\"");
  // The unit picks which amplifier of the package this is, and so the pin numbers shown.
  const AmplifierPins pins = amplifierPins(package, c.unit);
  s.text({left - 3, centre - 18}, std::to_string(pins.minus), 8, "end", " data-kind=\"pin\"");
  s.text({left - 3, centre + 12}, std::to_string(pins.plus), 8, "end", " data-kind=\"pin\"");
  s.text({left + 62, centre - 4}, std::to_string(pins.out), 8, "start", " data-kind=\"pin\"");
  s.endGroup();
}

// The stage: the source through RIN to the + input (P), the output through
// RFB to the - input (N); P and N carried to the bands by their labels.
void drawStage(Sheet& s, const BuiltCircuit& b, double x, double y) {
  // Returns a copy, which lives as long as the call it is passed to. RIN and RFB must both be
  // among the components, as must one part with the stage amplifier's role.
  const auto find = [&](const char* reference) {
    return *std::find_if(b.components.begin(), b.components.end(),
                         [&](const Component& c) { return c.reference == reference; });
  };
  // The centre line of the amplifier; the + input lies 15 below it, which is why the whole input
  // path runs at cy + 15.
  const double cy = y + 120;
  s.text({x, y + 14}, "Stage", 12, "start", " font-weight=\"bold\"");
  terminal(s, "in", "IN", {x + 24, cy + 15}, true);
  s.wire("in", {{x + 24, cy + 15}, {x + 50, cy + 15}});
  resistor(s, find("RIN"), {x + 50, cy + 15}, {x + 130, cy + 15});
  // Three wires end at x + 170, which gives the dot where the label's branch leaves the input
  // path.
  s.wire("p", {{x + 130, cy + 15}, {x + 170, cy + 15}});
  s.wire("p", {{x + 170, cy + 15}, {x + 200, cy + 15}});
  s.wire("p", {{x + 170, cy + 15}, {x + 170, cy + 45}});
  flag(s, "p", "P", {x + 170, cy + 45}, false);
  const Component& u = *std::find_if(b.components.begin(), b.components.end(),
                                     [](const Component& c) { return c.role == ComponentRole::stageAmplifier; });
  amplifier(s, u, b.opAmps, x + 200, cy);
  // The node at (x + 180, cy - 60) joins the - input, RFB and the label N, again by three separate
  // wires.
  s.wire("n", {{x + 200, cy - 15}, {x + 180, cy - 15}, {x + 180, cy - 60}});
  s.wire("n", {{x + 180, cy - 60}, {x + 220, cy - 60}});
  s.wire("n", {{x + 180, cy - 60}, {x + 180, cy - 85}});
  flag(s, "n", "N", {x + 180, cy - 85}, true);
  // Drawn from right to left, so pin 1 is at the output and pin 2 at the - input.
  resistor(s, find("RFB"), {x + 300, cy - 60}, {x + 220, cy - 60});
  s.wire("out", {{x + 260, cy}, {x + 320, cy}});
  s.wire("out", {{x + 320, cy}, {x + 320, cy - 60}, {x + 300, cy - 60}});
  s.wire("out", {{x + 320, cy}, {x + 350, cy}});
  terminal(s, "out", "OUT", {x + 350, cy}, false);
}

// The supply: each rail to every package's pin, decoupled to ground.
void drawSupply(Sheet& s, const BuiltCircuit& b, double x, double y) {
  const std::string volts = plainNumber(b.supplyVolts);
  // Index 0 is the positive rail, 1 the negative: the first decoupling part of a package goes to
  // vcc and the second to vee, so their order in `decoupling` matters. Each reference must name a
  // component.
  std::vector<const Component*> caps[2];
  for (const PackageUse& use : b.packages) {
    for (std::size_t r = 0; r < use.decoupling.size() && r < 2; ++r) {
      caps[r].push_back(&*std::find_if(b.components.begin(), b.components.end(),
                                       [&](const Component& c) { return c.reference == use.decoupling[r]; }));
    }
  }
  std::vector<std::string> packages;
  for (const PackageUse& use : b.packages) packages.push_back(use.reference);
  const OpAmpPackage& p = b.opAmps;
  s.text({x - 90, y + 14}, "Supply and decoupling", 12, "start", " font-weight=\"bold\"");
  const double bx = x;
  for (int r = 0; r < 2; ++r) {
    const bool positive = r == 0;
    const std::string net = positive ? "vcc" : "vee";
    // The heights of the rails, 70 and 160, lie beside the two pin labels in the package's box,
    // which spans 50 to 180.
    const double jy = y + (positive ? 70 : 160);
    s.wire(net, {{bx, jy + (positive ? -30 : 30)}, {bx, jy}});
    // The positive rail has its label above and the negative one below, so neither runs into the
    // capacitor that hangs from its rail.
    flag(s, net, (positive ? "+" : "\u2212") + volts + " V", {bx, jy + (positive ? -30 : 30)}, positive);
    s.wire(net, {{bx, jy}, {bx + 60, jy}});
    s.wire(net, {{bx, jy}, {bx - 50, jy}});
    // One symbol stands for all capacitors of the rail. Its nets and value come from the first
    // one, so they are taken to be alike, while `all` lists every reference for the group's
    // data-ref.
    if (!caps[r].empty()) {
      std::vector<std::string> refs;
      for (const Component* c : caps[r]) refs.push_back(c->reference);
      std::string all;
      for (const std::string& ref : refs) all += (all.empty() ? "" : " ") + ref;
      const Component& first = *caps[r].front();
      s.beginPart(first, {{"1", {bx - 50, jy}}, {"2", {bx - 50, jy + 40}}}, all);
      s.path(plates({bx - 50, jy}, {bx - 50, jy + 40}));
      s.text({bx - 62, jy + 17}, std::to_string(refs.size()) + " \u00d7 " + valueOf(first), labelSize, "end",
             " data-kind=\"value\"");
      // More than two are shortened to the first and the last, so the label stays short however
      // many packages there are.
      s.text({bx - 62, jy + 30}, refs.size() > 2 ? refs.front() + " \u2026 " + refs.back() : referenceRuns(refs),
             labelSize, "end", " data-kind=\"ref\"");
      s.endGroup();
      s.wire("0", {{bx - 50, jy + 40}, {bx - 50, jy + 48}});
      ground(s, {bx - 50, jy + 48});
    }
  }
  // The box stands for all packages together. It is written without beginPart, so its pins are not
  // counted and the rail wires end at its left edge without a dot.
  s.raw("<g data-kind=\"package\" data-package=\"" + svgEscaped(referenceRuns(packages)) + "\">");
  s.raw("<rect x=\"" + coordinate(bx + 60) + "\" y=\"" + coordinate(y + 50) + "\" width=\"110\" height=\"130\"/>");
  s.text({bx + 66, y + 74}, "V+ pin " + p.positivePin, 10);
  s.text({bx + 66, y + 164}, "V\u2212 pin " + p.negativePin, 10);
  s.text({bx + 115, y + 104}, referenceRuns(packages), labelSize, "middle", " data-kind=\"ref\"");
  s.text({bx + 115, y + 118},
         p.generic ? "generic " + std::string(p.amplifiersPerPackage == 1   ? "single"
                                              : p.amplifiersPerPackage == 4 ? "quad"
                                                                            : "dual")
                   : p.name,
         labelSize, "middle");
  s.text({bx + 115, y + 132}, p.package, labelSize, "middle");
  s.raw("</g>");
}

// One band: its pot from P to N, the wiper into C1; C2 to the follower's +
// input, R2 from there to ground, R1 from C1's node to the follower's output.
void drawBand(Sheet& s, const BuiltCircuit& b, std::size_t band, double ox, double oy) {
  // Returns a reference into the circuit, so `pot` and the others stay valid through the function.
  // Each role asked for must exist once for this band.
  const auto part = [&](ComponentRole role) -> const Component& {
    return *std::find_if(b.components.begin(), b.components.end(),
                         [&](const Component& c) { return c.band == band && c.role == role; });
  };
  const Component& pot = part(ComponentRole::slider);
  const Component& follower = part(ComponentRole::followerAmplifier);
  // Bands count from 0 in the circuit but from 1 in titles and net names: the first band has w_1,
  // g_1, f_1 and o_1.
  const std::string k = std::to_string(band + 1);
  const std::string w = "w_" + k, g = "g_" + k, f = "f_" + k, o = "o_" + k;
  const auto at = [&](double x, double y) { return Point{ox + x, oy + y}; };
  s.raw("<g data-kind=\"band\" data-band=\"" + k + "\">");
  s.text(at(10, 14), "Band " + k + ": " + compactQuantity(b.nominals[band], Unit::hertz), 12, "start",
         " font-weight=\"bold\"");
  // No wire leads from here to the stage: the labels P and N, on the nets "p" and "n", join the
  // bands to it.
  flag(s, "p", "P", at(40, 50), true);
  s.wire("p", {at(40, 50), at(40, 130)});
  s.beginPart(pot, {{"P", at(40, 130)}, {"N", at(40, 250)}, {"W", at(65, 190)}});
  s.path(zigzag(at(40, 130), at(40, 250)));
  // The wiper's arrow: its tip at 47 stops just short of the track, whose zigzag around 40 reaches
  // to 45.
  s.path("M" + pointText(at(65, 190)) + " H" + coordinate(ox + 47) + " M" + pointText(at(53, 186)) + " L" +
             pointText(at(47, 190)) + " L" + pointText(at(53, 194)),
         "");
  s.text(at(50, 150), pot.reference, labelSize, "start", " data-kind=\"ref\"");
  s.text(at(50, 163), valueOf(pot), labelSize, "start", " data-kind=\"value\"");
  s.endGroup();
  if (b.channels > 1) {
    // The gangs' common shaft: the other channels' gangs of this pot.
    s.path("M" + pointText(at(34, 190)) + " H" + coordinate(ox + 22) + " M" + pointText(at(22, 160)) + " V" +
               coordinate(oy + 220),
           " stroke-dasharray=\"4 3\" stroke=\"#555\" data-kind=\"gang\"");
    s.text(at(22, 246), std::to_string(b.channels) + "-gang", 9, "middle", " data-kind=\"gang\" fill=\"#555\"");
  }
  s.wire("n", {at(40, 250), at(40, 300)});
  flag(s, "n", "N", at(40, 300), false);
  s.wire(w, {at(65, 190), at(85, 190)});
  // C1's labels below, C2's above and clear of R1's wire: the two never meet, however long their values.
  capacitor(s, part(ComponentRole::branchC1), at(85, 190), at(125, 190), false);
  // The labels start 6 to the right of the wire that goes up at 125 to R1, so a long value grows
  // away from it.
  capacitor(s, part(ComponentRole::branchC2), at(125, 190), at(175, 190), true, ox + 131);
  // This wire, C1 and C2 meet at (125, 190): three ends, hence a dot.
  s.wire(g, {at(125, 190), at(125, 100)});
  const Component& r1 = part(ComponentRole::branchR1);
  resistor(s, r1, at(125, 100), at(215, 100));
  s.wire(o, {at(215, 100), at(275, 100), at(275, 125)});
  // The follower's - input is led over the top of the amplifier to its own output. The wires from
  // R1, from this input and from the output all end at (275, 125), which makes the dot.
  s.wire(o, {at(200, 160), at(190, 160), at(190, 125), at(275, 125)});
  s.wire(o, {at(275, 125), at(275, 175), at(260, 175)});
  s.wire(f, {at(175, 190), at(200, 190)});
  // With its centre at 175 the + input comes to 190, level with the wire from C2, and the - input
  // to 160, where the wire above begins.
  amplifier(s, follower, b.opAmps, ox + 200, oy + 175);
  const Component& r2 = part(ComponentRole::branchR2);
  resistor(s, r2, at(175, 190), at(175, 280));
  s.wire("0", {at(175, 280), at(175, 290)});
  ground(s, at(175, 290));
  s.raw("</g>");
}

// Every band's parts as a table, each cell naming its part.
double drawTable(Sheet& s, const BuiltCircuit& b, double x, double y) {
  const std::vector<std::pair<ComponentRole, const char*>> columns{
      {ComponentRole::slider, "Pot"},  {ComponentRole::branchC1, "C1"}, {ComponentRole::branchC2, "C2"},
      {ComponentRole::branchR1, "R1"}, {ComponentRole::branchR2, "R2"}, {ComponentRole::followerAmplifier, "Follower"}};
  // Each cell is its words and the part it names, null for headings, band numbers and centres. The
  // pointers lead into `b`, which outlives the table.
  std::vector<std::vector<std::pair<std::string, const Component*>>> rows;
  rows.push_back({{"Band", nullptr}, {"Centre", nullptr}});
  for (const auto& c : columns) rows[0].push_back({c.second, nullptr});
  for (std::size_t band = 0; band < b.nominals.size(); ++band) {
    std::vector<std::pair<std::string, const Component*>> row{
        {std::to_string(band + 1), nullptr}, {compactQuantity(b.nominals[band], Unit::hertz), nullptr}};
    for (const auto& column : columns) {
      // Each band must have a part for each column, as the lookup has no case for a missing one.
      const Component& c = *std::find_if(b.components.begin(), b.components.end(),
                                         [&](const Component& p) { return p.band == band && p.role == column.first; });
      row.push_back({c.kind == ComponentKind::amplifier ? c.reference : c.reference + "  " + valueOf(c), &c});
    }
    rows.push_back(std::move(row));
  }
  // Every row has as many cells as the heading, so one width for each column is enough; 20 is the
  // gap to the next column.
  std::vector<double> widths(rows[0].size(), 0);
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i)
      widths[i] = std::max(widths[i], static_cast<double>(charactersOf(row[i].first)) * 0.6 * labelSize + 20);
  s.text({x, y + 14}, "Every band's parts, wired as band 1 is", 12, "start", " font-weight=\"bold\"");
  double rowY = y + 36;
  for (std::size_t r = 0; r < rows.size(); ++r, rowY += 16) {
    double cellX = x;
    for (std::size_t i = 0; i < rows[r].size(); ++i) {
      const auto& [words, c] = rows[r][i];
      // Cells with a part carry its reference and full value as data attributes, while the words
      // show the value rounded as in the labels.
      const std::string attributes =
          c        ? " data-ref=\"" + svgEscaped(c->reference) + "\" data-value=\"" + fullPrecision(c->value) + "\""
          : r == 0 ? " font-weight=\"bold\""
                   : "";
      s.text({cellX, rowY}, words, labelSize, "start", attributes);
      cellX += widths[i];
    }
  }
  // The baseline that one more row would have, which the caller uses as the end of the table.
  return rowY;
}

std::vector<std::string> notesOf(const BuiltCircuit& b) {
  std::vector<std::string> refs;
  std::vector<std::string> packages;
  std::vector<std::string> pots;
  for (const Component& c : b.components) {
    if (c.role == ComponentRole::decoupling) refs.push_back(c.reference);
    if (c.role == ComponentRole::slider) pots.push_back(c.reference);
  }
  for (const PackageUse& use : b.packages) packages.push_back(use.reference);
  const std::string volts = plainNumber(b.supplyVolts);
  std::vector<std::string> notes{
      "ANSI symbols. References and values as in the parts list (gyrator eq --show parts); one channel drawn.",
      "Each band's slider " + referenceRuns(pots) + " runs from the + input (P; the wiper there: full cut) to the " +
          "\u2212 input (N: full boost); its centre is flat" + (b.centreDetent ? " (a centre detent)." : "."),
      "Supply \u00b1" + volts + " V. Op-amps " + referenceRuns(packages) + ": " + b.opAmps.name + ", " +
          b.opAmps.package + ", V+ pin " + b.opAmps.positivePin + ", V\u2212 pin " + b.opAmps.negativePin + ".",
      "Each package is decoupled at each supply pin by 100 nF to ground: " + referenceRuns(refs) + "."};
  // With a single channel there are no ganged pots, and drawBand draws no dashed shaft either.
  if (b.channels > 1) {
    notes.push_back(std::to_string(b.channels) + "-gang slider pots, one gang a channel (dashed: the common shaft); " +
                    "the other channels are the same, with parts of their own.");
  }
  return notes;
}

// Up to ten bands in two rows, more in rows of six.
std::size_t bandsPerRow(std::size_t bands) {
  // At least 1 even without bands, since the caller divides by it and sizes the page with it. Ten
  // bands give two rows of five, eleven give rows of six.
  return bands <= 4 ? std::max<std::size_t>(bands, 1) : bands <= 10 ? 5 : 6;
}

}  // namespace

void writeSchematicSvg(std::ostream& out, const BuiltCircuit& built, const SchematicChoice& choice) {
  Sheet s;
  const double margin = 20;
  s.text({margin, 28}, choice.title, 16, "start", " font-weight=\"bold\"");
  s.text({margin, 48}, choice.subtitle, 12);
  drawStage(s, built, margin, 60);
  // 560 to the right leaves room for the stage and for the supply's title and capacitor labels,
  // which reach left of its origin.
  drawSupply(s, built, margin + 560, 60);
  // The notes begin below the stage and the supply, whose lowest mark, the ground of the negative
  // rail, ends at 280.
  double y = 300;
  for (const std::string& note : notesOf(built)) {
    s.text({margin, y}, note, labelSize);
    y += 16;
  }
  y += 10;
  const std::size_t bands = built.nominals.size();
  double bottom = y;
  if (choice.everyBand) {
    const std::size_t perRow = bandsPerRow(bands);
    for (std::size_t i = 0; i < bands; ++i) {
      // Cells fill row by row: with five in a row, index 6 is in the second column of the second
      // row, at ox = 20 + 300 and oy = y + 330.
      const double ox = margin + static_cast<double>(i % perRow) * cellWidth;
      const double oy = y + static_cast<double>(i / perRow) * cellHeight;
      drawBand(s, built, i, ox, oy);
      bottom = std::max(bottom, oy + cellHeight);
    }
  } else if (bands > 0) {
    drawBand(s, built, 0, margin, y);
    // The table is at the right of the one band drawn; whichever of the two reaches further down
    // sets the height.
    bottom = std::max(y + cellHeight, drawTable(s, built, margin + cellWidth + 20, y) + 10);
  }
  const std::size_t columns = choice.everyBand ? bandsPerRow(bands) : 1;
  // The widest of three: a least width that holds stage and supply, the longest label seen, and
  // the cells with a margin at both sides. Five columns need 1540.
  const double width = std::max({900.0, s.right() + margin, margin * 2 + static_cast<double>(columns) * cellWidth});
  const double height = bottom + margin;
  // The body is written last but one and the dots after it, so the dots lie over the wires. The
  // white rectangle comes first, or it would cover the drawing.
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << coordinate(width) << "\" height=\""
      << coordinate(height) << "\" viewBox=\"0 0 " << coordinate(width) << " " << coordinate(height)
      << "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\" font-size=\"" << coordinate(labelSize) << "\">\n"
      << "<title>" << svgEscaped(choice.title) << "</title>\n"
      << "<rect x=\"0\" y=\"0\" width=\"" << coordinate(width) << "\" height=\"" << coordinate(height)
      << "\" fill=\"#fff\" stroke=\"none\"/>\n"
      << "<g fill=\"none\" stroke=\"#000\" stroke-width=\"1.4\" stroke-linejoin=\"round\">\n"
      << s.body() << s.dots() << "</g>\n</svg>\n";
}

}  // namespace design::report
