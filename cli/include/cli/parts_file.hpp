#pragma once

// The bands of an equaliser read back from the CSV that `gyrator bands`
// writes: columns found by their names in the header, in any order, others
// passed over.

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "model/circuit.hpp"

namespace design::cli {

struct FileBand {
  std::optional<double> nominal;    // nominal_hz
  std::optional<double> frequency;  // frequency_hz: where the band is meant to peak
  Parts ideal;                      // c1_f, c2_f, r1_ohm, r2_ohm
  std::optional<Parts> standard;    // std_c1_f, std_c2_f (std_r1_ohm, std_r2_ohm, or R1 and R2)
};

struct PartsFile {
  std::vector<FileBand> bands;
  std::optional<std::string> series;  // the series column's, when every band has standard parts
  std::optional<std::string> resistorSeries;  // the resistor_series column's, likewise
};

// Throws InputError naming `name`, the line and the column for a missing
// column, a short row or a value that is no part.
PartsFile readPartsFile(std::istream& in, const std::string& name);

}  // namespace design::cli
