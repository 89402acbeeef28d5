#include "report/terminal_plot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "report/output.hpp"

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

// How a curve's dots are laid: every one, or every other along the curve
// (the standard parts' curves, dotted beside the ideal's).
struct Pen {
  int curve = -1;
  bool dotted = false;
  std::size_t laid = 0;  // the dots along the curve so far
  long lastX = -1;
  long lastY = -1;
};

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

  // A straight run of dots from one point to the next, without gaps but
  // those of a dotted pen; a dot the pen has just laid is not counted again.
  void line(double x0, double y0, double x1, double y1, Pen& pen) {
    const double steps = std::max({std::fabs(x1 - x0), std::fabs(y1 - y0), 1.0});
    for (double i = 0; i <= steps; ++i) {
      const double t = i / steps;
      const long x = std::lround(x0 + (x1 - x0) * t);
      const long y = std::lround(y0 + (y1 - y0) * t);
      if (x == pen.lastX && y == pen.lastY) continue;
      pen.lastX = x;
      pen.lastY = y;
      if (!pen.dotted || pen.laid++ % 2 == 0) dot(x, y, pen.curve);
    }
  }

 private:
  std::size_t columns_;
  std::size_t lines_;
  std::size_t across_;
  std::size_t down_;
  std::vector<Cell> cells_;
};

// In the colour of the curve's setting, dimmer for the standard parts.
std::string coloured(const std::string& text, const Curve& curve, bool colour) {
  if (!colour) return text;
  const int code = colours[curve.setting % std::size(colours)];
  return std::string("\x1b[") + (curve.standardParts ? "2;" : "") + std::to_string(code) + "m" + text + "\x1b[0m";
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
  std::string_view legendDots;  // a standard parts' curve's line there
  std::string_view more;        // where the numbers of the curves that end on a line are cut
};
constexpr Marks unicodeMarks{"\u2502", "\u2524", "\u2500",       "\u00b7",       "\u250a", "\u2514",
                             "\u2500", "\u252c", "\u2501\u2501", "\u2505\u2505", "\u2026"};
constexpr Marks asciiMarks{"|", "+", "-", ".", ":", "+", "-", "+", "--", "..", "+"};

// What every part of the picture draws by: the plot, the cells, the marks,
// how wide the dB scale's labels are and the curves' numbers at the right.
struct Drawing {
  const Plot& plot;
  const PlotCells& cells;
  const Marks& marks;
  std::size_t labelWidth;
  std::size_t numberMargin = 2;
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

// Each curve as straight runs of dots from one frequency to the next; in
// Braille the standard parts' curves dotted, and drawn first, so that a cell
// they share with an ideal curve shows the ideal's colour.
void drawCurves(Area& area, const Plot& plot, bool braille) {
  for (const bool standard : {true, false}) {
    for (std::size_t k = 0; k < plot.curves.size(); ++k) {
      const Curve& c = plot.curves[k];
      if (c.standardParts != standard) continue;
      Pen pen{static_cast<int>(k), braille && standard};
      for (std::size_t i = 1; i < plot.frequencies.size(); ++i) {
        area.canvas().line(area.x(plot.frequencies[i - 1]), area.y(c.decibels[i - 1]), area.x(plot.frequencies[i]),
                           area.y(c.decibels[i]), pen);
      }
    }
  }
}

// For each line the curves that end on it: their numbers go at the right of
// the line of their last point.
std::vector<std::vector<std::size_t>> curveEndLines(const Area& area, const Plot& plot) {
  std::vector<std::vector<std::size_t>> ends(area.lines());
  for (std::size_t k = 0; k < plot.curves.size(); ++k) ends[area.lineOf(plot.curves[k].decibels.back())].push_back(k);
  return ends;
}

// The numbers of the curves that end on a line, "1,2", as wide as they are
// (a blank before them), cut to `room` columns with a mark of the rest.
struct EndNumbers {
  std::string text;
  std::size_t width = 0;
};

EndNumbers endNumbers(const Drawing& d, const std::vector<std::size_t>& curves, std::size_t room) {
  EndNumbers numbers;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const std::string number = std::to_string(curves[i] + 1);
    const std::string_view lead = i == 0 ? " " : ",";
    const std::size_t rest = i + 1 < curves.size() ? 1 : 0;  // the mark, one column in either alphabet
    if (numbers.width + lead.size() + number.size() + rest > room) {
      numbers.text += std::string(i == 0 ? " " : "") + std::string(d.marks.more);
      numbers.width += (i == 0 ? 1 : 0) + 1;
      break;
    }
    numbers.text += std::string(lead) + coloured(number, d.plot.curves[curves[i]], d.cells.colour);
    numbers.width += lead.size() + number.size();
  }
  return numbers;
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
  return coloured(d.cells.unicode ? brailleCell(c.dots) : asciiCurveMark(k), d.plot.curves[k], d.cells.colour);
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

// "dB" over the scale, then each line: the scale, the curves, the numbers
// of the curves that end on it.
void writeCurves(std::ostream& out, const Drawing& d, const Area& area, const std::vector<Tick>& decibels,
                 const std::vector<Tick>& frequencies) {
  const std::vector<const Tick*> tickOfLine = decibelTickOfLines(area, decibels);
  const std::vector<std::vector<std::size_t>> ends = curveEndLines(area, d.plot);
  const std::vector<bool> decade = decadeColumns(area, frequencies);
  out << std::string(d.labelWidth, ' ') << " dB\n";
  for (std::size_t l = 0; l < area.lines(); ++l) {
    out << scaleText(d, tickOfLine[l]) + areaLine(d, area, l, tickOfLine[l], decade) +
               endNumbers(d, ends[l], d.numberMargin).text
        << "\n";
  }
}

// The frequency axis and its labels, each centred under its tick where it
// fits, within the plot's width; "Hz" under the scale's "dB".
void writeFrequencyAxis(std::ostream& out, const Drawing& d, const Area& area, const std::vector<Tick>& frequencies) {
  std::string labels(d.labelWidth + 1 + area.columns() + d.numberMargin, ' ');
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

// A curve's mark in the legend: its line where colours or dots tell the
// curves apart (dotted for the standard parts), its mark in ASCII.
std::string legendMark(const Drawing& d, std::size_t k) {
  const Curve& c = d.plot.curves[k];
  if (!d.cells.unicode) return asciiCurveMark(k);
  const bool dotted = std::ranges::any_of(d.plot.curves, [](const Curve& other) { return other.standardParts; });
  if (!d.cells.colour && !dotted) return "";
  return std::string(c.standardParts ? d.marks.legendDots : d.marks.legendLine);
}

// Each curve's number, mark and name, the name wrapped within the width
// under its own first line.
void writeLegend(std::ostream& out, const Drawing& d) {
  for (std::size_t k = 0; k < d.plot.curves.size(); ++k) {
    const Curve& c = d.plot.curves[k];
    const std::string number = std::to_string(k + 1);
    const std::string mark = legendMark(d, k);
    const std::size_t indent = 2 + number.size() + 1 + (mark.empty() ? 0 : base::utf8Length(mark) + 1);
    const std::string lines = wrapped(c.label, d.cells.width > indent ? d.cells.width - indent : 1, "");
    out << "  " << coloured(number, c, d.cells.colour) << " "
        << (mark.empty() ? "" : coloured(mark, c, d.cells.colour) + " ");
    for (std::size_t from = 0; from < lines.size();) {
      const std::size_t end = lines.find('\n', from) + 1;
      out << (from == 0 ? "" : std::string(indent, ' ')) << lines.substr(from, end - from);
      from = end;
    }
  }
}

// As wide as the widest line's numbers need, at least a blank and a digit,
// at most a quarter of the width.
std::size_t numberMargin(const Drawing& d, const std::vector<std::vector<std::size_t>>& ends) {
  const std::size_t most = std::max<std::size_t>(d.cells.width / 4, 2);
  std::size_t margin = 2;
  for (const std::vector<std::size_t>& curves : ends) margin = std::max(margin, endNumbers(d, curves, most).width);
  return margin;
}

}  // namespace

void writeTerminalPlot(std::ostream& out, const Plot& plot, const PlotCells& cells) {
  if (plot.frequencies.size() < 2 || plot.curves.empty()) return;
  const DecibelAxis axis = decibelAxis(plot);
  const std::vector<Tick> decibels = decibelTicks(axis);
  Drawing d{plot, cells, cells.unicode ? unicodeMarks : asciiMarks, widestLabel(decibels)};
  const std::size_t lines = std::max<std::size_t>(cells.height, 3);
  d.numberMargin = numberMargin(d, curveEndLines(Area(plot, axis, 1, lines, cells.unicode), plot));
  const std::size_t besideArea = d.labelWidth + 1 + d.numberMargin;
  const std::size_t columns = std::max<std::size_t>(cells.width - std::min(cells.width, besideArea), 10);
  Area area(plot, axis, columns, lines, cells.unicode);
  drawCurves(area, plot, cells.unicode);
  const std::vector<Tick> frequencies = labelledFrequencies(plot);
  writeCurves(out, d, area, decibels, frequencies);
  writeFrequencyAxis(out, d, area, frequencies);
  writeLegend(out, d);
}

}  // namespace design::report
