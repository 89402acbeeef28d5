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

// The mark of each curve in ASCII, where no colour tells them apart.
std::string asciiCurveMark(std::size_t curve) {
  constexpr std::string_view marks = "*+ox#%@&";
  return std::string(1, marks[curve % marks.size()]);
}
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
      : columns_(columns), lines_(lines), across_(braille ? 2 : 1), down_(braille ? 4 : 1), cells_(columns * lines) {}

  std::size_t dotsAcross() const { return columns_ * across_; }
  std::size_t dotsDown() const { return lines_ * down_; }
  std::size_t across() const { return across_; }
  std::size_t down() const { return down_; }
  const Cell& at(std::size_t column, std::size_t line) const { return cells_[line * columns_ + column]; }

  void dot(long x, long y, int curve) {
    if (x < 0 || y < 0 || static_cast<std::size_t>(x) >= dotsAcross() || static_cast<std::size_t>(y) >= dotsDown())
      return;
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

std::string coloured(const std::string& text, std::size_t curveSetting, bool colour) {
  if (!colour) return text;
  const int code = colours[curveSetting % std::size(colours)];
  return "\x1b[" + std::to_string(code) + "m" + text + "\x1b[0m";
}

// The lines of the picture's frame and grid, in either alphabet.
struct Marks {
  std::string_view scale;       // the dB scale, between its labels
  std::string_view scaleTick;   // the scale at a label
  std::string_view zeroLine;    // 0 dB across the plot
  std::string_view stepLine;    // every other dB step across the plot
  std::string_view decade;      // a decade down the plot
  std::string_view corner;      // where the scale meets the frequency axis
  std::string_view axis;        // the frequency axis
  std::string_view axisTick;    // the axis at a label
  std::string_view legendLine;  // a curve's line in the legend, where colours tell them
};
constexpr Marks unicodeMarks{"\u2502", "\u2524", "\u2500", "\u00b7",      "\u250a",
                             "\u2514", "\u2500", "\u252c", "\u2501\u2501"};
constexpr Marks asciiMarks{"|", "+", "-", ".", ":", "+", "-", "+", "--"};

constexpr std::size_t numberMargin = 2;  // the curves' numbers at the right

// What every part of the picture draws by: the plot, the cells, the marks,
// and how wide the dB scale's labels are.
struct Drawing {
  const Plot& plot;
  const PlotCells& cells;
  const Marks& marks;
  std::size_t labelWidth;
};

// The dB scale puts 0 dB in the middle of a cell, where its tick and its
// line are drawn, so that a flat response lies on them: of the cells, the
// one that leaves the most dots a dB with both ends still on the plot.
struct DecibelScale {
  double zeroDot = 0;
  double dotsPerDb = 0;
};

double middleDot(std::size_t line, double down) { return static_cast<double>(line) * down + (down - 1) / 2; }

DecibelScale zeroInACell(const Canvas& canvas, std::size_t lines, const DecibelAxis& axis) {
  const double lastDot = static_cast<double>(canvas.dotsDown() - 1);
  const double down = static_cast<double>(canvas.down());
  DecibelScale best;
  for (std::size_t l = 0; l < lines; ++l) {
    const double middle = middleDot(l, down);
    double scale = lastDot / (axis.high - axis.low);
    if (axis.high > 0) scale = std::min(scale, middle / axis.high);
    if (axis.low < 0) scale = std::min(scale, (lastDot - middle) / -axis.low);
    if (scale > best.dotsPerDb) best = DecibelScale{middle, scale};
  }
  return best;
}

// The plotting area: its cells, and where a frequency (log) and a gain fall
// in their dots.
class Area {
 public:
  Area(const Plot& plot, const DecibelAxis& axis, std::size_t columns, std::size_t lines, bool braille)
      : canvas_(columns, lines, braille),
        columns_(columns),
        lines_(lines),
        axis_(axis),
        f0_(plot.frequencies.front()),
        span_(std::log(plot.frequencies.back() / f0_)),
        scale_(zeroInACell(canvas_, lines, axis)) {}

  std::size_t columns() const { return columns_; }
  std::size_t lines() const { return lines_; }
  Canvas& canvas() { return canvas_; }
  const Canvas& canvas() const { return canvas_; }

  double x(double f) const { return std::log(f / f0_) / span_ * static_cast<double>(canvas_.dotsAcross() - 1); }
  double y(double db) const {
    const double clamped = std::isfinite(db) ? std::clamp(db, axis_.low, axis_.high) : axis_.low;
    return scale_.zeroDot - clamped * scale_.dotsPerDb;
  }
  std::size_t columnOf(double f) const { return static_cast<std::size_t>(std::lround(x(f))) / canvas_.across(); }
  std::size_t lineOf(double db) const { return static_cast<std::size_t>(std::lround(y(db))) / canvas_.down(); }
  // How far a gain falls from the middle of its line, in dots.
  double offMiddle(double db) const {
    return std::fabs(y(db) - middleDot(lineOf(db), static_cast<double>(canvas_.down())));
  }

 private:
  Canvas canvas_;
  std::size_t columns_;
  std::size_t lines_;
  DecibelAxis axis_;
  double f0_;
  double span_;
  DecibelScale scale_;
};

std::size_t widestLabel(const std::vector<Tick>& ticks) {
  std::size_t widest = 0;
  for (const Tick& tick : ticks) widest = std::max(widest, tick.label.size());
  return widest;
}

// Only the labelled frequencies are marked: the plot has no room for the others.
std::vector<Tick> labelledFrequencies(const Plot& plot) {
  std::vector<Tick> ticks = frequencyTicks(plot.frequencies.front(), plot.frequencies.back());
  std::erase_if(ticks, [](const Tick& tick) { return tick.label.empty(); });
  return ticks;
}

// Each curve as straight runs of dots from one frequency to the next.
void drawCurves(Area& area, const Plot& plot) {
  for (std::size_t k = 0; k < plot.curves.size(); ++k) {
    const Curve& c = plot.curves[k];
    for (std::size_t i = 1; i < plot.frequencies.size(); ++i) {
      area.canvas().line(area.x(plot.frequencies[i - 1]), area.y(c.decibels[i - 1]), area.x(plot.frequencies[i]),
                         area.y(c.decibels[i]), static_cast<int>(k));
    }
  }
}

// Each curve's number at the right, beside its last point, on a free line:
// for each line the curve whose number it ends with, -1 for none.
std::vector<int> curveNumberLines(const Area& area, const Plot& plot) {
  const std::size_t lines = area.lines();
  std::vector<int> numberOnLine(lines, -1);
  for (std::size_t k = 0; k < plot.curves.size(); ++k) {
    const std::size_t want = area.lineOf(plot.curves[k].decibels.back());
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
  return numberOnLine;
}

// The dB step that each line shows, if any: where steps share a line, the
// one nearest its middle.
std::vector<const Tick*> decibelTickOfLines(const Area& area, const std::vector<Tick>& decibels) {
  std::vector<const Tick*> tickOfLine(area.lines(), nullptr);
  std::vector<double> offMiddle(area.lines(), static_cast<double>(area.canvas().down()));
  for (const Tick& tick : decibels) {
    const std::size_t l = area.lineOf(tick.value);
    const double off = area.offMiddle(tick.value);
    if (off < offMiddle[l]) {
      tickOfLine[l] = &tick;
      offMiddle[l] = off;
    }
  }
  return tickOfLine;
}

std::vector<bool> decadeColumns(const Area& area, const std::vector<Tick>& frequencies) {
  std::vector<bool> decade(area.columns(), false);
  for (const Tick& tick : frequencies)
    if (tick.main) decade[area.columnOf(tick.value)] = true;
  return decade;
}

// The scale's part of a line: the label of its dB step, right-aligned, and
// the tick beside it.
std::string scaleText(const Drawing& d, const Tick* tick) {
  const std::string label = tick != nullptr ? tick->label : "";
  const std::string_view mark = tick != nullptr ? d.marks.scaleTick : d.marks.scale;
  return std::string(d.labelWidth - label.size(), ' ') + label + std::string(mark);
}

// A cell that a curve goes through: its Braille dots, or in ASCII the mark
// of the last curve drawn through it; in that curve's colour.
std::string curveCell(const Drawing& d, const Cell& c) {
  const auto k = static_cast<std::size_t>(c.curve);
  return coloured(d.cells.unicode ? brailleCell(c.dots) : asciiCurveMark(k), d.plot.curves[k].setting, d.cells.colour);
}

// One line of the plotting area: the curves' cells, and the grid behind
// them (the line of its dB step, or the decades' columns).
std::string areaLine(const Drawing& d, const Area& area, std::size_t line, const Tick* tick,
                     const std::vector<bool>& decade) {
  std::string text;
  for (std::size_t col = 0; col < area.columns(); ++col) {
    const Cell& c = area.canvas().at(col, line);
    if (c.curve >= 0) text += curveCell(d, c);
    else if (tick != nullptr) text += tick->main ? d.marks.zeroLine : d.marks.stepLine;
    else text += decade[col] ? d.marks.decade : " ";
  }
  return text;
}

std::string curveNumber(const Drawing& d, int curve) {
  if (curve < 0) return "";
  const auto k = static_cast<std::size_t>(curve);
  return " " + coloured(std::to_string(k + 1), d.plot.curves[k].setting, d.cells.colour);
}

// "dB" over the scale, then each line: the scale, the curves, a curve's number.
void writeCurves(std::ostream& out, const Drawing& d, const Area& area, const std::vector<Tick>& decibels,
                 const std::vector<Tick>& frequencies) {
  const std::vector<const Tick*> tickOfLine = decibelTickOfLines(area, decibels);
  const std::vector<int> numberOnLine = curveNumberLines(area, d.plot);
  const std::vector<bool> decade = decadeColumns(area, frequencies);
  out << std::string(d.labelWidth, ' ') << " dB\n";
  for (std::size_t l = 0; l < area.lines(); ++l) {
    out << scaleText(d, tickOfLine[l]) + areaLine(d, area, l, tickOfLine[l], decade) + curveNumber(d, numberOnLine[l])
        << "\n";
  }
}

// The frequency axis and its labels, each centred under its tick where it
// fits, within the plot's width; "Hz" under the scale's "dB".
void writeFrequencyAxis(std::ostream& out, const Drawing& d, const Area& area, const std::vector<Tick>& frequencies) {
  std::string labels(d.labelWidth + 1 + area.columns() + numberMargin, ' ');
  if (d.labelWidth >= 3) labels.replace(d.labelWidth - 3, 2, "Hz");
  std::size_t freeFrom = d.labelWidth;
  std::vector<bool> tickColumn(area.columns(), false);
  for (const Tick& tick : frequencies) {
    const std::size_t col = area.columnOf(tick.value);
    const std::string& text = tick.label;
    const std::size_t centre = d.labelWidth + 1 + col;
    const std::size_t start = centre >= text.size() / 2 ? centre - text.size() / 2 : 0;
    if (start < freeFrom || start + text.size() > labels.size()) continue;
    labels.replace(start, text.size(), text);
    freeFrom = start + text.size() + 1;
    tickColumn[col] = true;
  }
  std::string axisLine = std::string(d.labelWidth, ' ') + std::string(d.marks.corner);
  for (std::size_t col = 0; col < area.columns(); ++col) axisLine += tickColumn[col] ? d.marks.axisTick : d.marks.axis;
  labels.erase(labels.find_last_not_of(' ') + 1);
  out << axisLine << "\n" << labels << "\n\n";
}

// Each curve's number and name; its line in its colour where there are
// colours, its mark where ASCII must tell the curves apart.
void writeLegend(std::ostream& out, const Drawing& d) {
  for (std::size_t k = 0; k < d.plot.curves.size(); ++k) {
    const Curve& c = d.plot.curves[k];
    const std::string mark = d.cells.colour    ? coloured(std::string(d.marks.legendLine), c.setting, true)
                             : d.cells.unicode ? ""
                                               : asciiCurveMark(k);
    out << "  " << coloured(std::to_string(k + 1), c.setting, d.cells.colour) << " " << (mark.empty() ? "" : mark + " ")
        << c.label << "\n";
  }
}

}  // namespace

void writeTerminalPlot(std::ostream& out, const Plot& plot, const PlotCells& cells) {
  if (plot.frequencies.size() < 2 || plot.curves.empty()) return;
  const DecibelAxis axis = decibelAxis(plot);
  const std::vector<Tick> decibels = decibelTicks(axis);
  const Drawing d{plot, cells, cells.unicode ? unicodeMarks : asciiMarks, widestLabel(decibels)};
  const std::size_t besideArea = d.labelWidth + 1 + numberMargin;
  const std::size_t columns = std::max<std::size_t>(cells.width - std::min(cells.width, besideArea), 10);
  Area area(plot, axis, columns, std::max<std::size_t>(cells.height, 3), cells.unicode);
  drawCurves(area, plot);
  const std::vector<Tick> frequencies = labelledFrequencies(plot);
  writeCurves(out, d, area, decibels, frequencies);
  writeFrequencyAxis(out, d, area, frequencies);
  writeLegend(out, d);
}

}  // namespace design::report
