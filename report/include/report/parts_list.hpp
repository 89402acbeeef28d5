#pragma once

// A parts list, as a builder orders from it: the parts of a design grouped
// by kind, value, series and tolerance, sorted as parts lists are
// (capacitors, then resistors, then pots; each by value), with the
// quantity for a number of channels and the references each line goes to.
// It takes a plain list of parts, so that any design can feed it.

#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "report/output.hpp"
#include "report/quantity.hpp"

namespace design::report {

enum class PartKind { capacitor, resistor, potentiometer };

// One part on one channel's board.
struct ListedPart {
  std::string reference;  // "C1_3": C1 of band 3
  PartKind kind = PartKind::capacitor;
  double value = 0;                 // farads, or ohms
  std::string series;               // "E12"; empty for a value from no series
  std::optional<double> tolerance;  // relative, ±; none where not given
  // Shared by the channels, a gang on each board: the slider pots of a
  // stereo equaliser are dual-gang pots, one a band.
  bool ganged = false;
};

struct PartsLine {
  PartKind kind = PartKind::capacitor;
  double value = 0;
  std::string series;
  std::optional<double> tolerance;
  std::size_t gangs = 1;                // the channels, for parts they share
  std::vector<std::string> references;  // in natural order: C1_2 before C1_10
  std::size_t quantity = 0;             // the references times the channels, or for ganged parts once
};

struct PartsList {
  std::vector<PartsLine> lines;
  std::size_t channels = 1;
  std::size_t distinctValues = 0;  // of kind and value, whatever the series or tolerance
  std::size_t parts = 0;           // the sum of the quantities
};

// Parts with the same kind, value, series and tolerance on one line; each
// channel's board has the same references.
PartsList makePartsList(std::span<const ListedPart> parts, std::size_t channels);

// Text (a heading of `title`, aligned columns, references in runs such as
// C1_1…C1_31, and a count), CSV (one line per parts line, the references
// apart) or JSON (an object with the counts and an array of the lines).
void writePartsList(std::ostream& out, Format format, const PartsList& list, const std::string& title);

// Natural order: runs of digits compare as numbers, so C1_2 comes before C1_10.
bool naturalLess(const std::string& a, const std::string& b);

// A value as its series writes it (two digits up to E24, three above), or
// as a label shows it, for a value from no series.
std::string seriesValueText(double value, Unit unit, const std::string& series);

// "C1_1…C1_3, C1_7": runs of references that differ only in a last number
// that counts up by one.
std::string referenceRuns(const std::vector<std::string>& references);

}  // namespace design::report
