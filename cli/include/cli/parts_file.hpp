#pragma once

// The bands of an equaliser read back from the CSV that `gyrator bands`
// writes: columns found by their names in the header, in any order, others
// passed over.

#include <istream>
#include <string>

#include "model/equaliser.hpp"

namespace design::cli {

// The bands of the file: nominal_hz, frequency_hz, c1_f, c2_f, r1_ohm,
// r2_ohm; std_c1_f, std_c2_f (std_r1_ohm, std_r2_ohm, or R1 and R2), kept
// where every band has them, with the series and resistor_series columns'.
// Throws InputError naming `name`, the line and the column for a missing
// column, a short row or a value that is no part, and the bound for a file
// that passes TextLines' bounds.
GivenBands readPartsFile(std::istream& in, const std::string& name);

}  // namespace design::cli
