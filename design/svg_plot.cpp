#include "design/svg_plot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace design {

namespace {

constexpr const char* palette[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#17becf", "#8c564b", "#e377c2"};

constexpr double width = 900;
constexpr double left = 70;
constexpr double right = 870;
constexpr double top = 64;
constexpr double bottom = 416;
constexpr double legendTop = 466;
constexpr double legendLine = 20;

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

std::string decibelLabel(double db) {
  const long whole = std::lround(db);
  return (whole > 0 ? "+" : "") + std::to_string(whole) + " dB";
}

}  // namespace

void writeSvg(std::ostream& out, const Plot& plot) {
  const DecibelAxis axis = decibelAxis(plot);
  const double f0 = plot.frequencies.front();
  const double f1 = plot.frequencies.back();
  const auto xOf = [&](double f) { return left + std::log(f / f0) / std::log(f1 / f0) * (right - left); };
  const auto yOf = [&](double db) {
    const double clamped = std::isfinite(db) ? std::clamp(db, axis.low, axis.high) : axis.low;
    return top + (axis.high - clamped) / (axis.high - axis.low) * (bottom - top);
  };
  const std::size_t legendRows = (plot.curves.size() + 1) / 2;
  const double height = legendTop + static_cast<double>(legendRows) * legendLine + 16;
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
  for (double decade = std::pow(10, std::floor(std::log10(f0))); decade <= f1; decade *= 10) {
    for (int m = 1; m <= 9; ++m) {
      const double f = decade * m;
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
  // The legend, two columns under the plot.
  for (std::size_t k = 0; k < plot.curves.size(); ++k) {
    const Curve& c = plot.curves[k];
    const double x = left + static_cast<double>(k % 2) * (right - left) / 2;
    const double y = legendTop + static_cast<double>(k / 2) * legendLine;
    out << "<line x1=\"" << num(x) << "\" y1=\"" << num(y - 4) << "\" x2=\"" << num(x + 30) << "\" y2=\"" << num(y - 4)
        << "\" stroke=\"" << palette[c.setting % std::size(palette)] << "\" stroke-width=\"2\""
        << (c.standardParts ? " stroke-dasharray=\"7 4\"" : "") << "/>\n"
        << "<text x=\"" << num(x + 38) << "\" y=\"" << num(y) << "\">" << escaped(c.label) << "</text>\n";
  }
  out << "</svg>\n";
}

}  // namespace design
