#include "report/svg_plot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.hpp"

namespace design::report {

namespace {

// The length of the well-formed UTF-8 character at `i` that XML 1.0 allows
// (no control character but tab, line feed and carriage return, neither
// U+FFFE nor U+FFFF); 0 for none.
std::size_t xmlCharacterAt(const std::string& text, std::size_t i) {
  const std::optional<base::Utf8Character> read = base::firstUtf8Character(std::string_view(text).substr(i));
  if (!read) return 0;
  const char32_t c = read->character;
  const bool allowed = c < 0x20 ? c == '\t' || c == '\n' || c == '\r' : c != 0xFFFE && c != 0xFFFF;
  return allowed ? read->length : 0;
}

}  // namespace

// A file name in another encoding, a control character: U+FFFD.

std::string svgEscaped(const std::string& text) {
  std::string s;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = xmlCharacterAt(text, i);
    if (n == 0) {
      s += "\uFFFD";
      ++i;
      continue;
    }
    switch (text[i]) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '"': s += "&quot;"; break;
      default: s.append(text, i, n);
    }
    i += n;
  }
  return s;
}

namespace {

std::string escaped(const std::string& text) { return svgEscaped(text); }

constexpr const char* palette[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                   "#ff7f0e", "#17becf", "#8c564b", "#e377c2"};

constexpr double width = 900;
constexpr double left = 70;
constexpr double right = 870;
constexpr double top = 64;
constexpr double bottom = 416;
constexpr double legendTop = 466;
constexpr double legendLine = 20;

std::string num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  std::string s = text;
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// The legend's labels in 12 px sans-serif: about 7.5 px a character at
// most for digits and lower case, so a label of up to room / 7.5 bytes fits.
constexpr double legendIndent = 38;
constexpr double legendCharacter = 7.5;

bool fits(const std::string& label, double room) { return static_cast<double>(label.size()) * legendCharacter <= room; }

// A label cut to the room at commas, its last part (which parts) kept, the
// cut marked by an ellipsis; the curve's title keeps it whole.
std::string shortened(const std::string& label, double room) {
  if (fits(label, room)) return label;
  const std::string ellipsis = "\u2026";
  const std::size_t most = static_cast<std::size_t>(room / legendCharacter);
  const std::size_t last = label.rfind(", ");
  const std::string tail = last == std::string::npos || label.size() - last > most / 2 ? "" : label.substr(last);
  const std::size_t headRoom = most - tail.size() - ellipsis.size() - 2;
  std::size_t cut = label.rfind(", ", headRoom);
  if (cut == std::string::npos || cut == 0) {
    cut = headRoom;
    while (cut > 0 && base::isUtf8Continuation(static_cast<std::uint8_t>(label[cut]))) --cut;  // not inside a character
    return label.substr(0, cut) + ellipsis + tail;
  }
  return label.substr(0, cut) + ", " + ellipsis + tail;
}

// The font size at which a heading fits the picture's width, `size` at
// most: sans-serif averages about 0.55 of its size a character.
double headingSize(const std::string& text, double size) {
  const auto characters = static_cast<double>(std::count_if(
      text.begin(), text.end(), [](char c) { return !base::isUtf8Continuation(static_cast<std::uint8_t>(c)); }));
  const double room = width - 24;
  return characters * 0.55 * size <= room ? size : std::floor(room / (characters * 0.55) * 10) / 10;
}

}  // namespace

void writeSvg(std::ostream& out, const Plot& plot) {
  const DecibelAxis axis = decibelAxis(plot);
  const double f0 = plot.frequencies.front();
  const double f1 = plot.frequencies.back();
  const auto xOf = [&](double f) { return left + std::log(f / f0) / std::log(f1 / f0) * (right - left); };
  const auto yOf = [&](double db) { return top + (axis.high - db) / (axis.high - axis.low) * (bottom - top); };
  // The legend in two columns where every label fits its half, else one.
  const double column = (right - left) / 2;
  const bool twoColumns =
      std::ranges::none_of(plot.curves, [&](const Curve& c) { return !fits(c.label, column - legendIndent - 8); });
  const std::size_t legendRows = twoColumns ? (plot.curves.size() + 1) / 2 : plot.curves.size();
  const double height = legendTop + static_cast<double>(legendRows) * legendLine + 16;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << num(width) << "\" height=\"" << num(height)
      << "\" viewBox=\"0 0 " << num(width) << " " << num(height)
      << "\" font-family=\"sans-serif\" font-size=\"12\""
      // No outline to the text: ImageMagick's renderer draws one else.
      << " stroke=\"none\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<text x=\"" << num(width / 2) << "\" y=\"24\" text-anchor=\"middle\" font-size=\""
      << num(headingSize(plot.title, 15)) << "\">" << escaped(plot.title) << "</text>\n"
      << "<text x=\"" << num(width / 2) << "\" y=\"46\" text-anchor=\"middle\" fill=\"#444\" font-size=\""
      << num(headingSize(plot.subtitle, 12)) << "\">" << escaped(plot.subtitle) << "</text>\n";
  // The grid: 1, 2 and 5 of every decade, the decades darker; every dB step.
  out << "<g stroke-width=\"1\">\n";
  for (const Tick& tick : frequencyTicks(f0, f1)) {
    const std::string x = num(xOf(tick.value));
    out << "<line x1=\"" << x << "\" y1=\"" << num(top) << "\" x2=\"" << x << "\" y2=\"" << num(bottom)
        << "\" stroke=\"" << (tick.main ? "#999" : "#ddd") << "\"/>\n";
    if (!tick.label.empty()) {
      out << "<text x=\"" << x << "\" y=\"" << num(bottom + 18) << "\" text-anchor=\"middle\" stroke=\"none\">"
          << tick.label << "</text>\n";
    }
  }
  for (const Tick& tick : decibelTicks(axis)) {
    const std::string y = num(yOf(tick.value));
    out << "<line x1=\"" << num(left) << "\" y1=\"" << y << "\" x2=\"" << num(right) << "\" y2=\"" << y
        << "\" stroke=\"" << (tick.main ? "#666" : "#ddd") << "\"/>\n"
        << "<text x=\"" << num(left - 8) << "\" y=\"" << num(yOf(tick.value) + 4)
        << "\" text-anchor=\"end\" stroke=\"none\">" << tick.label << " dB</text>\n";
  }
  out << "</g>\n"
      << "<rect x=\"" << num(left) << "\" y=\"" << num(top) << "\" width=\"" << num(right - left) << "\" height=\""
      << num(bottom - top) << "\" fill=\"none\" stroke=\"#333\"/>\n"
      << "<text x=\"" << num((left + right) / 2) << "\" y=\"" << num(bottom + 38)
      << "\" text-anchor=\"middle\">frequency (Hz)</text>\n";
  // The curves, cut at the plotting area's edges: not every renderer
  // honours a clip path (ImageMagick's drops what it clips).
  out << "<g fill=\"none\" stroke-width=\"2\" stroke-linejoin=\"round\">\n";
  for (const Curve& c : plot.curves) {
    for (const std::vector<CurvePoint>& run : runsWithin(plot.frequencies, c.decibels, axis)) {
      out << "<polyline stroke=\"" << palette[c.setting % std::size(palette)] << "\""
          << (c.standardParts ? " stroke-dasharray=\"7 4\"" : "") << " points=\"";
      for (std::size_t i = 0; i < run.size(); ++i)
        out << (i ? " " : "") << num(xOf(run[i].frequency)) << "," << num(yOf(run[i].decibels));
      out << "\"><title>" << escaped(c.label) << "</title></polyline>\n";
    }
  }
  out << "</g>\n";
  // The legend under the plot.
  for (std::size_t k = 0; k < plot.curves.size(); ++k) {
    const Curve& c = plot.curves[k];
    const double x = left + (twoColumns ? static_cast<double>(k % 2) * column : 0);
    const double y = legendTop + static_cast<double>(twoColumns ? k / 2 : k) * legendLine;
    out << "<line x1=\"" << num(x) << "\" y1=\"" << num(y - 4) << "\" x2=\"" << num(x + 30) << "\" y2=\"" << num(y - 4)
        << "\" stroke=\"" << palette[c.setting % std::size(palette)] << "\" stroke-width=\"2\""
        << (c.standardParts ? " stroke-dasharray=\"7 4\"" : "") << "/>\n"
        << "<text x=\"" << num(x + legendIndent) << "\" y=\"" << num(y) << "\">"
        << escaped(shortened(c.label, right - left - legendIndent)) << "</text>\n";
  }
  out << "</svg>\n";
}

}  // namespace design::report
