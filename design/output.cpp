/*
 * Writes records as CSV or JSON and rows of ready-made cells as aligned text. Both
 * machine-readable forms take numbers from fullPrecision(), so they carry the same digits and
 * differ in how they show a missing value. The text form only pads cells, whose formatting is up
 * to the caller.
 */
#include "design/output.hpp"

#include <algorithm>

#include "design/quantity.hpp"

namespace design {

namespace {

// Characters, not bytes: µ and Ω take two bytes and one column.
std::size_t displayWidth(const std::string& text) {
  // In UTF-8 each byte after the first of a character has the top bits 10, so counting the other
  // bytes counts characters.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string jsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string csvValue(const Field& f) {
  // A text wins over a number if a field has both.
  if (f.text) return *f.text;
  return f.number ? fullPrecision(*f.number) : "";
}

std::string jsonValue(const Field& f) {
  if (f.text) return jsonString(*f.text);
  return f.number ? fullPrecision(*f.number) : "null";
}

}  // namespace

Field numberField(std::string key, std::optional<double> value) { return Field{std::move(key), value, std::nullopt}; }

Field textField(std::string key, std::string value) { return Field{std::move(key), std::nullopt, std::move(value)}; }

void writeCsv(std::ostream& out, std::span<const Record> records) {
  // Without a record there are no keys for a header, so the output stays empty.
  if (records.empty()) return;
  for (std::size_t i = 0; i < records.front().size(); ++i) out << (i ? "," : "") << records.front()[i].key;
  out << '\n';
  for (const Record& record : records) {
    // Values are written by position, so each record needs the keys of the first in the same
    // order.
    for (std::size_t i = 0; i < record.size(); ++i) out << (i ? "," : "") << csvValue(record[i]);
    out << '\n';
  }
}

void writeJson(std::ostream& out, std::span<const Record> records, bool asArray) {
  const std::string indent = asArray ? "    " : "  ";
  // With no records the array form still gives a valid, empty array.
  if (asArray) out << "[\n";
  for (std::size_t r = 0; r < records.size(); ++r) {
    out << (asArray ? "  {\n" : "{\n");
    for (std::size_t i = 0; i < records[r].size(); ++i) {
      out << indent << jsonString(records[r][i].key) << ": " << jsonValue(records[r][i])
          << (i + 1 < records[r].size() ? ",\n" : "\n");
    }
    out << (asArray ? "  }" : "}") << (asArray && r + 1 < records.size() ? ",\n" : "\n");
  }
  if (asArray) out << "]\n";
}

void writeColumns(std::ostream& out, const std::vector<std::vector<std::string>>& rows, std::size_t leftColumns) {
  std::vector<std::size_t> widths;
  // A first pass over all rows settles the widths before any line is written. Rows may differ in
  // length; the list of widths only grows.
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()));
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], displayWidth(row[i]));
  }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::string pad(widths[i] - displayWidth(row[i]), ' ');
      if (i) line += "  ";
      line += i < leftColumns ? row[i] + pad : pad + row[i];
    }
    // On a line of blanks the search returns npos, and npos + 1 wraps to 0, which erases the whole
    // line.
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
  }
}

}  // namespace design
