#pragma once

// A target curve or a measurement for `eq --target`: a file of frequency
// and level pairs, or a shape by name.

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "cli/text_lines.hpp"
#include "model/fit.hpp"

namespace design::cli {

// What a target file may hold: bounds that a measurement exported at a fine
// resolution stays well within.
constexpr TextBounds targetBounds{std::size_t{4} << 20, 4096, 100000};

// The points of a file: CSV with a header (the columns found by name: "f"
// or one with "freq" or "hz" in it, one with "db", "spl", "level", "gain" or "mag",
// and a "weight" if any), or numbers in columns apart by blanks, commas or
// semicolons (frequency, level, and any more, such as the phase of a Room EQ
// Wizard export, not read); lines that begin with * or # are comments.
// Frequencies increase, from above 0 Hz to 1 MHz. Throws InputError, naming
// the file and its line.
std::vector<TargetPoint> readTargetFile(std::istream& in, const std::string& name);

// The shape `text` names, as points at `frequencies` (ascending); none when
// it names no shape. flat; tilt=S, bass=S and treble=S (S dB per octave
// about 1 kHz, or S@F about F: tilt on both sides, bass rising below,
// treble above), joined by commas to add them; loudness=P: ISO 226:2003's
// equal-loudness contour at P phon against that at 80, 0 dB at 1 kHz.
// Throws InputError for a shape named with a value it cannot take.
std::optional<std::vector<TargetPoint>> shapePoints(const std::string& text, const std::vector<double>& frequencies);

}  // namespace design::cli
