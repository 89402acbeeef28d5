#include "console/redirected_output.hpp"

#include <algorithm>
#include <array>

#include "base/cp437.hpp"

namespace console {

namespace {
// Each write to a file costs the file system a fixed share beside the bytes:
// blocks of 512 KiB take a quarter of the writes of cat's 128 KiB.
constexpr std::size_t blockSize = 512 * 1024;
// In memory the block starts small and doubles.
constexpr std::size_t memoryStart = 4 * 1024;
}  // namespace

RedirectedOutput::RedirectedOutput(base::ByteSink* sink, TranscriptEncoding encoding)
    : sink_(sink),
      utf8_(encoding == TranscriptEncoding::utf8Lf),
      block_(std::make_unique_for_overwrite<char[]>(sink != nullptr ? blockSize : memoryStart)),
      capacity_(sink != nullptr ? blockSize : memoryStart) {}

RedirectedOutput::~RedirectedOutput() {
  try {
    flush();
  } catch (const base::OutputClosed&) {
    // Nothing is left to tell: the reader has gone.
  }
}

namespace {

// The UTF-8 bytes of every code's glyph, worked out once.
struct Utf8Glyph {
  std::array<char, 3> bytes{};
  std::size_t size = 0;
};

const std::array<Utf8Glyph, 256>& utf8Glyphs() {
  static const std::array<Utf8Glyph, 256> glyphs = [] {
    std::array<Utf8Glyph, 256> table{};
    for (std::size_t code = 0; code < table.size(); ++code) {
      const std::string utf8 = base::cp437ToUtf8(static_cast<std::uint8_t>(code));
      std::copy(utf8.begin(), utf8.end(), table[code].bytes.begin());
      table[code].size = utf8.size();
    }
    return table;
  }();
  return glyphs;
}

}  // namespace

void RedirectedOutput::writeUtf8(std::string_view codes) {
  const std::array<Utf8Glyph, 256>& glyphs = utf8Glyphs();
  for (const char c : codes) {
    const Utf8Glyph& glyph = glyphs[static_cast<unsigned char>(c)];
    if (room() < glyph.size) makeRoom(glyph.size);
    std::copy_n(glyph.bytes.begin(), glyph.size, end());
    used_ += glyph.size;
    extraBytes_ += static_cast<std::ptrdiff_t>(glyph.size - 1);
  }
}

void RedirectedOutput::writeTeletype(std::string_view text) {
  if (!utf8_) return write(text);
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t lineEnd = text.find("\r\n", start);
    write(text.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start));
    if (lineEnd == std::string_view::npos) return;
    endLine();
    start = lineEnd + 2;
  }
}

void RedirectedOutput::makeRoom(std::size_t size) {
  if (sink_ != nullptr) {
    flush();
    if (size <= capacity_) return;
  }
  // Only a text larger than a whole block gets here with a sink.
  const std::size_t capacity = std::max(capacity_ * 2, used_ + size);
  auto block = std::make_unique_for_overwrite<char[]>(capacity);
  std::copy_n(block_.get(), used_, block.get());
  block_ = std::move(block);
  capacity_ = capacity;
}

void RedirectedOutput::flush() {
  if (sink_ == nullptr || used_ == 0) return;
  // What could not be written is dropped all the same, never sent twice.
  const std::size_t used = used_;
  used_ = 0;
  lineStart_ -= static_cast<std::ptrdiff_t>(used);
  sink_->writeAll({block_.get(), used});
}

}  // namespace console
