/*
 * Reads a CSV of bands and their parts into GivenBands. The header becomes a Table that finds
 * columns by name, so their order is free and unknown ones are ignored; every later line that is
 * not blank is split by fieldsOf and read through a Row, which puts file and line into its errors.
 * The first bad line refuses the whole file. Standard parts hold for the file as a whole: if one
 * band lacks them, they are dropped from all.
 */
#include "cli/parts_file.hpp"

#include <algorithm>
#include <cmath>

#include "cli/arguments.hpp"
#include "cli/text_lines.hpp"
#include "report/quantity.hpp"

namespace design::cli {

namespace {

// The fields of one CSV line: apart by commas, blanks around them dropped, a
// field in quotes taken whole (commas and all, "" for a quote).
std::vector<std::string> fieldsOf(std::string line) {
  // A line from a file with CRLF ends still carries its \r, which would stick to the last field: a
  // header ending in r2_ohm would then lack that column.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // There is one field from the start and each comma adds another, so a,,b gives three with the
  // middle one empty.
  std::vector<std::string> fields(1);
  bool quoted = false;
  bool wasQuoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // The doubled quote must be tested before the single one, which would end the field. Inside
      // quotes, "" adds one quote and the extra step skips its twin.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"' && fields.back().find_first_not_of(" \t") == std::string::npos) {
      // Only blanks came before this quote, so they are dropped and it opens the field. After
      // other text a quote is an ordinary character.
      fields.back().clear();
      quoted = wasQuoted = true;
    } else if (c == ',') {
      fields.emplace_back();
      wasQuoted = false;
    } else if (!(wasQuoted && (c == ' ' || c == '\t'))) {
      fields.back() += c;
    }
  }
  for (std::string& field : fields) {
    const std::size_t first = field.find_first_not_of(" \t");
    field = first == std::string::npos ? "" : field.substr(first, field.find_last_not_of(" \t") - first + 1);
  }
  return fields;
}

// Counts \r as blank, so that an empty line with a CRLF end is skipped too.
bool blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// The header's names and their positions. Columns that nothing here reads may repeat, as the check
// covers just the keys that are looked up.
class Table {
 public:
  // A column that is read, named twice, leaves no way to tell which is meant.
  Table(std::vector<std::string> header, std::string name) : header_(std::move(header)), name_(std::move(name)) {
    for (const char* key : {"nominal_hz", "frequency_hz", "c1_f", "c2_f", "r1_ohm", "r2_ohm", "std_c1_f", "std_c2_f",
                            "std_r1_ohm", "std_r2_ohm", "series", "resistor_series"}) {
      if (std::count(header_.begin(), header_.end(), key) > 1)
        throw InputError(name_ + ": the header names column '" + std::string(key) + "' twice");
    }
  }

  std::optional<std::size_t> column(const std::string& key) const {
    const auto it = std::find(header_.begin(), header_.end(), key);
    if (it == header_.end()) return std::nullopt;
    return static_cast<std::size_t>(it - header_.begin());
  }

  std::size_t required(const std::string& key) const {
    if (const std::optional<std::size_t> c = column(key)) return *c;
    throw InputError(name_ + ": no column '" + key +
                     "' in its header; a file of parts needs c1_f, c2_f, r1_ohm and r2_ohm, as "
                     "'gyrator bands --csv' writes them");
  }

  // The field count every row must match. Row indexes its fields by the header's positions, so a
  // shorter row must be refused before any value is read.
  std::size_t width() const { return header_.size(); }

 private:
  std::vector<std::string> header_;
  std::string name_;
};

// Refers to the fields without owning them, so they must outlive the Row.
struct Row {
  const std::vector<std::string>& fields;
  std::string where;  // "parts.csv line 3"

  // A value of `unit` above zero in the column, or none for an empty field.
  std::optional<double> value(const Table& table, const std::string& key, report::Unit unit) const {
    // A column missing from the header counts the same as an empty field; needed tells the two
    // apart.
    const std::optional<std::size_t> c = table.column(key);
    if (!c || fields[*c].empty()) return std::nullopt;
    const std::optional<double> v = report::parseQuantity(fields[*c], unit);
    // Asked before the general test below, so that a number too large or too small gets its own
    // message.
    if (report::beyondRange(fields[*c], unit)) {
      throw InputError(where + ", column " + key + ": '" + fields[*c] + "' is beyond the range of the arithmetic");
    }
    if (!v || !(*v > 0) || !std::isfinite(*v)) {
      throw InputError(where + ", column " + key + ": '" + fields[*c] + "' is not a value above zero");
    }
    return v;
  }

  // Checks the column first, so that its absence is reported as such and not as a missing value on
  // this line.
  double needed(const Table& table, const std::string& key, report::Unit unit) const {
    table.required(key);
    const std::optional<double> v = value(table, key, unit);
    if (!v) throw InputError(where + ", column " + key + ": the value is missing");
    return *v;
  }

  // Equal resistors are refused too. The text in which goes before R2 and tells the standard parts
  // from the ideal ones.
  void checkResistors(const Parts& p, const std::string& which) const {
    if (!(p.r2 > p.r1)) {
      throw InputError(where + ": " + which + "R2 " + report::formatQuantity(p.r2, report::Unit::ohm) +
                       " is not above R1 " + report::formatQuantity(p.r1, report::Unit::ohm) +
                       ": the gyrator would simulate no inductance");
    }
  }
};

}  // namespace

GivenBands readPartsFile(std::istream& in, const std::string& name) {
  TextLines lines(in, name);
  std::string line;
  // The header is the first line that is not blank.
  while (lines.next(line) && blank(line)) {
  }
  // The byte-order mark that spreadsheets put before UTF-8 text is not part of the first name.
  if (lines.lineNumber() == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
  if (blank(line)) throw InputError(name + ": the file is empty; expected the CSV that 'gyrator bands --csv' writes");
  const Table table(fieldsOf(line), name);
  // Checked before any row, so that a missing column is reported even when the file has no bands.
  for (const char* key : {"c1_f", "c2_f", "r1_ohm", "r2_ohm"}) table.required(key);
  GivenBands file;
  bool allStandard = true;
  std::optional<std::string> series;
  std::optional<std::string> resistorSeries;
  while (lines.next(line)) {
    if (blank(line)) continue;
    const std::vector<std::string> fields = fieldsOf(line);
    const Row row{fields, name + " line " + std::to_string(lines.lineNumber())};
    if (fields.size() != table.width()) {
      throw InputError(row.where + ": " + std::to_string(fields.size()) + " fields where the header has " +
                       std::to_string(table.width()));
    }
    GivenBand band;
    band.nominal = row.value(table, "nominal_hz", report::Unit::hertz);
    band.frequency = row.value(table, "frequency_hz", report::Unit::hertz);
    band.ideal = Parts{row.needed(table, "c1_f", report::Unit::farad), row.needed(table, "c2_f", report::Unit::farad),
                       row.needed(table, "r1_ohm", report::Unit::ohm), row.needed(table, "r2_ohm", report::Unit::ohm)};
    row.checkResistors(band.ideal, "");
    const std::optional<double> c1 = row.value(table, "std_c1_f", report::Unit::farad);
    const std::optional<double> c2 = row.value(table, "std_c2_f", report::Unit::farad);
    // Both capacitors are needed for a standard set, while a standard resistor that is absent
    // falls back to the ideal one: with std_r1_ohm empty, the band keeps its r1_ohm.
    if (c1 && c2) {
      band.standard = Parts{*c1, *c2, row.value(table, "std_r1_ohm", report::Unit::ohm).value_or(band.ideal.r1),
                            row.value(table, "std_r2_ohm", report::Unit::ohm).value_or(band.ideal.r2)};
      row.checkResistors(*band.standard, "the standard ");
    } else {
      allStandard = false;
    }
    // The last row that names a series decides it for the file.
    if (const std::optional<std::size_t> c = table.column("series"); c && !fields[*c].empty()) series = fields[*c];
    if (const std::optional<std::size_t> c = table.column("resistor_series"); c && !fields[*c].empty())
      resistorSeries = fields[*c];
    file.bands.push_back(band);
  }
  if (file.bands.empty()) throw InputError(name + ": a header and no bands");
  // One band without standard capacitors clears the standard parts of every band, and the series
  // names are then left unset, since they would describe parts no longer there.
  if (!allStandard) {
    for (GivenBand& b : file.bands) b.standard.reset();
  } else {
    file.series = series;
    file.resistorSeries = resistorSeries;
  }
  return file;
}

}  // namespace design::cli
