// The one UTF-8 encoder and decoder: every well-formed form both ways, and
// the forms the decoder must refuse (overlong, surrogates, past U+10FFFF,
// cut short, a lone continuation byte).
#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Step = base::Utf8Decoder::Step;

// A row drives both directions: character must encode to exactly bytes, and bytes must decode to
// character. As a std::string, bytes can hold the single NUL of the first row, which a plain C
// string would take for its end.
struct WellFormed {
  const char* name;
  std::string bytes;
  char32_t character;
};

// Rows sit on both sides of the places where the length changes (0x7F and 0x80, 0x7FF and 0x800,
// 0xFFFF and 0x10000) and of the surrogate gap. Worked through, C2 B5 carries the bits 0x02 and
// 0x35: (0x02 << 6) | 0x35 is 0xB5.
const WellFormed wellFormed[] = {
    {"nul", std::string(1, '\0'), 0x00},
    {"ASCII", "A", 0x41},
    {"last of one byte", "\x7F", 0x7F},
    {"first of two", "\xC2\x80", 0x80},
    {"micro sign", "\xC2\xB5", 0xB5},
    {"last of two", "\xDF\xBF", 0x7FF},
    {"first of three", "\xE0\xA0\x80", 0x800},
    {"box drawing", "\xE2\x94\x80", 0x2500},
    {"below the surrogates", "\xED\x9F\xBF", 0xD7FF},
    {"above the surrogates", "\xEE\x80\x80", 0xE000},
    {"last of three", "\xEF\xBF\xBF", 0xFFFF},
    {"first of four", "\xF0\x90\x80\x80", 0x10000},
    {"four after F3", "\xF3\xBF\xBF\xBF", 0xFFFFF},
    {"last of Unicode", "\xF4\x8F\xBF\xBF", 0x10FFFF},
};

TEST(Utf8, WellFormedCharactersEncodeAndDecodeBothWays) {
  for (const WellFormed& c : wellFormed) {
    SCOPED_TRACE(c.name);
    std::string encoded;
    base::appendUtf8(encoded, c.character);
    EXPECT_EQ(encoded, c.bytes);
    // The added "z" shows that reading stops at the character's own end; length must not count it.
    const std::optional<base::Utf8Character> read = base::firstUtf8Character(c.bytes + "z");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->character, c.character);
    EXPECT_EQ(read->length, c.bytes.size());
  }
}

struct IllFormed {
  const char* name;
  std::string bytes;
  std::vector<Step> steps;  // the decoder's answer to each byte
};

// E0 9F BF would carry 0x7FF, which two bytes already hold, so 9F breaks it and BF, now outside a
// character, is refused. Rows cut short end in Step::more, yet firstUtf8Character must still give
// nothing for them.
const IllFormed illFormed[] = {
    {"empty", "", {}},
    {"lone continuation", "\x80", {Step::refused}},
    {"overlong two, C0", "\xC0\x80", {Step::refused, Step::refused}},
    {"overlong two, C1", "\xC1\xBF", {Step::refused, Step::refused}},
    {"overlong three", "\xE0\x9F\xBF", {Step::more, Step::broken, Step::refused}},
    {"overlong four", "\xF0\x8F\xBF\xBF", {Step::more, Step::broken, Step::refused, Step::refused}},
    {"first surrogate", "\xED\xA0\x80", {Step::more, Step::broken, Step::refused}},
    {"last surrogate", "\xED\xBF\xBF", {Step::more, Step::broken, Step::refused}},
    {"past U+10FFFF after F4", "\xF4\x90\x80\x80", {Step::more, Step::broken, Step::refused, Step::refused}},
    {"past U+10FFFF, F5", "\xF5\x80\x80\x80", {Step::refused, Step::refused, Step::refused, Step::refused}},
    {"FF", "\xFF", {Step::refused}},
    {"two cut short", "\xC2", {Step::more}},
    {"three cut short", "\xE2\x94", {Step::more, Step::more}},
    {"four cut short", "\xF0\x90\x80", {Step::more, Step::more, Step::more}},
    {"broken by a lead byte", "\xE2\xE2", {Step::more, Step::broken}},
    {"broken by ASCII",
     "\xE2\x94"
     "A",
     {Step::more, Step::more, Step::broken}},
};

TEST(Utf8, IllFormedCharactersAreRefusedAtTheByteThatRulesThemOut) {
  for (const IllFormed& c : illFormed) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(base::firstUtf8Character(c.bytes).has_value());
    // A fresh decoder for each row, because a row cut short leaves its decoder inside a character.
    base::Utf8Decoder decoder;
    std::vector<Step> steps;
    // Where char is signed, bytes from 0x80 up are negative; the cast restores 0x80 to 0xFF.
    for (const char byte : c.bytes) steps.push_back(decoder.feed(static_cast<std::uint8_t>(byte)));
    EXPECT_EQ(steps, c.steps);
  }
}

TEST(Utf8Decoder, TheByteThatBrokeACharacterBeginsTheNext) {
  base::Utf8Decoder decoder;
  EXPECT_EQ(decoder.feed(0xE2), Step::more);
  EXPECT_TRUE(decoder.inCharacter());
  EXPECT_EQ(decoder.feed(0xC2), Step::broken);
  EXPECT_FALSE(decoder.inCharacter());
  // Step::broken did not consume C2, so the caller has to feed the same byte again to keep the
  // character it starts.
  EXPECT_EQ(decoder.feed(0xC2), Step::more);
  EXPECT_EQ(decoder.feed(0xB5), Step::done);
  EXPECT_EQ(decoder.character(), U'\u00b5');
}

TEST(Utf8Length, CountsCharactersNotBytes) {
  EXPECT_EQ(base::utf8Length(""), 0u);
  // The ohm sign takes two bytes, so these 11 bytes are 10 characters; the next text has 3 + 3 + 4
  // bytes and 3 characters.
  EXPECT_EQ(base::utf8Length("RIN 3.3 k\u03a9"), 10u);
  EXPECT_EQ(base::utf8Length("\u2500\u2500\U0001F600"), 3u);
}

}  // namespace
