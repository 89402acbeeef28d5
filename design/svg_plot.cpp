/*
 * Writes a plot of decibels against frequency as one SVG document, with a logarithmic frequency
 * axis, a grid, the curves and a legend below. The legend is laid out first, because the height in
 * the opening tag depends on its rows; after that the elements go out in drawing order, so the
 * curves lie over the grid. The plot needs at least two different frequencies, the lowest first
 * and the highest last, and a decibel value for each of them in every curve.
 */
#include "design/svg_plot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace design {

namespace {

// Indexed by the setting modulo its size, so a ninth setting takes the first colour again. Curves
// of the same setting share a colour, and dashes mark the standard parts.
constexpr const char* palette[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#17becf", "#8c564b", "#e377c2"};

constexpr double width = 900;
constexpr double left = 70;
constexpr double right = 870;
constexpr double top = 64;
constexpr double bottom = 416;
constexpr double legendTop = 480;  // clear of the axis title above
constexpr double legendLine = 20;

// A single pass over the bytes, so the ampersands it adds are not escaped again. The bytes of a
// multibyte UTF-8 character match no case and go through unchanged.
std::string escaped(const std::string& text) {
  std::string s;
  for (const char c : text) {
    switch (c) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '"': s += "&quot;"; break;
      default: s += c;
    }
  }
  return s;
}

std::string num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  std::string s = text;
  // The two decimals always leave a point to stop at, so 900.00 becomes "900." and then 900, not
  // 9. A tiny negative value such as -0.001 ends as -0 and is returned as 0.
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

std::string frequencyLabel(double f) {
  char text[32];
  if (f >= 1000) std::snprintf(text, sizeof text, "%gk", f / 1000);
  else std::snprintf(text, sizeof text, "%g", f);
  return text;
}

// Rounds to whole decibels, so an axis step with a fraction would give labels that do not match
// their lines. Only positive values need a sign added here.
std::string decibelLabel(double db) {
  const long whole = std::lround(db);
  return (whole > 0 ? "+" : "") + std::to_string(whole) + " dB";
}

// The 30 px line sample of an entry and a gap of 8.
constexpr double labelIndent = 38;
// Wide enough for a character of the 12 px sans-serif text, digits included,
// in the common fonts, so that a label measured by it fits where it is put.
constexpr double characterWidth = 7;

// Counts the bytes that do not continue a UTF-8 character: "±6" has three bytes and counts as 2.
std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The row is that of the first line; further lines take the rows after it.
struct LegendEntry {
  std::size_t column = 0;
  std::size_t row = 0;
  std::vector<std::string> lines;
};

// The entries stand in the order of the plot's curves, and writeSvg pairs them by index.
struct Legend {
  std::vector<LegendEntry> entries;
  std::size_t rows = 0;
};

// A label broken after its commas into lines of at most `fit` characters
// (a part longer than that keeps a line of its own).
std::vector<std::string> wrapped(const std::string& label, std::size_t fit) {
  std::vector<std::string> lines{""};
  std::size_t start = 0;
  while (start < label.size()) {
    const std::size_t comma = label.find(", ", start);
    const std::string part = label.substr(start, comma == std::string::npos ? std::string::npos : comma + 1 - start);
    // The 1 is the joining space. With a fit of 12, "abc, defgh, ij" puts "abc, defgh," on one
    // line, 11 characters, and "ij" on the next, as it would make 14.
    if (!lines.back().empty() && characters(lines.back()) + 1 + characters(part) > fit) lines.emplace_back();
    lines.back() += (lines.back().empty() ? "" : " ") + part;
    start = comma == std::string::npos ? label.size() : comma + 2;
  }
  return lines;
}

// Two columns where every label fits in half the width; otherwise one, each
// label broken into lines of the whole width.
Legend legendOf(const Plot& plot) {
  const auto fitting = [](double space) { return static_cast<std::size_t>((space - labelIndent) / characterWidth); };
  // With these margins half holds (400 - 12 - 38) / 7 = 50 characters and whole holds 113, as a
  // single column may run on to the edge of the image.
  const std::size_t half = fitting((right - left) / 2 - 12);
  const std::size_t whole = fitting(width - left);
  const bool twoColumns = std::all_of(plot.curves.begin(), plot.curves.end(),
                                      [&](const Curve& c) { return characters(c.label) <= half; });
  Legend legend;
  for (std::size_t k = 0; k < plot.curves.size(); ++k) {
    LegendEntry e;
    if (twoColumns) {
      e.column = k % 2;
      e.row = k / 2;
      e.lines = {plot.curves[k].label};
      // The last curve decides: five curves end in row 2, which makes 3 rows.
      legend.rows = e.row + 1;
    } else {
      e.row = legend.rows;
      e.lines = wrapped(plot.curves[k].label, whole);
      legend.rows += e.lines.size();
    }
    legend.entries.push_back(std::move(e));
  }
  return legend;
}

}  // namespace

void writeSvg(std::ostream& out, const Plot& plot) {
  const DecibelAxis axis = decibelAxis(plot);
  const double f0 = plot.frequencies.front();
  const double f1 = plot.frequencies.back();
  // Equal ratios take equal widths: from 10 Hz to 1 kHz, 100 Hz falls in the middle, at x 470.
  const auto xOf = [&](double f) { return left + std::log(f / f0) / std::log(f1 / f0) * (right - left); };
  const auto yOf = [&](double db) {
    // Anything not finite, a NaN included, is drawn at the bottom edge, so that no unreadable
    // number gets into the points.
    const double clamped = std::isfinite(db) ? std::clamp(db, axis.low, axis.high) : axis.low;
    return top + (axis.high - clamped) / (axis.high - axis.low) * (bottom - top);
  };
  const Legend legend = legendOf(plot);
  const double height = legendTop + static_cast<double>(legend.rows) * legendLine + 16;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << num(width) << "\" height=\"" << num(height)
      << "\" viewBox=\"0 0 " << num(width) << " " << num(height) << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<text x=\"" << num(width / 2) << "\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">" << escaped(plot.title)
      << "</text>\n"
      << "<text x=\"" << num(width / 2) << "\" y=\"46\" text-anchor=\"middle\" fill=\"#444\">" << escaped(plot.subtitle)
      << "</text>\n";
  // The grid: 1, 2 and 5 of every decade, the decades darker; every dB step.
  out << "<g stroke-width=\"1\">\n";
  // Starts at the power of ten at or below the lowest frequency: for 20 Hz at 10, whose first line
  // is then skipped as out of range.
  for (double decade = std::pow(10, std::floor(std::log10(f0))); decade <= f1; decade *= 10) {
    for (int m = 1; m <= 9; ++m) {
      const double f = decade * m;
      // The slack keeps a line that falls on either end of the range from being lost to rounding.
      if (f < f0 * (1 - 1e-9) || f > f1 * (1 + 1e-9)) continue;
      const std::string x = num(xOf(f));
      out << "<line x1=\"" << x << "\" y1=\"" << num(top) << "\" x2=\"" << x << "\" y2=\"" << num(bottom)
          << "\" stroke=\"" << (m == 1 ? "#999" : "#ddd") << "\"/>\n";
      if (m == 1 || m == 2 || m == 5) {
        out << "<text x=\"" << x << "\" y=\"" << num(bottom + 18) << "\" text-anchor=\"middle\" stroke=\"none\">"
            << frequencyLabel(f) << "</text>\n";
      }
    }
  }
  // The sum of many steps can end slightly above the top of the axis; without the margin the top
  // line would go missing.
  for (double db = axis.low; db <= axis.high + 1e-9; db += axis.step) {
    const std::string y = num(yOf(db));
    out << "<line x1=\"" << num(left) << "\" y1=\"" << y << "\" x2=\"" << num(right) << "\" y2=\"" << y
        << "\" stroke=\"" << (std::fabs(db) < 1e-9 ? "#666" : "#ddd") << "\"/>\n"
        << "<text x=\"" << num(left - 8) << "\" y=\"" << num(yOf(db) + 4) << "\" text-anchor=\"end\" stroke=\"none\">"
        << decibelLabel(db) << "</text>\n";
  }
  out << "</g>\n"
      << "<rect x=\"" << num(left) << "\" y=\"" << num(top) << "\" width=\"" << num(right - left) << "\" height=\""
      << num(bottom - top) << "\" fill=\"none\" stroke=\"#333\"/>\n"
      << "<text x=\"" << num((left + right) / 2) << "\" y=\"" << num(bottom + 38)
      << "\" text-anchor=\"middle\">frequency (Hz)</text>\n";
  // The curves, clipped to the plotting area.
  out << "<clipPath id=\"area\"><rect x=\"" << num(left) << "\" y=\"" << num(top) << "\" width=\"" << num(right - left)
      << "\" height=\"" << num(bottom - top) << "\"/></clipPath>\n"
      << "<g clip-path=\"url(#area)\" fill=\"none\" stroke-width=\"2\" stroke-linejoin=\"round\">\n";
  for (const Curve& c : plot.curves) {
    out << "<polyline stroke=\"" << palette[c.setting % std::size(palette)] << "\""
        << (c.standardParts ? " stroke-dasharray=\"7 4\"" : "") << " points=\"";
    for (std::size_t i = 0; i < plot.frequencies.size(); ++i)
      out << (i ? " " : "") << num(xOf(plot.frequencies[i])) << "," << num(yOf(c.decibels[i]));
    out << "\"><title>" << escaped(c.label) << "</title></polyline>\n";
  }
  out << "</g>\n";
  // The legend under the plot.
  for (std::size_t k = 0; k < plot.curves.size(); ++k) {
    const Curve& c = plot.curves[k];
    const LegendEntry& e = legend.entries[k];
    const double x = left + static_cast<double>(e.column) * (right - left) / 2;
    const double y = legendTop + static_cast<double>(e.row) * legendLine;
    // The text's y is its baseline, so the sample is raised by 4 to run through the middle of the
    // letters.
    out << "<line x1=\"" << num(x) << "\" y1=\"" << num(y - 4) << "\" x2=\"" << num(x + 30) << "\" y2=\"" << num(y - 4)
        << "\" stroke=\"" << palette[c.setting % std::size(palette)] << "\" stroke-width=\"2\""
        << (c.standardParts ? " stroke-dasharray=\"7 4\"" : "") << "/>\n";
    // legendOf has already counted a row for each of these lines, so they do not run into the next
    // entry or past the bottom of the image.
    for (std::size_t l = 0; l < e.lines.size(); ++l) {
      out << "<text x=\"" << num(x + labelIndent) << "\" y=\"" << num(y + static_cast<double>(l) * legendLine) << "\">"
          << escaped(e.lines[l]) << "</text>\n";
    }
  }
  out << "</svg>\n";
}

}  // namespace design
