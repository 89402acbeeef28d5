// Feeds the key decoder a terminal's bytes with quiet spells, report queries
// and clears mixed in. No key is ever KeyName::none, the bytes held back never
// pass the bound, and after a final quiet of the timeout nothing is held. A
// second decoder that is also told of a quiet just short of the timeout
// between any two bytes decodes the very same keys and reports.
//
// The input is the bytes to feed, except: 0xFE n is a quiet of n milliseconds,
// 0xFD turns expecting reports on or off, 0xFC clears, 0xFB moves on to the
// next way of reporting keys (plain, modifyOtherKeys, kitty). So a seed is what a
// terminal sends, with those few bytes put in.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "protocol/key_decoder.hpp"

namespace {

using base::KeyName;
using protocol::KeyDecoder;

constexpr std::uint8_t quietByte = 0xFE;
constexpr std::uint8_t reportsByte = 0xFD;
constexpr std::uint8_t clearByte = 0xFC;
constexpr std::uint8_t keyReportsByte = 0xFB;

void require(bool holds) {
  if (!holds) std::abort();
}

constexpr auto justShort = KeyDecoder::escapeWait - std::chrono::milliseconds{1};

void check(KeyDecoder& decoder, KeyDecoder& slow) {
  require(decoder.heldBytes() <= KeyDecoder::maxHeldBytes);
  require(decoder.incomplete() == slow.incomplete());
  while (const auto key = decoder.nextKey()) {
    require(key->name != KeyName::none && key->name <= KeyName::unmappable);
    require(key->name == KeyName::character || key->code == 0);
    require(slow.nextKey() == key);
  }
  require(!slow.hasKey());
  while (const auto report = decoder.nextReport()) {
    require(report->paramCount >= 0 && report->paramCount <= 4);
    const auto other = slow.nextReport();
    require(other && other->kind == report->kind && other->params == report->params);
  }
  require(!slow.nextReport());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t eraseByte = size > 0 && data[0] % 2 == 0 ? 127 : 8;
  KeyDecoder decoder(eraseByte);
  KeyDecoder slow(eraseByte);
  bool expecting = false;
  auto reports = protocol::KeyReports::plain;
  bool lastFed = false;
  for (std::size_t i = 0; i < size; ++i) {
    const bool feeding =
        data[i] != quietByte && data[i] != reportsByte && data[i] != clearByte && data[i] != keyReportsByte;
    switch (data[i]) {
      case quietByte:
        if (i + 1 < size) {
          decoder.elapse(std::chrono::milliseconds{data[++i]});
          slow.elapse(std::chrono::milliseconds{data[i]});
        }
        break;
      case reportsByte:
        expecting = !expecting;
        decoder.expectReports(expecting);
        slow.expectReports(expecting);
        break;
      case keyReportsByte:
        reports = static_cast<protocol::KeyReports>((static_cast<int>(reports) + 1) % 3);
        decoder.setKeyReports(reports);
        slow.setKeyReports(reports);
        break;
      case clearByte:
        decoder.clear();
        slow.clear();
        require(!decoder.hasKey());
        break;
      default:
        if (lastFed) slow.elapse(justShort);
        decoder.feed(data[i]);
        slow.feed(data[i]);
        break;
    }
    lastFed = feeding;
    check(decoder, slow);
  }
  decoder.elapse(KeyDecoder::sequenceTimeout);
  slow.elapse(KeyDecoder::sequenceTimeout);
  require(!decoder.incomplete());
  require(decoder.heldBytes() == 0);
  check(decoder, slow);
  return 0;
}
