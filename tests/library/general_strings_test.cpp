/*
 * Runs the text builtins on Shift-JIS strings in script memory. The mbs functions must step over
 * whole characters, while strlen, strcut, strchr and the str case changes work on bytes, and the
 * tests use texts where the two give different answers. Results are read back with TextAt and
 * compared with host strings. Builtins go through CallBuiltin; FormatSlots is called directly as
 * well, with its arguments laid out by hand as 32-bit slots.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "library/slot_format.h"
#include "support/general_calls.h"

namespace qelm::test {
namespace {

using StringBuiltins = GeneralBuiltinsTest;

// Shift-JIS: "あ" 82 A0, "い" 82 A2, "表" 95 5C (its trail byte is "\"),
// "ｱ" B1 (single-byte katakana), "Ａ" 82 60 (full-width A).
constexpr const char* kA = "\x82\xa0";
constexpr const char* kI = "\x82\xa2";
constexpr const char* kHyo = "\x95\x5c";

// Joins the parts at run time: written as one literal, "\xa0" followed by "b" would be read as a
// single longer hex escape.
std::string J(std::initializer_list<const char*> parts) {
  std::string s;
  for (const char* p : parts) s += p;
  return s;
}

TEST_F(StringBuiltins, LengthsCountCharactersAndBytes) {
  ScriptScratch s;
  struct Case {
    std::string text;
    // A lead byte with nothing after it counts as one character, so neither function may look past
    // the terminator for its trail byte.
    uint32_t chars, bytes;
  } cases[] = {{J({kA, kI, "x"}), 3, 5}, {J({"x", kA}), 2, 3}, {J({kHyo, "\\"}), 2, 3},
               {"\xb1\xb2", 2, 2},       {"", 0, 0},          {"\x82", 1, 1}};
  for (const Case& c : cases) {
    const uint32_t t = s.Text(c.text);
    EXPECT_EQ(CallBuiltin("mbslen", {t}), c.chars) << c.text;
    EXPECT_EQ(CallBuiltin("strlen", {t}), c.bytes) << c.text;
  }
}

TEST_F(StringBuiltins, MbsCutTakesWholeCharacters) {
  ScriptScratch s;
  const uint32_t dst = s.Buffer(64);
  const std::string src = J({kA, "b", kHyo, kI});  // 4 characters, 7 bytes
  struct Case {
    int32_t start, count;
    // Start and count are in characters. A negative start counts as 0, a negative count as
    // nothing, and a count past the end stops there; a start at or past the end gives "".
    std::string expected;
  } cases[] = {{1, 1, "b"},         {0, 1, kA},           {2, 1, kHyo},          {1, 2, J({"b", kHyo})},
               {3, 5, kI},          {4, 1, ""},           {9, 1, ""},            {0, 0, ""},
               {0, 100, src},       {-2, 1, kA},          {1, -1, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(CallBuiltin("mbscut", {dst, s.Text(src), static_cast<uint32_t>(c.start), static_cast<uint32_t>(c.count)}),
              dst);
    EXPECT_EQ(TextAt(dst), c.expected) << c.start << "," << c.count;
  }
}

TEST_F(StringBuiltins, StrCutCountsBytes) {
  ScriptScratch s;
  const uint32_t dst = s.Buffer(64);
  struct Case {
    int32_t start, count;
    // Unlike in mbscut, a negative start gives an empty text: {-1, 2} is "" and not "ab".
    std::string expected;
  } cases[] = {{10, 3, ""}, {3, 10, "de"}, {0, 2, "ab"}, {5, 1, ""}, {-1, 2, ""}, {1, -1, ""}};
  for (const Case& c : cases) {
    CallBuiltin("strcut", {dst, s.Text("abcde"), static_cast<uint32_t>(c.start), static_cast<uint32_t>(c.count)});
    EXPECT_EQ(TextAt(dst), c.expected) << c.start << "," << c.count;
  }
  // strcut cuts bytes, even inside a double-byte character.
  CallBuiltin("strcut", {dst, s.Text(J({kA, kI})), 1, 2});
  // The bytes are 82 A0 82 A2, so two from offset 1 are A0 82: the tail of one character and the
  // head of the next.
  EXPECT_EQ(TextAt(dst), "\xa0\x82");
}

TEST_F(StringBuiltins, MbsChrFindsWholeCharactersOnly) {
  ScriptScratch s;
  // Bytes 95 5C 61 5C 82 A2 stand at offsets 0 to 5 and the terminator at 6; the results expected
  // below follow from that. Double-byte characters are passed with the lead byte high, as 0x82A2.
  const uint32_t t = s.Text(J({kHyo, "a\\", kI}));
  EXPECT_EQ(CallBuiltin("mbschr", {t, '\\'}), t + 3);  // not the trail byte of 表
  EXPECT_EQ(CallBuiltin("strchr", {t, '\\'}), t + 1);  // the byte function finds it
  EXPECT_EQ(CallBuiltin("mbschr", {t, 0x82A2}), t + 4);
  EXPECT_EQ(CallBuiltin("mbschr", {t, 0x955C}), t);
  EXPECT_EQ(CallBuiltin("mbschr", {t, 'z'}), 0u);
  EXPECT_EQ(CallBuiltin("strchr", {t, 'z'}), 0u);
  EXPECT_EQ(CallBuiltin("mbschr", {t, 0}), t + 6);
}

TEST_F(StringBuiltins, CaseChanges) {
  ScriptScratch s;
  // 82 60 is full-width A: its trail byte 0x60 is no letter, but 0x41 after
  // a lead byte (82 41 does not exist; 83 41 is katakana "ア") is.
  const std::string text = J({"aB", "\x83\x41", "cD"});
  const uint32_t m = s.Text(text), b = s.Text(text);
  EXPECT_EQ(CallBuiltin("mbsupr", {m}), m);
  EXPECT_EQ(TextAt(m), J({"AB", "\x83\x41", "CD"}));
  EXPECT_EQ(CallBuiltin("mbslwr", {m}), m);
  EXPECT_EQ(TextAt(m), J({"ab", "\x83\x41", "cd"}));
  // b has its own copy because these functions change the text in place. Here 83 41 becomes 83 61,
  // another character; strupr turns it back, as 0x61 is again treated as a letter.
  EXPECT_EQ(CallBuiltin("strlwr", {b}), b);
  EXPECT_EQ(TextAt(b), J({"ab", "\x83\x61", "cd"}));  // bytes of double-byte characters too
  EXPECT_EQ(CallBuiltin("strupr", {b}), b);
  EXPECT_EQ(TextAt(b), J({"AB", "\x83\x41", "CD"}));
  EXPECT_EQ(CallBuiltin("mbslwr", {0}), 0u);
}

// Reduces a comparison result to -1, 0 or 1, so that the tests depend on its sign and not on its
// size.
int Sign(uint32_t v) {
  const int32_t i = static_cast<int32_t>(v);
  return i < 0 ? -1 : i > 0 ? 1 : 0;
}

TEST_F(StringBuiltins, Comparisons) {
  ScriptScratch s;
  struct Case {
    const char* name;
    std::string a, b;
    // For strcmp, case decides only when the texts are otherwise equal: "A" comes before "ab"
    // though it comes after "a". Punctuation is not skipped, so in "co-op" the hyphen meets an 'o'
    // and sorts first.
    int sign;
  } cases[] = {
      {"mbscmp", "abc", "abc", 0},
      {"mbscmp", "abc", "abd", -1},
      {"mbscmp", "ab", "abc", -1},
      {"mbscmp", "\xb1", kA, -1},  // 0xB1 < 0x82A0 as characters, though not as bytes
      {"mbscmp", "A", "a", -1},
      {"mbscmpi", "ABC", "abc", 0},
      {"mbscmpi", J({kA, "X"}), J({kA, "x"}), 0},
      {"mbscmpi", "abc", "ABD", -1},
      {"strcmp", "abc", "abc", 0},
      {"strcmp", "a", "B", -1},  // letters in alphabetical order first
      {"strcmp", "B", "a", 1},
      {"strcmp", "a", "A", -1},  // then lower case before upper case
      {"strcmp", "A", "ab", -1},
      {"strcmp", "1", "a", -1},  // digits before letters
      {"strcmp", "!", "1", -1},  // symbols before digits
      {"strcmp", "coop", "co-op", 1},
      {"strcmpi", "ABC", "abc", 0},
      {"strcmpi", "abc", "ABD", -1},
      {"strcmpi", "b", "A", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sign(CallBuiltin(c.name, {s.Text(c.a), s.Text(c.b)})), c.sign) << c.name << " " << c.a << " " << c.b;
}

TEST_F(StringBuiltins, CopyAndConcatenate) {
  ScriptScratch s;
  const uint32_t dst = s.Buffer(32);
  EXPECT_EQ(CallBuiltin("strcpy", {dst, s.Text("abc")}), dst);
  EXPECT_EQ(CallBuiltin("strcat", {dst, s.Text("de")}), dst);
  EXPECT_EQ(CallBuiltin("mbscat", {dst, s.Text(kA)}), dst);
  EXPECT_EQ(TextAt(dst), J({"abcde", kA}));
  EXPECT_EQ(CallBuiltin("mbscpy", {dst, s.Text(kI)}), dst);
  EXPECT_EQ(TextAt(dst), kI);
  // The first byte copied overwrites the source's own terminator, so the length has to be fixed
  // beforehand or the copy would never meet an end.
  EXPECT_EQ(CallBuiltin("strcat", {dst, dst}), dst);  // onto itself
  EXPECT_EQ(TextAt(dst), J({kI, kI}));
}

// A destination whose text would run past the end of script memory is not
// written at all.
TEST_F(StringBuiltins, NothingIsWrittenPastTheEndOfScriptMemory) {
  ScriptScratch s;
  const uint32_t text = s.Text("0123456789"), percent_s = s.Text("%s"), wide = s.Text(J({"a", kA, kI}));
  const uint32_t dst = CommittedEndForCalls() - 4;
  // Four nonzero bytes fill the space up to the end, so a changed word shows a partial write, and
  // strlen below finds no zero to stop at.
  Mem().Write32(dst, 0x01010101);
  EXPECT_EQ(CallBuiltin("strcpy", {dst, text}), 0u);
  EXPECT_EQ(CallBuiltin("mbscut", {dst, text, 0, 8}), 0u);
  EXPECT_EQ(CallBuiltin("strcut", {dst, text, 0, 8}), 0u);
  uint32_t left = 0;
  Mem().Read32(dst, left);
  EXPECT_EQ(left, 0x01010101u);
  EXPECT_EQ(CallBuiltin("strlen", {dst}), 0u);  // no terminator within script memory
  // sprintf cuts its text to what fits, on a character boundary.
  EXPECT_EQ(CallBuiltin("sprintf", {dst, percent_s, text}), 3u);
  // Four bytes hold "012" and a terminator. For the second text they hold "a", one double-byte
  // character and the terminator, which is 2 characters.
  EXPECT_EQ(TextAt(dst), "012");
  EXPECT_EQ(CallBuiltin("sprintf", {dst, wide}), 2u);
  EXPECT_EQ(TextAt(dst), J({"a", kA}));
}

TEST_F(StringBuiltins, SprintfCountsCharacters) {
  ScriptScratch s;
  const uint32_t dst = s.Buffer(256);
  EXPECT_EQ(CallBuiltin("sprintf", {dst, s.Text(kA)}), 1u);
  EXPECT_EQ(CallBuiltin("sprintf", {dst, s.Text("%d-%s"), 42, s.Text(J({kA, "b"}))}), 5u);
  EXPECT_EQ(TextAt(dst), J({"42-", kA, "b"}));
}

// The formatter with a slot list: one slot for 32-bit values, two (low word
// first) for doubles and 64-bit integers.
TEST_F(StringBuiltins, SlotFormatterConversions) {
  ScriptScratch s;
  const uint32_t name = s.Text("name");
  double pi = 3.14159;
  uint64_t pi_bits;
  std::memcpy(&pi_bits, &pi, 8);
  const uint32_t pi_low = static_cast<uint32_t>(pi_bits), pi_high = static_cast<uint32_t>(pi_bits >> 32);
  // Some rows turn on width: %hd keeps the low 16 bits (0x12345 gives 0x2345, 9029), %c the low
  // byte (0x14B gives 0x4B, 'K'), and %lld joins slots 1 and 1 to 2^32 + 1. %n prints nothing but
  // still takes its slot, so the %d after it gets 5 and not 0x10000.
  struct Case {
    const char* format;
    std::vector<uint32_t> slots;
    const char* expected;
  } cases[] = {
      {"%d %i %u", {static_cast<uint32_t>(-5), 7, 0xFFFFFFFFu}, "-5 7 4294967295"},
      {"%x %X %o %#x", {255, 255, 8, 16}, "ff FF 10 0x10"},
      {"%5d|%-5d|%05d", {42, 42, 42}, "   42|42   |00042"},
      {"%*d|%-*d|%.*d", {4, 7, 3, 7, 3, 7}, "   7|7  |007"},
      {"%ld %lu %hd %lx", {static_cast<uint32_t>(-1), 5, 0x12345, 0xAB}, "-1 5 9029 ab"},
      {"%c%c", {'o', 0x14B}, "oK"},
      {"%s|%8s|%-6s|%.2s", {name, name, name, name}, "name|    name|name  |na"},
      {"%s", {0}, "(null)"},
      {"%f %.2f", {pi_low, pi_high, pi_low, pi_high}, "3.141590 3.14"},
      {"%e", {pi_low, pi_high}, "3.141590e+00"},
      {"%g %d", {pi_low, pi_high, 9}, "3.14159 9"},
      {"%lld %I64d", {1, 1, 2, 0}, "4294967297 2"},
      {"%I64x", {0, 0x10}, "1000000000"},
      {"%p", {0xBEEF}, "0000BEEF"},
      {"100%% %d", {3}, "100% 3"},
      {"%n%d", {0x10000, 5}, "5"},
      {"tail %", {}, "tail %"},
      {"%y", {}, "%y"},
  };
  for (const Case& c : cases) {
    // The extra word keeps the size above zero for rows without slots.
    const uint32_t slots = s.Buffer(static_cast<uint32_t>(4 * c.slots.size() + 4));
    for (size_t i = 0; i < c.slots.size(); ++i) Mem().Write32(slots + 4 * static_cast<uint32_t>(i), c.slots[i]);
    EXPECT_EQ(FormatSlots(c.format, BuiltinArgs(slots), 0, 1000), c.expected) << c.format;
  }
  // The last argument limits the result in bytes, not characters.
  EXPECT_EQ(FormatSlots("abcdef", BuiltinArgs(0), 0, 3), "abc");
  EXPECT_EQ(FormatSlots("ab\x82\xa0", BuiltinArgs(0), 0, 3), "ab");  // no half character
  EXPECT_EQ(FormatSlots("a\x82\xa0z", BuiltinArgs(0), 0, 3), "a\x82\xa0");
  EXPECT_EQ(FormatSlots(nullptr, BuiltinArgs(0), 0, 3), "");
}

// A "*" width or precision stops where a written one does, whatever the
// slot holds, so a huge one neither stalls nor exhausts memory.
TEST_F(StringBuiltins, StarWidthsAndPrecisionsAreClampedLikeWrittenOnes) {
  ScriptScratch s;
  double one = 1.0;
  // On a little-endian machine bits[0] is the low word, the order in which the formatter takes a
  // double.
  uint32_t bits[2];
  std::memcpy(bits, &one, 8);
  struct Case {
    const char* star;
    std::vector<uint32_t> star_slots;
    const char* written;
    // A negative star width means left alignment, and 0x80000000 has no positive counterpart in 32
    // bits, so it cannot simply be negated. A negative precision counts as none, which makes the
    // last row equal to plain %s.
    std::vector<uint32_t> written_slots;
  } cases[] = {
      {"%.*f", {0x7FFFFFFF, bits[0], bits[1]}, "%.999999999f", {bits[0], bits[1]}},
      {"%.*e", {0x7FFFFFFF, bits[0], bits[1]}, "%.999999999e", {bits[0], bits[1]}},
      {"%*d", {0x7FFFFFFF, 5}, "%999999999d", {5}},
      {"%*d|", {0x80000000u, 5}, "%-999999999d|", {5}},
      {"%*.*f", {0x80000001u, 0x7FFFFFFF, bits[0], bits[1]}, "%-999999.999999f", {bits[0], bits[1]}},
      {"%.*s", {0x80000000u, s.Text("abc")}, "%s", {s.Text("abc")}},
  };
  auto format = [&](const char* f, const std::vector<uint32_t>& words) {
    const uint32_t slots = s.Buffer(static_cast<uint32_t>(4 * words.size() + 4));
    for (size_t i = 0; i < words.size(); ++i) Mem().Write32(slots + 4 * static_cast<uint32_t>(i), words[i]);
    return FormatSlots(f, BuiltinArgs(slots), 0, 4000000);
  };
  for (const Case& c : cases) {
    const std::string star = format(c.star, c.star_slots);
    EXPECT_EQ(star, format(c.written, c.written_slots)) << c.star;
    // The limit passed to FormatSlots is 4000000, so a length within this bound shows that the
    // clamp held it, not the limit.
    EXPECT_LE(star.size(), 2000002u) << c.star;
  }
}

// %n never stores into script memory.
TEST_F(StringBuiltins, PercentNIsRefused) {
  ScriptScratch s;
  const uint32_t dst = s.Buffer(64), target = s.Buffer(4);
  Mem().Write32(target, 0x55555555);
  EXPECT_EQ(CallBuiltin("sprintf", {dst, s.Text("ab%ncd"), target}), 4u);
  EXPECT_EQ(TextAt(dst), "abcd");
  uint32_t v = 0;
  Mem().Read32(target, v);
  EXPECT_EQ(v, 0x55555555u);
}

TEST_F(StringBuiltins, Atoi) {
  ScriptScratch s;
  struct Case {
    const char* text;
    // "4294967297" is 2^32 + 1 and wraps to 1 instead of stopping at the largest value. A sign
    // must stand directly before the digits, so "- 5" gives 0.
    int32_t value;
  } cases[] = {{"42", 42},   {"  -17xyz", -17}, {"+8", 8},         {"\t\n 9", 9},
               {"abc", 0},   {"", 0},           {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
               {"- 5", 0},   {"4294967297", 1}};
  for (const Case& c : cases) EXPECT_EQ(static_cast<int32_t>(CallBuiltin("atoi", {s.Text(c.text)})), c.value) << c.text;
  EXPECT_EQ(CallBuiltin("atoi", {0}), 0u);
}

}  // namespace
}  // namespace qelm::test
