/*
 * Turns rows and records into aligned text, CSV or JSON. Aligned text takes two passes over the
 * same rows: Columns::measure collects the widths, then Columns::write pads by them. Records go
 * through RecordWriter, whose count of records written decides whether a CSV header, an opening
 * bracket or a separator comes first. A JSON array is complete only after finish().
 */
#include "report/output.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "report/quantity.hpp"

namespace design::report {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string wrapped(std::string_view text, std::size_t width, std::string_view indent) {
  // Where a line may end: at a blank that neither follows nor comes before a
  // digit, so that "3.3 kΩ" and "RIN 3.3 kΩ" stay whole; at any blank where
  // there is no such place.
  const auto breakable = [&](std::size_t i, bool anyBlank) {
    // In "RIN 3.3 kΩ" the first blank stands before a digit and the second after one, so both are
    // refused unless anyBlank is set.
    return text[i] == ' ' &&
           (anyBlank || ((i == 0 || !isDigit(text[i - 1])) && (i + 1 == text.size() || !isDigit(text[i + 1]))));
  };
  std::string lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::string_view lead = lines.empty() ? std::string_view() : indent;
    // An indent as wide as the width still leaves room for one character. Candidates start at
    // start + 1, so each turn takes at least one byte and the loop ends.
    const std::size_t room = width > lead.size() ? width - lead.size() : 1;
    std::size_t end = text.size();
    if (base::utf8Length(text.substr(start)) > room) {
      // The second pass, at any blank, runs only if the first found no break that fits. With width
      // 9, "gain 12 dB now" has its only preferred break after 10 characters, so the second pass
      // breaks after "gain 12".
      for (const bool anyBlank : {false, true}) {
        std::size_t fits = std::string_view::npos;
        std::size_t first = std::string_view::npos;
        for (std::size_t i = start + 1; i < text.size(); ++i) {
          if (!breakable(i, anyBlank)) continue;
          if (first == std::string_view::npos) first = i;
          if (base::utf8Length(text.substr(start, i - start)) <= room) fits = i;
          else break;
        }
        // With nothing that fits, the line runs over the width to the first blank, or to the end
        // of the text if there is none.
        end = fits != std::string_view::npos ? fits : first != std::string_view::npos ? first : text.size();
        if (fits != std::string_view::npos) break;
      }
    }
    lines += std::string(lead) + std::string(text.substr(start, end - start)) + "\n";
    // Drops the one blank at the break; further blanks would begin the next line.
    start = end < text.size() ? end + 1 : end;
  }
  return lines;
}

std::string jsonText(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

namespace {

// A text with a comma, a quote or a line break goes in quotes, its quotes doubled.
std::string csvText(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string csvValue(const Field& f) {
  // A flag wins over a text and a text over a number; a field with none of them gives an empty
  // cell.
  if (f.flag) return *f.flag ? "true" : "false";
  if (f.text) return csvText(*f.text);
  return f.number ? fullPrecision(*f.number) : "";
}

}  // namespace

std::string jsonValue(const Field& f) {
  if (f.flag) return *f.flag ? "true" : "false";
  if (f.text) return jsonText(*f.text);
  return f.number ? fullPrecision(*f.number) : "null";
}

Field numberField(std::string key, std::optional<double> value) {
  return Field{std::move(key), value, std::nullopt, std::nullopt};
}

Field textField(std::string key, std::string value) {
  return Field{std::move(key), std::nullopt, std::move(value), std::nullopt};
}

Field boolField(std::string key, bool value) { return Field{std::move(key), std::nullopt, std::nullopt, value}; }

RecordWriter::RecordWriter(std::ostream& out, Format format, bool asArray)
    : out_(out), format_(format), asArray_(asArray) {}

void RecordWriter::write(const Record& record) {
  if (format_ == Format::csv) {
    // The header comes from the first record alone, so later records need the same keys in the
    // same order.
    if (written_ == 0) {
      for (std::size_t i = 0; i < record.size(); ++i) out_ << (i ? "," : "") << record[i].key;
      out_ << '\n';
    }
    for (std::size_t i = 0; i < record.size(); ++i) out_ << (i ? "," : "") << csvValue(record[i]);
    out_ << '\n';
  } else if (format_ == Format::json) {
    const std::string_view indent = asArray_ ? "    " : "  ";
    // The separator goes before a record, because the writer can't know which one is last. In an
    // array the closing brace therefore has no newline: the next write or finish() adds it.
    out_ << (written_ == 0 ? (asArray_ ? "[\n" : "") : ",\n") << (asArray_ ? "  {\n" : "{\n");
    for (std::size_t i = 0; i < record.size(); ++i) {
      out_ << indent << jsonText(record[i].key) << ": " << jsonValue(record[i])
           << (i + 1 < record.size() ? ",\n" : "\n");
    }
    out_ << (asArray_ ? "  }" : "}\n");
  }
  ++written_;
}

void RecordWriter::finish() {
  if (format_ != Format::json || !asArray_) return;
  // The opening bracket is otherwise written with the first record, so an empty array gets both
  // brackets here.
  out_ << (written_ == 0 ? "[\n]\n" : "\n]\n");
}

void writeCsv(std::ostream& out, std::span<const Record> records) {
  RecordWriter writer(out, Format::csv, false);
  for (const Record& record : records) writer.write(record);
}

void writeJson(std::ostream& out, std::span<const Record> records, bool asArray) {
  RecordWriter writer(out, Format::json, asArray);
  for (const Record& record : records) writer.write(record);
  writer.finish();
}

Columns::Columns(std::size_t leftColumns) : left_(leftColumns, true) {}

Columns::Columns(std::vector<bool> left) : left_(std::move(left)) {}

void Columns::measure(const std::vector<std::string>& row) {
  // Widths only grow, and rows may differ in length; a column seen for the first time starts at 0.
  widths_.resize(std::max(widths_.size(), row.size()));
  for (std::size_t i = 0; i < row.size(); ++i) widths_[i] = std::max(widths_[i], base::utf8Length(row[i]));
}

void Columns::write(std::ostream& out, const std::vector<std::string>& row) const {
  std::string line;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const std::size_t width = i < widths_.size() ? widths_[i] : 0;
    // The min keeps the unsigned subtraction from wrapping when a cell is wider than its measured
    // column, or was not measured; it then gets no padding.
    const std::string pad(width - std::min(width, base::utf8Length(row[i])), ' ');
    if (i) line += "  ";
    line += i < left_.size() && left_[i] ? row[i] + pad : pad + row[i];
  }
  // For a line of blanks alone, find_last_not_of gives npos, and npos + 1 is 0, so the whole line
  // is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  out << line << '\n';
}

void writeColumns(std::ostream& out, const std::vector<std::vector<std::string>>& rows, std::size_t leftColumns) {
  Columns columns(leftColumns);
  for (const auto& row : rows) columns.measure(row);
  for (const auto& row : rows) columns.write(out, row);
}

void writeRowsOf(std::ostream& out, const std::vector<std::vector<std::string>>& header, std::size_t count,
                 const std::function<std::vector<std::string>(std::size_t)>& row) {
  Columns columns(0);
  for (const auto& line : header) columns.measure(line);
  // row(i) is called again for writing, so it must give the same cells both times or the columns
  // lose their alignment.
  for (std::size_t i = 0; i < count; ++i) columns.measure(row(i));
  for (const auto& line : header) columns.write(out, line);
  for (std::size_t i = 0; i < count && out; ++i) columns.write(out, row(i));
}

}  // namespace design::report
