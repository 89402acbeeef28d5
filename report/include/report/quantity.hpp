#pragma once

// Values as builders write them (56n, 4.7nF, 2k2, 4R7, 100k, 1kHz) and as
// this mode shows them (53.05 nF, 1.000 kHz, 56 nF).

#include <optional>
#include <string>
#include <string_view>

namespace design::report {

enum class Unit { none, hertz, farad, ohm, henry };

// A decimal number with an optional SI prefix (p n u µ m k K M G; also Meg,
// meg or MEG for mega, as SPICE writes it, m being milli), which may
// also stand for the decimal point (2k2, 4n7; R for ohms: 4R7), and an
// optional unit symbol of `unit` (Hz, F, Ω or ohm, H). Signs are read, so
// that a negative value can be refused as such. None for anything else.
std::optional<double> parseQuantity(std::string_view text, Unit unit);

// `digits` significant digits with an SI prefix and the unit's symbol:
// "53.05 nF", "1.000 kHz", "100.0 kΩ"; with two digits "56 nF".
std::string formatQuantity(double value, Unit unit, int digits = 4);

// `digits` significant digits without a prefix: "3.000", "0.7071", "12.34".
std::string formatPlain(double value, int digits = 4);

// The shortest text that reads back as the same double (for CSV and JSON).
std::string fullPrecision(double value);

// A relative error in per cent with its sign: "+2.10%", "-0.63%".
std::string formatPercent(double relative);

// "1.50000" as "1.5"; in "1.00000e+20" only the significand's zeros go.
std::string withoutTrailingZeros(const std::string& number);

// A width in octaves as builders say it: "1 octave", "1/3 octave", "2/3
// octave", "1.5 octaves", "1e-17 octaves".
std::string octavesText(double octaves);

}  // namespace design::report
