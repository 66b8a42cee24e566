// Regular expressions through nfa_compile, rex_match, rex_free and nfa_free.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "host/builtin_families.h"
#include "host/run_control.h"
#include "library/regex_engine.h"
#include "library/regex_tables.h"
#include "support/builtin_caller.h"
#include "support/watchdog.h"

namespace qelm {
namespace {

// An entry {start, end} as offsets into the text; -1 for an address of 0.
using Entry = std::pair<int64_t, int64_t>;
using Entries = std::vector<Entry>;
constexpr int64_t kNone = -1;

// Shift-JIS characters used below.
#define SJ_A "\x82\xa0"        // あ
#define SJ_I "\x82\xa2"        // い
#define SJ_U "\x82\xa4"        // う
#define SJ_SMALL_A "\x82\x9f"  // ぁ
#define SJ_N "\x82\xf1"        // ん
#define SJ_HYO "\x95\x5c"      // 表 (trail byte is a backslash)
#define SJ_JI "\x8e\xa6"       // 示
#define SJ_KA_A "\x83\x41"     // ア (trail byte is 'A')

class RegexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallRegexBuiltins();
    FreeAllRegex();
  }
  void TearDown() override { FreeAllRegex(); }

  uint32_t Compile(const std::string& pattern) { return static_cast<uint32_t>(call_.Call("nfa_compile", {call_.Text(pattern)})); }

  // Matches and reads the match array back as offsets; frees it again.
  // Returns nothing for no match.
  Entries Match(uint32_t re, const std::string& text, uint32_t flags = 0) {
    const ScriptAddr t = call_.Text(text);
    const ScriptAddr out = call_.Block(4);
    Mem().Write32(out, 0xDEADBEEF);
    const int32_t n = call_.Call("rex_match", {re, t, out, flags});
    const ScriptAddr array = call_.Word(out);
    Entries entries;
    if (n == 0) {
      EXPECT_EQ(array, 0u);
      return entries;
    }
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t s = call_.Word(array + 8 * static_cast<uint32_t>(i));
      const uint32_t e = call_.Word(array + 8 * static_cast<uint32_t>(i) + 4);
      entries.emplace_back(s ? int64_t{s} - t : kNone, e ? int64_t{e} - t : kNone);
    }
    EXPECT_EQ(call_.Call("rex_free", {array}), 1);
    return entries;
  }
  Entries CompileAndMatch(const std::string& pattern, const std::string& text, uint32_t flags = 0) {
    const uint32_t re = Compile(pattern);
    EXPECT_NE(re, 0u) << pattern;
    Entries e = Match(re, text, flags);
    EXPECT_EQ(call_.Call("nfa_free", {re}), 1);
    return e;
  }

  test::BuiltinCaller call_;
};

struct MatchCase {
  const char* pattern;
  const char* text;
  uint32_t flags;
  Entries expected;  // empty: no match
};

const MatchCase kCases[] = {
    // Priorities of alternatives and repetitions.
    {"a|ab", "abc", 0, {{0, 1}}},
    {"ab|a", "abc", 0, {{0, 2}}},
    {"p|q|r", "rqp", 0, {{0, 1}}},
    {"a*?b", "aab", 0, {{0, 3}}},
    {"a??", "a", 0, {{0, 0}}},
    {"a?", "a", 0, {{0, 1}}},
    {"x+?", "xxx", 0, {{0, 1}}},
    {"x+", "axxxb", 0, {{1, 4}}},
    {"a*", "b", 0, {{0, 0}}},
    // Groups, including the record a failed alternative leaves behind.
    {"(a)|(b)", "b", 0, {{0, 1}, {0, kNone}, {0, 1}}},
    {"(a+)(b*)", "aaabbc", 0, {{0, 5}, {0, 3}, {3, 5}}},
    {"(ab)*", "ababx", 0, {{0, 4}, {4, 4}}},  // the failed third pass recorded its start
    {"x(y)?z", "xz", 0, {{0, 2}, {1, kNone}}},
    {"((a)b)c", "zabc", 0, {{1, 4}, {1, 3}, {1, 2}}},
    {"(a)+", "aab", 0, {{0, 2}, {2, 2}}},  // the failed third pass moved the start
    {"(a|b)*?c", "abac", 0, {{0, 4}, {2, 3}}},
    // Counted repeats.
    {"x{2,3}", "xxxx", 0, {{0, 3}}},
    {"x{2,3}?", "xxxx", 0, {{0, 2}}},
    {"x{0}", "xxx", 0, {{0, 3}}},
    {"x{2,}", "xxxxx", 0, {{0, 5}}},
    {"x{,2}", "xxx", 0, {{0, 2}}},
    {"x{,2}?", "xxx", 0, {{0, 0}}},
    {"x{3}", "xx", 0, {}},
    {"x{3}", "axxxx", 0, {{1, 4}}},
    {"(ab){2}", "abababx", 0, {{0, 4}, {2, 4}}},
    {"x{3,1}", "xxxx", 0, {{0, 3}}},
    {"x{0}?", "xx", 0, {{0, 0}}},
    {"x{1,}?", "xxx", 0, {{0, 1}}},
    {"x{0,1}?y", "xy", 0, {{0, 2}}},
    // Line start and line end.
    {"^b", "a\r\nb", 0, {{3, 4}}},
    {"^b", "ab", 0, {}},
    {"^a", "x\n\n\r\nab", 0, {{5, 6}}},
    {"^b", "a\rb", 0, {{2, 3}}},
    {"b$", "b\nx", 0, {{0, 1}}},
    {"b$", "bx", 0, {}},
    {"b$", "b\rx", 0, {{0, 1}}},
    {"b$", "ab", 0, {{1, 2}}},
    {"a.c", "a\nc", 0, {{0, 3}}},
    {"a.c$", "a\nc", 0, {}},
    {"a.c$", "a\rc", 0, {}},
    {"a$b", "a$b", 0, {{0, 3}}},
    {"a^", "a^", 0, {{0, 2}}},
    // Case.
    {"abc", "ABC", 1, {{0, 3}}},
    {"abc", "ABC", 0, {}},
    {"abc", "ABC", 2, {}},
    {"[a-c]", "A", 1, {}},
    // Escapes.
    {"\\d+", "ab123c", 0, {{2, 5}}},
    {"\\D+", "12ab3", 0, {{2, 4}}},
    {"\\s", "ab c", 0, {{2, 3}}},
    {"\\s+", "a\t\r\n b", 0, {{1, 5}}},
    {"\\S+", "  ab ", 0, {{2, 4}}},
    {"\\w+@\\w+", "mail: joe_1@host.", 0, {{6, 16}}},
    {"\\W", "ab-c", 0, {{2, 3}}},
    {"\\t", "a\tb", 0, {{1, 2}}},
    {"\\N\\R\\T", "\n\r\t", 0, {{0, 3}}},
    {"\\x41\\X4a", "zAJ", 0, {{1, 3}}},
    {"\\x4", "\x04", 0, {{0, 1}}},
    {"\\.", "a.b", 0, {{1, 2}}},
    {"\\(\\)", "f()", 0, {{1, 3}}},
    // Classes.
    {"[^a-z]+", "abC1d", 0, {{2, 4}}},
    {"[]a]+", "]a]b", 0, {{0, 3}}},
    {"[^]a]", "]ab", 0, {{2, 3}}},
    {"[\\d_]+", "a1_2b", 0, {{1, 4}}},
    {"[^\\s]+", "  ab ", 0, {{2, 4}}},
    {"[\\n]", "a\nb", 0, {{1, 2}}},
    {"[a-]+", "b-a-", 0, {{1, 4}}},
    {"[\\x41-\\x43]+", "zABCD", 0, {{1, 4}}},
    // Broken grammar still compiles and matches something sensible.
    {"[ab", "xb", 0, {{1, 2}}},
    {"(ab", "xab", 0, {{1, 3}, {1, 3}}},
    {"a)", "a)", 0, {{0, 2}}},
    {"*a", "x*a", 0, {{1, 3}}},
    {"a**", "aa*", 0, {{0, 3}}},
    {"a}", "a}", 0, {{0, 2}}},
    {"a]", "a]", 0, {{0, 2}}},
    {"a{2", "aaa", 0, {{0, 2}}},
    {"a{2}{3}", "aa{3}", 0, {{0, 5}}},
    {"ab\\", "ab\\", 0, {{0, 3}}},
    // Repetitions of what can match nothing end.
    {"(a?)*b", "aab", 0, {{0, 3}, {2, 2}}},
    {"(a*)*", "b", 0, {{0, 0}, {0, 0}}},
    {"(|a)+b", "ab", 0, {{0, 2}, {1, 1}}},
    // Start positions skipped by their first byte.
    {"b", "aB", 1, {{1, 2}}},
    {"[^a]", "aaab", 0, {{3, 4}}},
    {"x*y", "aaay", 0, {{3, 4}}},
    {"(a|)b", "cb", 0, {{1, 2}, {1, 1}}},
    {"a?$", "xy", 0, {}},
    {"a?$", "x\n", 0, {{1, 1}}},
    {SJ_A, "x" SJ_I SJ_A, 0, {{3, 5}}},
    // Empty texts never match.
    {"a*", "", 0, {}},
    {"", "", 0, {}},
    {"", "x", 0, {{0, 0}}},
    // Shift-JIS: double-byte characters are one character.
    {SJ_HYO, SJ_HYO SJ_JI, 0, {{0, 2}}},
    {SJ_HYO "+", SJ_HYO SJ_HYO "x", 0, {{0, 4}}},
    {"[" SJ_HYO "]+", "a" SJ_HYO SJ_HYO, 0, {{1, 5}}},
    {"[" SJ_A SJ_I "]", "x" SJ_I, 0, {{1, 3}}},
    {"[" SJ_SMALL_A "-" SJ_N "]+", "ab" SJ_A SJ_I SJ_U "c", 0, {{2, 8}}},
    {"[^" SJ_A "]", SJ_A SJ_I, 0, {{1, 2}}},  // the trail byte of the first is tried alone
    {"a.b", "a" SJ_A "b", 0, {{0, 4}}},
    {".$", SJ_A, 0, {{0, 2}}},
    {"(" SJ_A ")+", SJ_A SJ_A SJ_I, 0, {{0, 4}, {4, 4}}},
    {"[\x81\x5d]", "]", 0, {}},
    {"[\x81\x5d]", "\x81\x5d", 0, {{0, 2}}},
    {"\\" SJ_A, SJ_A, 0, {{0, 2}}},
    // Case folding leaves double-byte characters alone.
    {SJ_KA_A, "\x83\x61", 1, {}},
    {SJ_KA_A, SJ_KA_A, 1, {{0, 2}}},
    // The search moves on by one byte, so a trail byte can start a match.
    {"A", SJ_KA_A, 0, {{1, 2}}},
    // A lead byte before the end of the text or the pattern is one byte.
    {"a.", "a\x82", 0, {{0, 2}}},
    {"\\x82", "a\x82", 0, {{1, 2}}},
    {"a\x82", "a\x82", 0, {{0, 2}}},
};

TEST_F(RegexTest, MatchArraysOfTheTable) {
  for (const MatchCase& c : kCases) {
    SCOPED_TRACE(std::string("pattern '") + c.pattern + "' text '" + c.text + "'");
    EXPECT_EQ(CompileAndMatch(c.pattern, c.text, c.flags), c.expected);
  }
}

TEST_F(RegexTest, MatchArrayHoldsTextAddressesAndLivesInScriptMemory) {
  const uint32_t re = Compile("(b+)(x)?");
  const ScriptAddr text = call_.Text("abbc");
  const ScriptAddr out = call_.Block(4);
  ASSERT_EQ(call_.Call("rex_match", {re, text, out, 0}), 3);
  const ScriptAddr array = call_.Word(out);
  ASSERT_GE(Mem().BlockSize(array), 24u);
  // Group 2 was tried at 3: its start stays recorded.
  const std::vector<uint32_t> want = {text + 1, text + 3, text + 1, text + 3, text + 3, 0};
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(call_.Word(array + 4 * i), want[i]) << i;
  EXPECT_EQ(call_.Call("rex_free", {array}), 1);
  EXPECT_EQ(call_.Call("rex_free", {array}), 0);
}

TEST_F(RegexTest, FailuresGiveZero) {
  const uint32_t re = Compile("a");
  const ScriptAddr text = call_.Text("a");
  const ScriptAddr out = call_.Block(4);
  EXPECT_EQ(call_.Call("nfa_compile", {0}), 0);
  EXPECT_EQ(call_.Call("nfa_compile", {0xFFFFFFF0u}), 0);
  EXPECT_EQ(call_.Call("rex_match", {0, text, out, 0}), 0);
  EXPECT_EQ(call_.Call("rex_match", {re, 0, out, 0}), 0);
  EXPECT_EQ(call_.Call("rex_match", {re, text, 0, 0}), 0);
  EXPECT_EQ(call_.Call("rex_match", {re ^ 0x100u, text, out, 0}), 0);  // an invented token
  EXPECT_EQ(call_.Call("rex_free", {0}), 0);
  EXPECT_EQ(call_.Call("rex_free", {text}), 0);
  EXPECT_EQ(call_.Call("nfa_free", {0}), 0);
  EXPECT_EQ(call_.Call("nfa_free", {12345}), 0);
  // No match: the int receives 0.
  Mem().Write32(out, 7);
  EXPECT_EQ(call_.Call("rex_match", {re, call_.Text("b"), out, 0}), 0);
  EXPECT_EQ(call_.Word(out), 0u);
  // A freed expression is stale, also after its slot is used again.
  EXPECT_EQ(call_.Call("nfa_free", {re}), 1);
  EXPECT_EQ(call_.Call("nfa_free", {re}), 0);
  const uint32_t again = Compile("a");
  EXPECT_NE(again, re);
  EXPECT_EQ(call_.Call("rex_match", {re, text, out, 0}), 0);
  EXPECT_EQ(call_.Call("rex_match", {again, text, out, 0}), 1);
}

TEST_F(RegexTest, PatternsOutsideTheGrammarStillCompile) {
  for (const char* p : {")", "(", "[", "]", "}", "{", "*", "+?", "??", "}?", "a{", "a{,", "\\", "a||b", "(|)", "[^",
                        "[^]", "x{3,1}", "((((", "))))", "\\x", "^", "$", "^$", "^*", "a|$"}) {
    const uint32_t re = Compile(p);
    EXPECT_NE(re, 0u) << p;
    Match(re, "some text (with) [brackets] {and} *stars*\n");
    call_.Call("nfa_free", {re});
  }
}

TEST_F(RegexTest, ExpressionTableHolds32) {
  std::vector<uint32_t> res;
  for (int i = 0; i < kRegexSlots; ++i) {
    res.push_back(Compile("x"));
    ASSERT_NE(res.back(), 0u) << i;
  }
  EXPECT_EQ(Compile("x"), 0u);
  EXPECT_EQ(LiveRegexCount(), kRegexSlots);
  ASSERT_EQ(call_.Call("nfa_free", {res[5]}), 1);
  const uint32_t next = Compile("y");
  EXPECT_NE(next, 0u);
  EXPECT_EQ(next & 31u, res[5] & 31u);  // the lowest free slot
  FreeAllRegex();
  EXPECT_EQ(LiveRegexCount(), 0);
  EXPECT_EQ(call_.Call("nfa_free", {next}), 0);
}

TEST_F(RegexTest, MatchTableHolds32AndTheRunEndFreesThem) {
  const uint32_t re = Compile("a");
  const ScriptAddr text = call_.Text("a");
  const ScriptAddr out = call_.Block(4);
  const uint64_t live = Mem().LiveBytes();
  std::vector<ScriptAddr> arrays;
  for (int i = 0; i < kMatchSlots; ++i) {
    ASSERT_EQ(call_.Call("rex_match", {re, text, out, 0}), 1) << i;
    arrays.push_back(call_.Word(out));
  }
  Mem().Write32(out, 7);
  EXPECT_EQ(call_.Call("rex_match", {re, text, out, 0}), 0);
  EXPECT_EQ(LiveMatchCount(), kMatchSlots);
  EXPECT_EQ(call_.Call("rex_free", {arrays[3]}), 1);
  EXPECT_EQ(call_.Call("rex_match", {re, text, out, 0}), 1);
  FreeAllRegex();
  EXPECT_EQ(LiveMatchCount(), 0);
  EXPECT_EQ(LiveRegexCount(), 0);
  EXPECT_EQ(Mem().LiveBytes(), live);
  EXPECT_EQ(call_.Call("rex_free", {arrays[0]}), 0);
}

TEST_F(RegexTest, TheRunsTeardownFreesEverything) {
  const uint32_t re = Compile("a");
  const ScriptAddr out = call_.Block(4);
  ASSERT_EQ(call_.Call("rex_match", {re, call_.Text("a"), out, 0}), 1);
  TeardownRun();
  EXPECT_EQ(LiveRegexCount(), 0);
  EXPECT_EQ(LiveMatchCount(), 0);
  EXPECT_EQ(call_.Call("rex_free", {call_.Word(out)}), 0);
}

std::string Nested(int depth) { return std::string(static_cast<size_t>(depth), '(') + "a" + std::string(static_cast<size_t>(depth), ')'); }

TEST_F(RegexTest, SizeLimitsGiveZero) {
  const uint32_t deep = Compile(Nested(kRegexMaxNesting));
  ASSERT_NE(deep, 0u);
  const Entries e = Match(deep, "xa");
  ASSERT_EQ(e.size(), static_cast<size_t>(kRegexMaxNesting + 1));
  EXPECT_EQ(e.back(), Entry(1, 2));
  EXPECT_EQ(Compile(Nested(kRegexMaxNesting + 1)), 0u);
  EXPECT_EQ(Compile("((a{1000}){1000}){1000}"), 0u);
  EXPECT_EQ(Compile("a{99999999}"), 0u);
  EXPECT_NE(Compile("a{10000}"), 0u);
}

TEST_F(RegexTest, LongTextsAndPatterns) {
  // One recursion per character would exhaust the stack here.
  const std::string many(1 << 20, 'a');
  EXPECT_EQ(CompileAndMatch("a*", many), (Entries{{0, 1 << 20}}));
  EXPECT_EQ(CompileAndMatch("(a)*b", many + "b"), (Entries{{0, (1 << 20) + 1}, {1 << 20, 1 << 20}}));
  std::string long_pattern;
  for (int i = 0; i < 50000; ++i) long_pattern += "ab|";
  long_pattern += "c";
  EXPECT_EQ(CompileAndMatch(long_pattern, "xxc"), (Entries{{2, 3}}));
  EXPECT_EQ(CompileAndMatch("[" + std::string(1000, 'q') + "z]", "az"), (Entries{{1, 2}}));
}

TEST_F(RegexTest, BacktrackingThatWouldExplodeStaysFast) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CompileAndMatch("(a|a)*c", std::string(40, 'a')), Entries{});
  EXPECT_EQ(CompileAndMatch("(a*)*b", std::string(3000, 'a')), Entries{});
  EXPECT_EQ(CompileAndMatch("(x+x+)+y", std::string(30, 'x') + "y"), (Entries{{0, 31}, {30, 30}}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// Searches whose remembering phase would need more than its bounded memory
// give up with no match instead of growing without limit; the process's
// peak memory stays far below what an unbounded search reaches.
TEST_F(RegexTest, HugeSearchesGiveUpWithBoundedMemory) {
  const struct {
    const char* pattern;
    std::string text;
  } cases[] = {
      {"(a?){1,5000}b", std::string(100000, 'a')},
      {"(.*){1,2000}x", std::string(200000, 'y')},
      {"(a|aa)*(a|aa)*(a|aa)*c", std::string(20000, 'a')},
  };
  for (const auto& c : cases) {
    test::Watchdog watchdog(std::chrono::seconds(60), c.pattern);
    EXPECT_EQ(CompileAndMatch(c.pattern, c.text), Entries{}) << c.pattern;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss, 1024L * 1024) << c.pattern;  // KiB: below 1 GiB
  }
  // Within the bound the remembering search still finds a later match.
  const Entries later = CompileAndMatch("(a*)*b", std::string(3000, 'a') + "cb");
  ASSERT_FALSE(later.empty());
  EXPECT_EQ(later[0], Entry(3001, 3002));
}

TEST(RegexClassTest, MembersRangesAndEscapes) {
  auto in = [](std::string_view cls, std::string_view chr) {
    return MatchClass(cls, reinterpret_cast<const uint8_t*>(chr.data()), static_cast<int>(chr.size()));
  };
  EXPECT_TRUE(in("a-c", "b"));
  EXPECT_FALSE(in("^a-c", "b"));
  EXPECT_TRUE(in("\\d", "5"));
  EXPECT_FALSE(in("\\D", "5"));
  EXPECT_TRUE(in("x\\w", "_"));
  EXPECT_TRUE(in("\x80-\xa0", SJ_A));  // a single-byte range compares the lead byte
  EXPECT_TRUE(in("\x82", SJ_A));       // as does a single-byte member
  EXPECT_FALSE(in(SJ_A, "\x82"));
  EXPECT_TRUE(in(SJ_SMALL_A "-" SJ_N, SJ_U));
  EXPECT_FALSE(in(SJ_SMALL_A "-" SJ_N, "\x83\x41"));
  EXPECT_FALSE(in(SJ_A, SJ_I));
}

}  // namespace
}  // namespace qelm
