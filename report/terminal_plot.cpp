#include "report/terminal_plot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"

namespace design::report {

namespace {

constexpr std::string_view asciiMarks = "*+ox#%@&";
constexpr int colours[] = {31, 34, 32, 35, 33, 36};  // red, blue, green, magenta, yellow, cyan

// The Braille cell of these dots (U+2800 and the dots as its low byte).
std::string brailleCell(unsigned char dots) {
  std::string glyph;
  base::appendUtf8(glyph, 0x2800 + dots);
  return glyph;
}

struct Cell {
  unsigned char dots = 0;  // Braille: the eight dots as U+2800 takes them
  int curve = -1;          // the last curve drawn through it
};

// Where the dots of a curve fall: `dotsAcross` × `dotsDown`, `across` ×
// `down` to a cell.
class Canvas {
 public:
  Canvas(std::size_t columns, std::size_t lines, bool braille)
      : columns_(columns), lines_(lines), across_(braille ? 2 : 1), down_(braille ? 4 : 1),
        cells_(columns * lines) {}

  std::size_t dotsAcross() const { return columns_ * across_; }
  std::size_t dotsDown() const { return lines_ * down_; }
  std::size_t down() const { return down_; }
  const Cell& at(std::size_t column, std::size_t line) const { return cells_[line * columns_ + column]; }

  void dot(long x, long y, int curve) {
    if (x < 0 || y < 0 || static_cast<std::size_t>(x) >= dotsAcross() || static_cast<std::size_t>(y) >= dotsDown()) return;
    const std::size_t ux = static_cast<std::size_t>(x);
    const std::size_t uy = static_cast<std::size_t>(y);
    Cell& c = cells_[(uy / down_) * columns_ + ux / across_];
    static constexpr unsigned char bits[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
    c.dots = static_cast<unsigned char>(c.dots | (across_ == 2 ? bits[ux % 2][uy % 4] : 1));
    c.curve = curve;
  }

  // A straight run of dots from one point to the next, without gaps.
  void line(double x0, double y0, double x1, double y1, int curve) {
    const double steps = std::max({std::fabs(x1 - x0), std::fabs(y1 - y0), 1.0});
    for (double i = 0; i <= steps; ++i) {
      const double t = i / steps;
      dot(std::lround(x0 + (x1 - x0) * t), std::lround(y0 + (y1 - y0) * t), curve);
    }
  }

 private:
  std::size_t columns_;
  std::size_t lines_;
  std::size_t across_;
  std::size_t down_;
  std::vector<Cell> cells_;
};

std::string coloured(const std::string& text, int curveSetting, bool colour) {
  if (!colour) return text;
  const int code = colours[static_cast<std::size_t>(curveSetting) % std::size(colours)];
  return "\x1b[" + std::to_string(code) + "m" + text + "\x1b[0m";
}

}  // namespace

void writeTerminalPlot(std::ostream& out, const Plot& plot, const PlotCells& cells) {
  if (plot.frequencies.size() < 2 || plot.curves.empty()) return;
  const DecibelAxis axis = decibelAxis(plot);
  const std::vector<Tick> decibels = decibelTicks(axis);
  std::size_t labelWidth = 0;
  for (const Tick& tick : decibels) labelWidth = std::max(labelWidth, tick.label.size());
  const std::size_t margin = 2;  // the curves' numbers at the right
  const std::size_t columns = std::max<std::size_t>(cells.width - std::min(cells.width, labelWidth + 1 + margin), 10);
  const std::size_t lines = std::max<std::size_t>(cells.height, 3);
  Canvas canvas(columns, lines, cells.unicode);
  const double f0 = plot.frequencies.front();
  const double span = std::log(plot.frequencies.back() / f0);
  const auto xOf = [&](double f) { return std::log(f / f0) / span * static_cast<double>(canvas.dotsAcross() - 1); };
  // The scale puts 0 dB in the middle of a cell, where its tick and its
  // line are drawn, so that a flat response lies on them: of the cells, the
  // one that leaves the most dots a dB with both ends still on the plot.
  const double lastDot = static_cast<double>(canvas.dotsDown() - 1);
  const double down = static_cast<double>(canvas.down());
  double zeroDot = 0;
  double dotsPerDb = 0;
  for (std::size_t l = 0; l < lines; ++l) {
    const double middle = static_cast<double>(l) * down + (down - 1) / 2;
    double scale = lastDot / (axis.high - axis.low);
    if (axis.high > 0) scale = std::min(scale, middle / axis.high);
    if (axis.low < 0) scale = std::min(scale, (lastDot - middle) / -axis.low);
    if (scale > dotsPerDb) {
      zeroDot = middle;
      dotsPerDb = scale;
    }
  }
  const auto yOf = [&](double db) {
    const double clamped = std::isfinite(db) ? std::clamp(db, axis.low, axis.high) : axis.low;
    return zeroDot - clamped * dotsPerDb;
  };
  for (std::size_t k = 0; k < plot.curves.size(); ++k) {
    const Curve& c = plot.curves[k];
    for (std::size_t i = 1; i < plot.frequencies.size(); ++i) {
      canvas.line(xOf(plot.frequencies[i - 1]), yOf(c.decibels[i - 1]), xOf(plot.frequencies[i]), yOf(c.decibels[i]),
                  static_cast<int>(k));
    }
  }
  // Each curve's number at the right, beside its last point, on a free line.
  std::vector<int> numberOnLine(lines, -1);
  for (std::size_t k = 0; k < plot.curves.size(); ++k) {
    const std::size_t want = static_cast<std::size_t>(std::lround(yOf(plot.curves[k].decibels.back()))) / canvas.down();
    for (std::size_t d = 0; d < lines; ++d) {
      const std::size_t candidates[] = {want + d, want >= d ? want - d : lines};
      const auto free = std::find_if(std::begin(candidates), std::end(candidates),
                                     [&](std::size_t l) { return l < lines && numberOnLine[l] < 0; });
      if (free != std::end(candidates)) {
        numberOnLine[*free] = static_cast<int>(k);
        break;
      }
    }
  }
  // The grid: the line of each dB step, and of each decade.
  // Where steps share a line, the label of the one nearest its middle.
  std::vector<const Tick*> tickOfLine(lines, nullptr);
  std::vector<double> offMiddle(lines, down);
  for (const Tick& tick : decibels) {
    const std::size_t l = static_cast<std::size_t>(std::lround(yOf(tick.value))) / canvas.down();
    const double off = std::fabs(yOf(tick.value) - (static_cast<double>(l) * down + (down - 1) / 2));
    if (off < offMiddle[l]) {
      tickOfLine[l] = &tick;
      offMiddle[l] = off;
    }
  }
  // Only the labelled frequencies are marked: the plot has no room for the others.
  std::vector<Tick> frequencies = frequencyTicks(f0, plot.frequencies.back());
  std::erase_if(frequencies, [](const Tick& tick) { return tick.label.empty(); });
  std::vector<bool> decadeColumn(columns, false);
  for (const Tick& tick : frequencies) {
    if (tick.main) decadeColumn[static_cast<std::size_t>(std::lround(xOf(tick.value))) / (canvas.dotsAcross() / columns)] = true;
  }
  const std::string vertical = cells.unicode ? "\u2502" : "|";
  out << std::string(labelWidth, ' ') << " dB\n";
  for (std::size_t l = 0; l < lines; ++l) {
    const Tick* tick = tickOfLine[l];
    const std::string label = tick != nullptr ? tick->label : "";
    std::string row = std::string(labelWidth - label.size(), ' ') + label;
    row += label.empty() ? vertical : (cells.unicode ? "\u2524" : "+");
    for (std::size_t col = 0; col < columns; ++col) {
      const Cell& c = canvas.at(col, l);
      if (c.curve >= 0) {
        const std::string glyph = cells.unicode ? brailleCell(c.dots)
                                                : std::string(1, asciiMarks[static_cast<std::size_t>(c.curve) % asciiMarks.size()]);
        row += coloured(glyph, static_cast<int>(plot.curves[static_cast<std::size_t>(c.curve)].setting), cells.colour);
      } else if (!label.empty()) {
        row += tick->main ? (cells.unicode ? "\u2500" : "-") : (cells.unicode ? "\u00b7" : ".");
      } else {
        row += decadeColumn[col] ? (cells.unicode ? "\u250a" : ":") : " ";
      }
    }
    if (numberOnLine[l] >= 0) {
      const std::size_t k = static_cast<std::size_t>(numberOnLine[l]);
      row += " " + coloured(std::to_string(k + 1), static_cast<int>(plot.curves[k].setting), cells.colour);
    }
    out << row << "\n";
  }
  // The frequency axis and its labels, each centred under its tick where it fits.
  std::string axisLine = std::string(labelWidth, ' ') + (cells.unicode ? "\u2514" : "+");
  // "Hz" under the scale's "dB"; the labels within the plot's width.
  std::string labels(labelWidth + 1 + columns + margin, ' ');
  if (labelWidth >= 3) labels.replace(labelWidth - 3, 2, "Hz");
  std::size_t freeFrom = labelWidth;
  std::vector<bool> tickColumn(columns, false);
  for (const Tick& tick : frequencies) {
    const std::size_t col = static_cast<std::size_t>(std::lround(xOf(tick.value))) / (canvas.dotsAcross() / columns);
    const std::string& text = tick.label;
    const std::size_t centre = labelWidth + 1 + col;
    const std::size_t start = centre >= text.size() / 2 ? centre - text.size() / 2 : 0;
    if (start < freeFrom || start + text.size() > labels.size()) continue;
    labels.replace(start, text.size(), text);
    freeFrom = start + text.size() + 1;
    tickColumn[col] = true;
  }
  for (std::size_t col = 0; col < columns; ++col)
    axisLine += tickColumn[col] ? (cells.unicode ? "\u252c" : "+") : (cells.unicode ? "\u2500" : "-");
  labels.erase(labels.find_last_not_of(' ') + 1);
  out << axisLine << "\n" << labels << "\n\n";
  for (std::size_t k = 0; k < plot.curves.size(); ++k) {
    const Curve& c = plot.curves[k];
    const std::string mark = cells.colour ? coloured(cells.unicode ? "\u2501\u2501" : "--", static_cast<int>(c.setting), true)
                             : cells.unicode ? ""
                                             : std::string(1, asciiMarks[k % asciiMarks.size()]);
    out << "  " << coloured(std::to_string(k + 1), static_cast<int>(c.setting), cells.colour) << " "
        << (mark.empty() ? "" : mark + " ") << c.label << "\n";
  }
}


}  // namespace design::report
