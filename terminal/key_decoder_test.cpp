/*
 * Feeds byte strings to the decoder at made-up times and compares the keys that come out, so no
 * test sleeps or reads a clock. A table covers input that arrives at once and then ends. The tests
 * after it move the time around the 50 ms wait, or fill the type-ahead to its bound. Lists of keys
 * are compared as text from describe(), which keeps a failure readable.
 */
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace trimbench {
namespace {

using namespace std::chrono_literals;
using namespace std::string_view_literals;
using Clock = KeyDecoder::Clock;

const Clock::time_point start{};

// The span points into the text without copying it. A temporary string is fine as long as feed()
// is called in the same expression.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The time matters: next_key() may settle a pending Esc at it, so a later time can yield one key
// more.
std::vector<Key> drain(KeyDecoder& decoder, Clock::time_point now) {
  std::vector<Key> keys;
  while (auto key = decoder.next_key(now)) {
    keys.push_back(std::move(*key));
  }
  return keys;
}

// Writes a character as its code, an extended key as "0," and its scan code, and Ctrl+Break as a
// word: 'a' and Up give "97 0,72 ". The text must not be empty unless the key is a break.
std::string describe(const std::vector<Key>& keys) {
  std::string text;
  for (const Key& key : keys) {
    text += key.is_break ? "break" : key.text.size() == 2 ? "0," : "";
    if (!key.is_break) {
      // The cast keeps codes above 127, such as 130, from printing as negative numbers where char
      // is signed.
      text += std::to_string(static_cast<unsigned char>(key.text.back()));
    }
    text += ' ';
  }
  return text;
}

Key character(std::uint8_t code) {
  return character_key(code);
}
Key scan(std::uint8_t code) {
  return extended_key(code);
}

// A plain literal stops at its first zero byte, so input that holds one needs the sv suffix to
// keep its length.
struct Case {
  std::string_view bytes;
  std::vector<Key> keys;
};

// Everything arrives at once and then the input ends.
const Case decoded[] = {
    {"a", {character('a')}},
    {"Q", {character('Q')}},
    {"\x01", {character(1)}},
    {"\x03", {character(3)}},
    {"\t", {character(9)}},
    {"\r", {character(13)}},
    {"\n", {character(13)}},
    {"\r\n", {character(13)}},
    {"\r\r\n\n", {character(13), character(13), character(13)}},
    {"\x7F", {character(8)}},
    {"\b", {character(8)}},
    {"\x1C", {break_key()}},
    {"\0"sv, {scan(3)}},
    {"\033", {character(27)}},
    {"\033\033", {character(27), character(27)}},
    {"\033\033[A", {character(27), scan(72)}},
    // Cursor and editing keys, in their CSI and SS3 forms.
    {"\033[A", {scan(72)}},
    {"\033[B", {scan(80)}},
    {"\033[C", {scan(77)}},
    {"\033[D", {scan(75)}},
    {"\033OA", {scan(72)}},
    {"\033OD", {scan(75)}},
    {"\033[H", {scan(71)}},
    {"\033[F", {scan(79)}},
    {"\033OH", {scan(71)}},
    {"\033OF", {scan(79)}},
    {"\033[1~", {scan(71)}},
    {"\033[4~", {scan(79)}},
    {"\033[7~", {scan(71)}},
    {"\033[8~", {scan(79)}},
    {"\033[2~", {scan(82)}},
    {"\033[3~", {scan(83)}},
    {"\033[5~", {scan(73)}},
    {"\033[6~", {scan(81)}},
    {"\033[Z", {scan(15)}},
    // Function keys.
    {"\033OP\033OQ\033OR\033OS", {scan(59), scan(60), scan(61), scan(62)}},
    {"\033[11~\033[12~\033[13~\033[14~\033[15~",
     {scan(59), scan(60), scan(61), scan(62), scan(63)}},
    {"\033[17~\033[18~\033[19~\033[20~\033[21~",
     {scan(64), scan(65), scan(66), scan(67), scan(68)}},
    {"\033[23~\033[24~", {scan(133), scan(134)}},
    {"\033[[A\033[[E", {scan(59), scan(63)}},
    {"\033[1;2P\033[15;5~\033[24;3~\033[23;2~", {scan(84), scan(98), scan(140), scan(135)}},
    // Meta counts as Alt.
    {"\033[15;9~", {scan(108)}},
    // Modifiers: Ctrl where the PC has a code, Shift as the plain key, the rest dropped.
    {"\033[1;5D", {scan(115)}},
    {"\033[1;5C", {scan(116)}},
    {"\033[1;5F", {scan(117)}},
    {"\033[4;5~", {scan(117)}},
    {"\033[1;5H", {scan(119)}},
    {"\033[5;5~\033[6;5~", {scan(132), scan(118)}},
    {"\033[5D", {scan(115)}},
    {"\033[1;2A", {scan(72)}},
    {"\033[1;5A\033[1;3D\033[3;5~", {}},
    {"\033Od\033Oc\033[8^\033[a\033[2$", {scan(115), scan(116), scan(117), scan(72), scan(82)}},
    // Alt+O, told from the start of an SS3 sequence by the end of the input.
    {"\033O", {scan(24)}},
    // The keypad in application mode.
    {"\033Op\033Oy\033Ok\033OM", {character('0'), character('9'), character('+'), character(13)}},
    // Unknown sequences are dropped whole.
    {"\033[99~x", {character('x')}},
    {"\033[1;5E\033[200~\033[1;2;3A\033[1 q\033[?1;2c", {}},
    {"\0331\033\r\033[", {}},
    {"\033[1234567890123456789012345678901234567890~b", {character('b')}},
    {"\033[1\033[A", {scan(72)}},
    {"1\033[D2", {character('1'), scan(75), character('2')}},
    // Terminal strings and mouse reports are dropped whole, to their terminators.
    {"\033]0;title\007\r", {character(13)}},
    {"\033]0;title\033\\x", {character('x')}},
    {"\033P1$r0m\033\\\033_app\033\\\033^pm\033\\\033Xsos\033\\", {}},
    {"\033]52;c;aGk=\033[A", {scan(72)}},
    {"\033[M !!a\033[M\xE0\xFF\x80"
     "b",
     {character('a'), character('b')}},
    {"\033[<0;12;5M\033[32;12;5M", {}},
    // Alone, ESC P and ESC X are Alt+P and Alt+X.
    {"\033P", {scan(25)}},
    {"\033X", {scan(45)}},
    // UTF-8 of code page 437 glyphs; anything else dropped.
    {"é", {character(130)}},
    {"☺░\u00A0", {character(1), character(176), character(255)}},
    {"€😀", {}},
    {"\xC3"
     "a",
     {character('a')}},
    {"\xC0\xA9\xE0\x80\xA9\xED\xA0\x80\x80\xFF", {}},
    {"é\xC3", {character(130)}},
};

TEST(KeyDecoder, TurnsTerminalBytesIntoPcKeys) {
  for (const Case& c : decoded) {
    // A new decoder for each case, so that one left in the middle of a sequence cannot change the
    // next.
    KeyDecoder decoder;
    EXPECT_EQ(decoder.feed(bytes_of(c.bytes), start), c.bytes.size());
    // The keys are read at the time the bytes came, so the wait never runs out here. A lone Esc,
    // or ESC O with nothing after it, becomes a key through this call.
    decoder.end_input();
    const std::vector<Key> keys = drain(decoder, start);
    EXPECT_EQ(describe(keys), describe(c.keys)) << testing::PrintToString(std::string(c.bytes));
    EXPECT_TRUE(decoder.exhausted());
  }
}

// The letter keys' scan codes run along the rows of the keyboard.
TEST(KeyDecoder, AltWithEveryLetterGivesThatKeysScanCode) {
  const struct {
    std::string_view letters;
    std::uint8_t first_scan;
  } rows[] = {{"QWERTYUIOP", 16}, {"ASDFGHJKL", 30}, {"ZXCVBNM", 44}};
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.letters.size(); ++i) {
      // Q is 16, so O, eight places on, is 24 and P is 25.
      const auto scan_code = static_cast<std::uint8_t>(row.first_scan + i);
      // Both cases of a letter must give the same code. O, P and X may also begin a sequence or a
      // string, and are keys here because the input ends.
      for (const char letter : {row.letters[i], static_cast<char>(row.letters[i] | 0x20)}) {
        KeyDecoder decoder;
        decoder.feed(bytes_of(std::string{'\033', letter}), start);
        decoder.end_input();
        EXPECT_EQ(decoder.next_key(start), scan(scan_code)) << letter;
      }
    }
  }
}

TEST(KeyDecoder, EscAloneIsAKeyAfterFiftyMilliseconds) {
  KeyDecoder decoder;
  decoder.feed(bytes_of("\033"), start);
  EXPECT_EQ(decoder.deadline(), start + 50ms);
  // One millisecond short of the wait there is no key; at exactly 50 ms there is, so the bound is
  // inclusive.
  EXPECT_EQ(decoder.next_key(start + 49ms), std::nullopt);
  EXPECT_EQ(decoder.next_key(start + 50ms), character(27));
  EXPECT_EQ(decoder.deadline(), std::nullopt);
}

TEST(KeyDecoder, TellsASequenceFromKeysTypedAfterEsc) {
  const struct {
    std::chrono::milliseconds gap;
    std::vector<Key> keys;
  } cases[] = {
      {10ms, {scan(72)}},
      {49ms, {scan(72)}},
      {50ms, {character(27), character('['), character('A')}},
      {60ms, {character(27), character('['), character('A')}},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    decoder.feed(bytes_of("\033"), start);
    // Nothing is read between the two calls, so feed() itself must settle the Esc before it takes
    // '['. The gaps of 49 and 50 ms stand on either side of the bound.
    decoder.feed(bytes_of("[A"), start + c.gap);
    EXPECT_EQ(describe(drain(decoder, start + c.gap)), describe(c.keys)) << c.gap.count();
  }
}

TEST(KeyDecoder, UnfinishedSequencesTimeOutWithoutStrayCharacters) {
  KeyDecoder decoder;
  decoder.feed(bytes_of("\033[1;"), start);
  // No key comes out, but the call also drops the half-read sequence, so the 'x' below is an
  // ordinary character and not its end.
  EXPECT_EQ(decoder.next_key(start + 50ms), std::nullopt);
  decoder.feed(bytes_of("x"), start + 60ms);
  EXPECT_EQ(describe(drain(decoder, start + 60ms)), describe({character('x')}));

  // The same decoder goes on, which shows that the dropped sequence left nothing behind. The drain
  // comes exactly 50 ms later, so ESC O turns into Alt+O.
  decoder.feed(bytes_of("\033O"), start + 100ms);
  EXPECT_EQ(describe(drain(decoder, start + 150ms)), describe({scan(24)}));
}

// A sequence, string or report that stops coming is given up, so that keys typed later are not
// lost in it.
TEST(KeyDecoder, AnUnfinishedSequenceStringOrMouseReportTimesOutWhole) {
  const struct {
    std::string_view first;
    std::vector<Key> keys;
  } cases[] = {
      {"\033]0;half a tit", {character('x')}},
      {"\033Pq#0", {character('x')}},
      {"\033[M !", {character('x')}},
      {"\033P", {scan(25), character('x')}},
      // Not Alt+O: a parameter has begun an SS3 sequence.
      {"\033O5", {character('x')}},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    decoder.feed(bytes_of(c.first), start);
    // The wait runs for strings and mouse reports too, not just for a lone Esc.
    EXPECT_EQ(decoder.deadline(), start + 50ms);
    // Ten milliseconds past the wait, so 'x' is typed in every case. Had it come in time, it would
    // have been taken into the string or the report.
    decoder.feed(bytes_of("x"), start + 60ms);
    EXPECT_EQ(describe(drain(decoder, start + 60ms)), describe(c.keys))
        << testing::PrintToString(std::string(c.first));
  }
}

TEST(KeyDecoder, EscIsAKeyAtOnceWhenTheInputEnds) {
  KeyDecoder decoder;
  decoder.feed(bytes_of("\033"), start);
  // An empty queue is not enough: the input must have ended too, and here the Esc is still
  // pending.
  EXPECT_FALSE(decoder.exhausted());
  decoder.end_input();
  EXPECT_EQ(decoder.next_key(start), character(27));
  EXPECT_TRUE(decoder.exhausted());
}

TEST(KeyDecoder, TypeAheadIsBoundedAndKeepsWhatItTakes) {
  KeyDecoder decoder;
  // Must be longer than the type-ahead, so that feed() has to stop partway.
  const std::string flood(1000, 'a');
  EXPECT_EQ(decoder.feed(bytes_of(flood), start), TypeAhead::capacity);
  EXPECT_EQ(decoder.room(), 0u);
  // A full type-ahead takes nothing, and the byte is left to the caller. Reading one key then
  // frees one place.
  EXPECT_EQ(decoder.feed(bytes_of("b"), start), 0u);
  EXPECT_EQ(decoder.next_key(start), character('a'));
  EXPECT_EQ(decoder.room(), 1u);
  EXPECT_EQ(drain(decoder, start).size(), TypeAhead::capacity - 1);
}

TEST(KeyDecoder, APendingEscKeepsRoomForItself) {
  KeyDecoder decoder;
  // The Esc is taken while one place is left and queues nothing yet. That place is then held for
  // it, so room() is 0 although the queue is not full.
  decoder.feed(bytes_of(std::string(TypeAhead::capacity - 1, 'a') + "\033"), start);
  EXPECT_EQ(decoder.room(), 0u);
  EXPECT_EQ(decoder.next_key(start), character('a'));
  // The Esc has timed out by the time the next byte comes: both become keys.
  EXPECT_EQ(decoder.feed(bytes_of("x"), start + 60ms), 1u);
  const std::vector<Key> keys = drain(decoder, start + 60ms);
  // The read left capacity - 2 keys, and the Esc and the 'x' fill the last two places. Had the
  // place not been held, one of them would not have fitted.
  ASSERT_EQ(keys.size(), TypeAhead::capacity);
  EXPECT_EQ(keys[keys.size() - 2], character(27));
  EXPECT_EQ(keys.back(), character('x'));
}

TEST(KeyDecoder, DiscardEmptiesTheTypeAheadButFinishesASequence) {
  KeyDecoder decoder;
  decoder.feed(bytes_of("12\033["), start);
  // Drops the queued 1 and 2 but not the state after ESC [. The 'A' then completes Up; with the
  // state reset it would be typed as a letter.
  decoder.discard();
  decoder.feed(bytes_of("A"), start);
  EXPECT_EQ(describe(drain(decoder, start)), describe({scan(72)}));
}

}  // namespace
}  // namespace trimbench
