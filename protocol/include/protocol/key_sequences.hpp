#pragma once

// The tables of the key decoder: which escape sequence is which key, and
// which is a terminal's answer, for every terminal the decoder knows. The
// state machine that cuts the input into sequences is KeyDecoder's.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/key.hpp"
#include "protocol/key_decoder.hpp"

namespace protocol {

// How a sequence began: Esc [, Esc O, or the Linux console's Esc [ [.
enum class SequenceForm : std::uint8_t { csi, ss3, linuxConsole };

// The bytes between a sequence's introducer and its final byte: an optional
// private marker, fields separated by ';' with parts separated by ':' (empty
// ones read as 0), and at most one intermediate byte at the end.
struct SequenceParameters {
  static constexpr int keptFields = 4;
  static constexpr int keptParts = 3;

  std::uint8_t marker = 0;
  std::uint8_t intermediate = 0;
  std::array<std::array<int, keptParts>, keptFields> fields{};
  int count = 0;  // fields given, also those beyond the kept ones
  bool valid = true;

  constexpr int at(int field, int part = 0) const {
    return field < std::min(count, keptFields) ? fields[static_cast<std::size_t>(field)][static_cast<std::size_t>(part)]
                                               : 0;
  }
};

SequenceParameters parametersOf(std::string_view body);

// The key a finished sequence stands for; nullopt for none.
std::optional<base::Key> sequenceKey(SequenceForm form, const SequenceParameters& p, char final, KeyReports reports);
// The terminal's answer a finished sequence is; nullopt for none.
std::optional<TerminalReport> reportOf(SequenceForm form, const SequenceParameters& p, char final);
// The cursor style's answer (DECRQSS), from the bytes after Esc P.
std::optional<TerminalReport> deviceStringReport(std::string_view body);
// The cursor colour's answer (OSC 12), from the bytes after Esc ].
std::optional<TerminalReport> commandStringReport(std::string_view body);

}  // namespace protocol
