#pragma once

// Values as builders write them (56n, 4.7nF, 2k2, 4R7, 100k, 1kHz) and as
// this mode shows them (53.05 nF, 1.000 kHz, 56 nF).

#include <optional>
#include <string>
#include <string_view>

namespace design::report {

enum class Unit { none, hertz, farad, ohm, henry };

// A decimal number with an optional SI prefix, any that formatQuantity
// writes (f p n µ m k M G T P; also u, μ, K, and Meg, meg or MEG for mega, as
// SPICE writes it, m being milli), which may also stand for the decimal
// point (2k2, 4n7; R for ohms: 4R7), and an optional unit symbol of `unit`
// (Hz, F, Ω or ohm in any case, H). Signs are read, so
// that a negative value can be refused as such. None for anything else.
std::optional<double> parseQuantity(std::string_view text, Unit unit);

// Whether `text` is written as parseQuantity reads a value but its value is
// beyond the range of the arithmetic, too big or too near zero for a double:
// 1e4000, 1e-4000Hz.
bool beyondRange(std::string_view text, Unit unit);

// `digits` significant digits with an SI prefix and the unit's symbol:
// "53.05 nF", "1.000 kHz", "100.0 kΩ"; with two digits "56 nF".
std::string formatQuantity(double value, Unit unit, int digits = 4);

// `digits` significant digits without a prefix: "3.000", "0.7071", "12.34".
std::string formatPlain(double value, int digits = 4);

// The shortest text that reads back as the same double (for CSV and JSON).
std::string fullPrecision(double value);

// A relative error in per cent with its sign: "+2.10%", "-0.63%".
std::string formatPercent(double relative);

// formatPlain's number without its trailing zeros, as a sentence says it:
// "3", "0.5", "12.34"; in "1e+20" only the significand's zeros go.
std::string plainNumber(double value, int digits = 4);

// formatQuantity's value without the trailing zeros of its number: "4.7 nF",
// "100 kΩ", "1 kHz".
std::string compactQuantity(double value, Unit unit, int digits = 4);

// A width in octaves as builders say it: "1 octave", "1/3 octave", "2/3
// octave", "1.5 octaves", "1e-17 octaves".
std::string octavesText(double octaves);

}  // namespace design::report
