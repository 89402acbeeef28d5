/*
 * Feeds byte strings to KeyDecoder and checks the keys and terminal reports that come out. Time is
 * simulated: the decoder holds an unfinished sequence until elapse tells it how long the line has
 * been quiet, so nothing here sleeps. The tables of keys run through checkCases, which decodes
 * each row in one read and again byte by byte, and demands the same keys both times. Modes such as
 * setKeyReports, expectReports and setLineFeedIsEnter are set before feed, since they decide what
 * the bytes mean. Keys and reports are then taken out separately, with nextKey and nextReport, and
 * the later tests also look at the state between feeds: what is held, how much quiet is left, and
 * what clear or overlong input leaves behind.
 */
#include "protocol/key_decoder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Readable keys in failure messages.
void PrintTo(const Key& k, std::ostream* out) {
  *out << "{name " << static_cast<int>(k.name) << " code " << static_cast<int>(k.code) << (k.ctrl ? " ctrl" : "")
       << (k.alt ? " alt" : "") << (k.shift ? " shift" : "") << "}";
}

}  // namespace base

namespace {

using namespace std::literals;
using base::Key;
using base::KeyName;
using protocol::KeyDecoder;
using protocol::TerminalReport;

using protocol::KeyReports;
using std::chrono::milliseconds;

// Long enough for anything held to settle.
constexpr auto timeout = KeyDecoder::sequenceTimeout;
// Short enough to keep any sequence going, a lone Esc included.
constexpr auto justBefore = KeyDecoder::escapeWait - milliseconds{1};

// Codes above 127 are not Unicode values but those of code page 437: e acute is U+00E9 and is
// expected as 0x82, the horizontal box line U+2500 as 0xC4.
constexpr Key ch(std::uint8_t code) { return Key::character(code); }
// The character keeps its own code and Alt is a flag beside it, so Ctrl+Alt+A is altCh(1): Ctrl
// has gone into the code, Alt has not.
constexpr Key altCh(std::uint8_t code) { return Key::character(code, true); }
constexpr Key plain(KeyName n) { return Key::named(n); }
// Key::named takes its flags in the order ctrl, alt, shift. They are all bools, so a swapped pair
// would still compile and change what every table below expects.
constexpr Key shift(KeyName n) { return Key::named(n, false, false, true); }
constexpr Key alt(KeyName n) { return Key::named(n, false, true); }
constexpr Key altShift(KeyName n) { return Key::named(n, false, true, true); }
constexpr Key ctrl(KeyName n) { return Key::named(n, true); }
constexpr Key ctrlShift(KeyName n) { return Key::named(n, true, false, true); }
constexpr Key ctrlAlt(KeyName n) { return Key::named(n, true, true); }
constexpr Key ctrlAltShift(KeyName n) { return Key::named(n, true, true, true); }
// Stands for input that has no character code: a valid character such as the euro sign, or broken
// UTF-8. A character cut short gives one of these for all its bytes ("\xe2\x94" gives one), while
// a form that is wrong in itself gives one for each byte ("\xc0\x80" gives two).
constexpr Key unmappable = Key::named(KeyName::unmappable);

// Empties the decoder's queue, oldest key first. nextKey removes what it returns, so a second call
// in the same test sees only the keys decoded since the first.
std::vector<Key> takeKeys(KeyDecoder& decoder) {
  std::vector<Key> keys;
  while (auto key = decoder.nextKey()) keys.push_back(*key);
  return keys;
}

// All bytes at once, then the quiet that settles whatever is held.
std::vector<Key> decodeAtOnce(std::string_view bytes, std::uint8_t eraseByte, KeyReports reports) {
  // A new decoder for each row, so that nothing held or queued by one row can reach the next.
  KeyDecoder decoder(eraseByte);
  // Must come before feed: the same bytes mean different keys in different modes, as "\033[P" is
  // Del in one table and F1 in another.
  decoder.setKeyReports(reports);
  decoder.feed(bytes);
  // Without this quiet a lone Esc, a half-read character or "\033[" would still be held, and its
  // key would be missing from the result.
  decoder.elapse(timeout);
  // The row must leave nothing behind: after the full timeout even a sequence without its end has
  // been turned into keys or dropped.
  EXPECT_FALSE(decoder.incomplete());
  return takeKeys(decoder);
}

// One byte at a time, each a little less than the timeout after the last.
std::vector<Key> decodeSlowly(std::string_view bytes, std::uint8_t eraseByte, KeyReports reports) {
  KeyDecoder decoder(eraseByte);
  decoder.setKeyReports(reports);
  for (const char c : bytes) {
    // The cast selects the overload for a single byte and keeps bytes from 0x80 up, such as 0xe2,
    // from arriving as negative numbers where char is signed.
    decoder.feed(static_cast<std::uint8_t>(c));
    // One millisecond short of escapeWait, the shorter of the two waits, so the pause settles
    // nothing by itself. It also proves that each new byte restarts the quiet: over a long
    // sequence these pauses add up to far more than one escapeWait.
    decoder.elapse(justBefore);
  }
  // The pause after the last byte was too short to settle it, so rows that end in an unfinished
  // sequence need this one as well.
  decoder.elapse(timeout);
  EXPECT_FALSE(decoder.incomplete());
  return takeKeys(decoder);
}

// The keys of a table row, up to the first KeyName::none.
template <std::size_t n>
std::vector<Key> keysOf(const std::array<Key, n>& keys) {
  // Entries a row leaves out are value-initialised, and the tables rely on that giving
  // KeyName::none. Every such entry is skipped: {ch('a')} fills one slot of six and yields one
  // key, and {} yields an empty list.
  std::vector<Key> given;
  for (const Key& k : keys)
    if (k.name != KeyName::none) given.push_back(k);
  return given;
}

// One row of a key table: the bytes a terminal sends and the keys they must give. Since checkCases
// also feeds them slowly, a row suits only input whose meaning does not depend on its timing; the
// rest belongs in escapeTimings.
struct Case {
  std::string_view what;
  // A view made from a plain literal ends at the first NUL, so a row with a zero byte needs the sv
  // suffix, as "\0"sv for Ctrl+2 has. Without it the row would feed nothing.
  std::string_view bytes;
  // An empty list is a check of its own: the bytes must be swallowed without giving any key. A row
  // that expects more than six keys needs a larger array here.
  std::array<Key, 6> keys;  // up to the first KeyName::none
};

// The tables differ in length and so in type, which is why the parameter is auto. A failure names
// its row and whether the bytes came at once or one by one; the checks are EXPECT, so the
// remaining rows still run.
void checkCases(const auto& cases, std::uint8_t eraseByte, KeyReports reports = KeyReports::plain) {
  for (const Case& c : cases) {
    // Both ways of feeding are compared with this one list, so a difference between them shows up
    // even when one of the two is right.
    const std::vector<Key> expected = keysOf(c.keys);
    const auto atOnce = decodeAtOnce(c.bytes, eraseByte, reports);
    EXPECT_EQ(atOnce, expected) << c.what;
    const auto slowly = decodeSlowly(c.bytes, eraseByte, reports);
    EXPECT_EQ(slowly, expected) << c.what << " (byte by byte)";
  }
}

// Modifiers come as 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4, Meta 8. So "\033[1;5D" is 5 - 1
// = 4, Ctrl+Left; 8 gives 7, all of Ctrl, Alt and Shift; 9 gives 8, Meta, which is read as Alt.
// Kitty adds Num Lock as 128, so 133 is 1 + 4 + 128, plain Ctrl. Ctrl with a letter becomes its
// control code, c (99) giving 3, but Ctrl with Enter, Tab or Backspace stays a named key with the
// flag.
constexpr std::array keyCases{
    // Plain bytes.
    Case{"a letter", "a", {ch('a')}},
    Case{"Enter is code 13", "\r", {ch(13)}},
    Case{"line feed", "\n", {ch(10)}},
    Case{"Tab is code 9", "\t", {ch(9)}},
    Case{"Ctrl+C", "\x03", {ch(3)}},
    Case{"Ctrl+2", "\0"sv, {ch(0)}},
    Case{"the erase byte is Backspace", "\x7f", {plain(KeyName::backspace)}},
    Case{"^H stays code 8", "\x08", {ch(8)}},
    Case{"keys in a row", "1.5\r", {ch('1'), ch('.'), ch('5'), ch(13)}},

    // xterm and its followers: cursor keys, normal and application mode, modifiers.
    Case{"Up", "\033[A", {plain(KeyName::up)}},
    Case{"Down", "\033[B", {plain(KeyName::down)}},
    Case{"Right", "\033[C", {plain(KeyName::right)}},
    Case{"Left", "\033[D", {plain(KeyName::left)}},
    Case{"application Up", "\033OA", {plain(KeyName::up)}},
    Case{"application Left", "\033OD", {plain(KeyName::left)}},
    Case{"Shift+Up", "\033[1;2A", {shift(KeyName::up)}},
    Case{"Alt+Down", "\033[1;3B", {alt(KeyName::down)}},
    Case{"Alt+Shift+Left", "\033[1;4D", {altShift(KeyName::left)}},
    Case{"Ctrl+Left", "\033[1;5D", {ctrl(KeyName::left)}},
    Case{"Ctrl+Right", "\033[1;5C", {ctrl(KeyName::right)}},
    Case{"Ctrl+Shift+Right", "\033[1;6C", {ctrlShift(KeyName::right)}},
    Case{"Ctrl+Alt+Up", "\033[1;7A", {ctrlAlt(KeyName::up)}},
    Case{"Ctrl+Alt+Shift+Down", "\033[1;8B", {ctrlAltShift(KeyName::down)}},
    Case{"Meta+Up reads as Alt", "\033[1;9A", {alt(KeyName::up)}},
    Case{"empty first parameter", "\033[;5D", {ctrl(KeyName::left)}},
    Case{"old xterm: modifier after SS3", "\033O5D", {ctrl(KeyName::left)}},

    // Home and End in their several forms.
    Case{"Home CSI H", "\033[H", {plain(KeyName::home)}},
    Case{"End CSI F", "\033[F", {plain(KeyName::end)}},
    Case{"Home SS3 H", "\033OH", {plain(KeyName::home)}},
    Case{"End SS3 F", "\033OF", {plain(KeyName::end)}},
    Case{"Ctrl+Home", "\033[1;5H", {ctrl(KeyName::home)}},
    Case{"Ctrl+End", "\033[1;5F", {ctrl(KeyName::end)}},
    Case{"Home 1~ (Linux console, screen, tmux)", "\033[1~", {plain(KeyName::home)}},
    Case{"End 4~", "\033[4~", {plain(KeyName::end)}},
    Case{"Ctrl+End 4;5~", "\033[4;5~", {ctrl(KeyName::end)}},

    // The editing keys.
    Case{"Insert", "\033[2~", {plain(KeyName::insert)}},
    Case{"Delete", "\033[3~", {plain(KeyName::del)}},
    Case{"PgUp", "\033[5~", {plain(KeyName::pageUp)}},
    Case{"PgDn", "\033[6~", {plain(KeyName::pageDown)}},
    Case{"Ctrl+PgUp", "\033[5;5~", {ctrl(KeyName::pageUp)}},
    Case{"Ctrl+PgDn", "\033[6;5~", {ctrl(KeyName::pageDown)}},
    Case{"Shift+Delete", "\033[3;2~", {shift(KeyName::del)}},
    Case{"Alt+Insert", "\033[2;3~", {alt(KeyName::insert)}},

    // Function keys.
    Case{"F1 SS3", "\033OP", {plain(KeyName::f1)}},
    Case{"F2 SS3", "\033OQ", {plain(KeyName::f2)}},
    Case{"F3 SS3", "\033OR", {plain(KeyName::f3)}},
    Case{"F4 SS3", "\033OS", {plain(KeyName::f4)}},
    Case{"Shift+F1", "\033[1;2P", {shift(KeyName::f1)}},
    Case{"Ctrl+F3 in xterm's old form", "\033[1;5R", {ctrl(KeyName::f3)}},
    Case{"Alt+F4", "\033[1;3S", {alt(KeyName::f4)}},
    Case{"F1 11~", "\033[11~", {plain(KeyName::f1)}},
    Case{"F3 13~ (also kitty)", "\033[13~", {plain(KeyName::f3)}},
    Case{"F4 14~", "\033[14~", {plain(KeyName::f4)}},
    Case{"F5", "\033[15~", {plain(KeyName::f5)}},
    Case{"F6", "\033[17~", {plain(KeyName::f6)}},
    Case{"F7", "\033[18~", {plain(KeyName::f7)}},
    Case{"F8", "\033[19~", {plain(KeyName::f8)}},
    Case{"F9", "\033[20~", {plain(KeyName::f9)}},
    Case{"F10", "\033[21~", {plain(KeyName::f10)}},
    Case{"F11", "\033[23~", {plain(KeyName::f11)}},
    Case{"F12", "\033[24~", {plain(KeyName::f12)}},
    Case{"Ctrl+F5", "\033[15;5~", {ctrl(KeyName::f5)}},
    Case{"Shift+F12", "\033[24;2~", {shift(KeyName::f12)}},
    Case{"Linux console F1", "\033[[A", {plain(KeyName::f1)}},
    Case{"Linux console F3", "\033[[C", {plain(KeyName::f3)}},
    Case{"Linux console F5", "\033[[E", {plain(KeyName::f5)}},
    Case{"Shift+Tab", "\033[Z", {shift(KeyName::tab)}},

    // rxvt.
    Case{"rxvt Home", "\033[7~", {plain(KeyName::home)}},
    Case{"rxvt End", "\033[8~", {plain(KeyName::end)}},
    Case{"rxvt Ctrl+Home", "\033[7^", {ctrl(KeyName::home)}},
    Case{"rxvt Ctrl+End", "\033[8^", {ctrl(KeyName::end)}},
    Case{"rxvt Shift+Home", "\033[7$", {shift(KeyName::home)}},
    Case{"rxvt Ctrl+Shift+End", "\033[8@", {ctrlShift(KeyName::end)}},
    Case{"rxvt Ctrl+PgUp", "\033[5^", {ctrl(KeyName::pageUp)}},
    Case{"rxvt Shift+Delete", "\033[3$", {shift(KeyName::del)}},
    Case{"rxvt Ctrl+Left", "\033Od", {ctrl(KeyName::left)}},
    Case{"rxvt Ctrl+Right", "\033Oc", {ctrl(KeyName::right)}},
    Case{"rxvt Shift+Up", "\033[a", {shift(KeyName::up)}},
    Case{"rxvt Shift+Left", "\033[d", {shift(KeyName::left)}},
    Case{"rxvt Alt+Up", "\033\033[A", {alt(KeyName::up)}},
    Case{"rxvt Alt+Ctrl+Left", "\033\033Od", {ctrlAlt(KeyName::left)}},
    Case{"rxvt Ctrl+F1", "\033[11^", {ctrl(KeyName::f1)}},
    Case{"rxvt Shift+F3", "\033[25~", {shift(KeyName::f3)}},
    Case{"rxvt Shift+F10", "\033[34~", {shift(KeyName::f10)}},
    Case{"rxvt Shift+F12", "\033[24$", {shift(KeyName::f12)}},
    Case{"rxvt Ctrl+Shift+F12", "\033[24@", {ctrlShift(KeyName::f12)}},

    // The keypad in application mode.
    Case{"keypad Enter", "\033OM", {ch(13)}},
    Case{"keypad 0", "\033Op", {ch('0')}},
    Case{"keypad 9", "\033Oy", {ch('9')}},
    Case{"keypad +", "\033Ok", {ch('+')}},
    Case{"keypad .", "\033On", {ch('.')}},

    // Alt as an Esc prefix.
    Case{"Alt+x", "\033x", {altCh('x')}},
    Case{"Alt+A", "\033A", {altCh('A')}},
    Case{"Ctrl+Alt+A", "\033\x01", {altCh(1)}},
    Case{"Alt+Backspace", "\033\x7f", {alt(KeyName::backspace)}},
    Case{"Alt+Enter", "\033\r", {altCh(13)}},
    Case{"Alt+e acute", "\033\xc3\xa9", {altCh(0x82)}},
    Case{"Alt with an invalid byte", "\033\xff", {unmappable}},
    Case{"lone Esc", "\033", {plain(KeyName::escape)}},
    Case{"Esc Esc is Alt+Esc", "\033\033", {alt(KeyName::escape)}},
    Case{"Esc Esc x", "\033\033x", {alt(KeyName::escape), ch('x')}},
    Case{"Esc Esc Esc", "\033\033\033", {alt(KeyName::escape), plain(KeyName::escape)}},
    Case{"Alt+Ctrl+Right after Esc", "\033\033[1;5C", {ctrlAlt(KeyName::right)}},
    Case{"Alt+[ alone", "\033[", {altCh('[')}},
    Case{"Alt+O alone", "\033O", {altCh('O')}},
    Case{"Esc Esc [ alone", "\033\033[", {alt(KeyName::escape), ch('[')}},
    Case{"Alt+[ then Enter", "\033[\r", {altCh('['), ch(13)}},

    // kitty's keyboard protocol.
    Case{"kitty Esc", "\033[27u", {plain(KeyName::escape)}},
    Case{"kitty Alt+Esc", "\033[27;3u", {alt(KeyName::escape)}},
    Case{"kitty Ctrl+Enter", "\033[13;5u", {ctrl(KeyName::enter)}},
    Case{"kitty Shift+Enter", "\033[13;2u", {shift(KeyName::enter)}},
    Case{"kitty Enter unmodified", "\033[13u", {ch(13)}},
    Case{"kitty Ctrl+Backspace", "\033[127;5u", {ctrl(KeyName::backspace)}},
    Case{"kitty Backspace", "\033[127u", {plain(KeyName::backspace)}},
    Case{"kitty Ctrl+c is code 3", "\033[99;5u", {ch(3)}},
    Case{"kitty Ctrl+Shift+a is code 1", "\033[97;6u", {ch(1)}},
    Case{"kitty Ctrl+Alt+c", "\033[99;7u", {altCh(3)}},
    Case{"kitty Ctrl+[ is code 27", "\033[91;5u", {ch(27)}},
    Case{"kitty Ctrl+Space", "\033[32;5u", {ch(0)}},
    Case{"kitty Ctrl+1 types 1", "\033[49;5u", {ch('1')}},
    Case{"kitty Alt+a", "\033[97;3u", {altCh('a')}},
    Case{"kitty Alt+Shift+a", "\033[97;4u", {altCh('A')}},
    Case{"kitty Alt+Shift+1 with its shifted key", "\033[49:33;4u", {altCh('!')}},
    Case{"kitty Alt+e acute", "\033[233;3u", {altCh(0x82)}},
    Case{"kitty Alt+euro", "\033[8364;3u", {unmappable}},
    Case{"kitty Shift+Tab", "\033[9;2u", {shift(KeyName::tab)}},
    Case{"kitty Ctrl+Tab", "\033[9;5u", {ctrl(KeyName::tab)}},
    Case{"kitty Num Lock changes nothing", "\033[99;133u", {ch(3)}},
    Case{"kitty press event", "\033[99;5:1u", {ch(3)}},
    Case{"kitty release event", "\033[99;5:3u", {}},
    Case{"kitty keypad 0", "\033[57399u", {ch('0')}},
    Case{"kitty keypad 9", "\033[57408u", {ch('9')}},
    Case{"kitty keypad Enter", "\033[57414u", {ch(13)}},
    Case{"kitty keypad Ctrl+Enter", "\033[57414;5u", {ctrl(KeyName::enter)}},
    Case{"kitty keypad Left", "\033[57417u", {plain(KeyName::left)}},
    Case{"kitty keypad Delete", "\033[57426u", {plain(KeyName::del)}},
    Case{"kitty Ctrl+PrintScreen", "\033[57361;5u", {ctrl(KeyName::printScreen)}},
    Case{"kitty Ctrl+Pause is Ctrl+Break", "\033[57362;5u", {ctrl(KeyName::breakKey)}},
    Case{"kitty Pause alone", "\033[57362u", {}},
    Case{"kitty F13", "\033[57376u", {}},
    Case{"kitty Caps Lock key", "\033[57358u", {}},

    // xterm's modifyOtherKeys.
    Case{"modifyOtherKeys Ctrl+Enter", "\033[27;5;13~", {ctrl(KeyName::enter)}},
    Case{"modifyOtherKeys Ctrl+c", "\033[27;5;99~", {ch(3)}},
    Case{"modifyOtherKeys Shift+Tab", "\033[27;2;9~", {shift(KeyName::tab)}},
    Case{"modifyOtherKeys Ctrl+Backspace", "\033[27;5;127~", {ctrl(KeyName::backspace)}},
    Case{"modifyOtherKeys Ctrl+Backspace as ^H", "\033[27;5;8~", {ctrl(KeyName::backspace)}},
    Case{"modifyOtherKeys Alt+a", "\033[27;3;97~", {altCh('a')}},
    Case{"modifyOtherKeys Ctrl+Shift+A", "\033[27;6;65~", {ch(1)}},

    // UTF-8.
    Case{"e acute", "\xc3\xa9", {ch(0x82)}},
    Case{"box drawing line", "\xe2\x94\x80", {ch(0xC4)}},
    Case{"no-break space", "\xc2\xa0", {ch(0xFF)}},
    Case{"euro sign", "\xe2\x82\xac", {unmappable}},
    Case{"emoji", "\xf0\x9f\x98\x80", {unmappable}},
    Case{"invalid byte", "\xff", {unmappable}},
    Case{"stray continuation byte", "\x80", {unmappable}},
    Case{"cut short by a letter",
         "\xc3"
         "a",
         {unmappable, ch('a')}},
    Case{"cut short by Enter", "\xe2\x94\r", {unmappable, ch(13)}},
    Case{"cut short by a lead byte", "\xe2\x94\xc3\xa9", {unmappable, ch(0x82)}},
    Case{"cut short by Esc", "\xc3\033[A", {unmappable, plain(KeyName::up)}},
    Case{"cut short at the end", "\xe2\x94", {unmappable}},
    Case{"overlong form", "\xc0\x80", {unmappable, unmappable}},
    Case{"surrogate", "\xed\xa0\x80", {unmappable, unmappable, unmappable}},
    Case{"beyond U+10FFFF", "\xf4\x90\x80\x80", {unmappable, unmappable, unmappable, unmappable}},

    // Unknown and malformed sequences: dropped, the bytes after them kept.
    Case{"unknown final", "\033[99Xa", {ch('a')}},
    Case{"unknown number", "\033[99~", {}},
    Case{"too many parameters", "\033[1;2;3A", {}},
    Case{"letter form with a row", "\033[24;80R", {}},
    Case{"private marker outside a query", "\033[?1;2c", {}},
    Case{"modifyOtherKeys answer outside a query", "\033[>4;1m", {}},
    Case{"kitty flags outside a query", "\033[?1u", {}},
    Case{"intermediate byte", "\033[2 q", {}},
    Case{"two intermediates", "\033[1;2$$y", {}},
    Case{"marker in the middle", "\033[1?A", {}},
    Case{"SS3 with three parameters", "\033O1;2;3P", {}},
    Case{"unknown Linux console key", "\033[[Z", {}},
    Case{"rxvt suffix with two numbers", "\033[7;5^", {}},
    Case{"focus report", "\033[I", {}},
    Case{"given up at a control byte", "\033[1;5\r", {ch(13)}},
    Case{"given up at Esc", "\033[1;5\033[B", {plain(KeyName::down)}},
    Case{"given up at a high byte", "\033[1\xc3\xa9", {ch(0x82)}},
    Case{"cut short at the end", "\033[1;5", {}},
    Case{"SS3 given up at a letter parameter", "\033O\x01", {altCh('O'), ch(1)}},

    // Bracketed paste: text comes through, editing keys do not.
    Case{"paste", "\033[200~12\r3\033[201~", {ch('1'), ch('2'), ch(13), ch('3')}},
    Case{"paste keeps Tab and line feed", "\033[200~\t\n\033[201~", {ch(9), ch(10)}},
    Case{"paste drops control bytes", "\033[200~a\x03\x7f\x08\033b\033[201~", {ch('a')}},
    Case{"paste drops sequences", "\033[200~a\033[Ab\033[1;5Dc\033[201~", {ch('a'), ch('b'), ch('c')}},
    Case{"paste of UTF-8", "\033[200~\xc3\xa9\xe2\x82\xac\033[201~", {ch(0x82), unmappable}},
    Case{"after the paste keys again", "\033[200~a\033[201~\x03\033[A", {ch('a'), ch(3), plain(KeyName::up)}},
    Case{"paste end alone", "\033[201~", {}},
};

// The erase byte is 127 here, so "\x7f" must be Backspace while "\x08" stays code 8. Reports are
// not expected, so "\033[1;5R" is read as Ctrl+F3 and not as a cursor position, and answers such
// as "\033[?1u" must vanish without a key.
TEST(KeyDecoder, DecodesTheKeysOfEveryTerminalFamily) { checkCases(keyCases, 127); }

// What each terminal was seen to send under Xvfb (XTerm 379, rxvt-unicode
// 9.30, st 0.9, kitty 0.26, alacritty 0.11, mlterm 3.9, VTE 0.70 in
// lxterminal, and tmux 3.3a and GNU screen 4.09 in XTerm), with the keypad
// and the cursor keys in normal mode and in application mode. The keypad's
// digits are those of Num Lock on.
constexpr std::array terminalCases{
    // st: with the keypad in normal mode, some editing keys are screen commands.
    Case{"st normal: Ins", "\033[4h", {plain(KeyName::insert)}},
    Case{"st normal: Del", "\033[P", {plain(KeyName::del)}},
    Case{"st normal: Ctrl+End", "\033[J", {ctrl(KeyName::end)}},
    Case{"st normal: Ctrl+Ins", "\033[L", {ctrl(KeyName::insert)}},
    Case{"st normal: Ctrl+Del", "\033[M", {ctrl(KeyName::del)}},
    Case{"st normal: Shift+Ins", "\033[4l", {shift(KeyName::insert)}},
    Case{"st normal: Shift+Del", "\033[2K", {shift(KeyName::del)}},
    Case{"st normal: Shift+End", "\033[K", {shift(KeyName::end)}},
    Case{"st normal: Shift+Home", "\033[2J", {shift(KeyName::home)}},
    Case{"st normal: Home (also Ctrl+Home)", "\033[H", {plain(KeyName::home)}},
    Case{"st normal: End", "\033[4~", {plain(KeyName::end)}},
    Case{"st normal: Alt+a", "\033a", {altCh('a')}},
    Case{"st application: Ins", "\033[2~", {plain(KeyName::insert)}},
    Case{"st application: Del", "\033[3~", {plain(KeyName::del)}},
    Case{"st application: Ctrl+End", "\033[1;5F", {ctrl(KeyName::end)}},
    Case{"st application: Home (also Ctrl+Home)", "\033[1~", {plain(KeyName::home)}},
    Case{"st application: Ctrl+Ins", "\033[2;5~", {ctrl(KeyName::insert)}},
    Case{"st application: Up", "\033OA", {plain(KeyName::up)}},
    Case{"st application: keypad Up with Num Lock off is the keypad's 8", "\033Ox", {ch('8')}},
    // XTerm: the same editing keys in both modes; Alt as an Esc prefix once
    // metaSendsEscape is set, in its own reports under modifyOtherKeys 2.
    Case{"XTerm normal: Home", "\033[H", {plain(KeyName::home)}},
    Case{"XTerm normal: End", "\033[F", {plain(KeyName::end)}},
    Case{"XTerm normal: Ctrl+Home", "\033[1;5H", {ctrl(KeyName::home)}},
    Case{"XTerm normal: Ctrl+Del", "\033[3;5~", {ctrl(KeyName::del)}},
    Case{"XTerm application: Home", "\033OH", {plain(KeyName::home)}},
    Case{"XTerm application: End", "\033OF", {plain(KeyName::end)}},
    Case{"XTerm application: keypad Enter", "\033OM", {ch(13)}},
    Case{"XTerm metaSendsEscape: Alt+8", "\0338", {altCh('8')}},
    Case{"XTerm metaSendsEscape: Ctrl+Alt+a", "\033\x01", {altCh(1)}},
    Case{"XTerm without metaSendsEscape: Alt+a is an accented letter", "\xc3\xa1", {ch(0xA0)}},
    Case{"XTerm modifyOtherKeys 2: Alt+a", "\033[27;3;97~", {altCh('a')}},
    Case{"XTerm modifyOtherKeys 2: Alt+8", "\033[27;3;56~", {altCh('8')}},
    Case{"XTerm modifyOtherKeys 2: Alt+Shift+a", "\033[27;4;65~", {altCh('A')}},
    Case{"XTerm modifyOtherKeys 2: Ctrl+Alt+a", "\033[27;7;97~", {altCh(1)}},
    Case{"XTerm modifyOtherKeys 2: Alt+-", "\033[27;3;45~", {altCh('-')}},
    Case{"XTerm modifyOtherKeys 2: Alt+Esc", "\033[27;3;27~", {alt(KeyName::escape)}},
    Case{"XTerm modifyOtherKeys 2: Alt+Backspace", "\033[27;3;127~", {alt(KeyName::backspace)}},
    Case{"XTerm modifyOtherKeys 2: Shift+a", "\033[27;2;65~", {ch('A')}},
    Case{"XTerm modifyOtherKeys 2: Shift+Space", "\033[27;2;32~", {ch(' ')}},
    Case{"XTerm modifyOtherKeys 2: Ctrl+Space", "\033[27;5;32~", {ch(0)}},
    Case{"XTerm modifyOtherKeys 2: Ctrl+a", "\033[27;5;97~", {ch(1)}},
    Case{"XTerm modifyOtherKeys 2: Ctrl+c", "\033[27;5;99~", {ch(3)}},
    Case{"XTerm modifyOtherKeys 2: Ctrl+i is Tab's code", "\033[27;5;105~", {ch(9)}},
    Case{"XTerm modifyOtherKeys 2: Ctrl+m is Enter's code", "\033[27;5;109~", {ch(13)}},
    Case{"XTerm modifyOtherKeys 2: Ctrl+[ is Esc's code", "\033[27;5;91~", {ch(27)}},
    Case{"XTerm modifyOtherKeys 2: Ctrl+@", "\033[27;6;64~", {ch(0)}},
    Case{"XTerm modifyOtherKeys 2: Ctrl+6", "\033[27;5;54~", {ch(30)}},
    Case{"XTerm modifyOtherKeys 2: Ctrl+-", "\033[27;5;45~", {ch(31)}},
    Case{"XTerm modifyOtherKeys 2: Ctrl+]", "\033[27;5;93~", {ch(29)}},
    Case{"XTerm modifyOtherKeys 2: Ctrl+\\", "\033[27;5;92~", {ch(28)}},
    Case{"XTerm modifyOtherKeys 2: Ctrl+Tab", "\033[27;5;9~", {ctrl(KeyName::tab)}},
    // rxvt-unicode: the same in both modes but for the cursor keys.
    Case{"rxvt-unicode: Home", "\033[7~", {plain(KeyName::home)}},
    Case{"rxvt-unicode: Ctrl+End", "\033[8^", {ctrl(KeyName::end)}},
    Case{"rxvt-unicode: Ctrl+Ins", "\033[2^", {ctrl(KeyName::insert)}},
    Case{"rxvt-unicode: Ctrl+Del", "\033[3^", {ctrl(KeyName::del)}},
    Case{"rxvt-unicode: Ctrl+Left", "\033Od", {ctrl(KeyName::left)}},
    Case{"rxvt-unicode: Ctrl+Up", "\033Oa", {ctrl(KeyName::up)}},
    Case{"rxvt-unicode: F1", "\033[11~", {plain(KeyName::f1)}},
    Case{"rxvt-unicode application: Up", "\033OA", {plain(KeyName::up)}},
    Case{"rxvt-unicode application: keypad Enter", "\033OM", {ch(13)}},
    Case{"rxvt-unicode application: keypad Del with Num Lock off is the keypad's .", "\033On", {ch('.')}},
    // mlterm and VTE: xterm's keys; in application mode the keypad's operators too.
    Case{"mlterm application: keypad +", "\033Ok", {ch('+')}},
    Case{"mlterm application: keypad Ins with Num Lock off is the keypad's 0", "\033Op", {ch('0')}},
    Case{"VTE application: keypad Enter", "\033OM", {ch(13)}},
    Case{"VTE: Ctrl+End", "\033[1;5F", {ctrl(KeyName::end)}},
    // alacritty: xterm's keys, but the keypad's Enter sends a line feed (Ctrl+J).
    Case{"alacritty: keypad Enter", "\n", {ch(10)}},
    // tmux and GNU screen, the same in both modes but for the cursor keys.
    Case{"tmux, screen: Home", "\033[1~", {plain(KeyName::home)}},
    Case{"tmux, screen: End", "\033[4~", {plain(KeyName::end)}},
    Case{"tmux, screen: Ctrl+End", "\033[1;5F", {ctrl(KeyName::end)}},
    Case{"tmux, screen: Ctrl+Ins", "\033[2;5~", {ctrl(KeyName::insert)}},
    Case{"tmux, screen application: Up", "\033OA", {plain(KeyName::up)}},
    Case{"tmux, screen: F5", "\033[15~", {plain(KeyName::f5)}},
};

// The table runs with the same settings as keyCases, so no row may contradict a row there: one
// decoder serves all these terminals without being told which it faces. The line feed of
// alacritty's keypad Enter therefore stays code 10 here; it becomes Enter only after
// setLineFeedIsEnter.
TEST(KeyDecoder, DecodesWhatEachTerminalSendsInEitherKeypadMode) { checkCases(terminalCases, 127); }

// kitty's flags turn st's Del into kitty's F1; with them every key comes as
// a report, Num Lock's bit among the modifiers.
constexpr std::array kittyFlagCases{
    Case{"F1", "\033[P", {plain(KeyName::f1)}},
    Case{"F2", "\033[Q", {plain(KeyName::f2)}},
    Case{"F3 as kitty 0.26 sends it", "\033[R", {plain(KeyName::f3)}},
    Case{"F4", "\033[S", {plain(KeyName::f4)}},
    Case{"Ins", "\033[2~", {plain(KeyName::insert)}},
    Case{"Del", "\033[3~", {plain(KeyName::del)}},
    Case{"Esc", "\033[27u", {plain(KeyName::escape)}},
    Case{"Alt+a", "\033[97;3u", {altCh('a')}},
    Case{"Ctrl+End with Num Lock", "\033[1;133F", {ctrl(KeyName::end)}},
    Case{"Home with Num Lock", "\033[1;129H", {plain(KeyName::home)}},
    Case{"Ctrl+c with Num Lock", "\033[99;133u", {ch(3)}},
    Case{"keypad Enter with Num Lock", "\033[57414;129u", {ch(13)}},
    // An Esc byte is never Alt here: what follows it is a key of its own.
    Case{"Esc byte and a digit", "\0338", {plain(KeyName::escape), ch('8')}},
    Case{"Esc byte and Esc byte", "\033\033", {plain(KeyName::escape), plain(KeyName::escape)}},
};

// Num Lock must drop out of the modifiers: 129 - 1 is 128, Num Lock alone, so "\033[1;129H" is
// plain Home, and 133 - 1 is 128 + 4, so "\033[1;133F" is Ctrl+End. "\033[P" is F1 here, where
// terminalCases expects Del from the same bytes.
TEST(KeyDecoder, KittyFlagsHaveTheirOwnKeys) { checkCases(kittyFlagCases, 127, KeyReports::kitty); }

// The timing of an Esc and the key after it, fed as a terminal delivers
// them: the bytes of one read together, the quiet between reads told.
struct EscapeTiming {
  // Printed when the row fails, as the bytes alone would not show which timing was meant.
  std::string_view what;
  // Decides what an Esc byte in front of another key means: Alt with it under plain, the Esc key
  // by itself under the other two.
  KeyReports reports;
  std::string_view first;
  // The quiet told to the decoder between the two reads. Empty braces are zero, so no time passes
  // before the second read.
  milliseconds gap;
  // Empty where the row is about a single read; the gap then only adds to the quiet that follows
  // the first.
  std::string_view second;
  // Read through keysOf, so unused slots are left out as in Case.
  std::array<Key, 3> keys;
};

// The limit itself and one millisecond less both appear in the table, which fixes the boundary as
// inclusive: a gap of exactly this length makes the Esc a key of its own, and one millisecond less
// still joins the 8 to it as Alt+8.
constexpr auto wait = KeyDecoder::escapeWait;

// The literal gaps also bound the decoder's two constants. An Esc followed 30 ms later by 8 must
// be two keys, so escapeWait may be at most 30 ms; an A that comes 99 ms after "\033[" must still
// make Up, so sequenceTimeout must be longer than that. Changing either constant past its bound
// fails a row here.
constexpr std::array escapeTimings{
    // Where Alt comes as an Esc prefix, only bytes that come together are Alt with a key.
    EscapeTiming{"Alt+8 as one read", KeyReports::plain, "\0338", {}, "", {altCh('8')}},
    EscapeTiming{"Esc, 0.3 s, 8", KeyReports::plain, "\033", milliseconds{300}, "8", {plain(KeyName::escape), ch('8')}},
    EscapeTiming{"Esc, 30 ms, 8", KeyReports::plain, "\033", milliseconds{30}, "8", {plain(KeyName::escape), ch('8')}},
    EscapeTiming{"Esc, the wait, 8", KeyReports::plain, "\033", wait, "8", {plain(KeyName::escape), ch('8')}},
    EscapeTiming{
        "Esc and 8 split on a slow line", KeyReports::plain, "\033", wait - milliseconds{1}, "8", {altCh('8')}},
    EscapeTiming{"Esc, 0.3 s, Up",
                 KeyReports::plain,
                 "\033",
                 milliseconds{300},
                 "\033[A",
                 {plain(KeyName::escape), plain(KeyName::up)}},
    EscapeTiming{"Up split after its Esc on a slow line",
                 KeyReports::plain,
                 "\033",
                 wait - milliseconds{1},
                 "[A",
                 {plain(KeyName::up)}},
    EscapeTiming{"Up split after Esc [", KeyReports::plain, "\033[", milliseconds{99}, "A", {plain(KeyName::up)}},
    // tmux holds an Esc for its escape-time (500 ms unless set) and then
    // sends it together with the key that came meanwhile: Alt with it.
    EscapeTiming{
        "Esc and 8 within tmux's escape-time", KeyReports::plain, "\0338", milliseconds{300}, "", {altCh('8')}},
    // Where Alt is reported in sequences, an Esc byte is the Esc key.
    EscapeTiming{"modifyOtherKeys: Esc and 8 in one read",
                 KeyReports::modifyOtherKeys,
                 "\0338",
                 {},
                 "",
                 {plain(KeyName::escape), ch('8')}},
    EscapeTiming{"modifyOtherKeys: Esc and Alt+8",
                 KeyReports::modifyOtherKeys,
                 "\033\033[27;3;56~",
                 {},
                 "",
                 {plain(KeyName::escape), altCh('8')}},
    EscapeTiming{"modifyOtherKeys: Esc, then [ after a while",
                 KeyReports::modifyOtherKeys,
                 "\033[",
                 milliseconds{100},
                 "",
                 {plain(KeyName::escape), ch('[')}},
    EscapeTiming{"modifyOtherKeys: Up still whole",
                 KeyReports::modifyOtherKeys,
                 "\033",
                 wait - milliseconds{1},
                 "[A",
                 {plain(KeyName::up)}},
    EscapeTiming{"kitty: Esc and 8 in one read", KeyReports::kitty, "\0338", {}, "", {plain(KeyName::escape), ch('8')}},
    EscapeTiming{"kitty: the Esc key, 8",
                 KeyReports::kitty,
                 "\033[27u",
                 milliseconds{1},
                 "8",
                 {plain(KeyName::escape), ch('8')}},
};

// Unlike checkCases, this feeds each row once, in exactly the reads it describes, because here the
// timing is part of the input.
TEST(KeyDecoder, AnEscAndTheKeyAfterItByTheirTiming) {
  for (const EscapeTiming& t : escapeTimings) {
    KeyDecoder decoder;
    // Set before the first byte arrives, as the mode decides whether that Esc may turn into Alt.
    decoder.setKeyReports(t.reports);
    decoder.feed(t.first);
    // If the gap reaches the wait that applies, whatever the first read left unfinished is settled
    // here, before the second read can complete it.
    decoder.elapse(t.gap);
    decoder.feed(t.second);
    // Settles what the last read left open. "\033[" under modifyOtherKeys, for one, has to come
    // out as Esc and then [.
    decoder.elapse(timeout);
    EXPECT_EQ(takeKeys(decoder), keysOf(t.keys)) << t.what;
  }
}

// Even where Alt never comes as an Esc prefix, an Esc byte cannot be given out at once, because it
// may be the start of a sequence such as "\033[A". All three modes must therefore wait, and for
// the same time.
TEST(KeyDecoder, ALoneEscIsTheEscKeyAfterTheShortWait) {
  for (const KeyReports reports : {KeyReports::plain, KeyReports::modifyOtherKeys, KeyReports::kitty}) {
    KeyDecoder decoder;
    decoder.setKeyReports(reports);
    decoder.feed("\033");
    // Nothing has elapsed yet, so the whole wait is left. A caller can use this value as the
    // longest time to sleep before it has to call elapse.
    EXPECT_EQ(decoder.quietLeft(), KeyDecoder::escapeWait);
    // Exactly the wait and not a millisecond more: reaching the limit is enough to settle the Esc.
    decoder.elapse(KeyDecoder::escapeWait);
    // nextKey returns an optional, and an empty one is unequal to any key, so this line also fails
    // when no key is ready.
    EXPECT_EQ(decoder.nextKey(), plain(KeyName::escape));
    EXPECT_FALSE(decoder.incomplete());
  }
}

// With erase byte 8 the two codes change places: "\x08" is Backspace, also after an Esc, and
// "\x7f" is an ordinary character. Kitty's "\033[127u" does not change, since its 127 is a key
// number inside a sequence and not the terminal's erase byte.
constexpr std::array eraseByteEightCases{
    Case{"^H is Backspace", "\x08", {plain(KeyName::backspace)}},
    Case{"127 is a character", "\x7f", {ch(127)}},
    Case{"Alt+Backspace", "\033\x08", {alt(KeyName::backspace)}},
    Case{"kitty Backspace still", "\033[127u", {plain(KeyName::backspace)}},
};

// The only table run with an erase byte other than 127, which shows that the decoder takes the
// value from its constructor.
TEST(KeyDecoder, TheEraseByteIsBackspace) { checkCases(eraseByteEightCases, 8); }

// GoogleTest builds a new fixture for every test, so each starts with an empty decoder in its
// default state: Alt read from an Esc prefix, and no reports expected.
class KeyDecoderTest : public ::testing::Test {
 protected:
  KeyDecoder decoder;
};

// Follows quietLeft down to zero: the full wait after the Esc, 1 ms after a quiet of escapeWait -
// 1 ms, and 0 once the Esc has been given out.
TEST_F(KeyDecoderTest, LoneEscWaitsForTheTimeout) {
  decoder.feed("\033");
  EXPECT_TRUE(decoder.incomplete());
  EXPECT_EQ(decoder.quietLeft(), KeyDecoder::escapeWait);
  decoder.elapse(justBefore);
  EXPECT_FALSE(decoder.hasKey());
  EXPECT_EQ(decoder.quietLeft(), milliseconds{1});
  decoder.elapse(milliseconds{1});  // the quiet adds up
  EXPECT_EQ(decoder.nextKey(), plain(KeyName::escape));
  EXPECT_FALSE(decoder.incomplete());
  // Zero means that nothing is held, so no further call to elapse is needed until new bytes
  // arrive.
  EXPECT_EQ(decoder.quietLeft(), milliseconds{0});
}

// There is deliberately no elapse here: the x completes the key, and a pause would only delay
// typing.
TEST_F(KeyDecoderTest, EscThenALetterIsAltWithoutWaiting) {
  decoder.feed("\033x");
  EXPECT_FALSE(decoder.incomplete());
  EXPECT_EQ(decoder.nextKey(), altCh('x'));
}

// Sends Ctrl+Left, "\033[1;5D", in pieces with a pause after each. The decoder must keep its place
// across feeds and give the one key, with nothing before it.
TEST_F(KeyDecoderTest, SequenceSplitAcrossFeedsStillDecodes) {
  decoder.feed("\033");
  // While the Esc stands alone only the short wait applies, so this pause has to stay below
  // escapeWait.
  decoder.elapse(justBefore);
  decoder.feed("[");
  EXPECT_EQ(decoder.quietLeft(), KeyDecoder::sequenceTimeout) << "the rest of a sequence may take longer";
  // This pause and the next would together use up the wait if the byte between them did not
  // restart it, and the sequence would be lost.
  decoder.elapse(timeout / 2);
  decoder.feed("1");
  decoder.elapse(timeout / 2);  // a byte in between starts the quiet anew
  decoder.feed(";");
  decoder.elapse(justBefore);
  // Neither a part of the sequence nor its Esc may leak out as a key while the rest can still
  // come.
  EXPECT_FALSE(decoder.hasKey());
  EXPECT_TRUE(decoder.incomplete());
  decoder.feed("5D");
  EXPECT_EQ(decoder.nextKey(), ctrl(KeyName::left));
  EXPECT_FALSE(decoder.incomplete());
}

// A sequence that already has parameters is dropped without a key when it times out, unlike a bare
// "\033[", which settles as Alt+[. The late D must then not complete it into Ctrl+Left.
TEST_F(KeyDecoderTest, OnlyAQuietLongEnoughSettles) {
  decoder.feed("\033[1;5");
  decoder.elapse(timeout);
  EXPECT_FALSE(decoder.incomplete());
  decoder.feed("D");  // too late: just the letter
  EXPECT_EQ(decoder.nextKey(), ch('D'));
}

// Covers both ends of a held character: one that is completed in time, and one that is given up.
TEST_F(KeyDecoderTest, HalfACharacterIsHeldUntilTheTimeout) {
  // The first two of the three bytes of U+2500. The third, fed below, completes it as code 0xC4.
  decoder.feed("\xe2\x94");
  EXPECT_TRUE(decoder.incomplete());
  EXPECT_FALSE(decoder.hasKey());
  decoder.feed("\x80");
  EXPECT_EQ(decoder.nextKey(), ch(0xC4));
  // The first byte of a two-byte character whose second never comes: the timeout turns it into one
  // unmappable key, so the loss is visible and not silent.
  decoder.feed("\xc3");
  decoder.elapse(timeout);
  EXPECT_EQ(decoder.nextKey(), unmappable);
}

// Without this rule a lost end marker would leave the decoder in paste mode, where control bytes
// are dropped, and Ctrl+C would never work again.
TEST_F(KeyDecoderTest, APasteWithoutItsEndEndsAfterTheTimeout) {
  decoder.feed("\033[200~ab");
  // The letters are already keys; what keeps the decoder incomplete is the paste still waiting for
  // its end.
  EXPECT_TRUE(decoder.incomplete());
  decoder.elapse(timeout);
  EXPECT_FALSE(decoder.incomplete());
  // Ctrl+C serves as the probe: inside a paste it would be dropped, so its code 3 in the result
  // shows that the paste is over.
  decoder.feed("\x03");
  EXPECT_EQ(takeKeys(decoder), (std::vector{ch('a'), ch('b'), ch(3)}));
}

// Two things have to go: the finished keys a and b, and the half-read "\033[1;".
TEST_F(KeyDecoderTest, ClearDropsKeysAndTheHalfReadSequence) {
  decoder.feed("ab\033[1;");
  decoder.clear();
  EXPECT_FALSE(decoder.hasKey());
  EXPECT_FALSE(decoder.incomplete());
  // Had clear kept the half-read sequence, these two bytes would have completed it as Ctrl+Left;
  // instead they are the characters 5 and D.
  decoder.feed("5D");
  EXPECT_EQ(takeKeys(decoder), (std::vector{ch('5'), ch('D')}));
}

// The terminal is still sending the paste whatever the program drops. If clear forgot that, the
// rest of the pasted text would act as typed keys.
TEST_F(KeyDecoderTest, ClearKeepsAPasteGoing) {
  decoder.feed("\033[200~a");
  decoder.clear();
  // The first "\x03" lies inside the paste and is dropped, the second comes after its end and is a
  // key. The literal is split because a hex escape takes every hex digit that follows it, and
  // "\x03b" would be a single escape.
  decoder.feed(
      "\x03"
      "b\033[201~\x03");
  EXPECT_EQ(takeKeys(decoder), (std::vector{ch('b'), ch(3)}));
}

// The decoder has to remember that it is inside a sequence after it has stopped storing its bytes;
// otherwise the tail of the sequence would come out as typed characters.
TEST_F(KeyDecoderTest, AnOverlongSequenceIsDroppedWithinTheBound) {
  decoder.feed("\033[");
  for (int i = 0; i < 200; ++i) {
    // Digits and semicolons are parameter bytes and never end a sequence, so it grows by 200 bytes
    // after its start.
    decoder.feed(i % 2 == 0 ? "1" : ";");
    // Checked after every byte, since a bound that held only at the end could have been passed on
    // the way.
    ASSERT_LE(decoder.heldBytes(), KeyDecoder::maxHeldBytes);
  }
  // Still incomplete although its bytes are no longer kept: the final byte is yet to come.
  EXPECT_TRUE(decoder.incomplete());
  decoder.feed("Ab");  // the end of the dropped sequence, then a letter
  EXPECT_EQ(takeKeys(decoder), (std::vector{ch('b')}));
  // Once the final byte has passed, the buffer is empty again and ready for the next sequence.
  EXPECT_EQ(decoder.heldBytes(), 0u);
}

// The same state as above, but left by time instead of by a final byte. The quiet must end the
// discarding too, or the next letter typed would be lost as the end of the sequence.
TEST_F(KeyDecoderTest, AnOverlongSequenceCutShortSettles) {
  decoder.feed("\033[" + std::string(100, '1'));
  decoder.elapse(timeout);
  EXPECT_FALSE(decoder.incomplete());
  EXPECT_FALSE(decoder.hasKey());
}

// One answer of a terminal and the report it must give. The bytes must make exactly one report and
// no key.
struct ReportCase {
  std::string_view what;
  std::string_view bytes;
  TerminalReport::Kind kind;
  // Holds the first four parameters, with zeros after the last one given. The test compares the
  // whole array, so the decoder must leave unused entries at zero.
  std::array<int, 4> params;
  // The number of parameters kept, not the number sent: xterm's device attributes list twelve and
  // give 4. An empty parameter counts as a zero, so "\033[?62;c" gives 62 and 0 with a count of 2.
  int paramCount;
};

// Colour components are brought to 16 bits by repeating their digits: ff becomes 0xffff, 80
// becomes 0x8080 and 0A becomes 0x0a0a, so answers of either width can be compared. Strings may
// end in ST ("\033\\") or BEL ("\a"). "\033[1;5R" is here a cursor at row 1, column 5, though
// keyCases reads the same bytes as Ctrl+F3.
constexpr std::array reportCases{
    ReportCase{"cursor position", "\033[12;40R", TerminalReport::Kind::cursorPosition, {12, 40}, 2},
    ReportCase{"cursor position that looks like Ctrl+F3", "\033[1;5R", TerminalReport::Kind::cursorPosition, {1, 5}, 2},
    ReportCase{"device attributes of xterm",
               "\033[?64;1;2;6;9;15;16;17;18;21;22;28c",
               TerminalReport::Kind::deviceAttributes,
               {64, 1, 2, 6},
               4},
    ReportCase{"device attributes of kitty", "\033[?62;c", TerminalReport::Kind::deviceAttributes, {62, 0}, 2},
    ReportCase{"kitty keyboard flags", "\033[?1u", TerminalReport::Kind::kittyKeyboard, {1}, 1},
    ReportCase{"mode report", "\033[?2026;2$y", TerminalReport::Kind::modeReport, {2026, 2}, 2},
    ReportCase{"modifyOtherKeys", "\033[>4;2m", TerminalReport::Kind::modifyOtherKeys, {4, 2}, 2},
    ReportCase{"cursor style of XTerm", "\033P1$r2 q\033\\", TerminalReport::Kind::cursorStyle, {2}, 1},
    ReportCase{"cursor style of VTE, its default", "\033P1$r0 q\033\\", TerminalReport::Kind::cursorStyle, {0}, 1},
    ReportCase{"cursor style, valid as DEC numbers it", "\033P0$r4 q\033\\", TerminalReport::Kind::cursorStyle, {4}, 1},
    // The cursor colour as XTerm, VTE, kitty and alacritty (ST) and st (BEL) answer it.
    ReportCase{
        "cursor colour of XTerm", "\033]12;rgb:0000/0000/0000\033\\", TerminalReport::Kind::cursorColour, {0, 0, 0}, 3},
    ReportCase{"cursor colour of st",
               "\033]12;rgb:cccc/cccc/cccc\a",
               TerminalReport::Kind::cursorColour,
               {0xcccc, 0xcccc, 0xcccc},
               3},
    ReportCase{"cursor colour in two digits a component",
               "\033]12;rgb:ff/80/0A\033\\",
               TerminalReport::Kind::cursorColour,
               {0xffff, 0x8080, 0x0a0a},
               3},
    // Which terminal it is (DA2): XTerm 379 and GNU screen 4.09.
    ReportCase{"DA2 of XTerm", "\033[>41;379;0c", TerminalReport::Kind::secondaryAttributes, {41, 379, 0}, 3},
    ReportCase{"DA2 of GNU screen", "\033[>83;40900;0c", TerminalReport::Kind::secondaryAttributes, {83, 40900, 0}, 3},
};

// One decoder serves all the rows, so anything a row leaves behind would spoil the next; the last
// three checks make sure there is nothing.
TEST_F(KeyDecoderTest, AnswersBecomeReportsWhileExpected) {
  decoder.expectReports(true);
  for (const ReportCase& c : reportCases) {
    decoder.feed(c.bytes);
    // Taken without any elapse: an answer is complete at its last byte and must not wait for
    // quiet.
    const auto report = decoder.nextReport();
    // An assertion that ends the test, because the lines below read through the optional.
    ASSERT_TRUE(report.has_value()) << c.what;
    EXPECT_EQ(report->kind, c.kind) << c.what;
    EXPECT_EQ(report->paramCount, c.paramCount) << c.what;
    EXPECT_EQ(report->params, c.params) << c.what;
    EXPECT_FALSE(decoder.nextReport().has_value()) << c.what;
    EXPECT_FALSE(decoder.hasKey()) << c.what;
    EXPECT_FALSE(decoder.incomplete()) << c.what;
  }
}

// An answer split anywhere, into two reads with a pause between them shorter
// than a sequence's wait, is the same answer, and no key.
TEST_F(KeyDecoderTest, AnswersSplitAcrossReadsAreStillAnswers) {
  // The longer pause is half of sequenceTimeout, well inside the wait for a sequence but longer
  // than escapeWait.
  for (const auto gap : {std::chrono::milliseconds{0}, KeyDecoder::sequenceTimeout / 2}) {
    for (const ReportCase& c : reportCases) {
      // A split at 1 leaves only the Esc before the pause. It must not settle as the Esc key
      // there, so while reports are expected a lone Esc has to be held beyond escapeWait.
      for (std::size_t at = 1; at < c.bytes.size(); ++at) {
        // A decoder of its own for each split, so that a failure points to one position and cannot
        // come from the split before.
        KeyDecoder d;
        d.expectReports(true);
        d.feed(c.bytes.substr(0, at));
        d.elapse(gap);
        d.feed(c.bytes.substr(at));
        const auto report = d.nextReport();
        ASSERT_TRUE(report.has_value()) << c.what << " split at " << at;
        EXPECT_EQ(report->kind, c.kind) << c.what << " split at " << at;
        EXPECT_EQ(report->params, c.params) << c.what << " split at " << at;
        EXPECT_FALSE(d.hasKey()) << c.what << " split at " << at;
      }
    }
  }
}

// An answer that never ends is given up after the wait, and the keys after
// it are keys; one longer than the decoder keeps is dropped whole.
TEST_F(KeyDecoderTest, AnswersThatNeverEndAreDroppedAndKeysGoOn) {
  decoder.expectReports(true);
  // One unfinished answer of each form: a command string, a device control string and a sequence
  // with parameters.
  for (std::string_view cut : {"\033]12;rgb:0000/00", "\033P1$r2 ", "\033[>41;37"}) {
    decoder.feed(cut);
    // Without this quiet the x and y would be taken as more of the unfinished answer.
    decoder.elapse(KeyDecoder::sequenceTimeout);
    decoder.feed("xy");
    EXPECT_EQ(takeKeys(decoder), (std::vector{ch('x'), ch('y')})) << cut;
    EXPECT_FALSE(decoder.nextReport().has_value()) << cut;
  }
  // Longer than the decoder keeps, but properly ended by BEL. Everything up to and including the
  // BEL must go, which leaves z as the only key.
  decoder.feed("\033]12;" + std::string(500, '7') + "\az");
  EXPECT_EQ(takeKeys(decoder), (std::vector{ch('z')}));
  EXPECT_FALSE(decoder.nextReport().has_value());
  EXPECT_LE(decoder.heldBytes(), KeyDecoder::maxHeldBytes);
}

// Keys and reports mixed in one read come out of separate queues. Each queue keeps its own order,
// but how a key stood in relation to a report is not kept.
TEST_F(KeyDecoderTest, KeysAmongReportsStayKeysInOrder) {
  decoder.expectReports(true);
  // "\033[5;1R" and "\033[?1u" are the reports; the a, "\033[A", b and "\r" around them are the
  // keys.
  decoder.feed("a\033[5;1R\033[Ab\033[?1u\r");
  EXPECT_EQ(takeKeys(decoder), (std::vector{ch('a'), plain(KeyName::up), ch('b'), ch(13)}));
  EXPECT_EQ(decoder.nextReport()->kind, TerminalReport::Kind::cursorPosition);
  EXPECT_EQ(decoder.nextReport()->kind, TerminalReport::Kind::kittyKeyboard);
  EXPECT_FALSE(decoder.nextReport().has_value());
}

// Switching on and then off again shows that off undoes on completely, not just that it is the
// initial state.
TEST_F(KeyDecoderTest, NotExpectingReportsTheyAreKeysOrNothing) {
  decoder.expectReports(true);
  decoder.expectReports(false);
  // Of these five answers only the first is also a key: 1;5R has the form of Ctrl+F3.
  // "\033[12;40R" does not, as its first number is not 1, and the three with a private marker are
  // dropped.
  decoder.feed("\033[1;5R\033[?64;1c\033[12;40R\033[>4;2m\033[>41;379;0c");
  EXPECT_EQ(takeKeys(decoder), (std::vector{ctrl(KeyName::f3)}));
  EXPECT_FALSE(decoder.nextReport().has_value());
}

// Device control strings are answers only while answers are expected; a
// refusal, another setting or a string cut short teaches nothing, and the
// keys around them stay keys.
TEST_F(KeyDecoderTest, DeviceControlStringsThatAreNoCursorStyle) {
  decoder.expectReports(true);
  // In turn: a refusal without a value, an answer about the setting m, and a cursor style without
  // its end. The Esc that cuts the last one short must itself begin a sequence, so "\033[A" is
  // still Up and c follows it.
  decoder.feed("a\033P0$r\033\\b\033P1$r0;1m\033\\\033P1$r2 q\033[Ac");
  EXPECT_FALSE(decoder.nextReport().has_value());
  EXPECT_EQ(takeKeys(decoder), (std::vector{ch('a'), ch('b'), plain(KeyName::up), ch('c')}));
  // Too long to keep, yet the decoder must still find the closing ST, or the d after it would be
  // swallowed.
  decoder.feed("\033P1$r" + std::string(200, '1') + " q\033\\d");
  EXPECT_FALSE(decoder.nextReport().has_value());
  EXPECT_LE(decoder.heldBytes(), KeyDecoder::maxHeldBytes);
  EXPECT_EQ(takeKeys(decoder), (std::vector{ch('d')}));
  decoder.feed("\033P");  // Alt+P typed while the answers were awaited
  decoder.elapse(timeout);
  EXPECT_EQ(takeKeys(decoder), (std::vector{altCh('P')}));
  decoder.expectReports(false);
  // With no answers expected "\033P" opens nothing, so Alt+P comes out at once and the 1 is typed
  // text. The same two bytes needed the timeout above.
  decoder.feed("\033P1");
  EXPECT_EQ(takeKeys(decoder), (std::vector{altCh('P'), ch('1')}));
}

// Operating system commands likewise: only the cursor colour's answer
// teaches, and Alt+] stays a key.
TEST_F(KeyDecoderTest, CommandStringsThatAreNoCursorColour) {
  decoder.expectReports(true);
  // In turn: a different command (11), a colour with two components instead of three, and a
  // question mark in place of a colour. None may give a report, and each must be consumed up to
  // its own end, be it ST or BEL, so that only a, b and c remain.
  decoder.feed("a\033]11;rgb:0000/0000/aaaa\033\\b\033]12;rgb:00/00\a\033]12;?\033\\c");
  EXPECT_FALSE(decoder.nextReport().has_value());
  EXPECT_EQ(takeKeys(decoder), (std::vector{ch('a'), ch('b'), ch('c')}));
  decoder.feed("\033]");
  // While answers are expected "\033]" may open one, so Alt+] is known only after the quiet.
  decoder.elapse(timeout);
  EXPECT_EQ(takeKeys(decoder), (std::vector{altCh(']')}));
  decoder.expectReports(false);
  // Here there is no elapse: with answers off, Alt+] is recognised at once and the 1 is a key of
  // its own.
  decoder.feed("\033]1");
  EXPECT_EQ(takeKeys(decoder), (std::vector{altCh(']'), ch('1')}));
}

// Dropping typed-ahead keys must not lose an answer the program asked for, as the terminal will
// not send it again unasked.
TEST_F(KeyDecoderTest, ClearLeavesReportsAlone) {
  decoder.expectReports(true);
  decoder.feed("x\033[3;7R");
  decoder.clear();
  EXPECT_FALSE(decoder.hasKey());
  // The second parameter of "\033[3;7R", the column, shows that the report has come through with
  // its contents.
  EXPECT_EQ(decoder.nextReport()->params[1], 7);
}

// alacritty's keypad Enter sends a line feed: there LF is Enter, except in a
// paste, where it is a line end of the text.
TEST(KeyDecoder, ALineFeedIsEnterWhereTheKeypadEnterSendsOne) {
  // Made without an erase byte, and with no expected reports: only the line feed setting differs
  // from the default.
  KeyDecoder decoder;
  decoder.setLineFeedIsEnter(true);
  // The same byte in three places: the first line feed is typed and becomes 13, the one between a
  // and b is pasted and stays 10, and the last, after the paste has ended, is 13 again.
  decoder.feed("7\n\x1b[200~a\nb\x1b[201~\n");
  decoder.elapse(timeout);
  EXPECT_EQ(takeKeys(decoder), (std::vector<Key>{ch('7'), ch(13), ch('a'), ch(10), ch('b'), ch(13)}));
}

}  // namespace
