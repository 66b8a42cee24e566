/*
 * Pins down the numeric builtins: random numbers, integer and table arithmetic, floating point,
 * number formatting and checksums. Floats travel as their 32-bit patterns in ordinary argument and
 * result words, so Bits and FloatOf convert at each end. The random generator keeps its state
 * between calls, and a test that expects a certain sequence must seed it first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "library/random.h"
#include "library/trig_tables.h"
#include "support/general_calls.h"

namespace qelm::test {
namespace {

using MathBuiltins = GeneralBuiltinsTest;

// The first outputs of MT19937 with the 1998 reference seeding (not the
// later init_genrand), for its default seed 4357 and for 5489.
TEST_F(MathBuiltins, SeededSequenceIsTheReferenceGenerators) {
  // NextRandom gives all 32 bits, as the first value with its top bit set shows, whereas the rand
  // builtin stays within 31 bits.
  SeedRandom(4357);
  const uint32_t expected[] = {0xAAE64AC3u, 0x5E7C47DAu, 0xB98E8121u, 0xB010F327u};
  for (uint32_t e : expected) EXPECT_EQ(NextRandom(), e);
  CallBuiltin("srand", {5489});
  for (uint32_t e : {1379409373u, 1211545710u, 1184872949u}) EXPECT_EQ(CallBuiltin("rand", {}), e);
}

TEST_F(MathBuiltins, SrandRepeatsTheSequence) {
  EXPECT_EQ(CallBuiltin("srand", {5489}), 1u);
  std::vector<uint32_t> first;
  // The generator holds 624 words of state, so 700 draws need a second block.
  for (int i = 0; i < 700; ++i) first.push_back(CallBuiltin("rand", {}));  // past one regeneration
  CallBuiltin("srand", {5489});
  for (int i = 0; i < 700; ++i) ASSERT_EQ(CallBuiltin("rand", {}), first[static_cast<size_t>(i)]);
  for (uint32_t r : first) EXPECT_LE(r, 0x7FFFFFFFu);
  CallBuiltin("srand", {0});  // the clock: some sequence, within range
  EXPECT_LE(CallBuiltin("rand", {}), 0x7FFFFFFFu);
}

TEST_F(MathBuiltins, RandomIsBetweenZeroAndOneInclusive) {
  CallBuiltin("srand", {1});
  for (int i = 0; i < 1000; ++i) {
    const float f = FloatOf(CallBuiltin("random", {0}));
    ASSERT_GE(f, 0.0f);
    // The value 1.0 itself is allowed, so a script that multiplies by 10 to get an index can reach
    // 10.
    ASSERT_LE(f, 1.0f);
  }
}

TEST_F(MathBuiltins, IntegerFunctions) {
  struct Case {
    const char* name;
    uint32_t arg, expected;
  } cases[] = {
      {"abs", static_cast<uint32_t>(-7), 7},   {"abs", 0x80000000u, 0x80000000u}, {"abs", 9, 9},
      {"sgn", static_cast<uint32_t>(-3), 0xFFFFFFFFu}, {"sgn", 0, 0},            {"sgn", 12, 1},
  };
  // The lowest 32-bit integer has no positive counterpart, so abs returns 0x80000000 unchanged.
  for (const Case& c : cases) EXPECT_EQ(CallBuiltin(c.name, {c.arg}), c.expected) << c.name << " " << c.arg;
}

TEST_F(MathBuiltins, TableTrigonometry) {
  // A full turn is 2048 steps and 65536 stands for 1.0. Index 256 is 45 degrees: 0.70711 * 65536 =
  // 46340.95, cut to 46340. Indices run to 2559, a quarter turn past the end, which is enough to
  // read a cosine as a sine 512 steps ahead.
  const int sine_index[] = {0, 256, 512, 1024, 1280, 1536, 2559};
  const int32_t sine_value[] = {0, 46340, 65536, 0, -46340, -65536, 65535};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(trig::Sine(sine_index[i]), sine_value[i]) << sine_index[i];
  EXPECT_EQ(trig::ArcTan(1), 1);
  // The argument is a slope in 256ths: 128 is 0.5, whose angle of 26.57 degrees is 151.1 steps,
  // cut to 151.
  EXPECT_EQ(trig::ArcTan(128), 151);
  EXPECT_EQ(trig::ArcTan(255), 255);
  EXPECT_EQ(trig::ArcTan(256), 256);
  EXPECT_EQ(CallBuiltin("tsin", {512}), 65536u);
  EXPECT_EQ(CallBuiltin("tcos", {0}), 65536u);
  // Angles wrap in both directions: 2304 acts as 256, and -512 as 1536.
  EXPECT_EQ(CallBuiltin("tsin", {2048 + 256}), CallBuiltin("tsin", {256}));
  EXPECT_EQ(CallBuiltin("tsin", {static_cast<uint32_t>(-512)}), static_cast<uint32_t>(-65536));
  struct Atan {
    int32_t x, y;
    uint32_t angle;
  } atans[] = {{1, 0, 0},       {0, 1, 512},     {-1, 0, 1024},   {0, -1, 1536}, {3, 3, 256},
               {-3, 3, 768},    {3, -3, 1792},   {0, 0, 0},       {INT32_MIN, INT32_MIN, 1280}};
  // The angle counts from the positive x axis, so (-3, 3) is 1024 - 256 = 768. The INT32_MIN pair
  // matters because its magnitude does not fit a signed 32-bit integer.
  for (const Atan& a : atans)
    EXPECT_EQ(CallBuiltin("tatan", {static_cast<uint32_t>(a.x), static_cast<uint32_t>(a.y)}), a.angle)
        << a.x << "," << a.y;
}

TEST_F(MathBuiltins, FloatFunctionsRoundToSinglePrecision) {
  // Expected values are computed in double and rounded once to float. The comparison is by bits,
  // so an error in the last place already fails.
  struct Case {
    const char* name;
    float x;
    double expected;
  } cases[] = {{"fabs", -2.5f, 2.5},        {"sqrt", 2.0f, std::sqrt(2.0)}, {"log", 10.0f, std::log(10.0)},
               {"exp", 1.0f, std::exp(1.0)}, {"floor", -1.5f, -2.0},        {"ceil", 1.25f, 2.0},
               {"sin", 1.0f, std::sin(1.0)}, {"cos", 1.0f, std::cos(1.0)},  {"tan", 0.5f, std::tan(0.5)},
               {"asin", 0.5f, std::asin(0.5)}, {"acos", 0.5f, std::acos(0.5)}, {"atan", 2.0f, std::atan(2.0)}};
  for (const Case& c : cases)
    EXPECT_EQ(CallBuiltin(c.name, {Bits(c.x)}), Bits(static_cast<float>(c.expected))) << c.name;
  EXPECT_EQ(CallBuiltin("pow", {Bits(2.0f), Bits(10.0f)}), Bits(1024.0f));
  // NaN has many bit patterns and is unequal to itself, so these results are tested by kind.
  EXPECT_TRUE(std::isnan(FloatOf(CallBuiltin("sqrt", {Bits(-1.0f)}))));
  EXPECT_TRUE(std::isnan(FloatOf(CallBuiltin("asin", {Bits(2.0f)}))));
}

TEST_F(MathBuiltins, FtoaWritesSixDecimals) {
  ScriptScratch s;
  const uint32_t buffer = s.Buffer(64);
  struct Case {
    float value;
    const char* text;
  } cases[] = {{1.5f, "1.500000"}, {-0.25f, "-0.250000"}, {0.1f, "0.100000"}, {123456.0f, "123456.000000"}};
  for (const Case& c : cases) {
    EXPECT_EQ(CallBuiltin("ftoa", {buffer, Bits(c.value)}), 1u);
    EXPECT_EQ(TextAt(buffer), c.text);
  }
  // 3.4e38 has 46 characters: none is written where they do not fit.
  const uint32_t end = CommittedEndForCalls();
  // Just ten bytes remain before the end of the memory, and the call must fail rather than write a
  // part.
  EXPECT_EQ(CallBuiltin("ftoa", {end - 10, Bits(3.4e38f)}), 0u);
  EXPECT_EQ(CallBuiltin("ftoa", {0, Bits(1.0f)}), 0u);
}

TEST_F(MathBuiltins, CrcCheckValues) {
  ScriptScratch s;
  const uint32_t digits = s.Text("123456789");
  // The result is the complement of the whole 32-bit word: the usual CCITT check value 0x29B1
  // becomes 0xFFFFD64E, and the start value 0xFFFF of an empty input becomes 0xFFFF0000.
  EXPECT_EQ(CallBuiltin("crc16", {digits, 9}), 0xFFFFD64Eu);
  // This is the check value of the CRC-32 that takes the highest bit first, so it differs from the
  // one zip files use.
  EXPECT_EQ(CallBuiltin("crc32", {digits, 9}), 0xFC891918u);
  EXPECT_EQ(CallBuiltin("crc16", {digits, 0}), 0xFFFF0000u);
  EXPECT_EQ(CallBuiltin("crc32", {digits, static_cast<uint32_t>(-4)}), 0u);
  EXPECT_EQ(CallBuiltin("crc32", {digits, 0x7FFFFFFF}), 0u);  // outside script memory
}

}  // namespace
}  // namespace qelm::test
