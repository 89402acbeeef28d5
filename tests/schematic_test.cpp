// The netlist, the parts list and the schematic of `gyrator eq`, all read
// back: the same parts with the same values, and the schematic's drawn
// connections those of the netlist that ngspice runs; its wires never cross
// another net's, its junctions dotted, its labels apart; well-formed for any
// title.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/answer_text.hpp"
#include "support/run_command.hpp"
#include "support/xml_check.hpp"

namespace {

using testing_support::csvFields;
using testing_support::lines;
using testing_support::number;
using testing_support::runGyrator;
using testing_support::TemporaryDirectory;

// One part as read back from the netlist. The pin names are "1" and "2" for a resistor or
// capacitor, "P", "W" and "N" for a pot, and "+", "-" and "out" for an op-amp; the schematic's
// data-pins are looked up by these same names. The value stays 0 for an op-amp and is the sum of
// both halves for a pot.
struct Part {
  double value = 0;
  std::map<std::string, std::string> nets;  // pin to net
};

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string, not
// an error.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The last circuit of the netlist (the stage with the parts that are built),
// its elements back as parts: "C1_2_3" is C1_3 of circuit 2, "RIN2" RIN; a
// pot's halves and an op-amp named in the comment before them ("* RV_3 =
// RA2_3 + RB2_3", "* U2A = XF2_3"); its nodes as nets ("w2_3" is "w_3").
std::map<std::string, Part> netlistParts(const std::string& netlist) {
  // Each later VIN line overwrites the index, so the loop ends on the last circuit's source.
  const std::vector<std::string> all = lines(netlist);
  std::size_t first = 0;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].starts_with("VIN")) first = i;
  // The circuit's number is what stands between "VIN" and the first space: "VIN2 ..." has its
  // space at 4, so one character, "2", is taken.
  const std::string n = all[first].substr(3, all[first].find(' ') - 3);
  // The first group of banded keeps its underscore, so with n = 2 "C1_2_3" joins up as "C1_" +
  // "3". The plain form allows letters only before the number, which makes "RIN2" into "RIN".
  const std::regex banded("([A-Z0-9]+_)" + n + "_([0-9]+)"), plain("([A-Z]+)" + n);
  // The band suffix is optional: a node without one leaves the second group unmatched, which reads
  // as an empty string when the name is put together again.
  const std::regex node("([a-z]+)" + n + "(_[0-9]+)?");
  // The third group matches only for a pot, whose comment names two halves; an op-amp's names one
  // element.
  const std::regex alias("\\* (\\S+) = (\\S+)(?: \\+ (\\S+))?");
  // Filled from the comments and looked up by the elements after them, so a comment has to come
  // before its elements. An empty half marks an op-amp.
  std::map<std::string, std::pair<std::string, std::string>> named;  // element: part, half
  std::map<std::string, Part> parts;
  // The circuit ends at the first blank line or at the end of the text.
  for (std::size_t i = first + 1; i < all.size() && !all[i].empty(); ++i) {
    std::smatch m;
    if (std::regex_match(all[i], m, alias)) {
      named[m[2]] = {m[1], m[3].matched ? "A" : ""};
      if (m[3].matched) named[m[3]] = {m[1], "B"};
      continue;
    }
    if (all[i].starts_with("*") || all[i].starts_with("VPOS") || all[i].starts_with("VNEG")) continue;
    std::istringstream fields(all[i]);
    std::string element;
    fields >> element;
    std::vector<std::string> words;
    for (std::string word; fields >> word;) {
      std::smatch k;
      // Ground stays "0", and a word that is no node of this circuit, such as a value, passes
      // unchanged.
      words.push_back(word == "0" ? "0" : std::regex_match(word, k, node) ? k[1].str() + k[2].str() : word);
    }
    // A zero-ohm half of a pot is a source of 0 V: "VA2_3" for "RA2_3".
    const bool wire = element.starts_with("V");
    const std::string key = wire ? "R" + element.substr(1) : element;
    if (named.contains(key)) {
      const auto& [reference, half] = named[key];
      Part& p = parts[reference];
      if (half.empty()) {
        // The first three nodes of the element are taken in the order non-inverting input,
        // inverting input, output.
        p.nets = {{"+", words[0]}, {"-", words[1]}, {"out", words[2]}};
      } else {
        // Half A runs from P to W and half B from W to N, so the two elements fold into one part
        // with three pins.
        p.nets[half == "A" ? "P" : "W"] = words[0];
        p.nets[half == "A" ? "W" : "N"] = words[1];
        // The halves add up to the whole track, wherever the wiper stands: 10k and 37k give 47k. A
        // half that is a 0 V source adds nothing.
        p.value += wire ? 0 : number(words[2]);
      }
      continue;
    }
    std::string reference;
    if (std::regex_match(element, m, banded)) reference = m[1].str() + m[2].str();
    else if (std::regex_match(element, m, plain)) reference = m[1];
    else ADD_FAILURE() << "an element of no part: " << all[i];
    parts[reference] = Part{number(words[2]), {{"1", words[0]}, {"2", words[1]}}};
  }
  return parts;
}

// Ordered by x, then y, so that it can be a key in the sets and maps below. Coordinates are
// compared exactly: two ends count as meeting only if their numbers read back the same.
struct Point {
  double x, y;
  bool operator<(const Point& o) const { return x != o.x ? x < o.x : y < o.y; }
};
// One straight run of a wire, horizontal or vertical, with its ends in either order. The tests
// below rely on its lying along an axis.
struct Segment {
  std::string net;
  Point a, b;
};

// The ends count as on the segment, and there is no tolerance: on a wire from 0,0 to 10,0 the
// points 5,0 and 10,0 lie, 5,1 does not.
bool onSegment(const Segment& s, Point p) {
  return std::min(s.a.x, s.b.x) <= p.x && p.x <= std::max(s.a.x, s.b.x) && std::min(s.a.y, s.b.y) <= p.y &&
         p.y <= std::max(s.a.y, s.b.y) && (s.a.x == s.b.x ? p.x == s.a.x : p.y == s.a.y);
}

// Sharing a single point is enough, since the comparisons include equality. For 0,0 to 10,0
// against 5,-5 to 5,5 the common range is 5 to 5 in x and 0 to 0 in y, so they touch.
bool touch(const Segment& s, const Segment& t) {
  // Axis-aligned: the boxes meet.
  return std::max(std::min(s.a.x, s.b.x), std::min(t.a.x, t.b.x)) <=
             std::min(std::max(s.a.x, s.b.x), std::max(t.a.x, t.b.x)) &&
         std::max(std::min(s.a.y, s.b.y), std::min(t.a.y, t.b.y)) <=
             std::min(std::max(s.a.y, s.b.y), std::max(t.a.y, t.b.y));
}

// Reads pairs parted by blanks, "10,20 30,20" being two points. Empty text gives an empty vector,
// so callers that take front() need at least one pair; std::stod throws on text that is no number.
std::vector<Point> pointsOf(const std::string& text) {
  std::vector<Point> points;
  std::istringstream in(text);
  for (std::string pair; in >> pair;) {
    const std::size_t comma = pair.find(',');
    points.push_back({std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1))});
  }
  return points;
}

// The blank before the key keeps "x" from matching the end of "cx". A missing attribute and an
// empty one both give "".
std::string attribute(const std::string& element, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(element, m, std::regex(" " + key + "=\"([^\"]*)\""))) return "";
  return m[1];
}

// Counts UTF-8 characters by leaving out continuation bytes, those of the form 10xxxxxx: "±" is
// two bytes but one character, so a label's width is not overstated.
std::size_t characters(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Each case runs the program twice, once for the parts list with the schematic written beside it
// and once for the netlist. The netlist is the reference: list and drawing are each compared with
// the parts and nets read from it.
TEST(Schematic, NetlistPartsListAndSchematicAgree) {
  const std::vector<std::vector<std::string>> cases{
      {"octave", "-s", "E12", "-r", "E96", "--channels", "2"},
      {"third", "-s", "E24", "--schematic-bands", "one", "--c-tolerance", "2", "--r-tolerance", "0.1"},
      {"1k", "-q", "2"},
      {"100", "1k", "10k", "-q", "1", "-s", "E6", "--pot", "47k", "--taper", "log", "--channels", "3"},
      {"octave", "-s", "E24", "--opamp", "TL074", "--channels", "2"},  // quads
      {"250", "4k", "-q", "2", "-s", "E12", "--opamp", "generic"},     // singles
  };
  for (const std::vector<std::string>& c : cases) {
    SCOPED_TRACE(c[0]);
    TemporaryDirectory t;
    std::vector<std::string> args{"eq"};
    args.insert(args.end(), c.begin(), c.end());
    std::vector<std::string> bom = args;
    // One run gives both the CSV on standard output and the drawing, so the two come from the same
    // plan.
    bom.insert(bom.end(), {"--show", "parts", "--csv", "--schematic", t.path("s.svg")});
    const auto list = runGyrator(bom);
    ASSERT_EQ(list.exitStatus, 0) << list.err;
    std::vector<std::string> netArgs{"eq"};
    for (std::size_t i = 0; i < c.size(); ++i) {
      // These options are left out of the netlist run together with their values: the inner step
      // passes over the value, the loop's own step over the option.
      if (c[i] == "--channels" || c[i] == "--schematic-bands" || c[i].ends_with("-tolerance")) {
        ++i;
        continue;
      }
      netArgs.push_back(c[i]);
    }
    netArgs.insert(netArgs.end(), {"--show", "netlist", "--set", "flat"});
    const auto netlist = runGyrator(netArgs);
    ASSERT_EQ(netlist.exitStatus, 0) << netlist.err;
    const std::map<std::string, Part> spice = netlistParts(netlist.out);
    // Guards the loops over the parts below, which would pass without checking anything if the
    // netlist were read as empty.
    ASSERT_GT(spice.size(), 8u);

    // The parts list: every part of the netlist on one line, with its value;
    // the amplifiers in dual packages.
    std::map<std::string, double> listed;
    const std::vector<std::string> rows = lines(list.out);
    for (std::size_t i = 1; i < rows.size(); ++i) {
      // A line for several parts has its references in one quoted field, parted by commas, so the
      // field ends at the closing quote and not at the first comma.
      const bool quoted = rows[i].starts_with("\"");
      std::istringstream refs(quoted ? rows[i].substr(1, rows[i].find('"', 1) - 1)
                                     : rows[i].substr(0, rows[i].find(',')));
      // Anchored at the end of the line, so commas in the quoted references do no harm: the last
      // field is passed over, the one before it is the unit and the one before that the value. A
      // line ending in ",1e-08,F,x" gives "1e-08".
      const std::string valueSi = std::regex_replace(rows[i], std::regex("^.*,([^,]*),(F|ohm|),[^,]*$"), "$1");
      for (std::string r; std::getline(refs, r, ',');) {
        r.erase(0, r.find_first_not_of(' '));
        listed[r] = valueSi.empty() ? 0 : number(valueSi);
      }
    }
    EXPECT_TRUE(rows[0].starts_with("References,Quantity,Value,Description,")) << rows[0];
    // Each line as it can be ordered: a dielectric for its value and place
    // and a rating above the ±15 V supply, rail to rail; metal film well
    // within its power; the pots' gangs and detent; a tolerance on every passive part.
    const std::vector<std::string> columns = csvFields(rows[0]);
    // Points at the option, with its value one further on; the end iterator means that the case
    // has a single channel.
    const auto channels = std::find(c.begin(), c.end(), "--channels");
    const std::string ganged = channels == c.end() ? "1" : *(channels + 1);
    const bool log = std::find(c.begin(), c.end(), "log") != c.end();
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const std::vector<std::string> fields = csvFields(rows[i]);
      ASSERT_EQ(fields.size(), columns.size()) << rows[i];
      std::map<std::string, std::string> line;
      // Fields are looked up by the header's names, so these checks do not depend on the order of
      // the columns. The size check above keeps fields[k] within range.
      for (std::size_t k = 0; k < columns.size(); ++k) line[columns[k]] = fields[k];
      const std::string& type = line["Type"];
      if (line["Unit"] == "F") {
        const bool decoupling = line["References"].starts_with("CD_");
        // Decoupling capacitors are X7R whatever their value; for the others the bounds are
        // inclusive and tried from the smallest up. So 10 nF is still C0G, 22 nF is polypropylene,
        // and anything above 470 nF polyester.
        const std::string want = decoupling                           ? "X7R ceramic"
                                 : number(line["Value SI"]) <= 10e-9  ? "C0G/NP0 ceramic"
                                 : number(line["Value SI"]) <= 470e-9 ? "polypropylene film"
                                                                      : "polyester (PET) film";
        EXPECT_EQ(type, want) << rows[i];
        EXPECT_GE(number(line["Voltage"]), 30) << rows[i];
        // Without its first letter the word is found whether or not it is capitalised.
        EXPECT_EQ(line["Description"].find("lectrolytic"), std::string::npos) << rows[i];
      } else if (type == "metal film") {
        // At most half the rated power: a 0.25 W resistor may dissipate up to 0.125 W.
        EXPECT_LE(2 * number(line["Dissipation"]), number(line["Power"])) << rows[i];
      } else if (type == "slide potentiometer") {
        EXPECT_EQ(line["Gangs"], ganged) << rows[i];
        EXPECT_EQ(line["Detent"], log ? "no" : "yes") << rows[i];
      } else {
        EXPECT_EQ(type, "op-amp") << rows[i];
        const bool named = std::find(c.begin(), c.end(), "--opamp") != c.end();
        // Only an op-amp asked for by name is listed with both a DIP and a SOIC package, with 14
        // pins for the TL074 and 8 for the others; the default one is SOIC-8 alone.
        EXPECT_EQ(line["Package"],
                  named ? std::string(line["Value"] == "TL074" ? "DIP-14/SOIC-14" : "DIP-8/SOIC-8") : "SOIC-8")
            << rows[i];
        // Op-amps skip the tolerance check, which is for passive parts.
        continue;
      }
      EXPECT_GT(number(line["Tolerance"]), 0) << rows[i];
    }
    // The tolerances asked for, on their lines.
    if (std::find(c.begin(), c.end(), "--c-tolerance") != c.end()) {
      // Unlike the lookups by name above, these strings also fix the order of the columns from the
      // type to the tolerance. The one case with this option sets both tolerances, 2 and 0.1.
      EXPECT_NE(list.out.find(",C0G/NP0 ceramic,50,,2,"), std::string::npos) << list.out;
      EXPECT_NE(list.out.find(",metal film,,0.25,0.1,"), std::string::npos) << list.out;
    }
    std::set<std::string> packages;
    for (const auto& [reference, part] : spice) {
      if (reference.starts_with("U")) {
        // U2A is amplifier A of package U2; a single's amplifier is its package.
        const bool lettered = std::isalpha(static_cast<unsigned char>(reference.back())) != 0;
        packages.insert(lettered ? reference.substr(0, reference.size() - 1) : reference);
        continue;
      }
      ASSERT_TRUE(listed.contains(reference)) << reference;
      EXPECT_NEAR(listed[reference] / part.value, 1, 1e-12) << reference;
    }
    for (const std::string& p : packages) EXPECT_TRUE(listed.contains(p)) << p;
    // The other direction of the comparison: the list may hold nothing beyond the netlist's parts
    // and the packages of its amplifiers.
    for (const auto& [reference, value] : listed) {
      EXPECT_TRUE(spice.contains(reference) || packages.contains(reference)) << reference << " is in no netlist";
    }

    // The schematic: every part of the netlist drawn or in the table, with its value.
    const std::string svg = slurp(t.path("s.svg"));
    ASSERT_TRUE(testing_support::isWellFormedXml(svg));
    // The pots' ganging shown for more than one channel, on every band drawn.
    const std::string gang = ">" + (channels == c.end() ? std::string("2") : *(channels + 1)) + "-gang</text>";
    std::size_t gangs = 0;
    for (std::size_t at = svg.find(gang); at != std::string::npos; at = svg.find(gang, at + 1)) ++gangs;
    const std::size_t drawn = static_cast<std::size_t>(std::count(c.begin(), c.end(), "one") ? 1 : 0);
    std::size_t bands = 0;
    for (std::size_t at = svg.find("data-band="); at != std::string::npos; at = svg.find("data-band=", at + 1)) ++bands;
    // Each band has one pot in the netlist, so the pots give the number of bands to expect when
    // all are drawn.
    const auto pots = static_cast<std::size_t>(
        std::count_if(spice.begin(), spice.end(), [](const auto& part) { return part.first.starts_with("RV_"); }));
    EXPECT_EQ(bands, drawn == 1 ? 1 : pots) << "every band drawn, or one and a table";
    EXPECT_EQ(gangs, channels == c.end() ? 0 : bands);
    std::map<std::string, std::string> drawnValue;
    std::map<std::string, std::vector<std::pair<std::string, Point>>> drawnPins;
    std::vector<Segment> wires;
    // For each net and point, how many pins, wire ends and net symbols meet there; three or more
    // need a dot.
    std::map<std::pair<std::string, Point>, int> ends;
    std::set<std::pair<std::string, Point>> dots;
    const std::regex element("<(g|polyline|circle|text)( [^>]*)>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
      const std::string kind = (*it)[1], attrs = (*it)[2];
      const std::string ref = attribute(attrs, "data-ref"), net = attribute(attrs, "data-net");
      if (!ref.empty()) {
        std::istringstream each(ref);
        // One element may stand for several parts, its references parted by blanks and all sharing
        // its value.
        for (std::string r; each >> r;) drawnValue[r] = attribute(attrs, "data-value");
        // Only a group carries pins; any other element with a reference gives just its value.
        if (kind == "g") {
          std::istringstream pins(attribute(attrs, "data-pins"));
          for (std::string pin; pins >> pin;) {
            const std::size_t colon = pin.find(':');
            const Point p = pointsOf(pin.substr(colon + 1)).front();
            drawnPins[ref].push_back({pin.substr(0, colon), p});
            // For a symbol of several parts the pins are checked against the nets of the first. A
            // pin name the netlist part does not have makes at() throw.
            const std::string first = ref.substr(0, ref.find(' '));
            if (spice.contains(first)) ++ends[{spice.at(first).nets.at(pin.substr(0, colon)), p}];
          }
        }
      } else if (kind == "polyline" && !net.empty()) {
        const std::vector<Point> points = pointsOf(attribute(attrs, "points"));
        // A polyline of n points gives n - 1 segments, but only its first and last points count as
        // ends: a bend is no place where wires meet.
        for (std::size_t i = 1; i < points.size(); ++i) wires.push_back({net, points[i - 1], points[i]});
        ++ends[{net, points.front()}];
        ++ends[{net, points.back()}];
      } else if (kind == "g" && !net.empty()) {
        // A symbol that belongs to a net but to no part counts as one end at its first point.
        ++ends[{net, pointsOf(attribute(attrs, "data-pins")).front()}];
      } else if (kind == "circle" && attribute(attrs, "data-kind") == "junction") {
        dots.insert({net, {std::stod(attribute(attrs, "cx")), std::stod(attribute(attrs, "cy"))}});
      }
    }
    for (const auto& [reference, part] : spice) {
      ASSERT_TRUE(drawnValue.contains(reference)) << reference;
      // Op-amps have no value in the netlist parts, so it is enough that they are drawn.
      if (!reference.starts_with("U")) {
        EXPECT_NEAR(number(drawnValue[reference]) / part.value, 1, 1e-12) << reference;
      }
    }
    // Each drawn pin on a wire of its netlist net, and of no other.
    std::size_t checked = 0;
    for (const auto& [refs, pins] : drawnPins) {
      const std::string reference = refs.substr(0, refs.find(' '));
      ASSERT_TRUE(spice.contains(reference)) << reference;
      for (const auto& [pin, at] : pins) {
        std::set<std::string> nets;
        for (const Segment& w : wires)
          if (onSegment(w, at)) nets.insert(w.net);
        // Comparing whole sets catches both faults at once: a pin on no wire gives an empty set,
        // and one that also lies on a foreign wire gives two nets.
        EXPECT_EQ(nets, std::set<std::string>{spice.at(reference).nets.at(pin)}) << reference << " pin " << pin;
        ++checked;
      }
    }
    EXPECT_GT(checked, 20u);
    // No wire touches another net's; a dot wherever three ends of a net meet.
    for (std::size_t i = 0; i < wires.size(); ++i)
      for (std::size_t j = i + 1; j < wires.size(); ++j)
        if (wires[i].net != wires[j].net) {
          EXPECT_FALSE(touch(wires[i], wires[j])) << wires[i].net << " meets " << wires[j].net;
        }
    std::size_t junctions = 0;
    for (const auto& [at, count] : ends) {
      if (count >= 3) {
        EXPECT_TRUE(dots.contains(at)) << at.first << " at " << at.second.x << "," << at.second.y;
        ++junctions;
      }
    }
    // Every junction has its own dot by the check above, so equal counts mean that there is no dot
    // where fewer than three ends meet.
    EXPECT_EQ(junctions, dots.size());
    // The labels' boxes (0.6 em a character, from the baseline 0.8 em up and 0.2 em down) apart.
    struct Box {
      double left, top, right, bottom;
      std::string text;
    };
    // SVG's y grows downwards, so a box's top is the smaller number.
    std::vector<Box> boxes;
    const std::regex text("<text x=\"([^\"]+)\" y=\"([^\"]+)\"([^>]*)>([^<]*)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it) {
      const std::string attrs = (*it)[3], words = (*it)[4];
      const std::string size = attribute(attrs, "font-size"), anchor = attribute(attrs, "text-anchor");
      // Text without a font size of its own is taken as 11 units high. Ten characters are then 66
      // wide, and anchored in the middle at x = 100 they reach from 67 to 133.
      const double em = size.empty() ? 11 : std::stod(size);
      const double width = static_cast<double>(characters(words)) * 0.6 * em;
      const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
      const double left = anchor == "middle" ? x - width / 2 : anchor == "end" ? x - width : x;
      boxes.push_back({left, y - 0.8 * em, left + width, y + 0.2 * em, words});
    }
    // The comparisons are strict, so boxes that share only an edge count as apart.
    for (std::size_t i = 0; i < boxes.size(); ++i)
      for (std::size_t j = i + 1; j < boxes.size(); ++j)
        EXPECT_FALSE(boxes[i].left < boxes[j].right && boxes[j].left < boxes[i].right &&
                     boxes[i].top < boxes[j].bottom && boxes[j].top < boxes[i].bottom)
            << "'" << boxes[i].text << "' overlaps '" << boxes[j].text << "'";
  }
}

// Well-formed whatever the title holds; a file that cannot be written and
// an option no view uses refused, nothing written.
TEST(Schematic, WellFormedForAnyTitleAndRefusals) {
  TemporaryDirectory t;
  const auto bands = runGyrator({"bands", "octave", "-s", "E24", "--csv"});
  ASSERT_EQ(bands.exitStatus, 0);
  // The file's name becomes the title. It holds XML's special characters, two bytes that are not
  // valid UTF-8 and a control character that XML 1.0 forbids. The blank after \x01 also ends the
  // escape, which would otherwise take in the "b" as a hexadecimal digit.
  const std::string odd = t.path("a<&\"'>\xff\xfe\x01 b.csv");
  std::ofstream(odd) << bands.out;
  for (const char* how : {"all", "one"}) {
    const auto r = runGyrator({"eq", "--parts", odd, "--schematic", t.path("odd.svg"), "--schematic-bands", how});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const std::string svg = slurp(t.path("odd.svg"));
    EXPECT_TRUE(testing_support::isWellFormedXml(svg)) << svg.substr(0, 400);
    // The special characters come out as entities, and each of the three bytes that cannot be
    // shown as one U+FFFD.
    EXPECT_NE(svg.find("a&lt;&amp;&quot;'&gt;\uFFFD\uFFFD\uFFFD b.csv"), std::string::npos);
  }
  // The exit status is 1 where the output cannot be written and 2 where the options are refused.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {{"--schematic", t.path("no/such/dir.svg"), "--show", "parts"}, 1, "cannot"},
           {{"--schematic-bands", "one"}, 2, "option '--schematic-bands' is for --schematic"},
           {{"--schematic", t.path("x.svg"), "--schematic-bands", "some"}, 2, "expected all or one"},
           {{"--c-tolerance", "5"}, 2, "option '--c-tolerance' is for --show parts and --schematic"},
           {{"--show", "parts", "--r-tolerance", "60"}, 2, "--r-tolerance"},
           {{"--target", "flat", "--schematic", t.path("x.svg")}, 2, "option '--schematic' does not go with --target"},
       }) {
    std::vector<std::string> args{"eq", "octave"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = runGyrator(args);
    EXPECT_EQ(r.exitStatus, c.status) << c.args[0];
    // This holds for the unwritable drawing too, although that case asks for the parts list:
    // nothing of the list may come out before the failure.
    EXPECT_EQ(r.out, "") << c.args[0];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Two of the refused cases name this file, so finding it would mean that one of them wrote its
  // drawing before refusing.
  EXPECT_FALSE(std::ifstream(t.path("x.svg")).good());
}

}  // namespace
