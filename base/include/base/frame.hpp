#pragma once

#include <array>
#include <cstdint>

namespace base {

inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;

// One character cell: a code page 437 code and a PC text attribute
// (foreground in bits 0-3, background in bits 4-6, blink in bit 7).
struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  friend constexpr bool operator==(Cell, Cell) = default;
};

enum class CursorShape : std::uint8_t { hidden, underline, block };

// Everything the terminal has to show: the cells, the cursor, and counters of
// the events (bells, scrolls of rows 1-24) since the start, so that a renderer
// comparing two frames knows what happened in between.
struct Frame {
  std::array<Cell, screenRows * screenColumns> cells{};
  int cursorRow = 1;     // 1-25
  int cursorColumn = 1;  // 1-80
  CursorShape cursorShape = CursorShape::hidden;
  std::uint64_t bells = 0;
  std::uint64_t windowScrolls = 0;  // each one moves rows 2-24 up to rows 1-23
  std::uint64_t clears = 0;         // a whole-screen clear (all cells one attribute)

  Cell& at(int row, int column) { return cells[static_cast<std::size_t>((row - 1) * screenColumns + (column - 1))]; }
  const Cell& at(int row, int column) const {
    return cells[static_cast<std::size_t>((row - 1) * screenColumns + (column - 1))];
  }
};

}  // namespace base
