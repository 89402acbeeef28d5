#pragma once

// The three forms of a design command's answer: aligned text, CSV and JSON.

#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace design::report {

enum class Format { text, csv, json };

// One machine-readable value: a number (in full precision; none is an empty
// CSV field and JSON null) or a text.
struct Field {
  std::string key;
  std::optional<double> number;
  std::optional<std::string> text;
  std::optional<bool> flag;  // JSON true or false; CSV true or false
};
using Record = std::vector<Field>;

Field numberField(std::string key, std::optional<double> value);

// A text as a JSON string, quoted and escaped; a field's value as JSON.
std::string jsonText(const std::string& text);
std::string jsonValue(const Field& field);
Field textField(std::string key, std::string value);
Field boolField(std::string key, bool value);

// Records written one at a time as they are made, in CSV (a header line of
// the keys of the first record, then one line per record) or JSON (one
// object, or an array of them); nothing for text.
class RecordWriter {
 public:
  RecordWriter(std::ostream& out, Format format, bool asArray);
  void write(const Record& record);
  void finish();  // the end of the array

 private:
  std::ostream& out_;
  Format format_;
  bool asArray_;
  std::size_t written_ = 0;
};

// Columns two blanks apart: widths measured over every row first, then the
// rows written one at a time; numbers on the right, the first `leftColumns`
// on the left. Widths count characters, not bytes.
class Columns {
 public:
  explicit Columns(std::size_t leftColumns);
  // Each column on the left where `left` says so, on the right otherwise.
  explicit Columns(std::vector<bool> left);
  void measure(const std::vector<std::string>& row);
  void write(std::ostream& out, const std::vector<std::string>& row) const;

 private:
  std::vector<bool> left_;
  std::vector<std::size_t> widths_;
};

// A header line of the keys of the first record, then one line per record.
void writeCsv(std::ostream& out, std::span<const Record> records);

// One object per record: alone, or in an array.
void writeJson(std::ostream& out, std::span<const Record> records, bool asArray);

// A line of prose (no newline in it) as lines of at most `width` columns
// (characters, not bytes), each ending in a newline: broken at blanks, not
// between a number and its neighbours where that can be helped; the lines
// after the first begin with `indent`, by default two blanks, so that a
// reader (or a program) tells a wrapped line from the next one. A word
// longer than the width stays whole.
std::string wrapped(std::string_view text, std::size_t width = 80, std::string_view indent = "  ");

// Rows of cells in columns two blanks apart, numbers aligned on the right,
// the first column on the left; widths count characters, not bytes.
void writeColumns(std::ostream& out, const std::vector<std::vector<std::string>>& rows, std::size_t leftColumns = 1);

// The same for a long table: the header's rows, then `count` rows that
// `row(i)` makes, all on the right; each made twice (measured, then written)
// rather than held as text. Stops early once `out` fails.
void writeRowsOf(std::ostream& out, const std::vector<std::vector<std::string>>& header, std::size_t count,
                 const std::function<std::vector<std::string>(std::size_t)>& row);

}  // namespace design::report
