/*
 * Groups single parts into order lines and writes the list as text, CSV or JSON. makePartsList
 * collects equal parts in a map whose key order is also the order of the lines, then sorts each
 * line's references with naturalLess and works out the quantities. writePartsList only formats the
 * result. The sorting matters to referenceRuns, which finds a run only among neighbouring
 * references.
 */
#include "report/parts_list.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

#include "model/eseries.hpp"
#include "report/quantity.hpp"

namespace design::report {

namespace {

std::string_view kindName(PartKind kind) {
  switch (kind) {
    case PartKind::capacitor: return "capacitor";
    case PartKind::resistor: return "resistor";
    case PartKind::potentiometer: return "potentiometer";
  }
  return "";
}

Unit unitOf(PartKind kind) { return kind == PartKind::capacitor ? Unit::farad : Unit::ohm; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Walks both texts together, comparing a run of digits as a whole wherever both have one and
// single characters elsewhere. For C1_2 and C1_10 all is equal up to the last runs, where "2" is
// shorter than "10" and so comes first.
bool naturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      const std::size_t iEnd = std::min(a.find_first_not_of("0123456789", i), a.size());
      const std::size_t jEnd = std::min(b.find_first_not_of("0123456789", j), b.size());
      const std::string_view x = std::string_view(a).substr(i, iEnd - i);
      const std::string_view y = std::string_view(b).substr(j, jEnd - j);
      // Leading zeros are dropped, after which the longer run is the bigger number and equal
      // lengths compare digit by digit. No run is converted to an integer, so its length can't
      // overflow one. A run of zeros becomes empty, which is less than any other number.
      const std::string_view xs = x.substr(std::min(x.find_first_not_of('0'), x.size()));
      const std::string_view ys = y.substr(std::min(y.find_first_not_of('0'), y.size()));
      if (xs.size() != ys.size()) return xs.size() < ys.size();
      if (xs != ys) return xs < ys;
      i = iEnd;
      j = jEnd;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // One text has ended with all before it equal, so the one with less left comes first. C01 and C1
  // end together and neither is less, as a sort needs of equals.
  return a.size() - i < b.size() - j;
}

std::string seriesValueText(double value, Unit unit, const std::string& seriesName) {
  // A name that findSeries doesn't know is treated like no series.
  const std::optional<Series> series = seriesName.empty() ? std::nullopt : findSeries(seriesName);
  if (series) return formatQuantity(value, unit, series->digits);
  return compactQuantity(value, unit);
}

namespace {

// A reference as its text before a last number and that number: C1_17 as ("C1_", 17).
std::optional<std::pair<std::string, unsigned long>> lastNumber(const std::string& reference) {
  // For a reference of digits alone npos + 1 is 0, so the text before the number is empty.
  const std::size_t start = reference.find_last_not_of("0123456789") + 1;
  // Nine digits fit an unsigned long even of 32 bits, so stoul can't throw and counting on from
  // the number can't overflow. A leading zero is refused because the number would lose it: C09 and
  // C9 would look alike.
  if (start >= reference.size() || reference.size() - start > 9 || reference[start] == '0') return std::nullopt;
  return std::pair{reference.substr(0, start), std::stoul(reference.substr(start))};
}

// The value as its series writes it (two digits up to E24, three above), or as a label shows it.
std::string valueText(const PartsLine& line) { return seriesValueText(line.value, unitOf(line.kind), line.series); }

// "potentiometer", "dual-gang potentiometer", "3-gang potentiometer".
std::string partText(const PartsLine& line) {
  const std::string kind(kindName(line.kind));
  if (line.gangs == 1) return kind;
  return (line.gangs == 2 ? std::string("dual") : std::to_string(line.gangs)) + "-gang " + kind;
}

std::string toleranceText(const std::optional<double>& tolerance) {
  if (!tolerance) return "";
  return "\u00b1" + plainNumber(*tolerance * 100) + "%";
}

}  // namespace

// Each turn takes the longest run that starts at i. For C1_1, C1_2, C1_3, C1_7 the run stops at 7,
// since 1 + 3 is 4, giving "C1_1…C1_3, C1_7". A reference without a usable last number stands
// alone, and a repeated one ends the run.
std::string referenceRuns(const std::vector<std::string>& references) {
  std::string text;
  for (std::size_t i = 0; i < references.size();) {
    std::size_t end = i + 1;
    const auto first = lastNumber(references[i]);
    while (first && end < references.size()) {
      const auto next = lastNumber(references[end]);
      if (!next || next->first != first->first || next->second != first->second + (end - i)) break;
      ++end;
    }
    if (!text.empty()) text += ", ";
    text += references[i];
    // Two in a row are written out with a comma, as there is nothing between them to leave out.
    if (end - i > 2) {
      text += "\u2026" + references[end - 1];
    } else if (end - i == 2) {
      text += ", " + references[end - 1];
    }
    i = end;
  }
  return text;
}

PartsList makePartsList(std::span<const ListedPart> parts, std::size_t channels) {
  // The tolerance and whether one is given; whether the part is ganged.
  using Key = std::tuple<PartKind, double, std::string, double, bool, bool>;
  std::map<Key, PartsLine> lines;
  for (const ListedPart& p : parts) {
    // The extra flag keeps a given tolerance of 0 apart from none given. Values compare exactly as
    // doubles, so two that differ in the last bit make two lines. The order of the key's members,
    // and of PartKind's enumerators, sets the order of the printed list.
    const Key key{p.kind, p.value, p.series, p.tolerance.value_or(0), p.tolerance.has_value(), p.ganged};
    PartsLine& line = lines[key];
    line.kind = p.kind;
    line.gangs = p.ganged ? channels : 1;
    line.value = p.value;
    line.series = p.series;
    line.tolerance = p.tolerance;
    line.references.push_back(p.reference);
  }
  PartsList list;
  list.channels = channels;
  std::optional<std::tuple<PartKind, double, std::size_t>> last;
  for (auto& [key, line] : lines) {
    std::sort(line.references.begin(), line.references.end(), naturalLess);
    // gangs is either 1 or the number of channels, so the division is exact. With two channels and
    // ten references, ganged parts give 10 × (2 / 2) = 10 and others 10 × 2 = 20. With ganged
    // parts, channels must be at least 1.
    line.quantity = line.references.size() * (channels / line.gangs);
    list.parts += line.quantity;
    if (!last || *last != std::tuple{line.kind, line.value, line.gangs}) ++list.distinctValues;
    last = std::tuple{line.kind, line.value, line.gangs};
    list.lines.push_back(std::move(line));
  }
  return list;
}

void writePartsList(std::ostream& out, Format format, const PartsList& list, const std::string& title) {
  if (format == Format::text) {
    out << wrapped(title);
    if (list.channels > 1) {
      std::string channels =
          "For " + std::to_string(list.channels) + " channels: each channel's board has the references shown";
      // The note names the first ganged line only; makePartsList gives all such lines the same
      // number of gangs.
      const auto ganged =
          std::find_if(list.lines.begin(), list.lines.end(), [](const PartsLine& l) { return l.gangs > 1; });
      if (ganged != list.lines.end()) {
        channels += "; each " + partText(*ganged) + " serves " + (list.channels == 2 ? "both" : "all") +
                    " channels, one gang on each board";
      }
      out << wrapped(channels);
    }
    out << "\n";
    // Quantity and value stand on the right, the four columns of words on the left.
    Columns columns({false, false, true, true, true, true});
    std::vector<std::vector<std::string>> rows{{"qty", "value", "part", "series", "tolerance", "references"}};
    for (const PartsLine& line : list.lines) {
      rows.push_back({std::to_string(line.quantity), valueText(line), partText(line),
                      line.series.empty() ? "-" : line.series, line.tolerance ? toleranceText(line.tolerance) : "-",
                      referenceRuns(line.references)});
    }
    for (const auto& row : rows) columns.measure(row);
    for (const auto& row : rows) columns.write(out, row);
    out << "\n"
        << list.lines.size() << (list.lines.size() == 1 ? " line, " : " lines, ") << list.distinctValues
        << (list.distinctValues == 1 ? " distinct value, " : " distinct values, ") << list.parts
        << (list.parts == 1 ? " part\n" : " parts\n");
    return;
  }
  // The fields that CSV and JSON share. The references are left to each, being one text in CSV and
  // an array in JSON. The part is the bare kind, because gangs has a field of its own; a tolerance
  // of 0.05 is written as 5.
  const auto fields = [](const PartsLine& line) {
    return Record{textField("part", std::string(kindName(line.kind))),
                  numberField("value", line.value),
                  textField("unit", line.kind == PartKind::capacitor ? "F" : "ohm"),
                  textField("value_text", valueText(line)),
                  textField("series", line.series),
                  numberField("tolerance_pct", line.tolerance ? std::optional(*line.tolerance * 100) : std::nullopt),
                  numberField("gangs", static_cast<double>(line.gangs)),
                  numberField("quantity", static_cast<double>(line.quantity))};
  };
  if (format == Format::csv) {
    RecordWriter writer(out, Format::csv, false);
    for (const PartsLine& line : list.lines) {
      Record record = fields(line);
      std::string references;
      // Blanks between the references, not commas, so that the separator itself doesn't force
      // quotes around the cell.
      for (const std::string& r : line.references) references += (references.empty() ? "" : " ") + r;
      record.push_back(textField("references", references));
      writer.write(record);
    }
    return;
  }
  // Written by hand because the lines nest inside an object, while RecordWriter writes flat
  // records. "lines" is the count and "list" holds the lines themselves.
  out << "{\n  \"channels\": " << list.channels << ",\n  \"lines\": " << list.lines.size()
      << ",\n  \"distinct_values\": " << list.distinctValues << ",\n  \"parts\": " << list.parts << ",\n  \"list\": [";
  for (std::size_t i = 0; i < list.lines.size(); ++i) {
    out << (i ? ",\n" : "\n") << "    {\n";
    // Every field can end in a comma, since the references always follow.
    for (const Field& field : fields(list.lines[i]))
      out << "      " << jsonText(field.key) << ": " << jsonValue(field) << ",\n";
    out << "      \"references\": [";
    const std::vector<std::string>& references = list.lines[i].references;
    for (std::size_t r = 0; r < references.size(); ++r) out << (r ? ", " : "") << jsonText(references[r]);
    out << "]\n    }";
  }
  // An empty list closes on the same line as its opening bracket, giving [].
  out << (list.lines.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

}  // namespace design::report
