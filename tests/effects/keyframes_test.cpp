/*
 * Checks the key frame builtins, first the three curves as plain functions, then arrays of keys
 * that are filled, prepared and sampled. PutKeys places the keys in script memory, Call passes
 * floats as raw words, and results come back as float bits or an index. The tests run kf_calc
 * before they sample a valid array in mode 4. Comparisons are exact, so the points where values
 * are rounded are part of what is tested. The last test makes such calls from a compiled script.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "effects/keyframes.h"
#include "support/graphics_fixture.h"
#include "support/script_host.h"
#include "support/temp_dir.h"
#include "vm/builtins.h"

namespace qelm {
namespace {

uint32_t Bits(float f) { return FloatBits(f); }
float FromBits(uint32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

class KeyFrames : public test::GraphicsTest {
 protected:
  // Each key is four floats, 16 bytes. Coefficient and scratch start at 0 and stay so until
  // kf_calc fills them.
  ScriptAddr PutKeys(const std::vector<std::pair<float, float>>& keys) {
    std::vector<KeyFrame> frames;
    for (auto [t, v] : keys) frames.push_back({t, v, 0, 0});
    return Put(frames.data(), static_cast<uint32_t>(16 * frames.size()));
  }
  float GetKey(ScriptAddr keys, int32_t n, float x, int32_t mode) {
    return FromBits(Call("kf_getkey", {keys, static_cast<uint32_t>(n), Bits(x), static_cast<uint32_t>(mode)}));
  }
  int32_t GetIndex(ScriptAddr keys, int32_t n, float x) {
    return static_cast<int32_t>(Call("kf_getindex", {keys, static_cast<uint32_t>(n), Bits(x)}));
  }
  KeyFrame Key(ScriptAddr keys, int i) {
    KeyFrame k{};
    Mem().ReadRaw(keys + 16 * i, &k, 16);
    return k;
  }
};

// Values worked out by hand from the curve definitions (all exact in single
// precision).
TEST_F(KeyFrames, ScalarCurves) {
  // neville passes through b at t = 0.5, while bezier is only pulled towards it: 0, 1, 0 gives 1
  // and 0.5. For neville 1, 3, 2 at 0.25 the weights are 0.375, 0.75 and -0.125, which makes
  // 2.375. linear takes no c and runs on past t = 1.
  struct Case {
    const char* name;
    float a, b, c, t, want;
  } cases[] = {
      {"linear", 2, 4, 0, 0.25f, 2.5f},     {"linear", 1, -3, 0, 1.5f, -5},
      {"neville", 0, 1, 0, 0.5f, 1},        {"neville", 1, 3, 2, 0.25f, 2.375f},
      {"neville", 1, 3, 2, 0, 1},           {"neville", 1, 3, 2, 1, 2},
      {"bezier", 0, 1, 0, 0.5f, 0.5f},      {"bezier", 1, 2, 3, 0.25f, 1.5f},
      {"bezier", 4, -8, 2, 1, 2},
  };
  for (const Case& c : cases) {
    const bool three = std::strcmp(c.name, "linear") == 0;
    const uint32_t got = three ? Call(c.name, {Bits(c.a), Bits(c.b), Bits(c.t)})
                               : Call(c.name, {Bits(c.a), Bits(c.b), Bits(c.c), Bits(c.t)});
    EXPECT_EQ(got, Bits(c.want)) << c.name << " " << c.a << " " << c.b << " " << c.c << " " << c.t;
  }
}

// The curves round once to single precision at the end (and where the
// definitions say): double arithmetic in between, not single.
TEST_F(KeyFrames, RoundingPoints) {
  const float a = 1.0f, b = 1.0f + 3 * 0x1p-23f, t = 1.0f / 3;
  const double exact = double(a) + (double(b) - a) * double(t);
  EXPECT_EQ(Call("linear", {Bits(a), Bits(b), Bits(t)}), Bits(static_cast<float>(exact)));
  // In single precision each step would round: 0.1 + 0.2 style drift.
  const float p = 0.1f, q = 0.7f, s = 0.3f;
  const double u = 1.0 - s;
  // Without the cast, s * s would be a single precision product before p is applied.
  const double bez = u * u * p + s * (2 * u) * q + double(s) * s * p;
  EXPECT_EQ(Call("bezier", {Bits(p), Bits(q), Bits(p), Bits(s)}), Bits(static_cast<float>(bez)));
}

TEST_F(KeyFrames, SetKeyWritesTimeAndValueOnly) {
  ScriptAddr k = Put(std::vector<float>{9, 9, 7, 6}.data(), 16);
  EXPECT_EQ(Call("kf_setkey", {k, Bits(1.5f), Bits(-2)}), 1u);
  const KeyFrame got = Key(k, 0);
  EXPECT_EQ(got.time, 1.5f);
  EXPECT_EQ(got.value, -2.0f);
  EXPECT_EQ(got.coefficient, 7.0f);
  EXPECT_EQ(got.scratch, 6.0f);
  EXPECT_EQ(Call("kf_setkey", {0, Bits(1), Bits(1)}), 0u);
}

TEST_F(KeyFrames, CalcWritesDividedDifferences) {
  ScriptAddr k = PutKeys({{0, 0}, {1, 1}, {2, 4}, {4, 2}});
  EXPECT_EQ(Call("kf_calc", {k, 4}), 1u);
  // f[0]=0, f[0,1]=1, f[0,1,2]=1, f[0..3]: f[1,2]=3, f[2,3]=-1, f[1,2,3]=-4/3,
  // f[0..3]=(-4/3 - 1)/4.
  EXPECT_EQ(Key(k, 0).coefficient, 0.0f);
  EXPECT_EQ(Key(k, 1).coefficient, 1.0f);
  EXPECT_EQ(Key(k, 2).coefficient, 1.0f);
  // The numerator is rounded to single, divided in double by the time span 4 - 1, and rounded
  // again. The next line does the same over the span 4 - 0, giving about -7/12.
  const float f123 = static_cast<float>(double(static_cast<float>(-1.0 - 3.0)) / 3.0);
  const float f0123 = static_cast<float>(double(static_cast<float>(double(f123) - 1.0)) / 4.0);
  EXPECT_EQ(Key(k, 3).coefficient, f0123);
  // The scratch fields keep the last column of the table.
  EXPECT_EQ(Key(k, 3).scratch, 2.0f);
  EXPECT_EQ(Key(k, 2).scratch, -1.0f);
  EXPECT_EQ(Key(k, 1).scratch, f123);
  EXPECT_EQ(Key(k, 0).scratch, f0123);
  EXPECT_EQ(Call("kf_calc", {0, 4}), 1u);
}

TEST_F(KeyFrames, GetIndexBisects) {
  ScriptAddr k = PutKeys({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {5, 0}, {8, 0}});
  // A segment includes its own start time but not the next one: 3 gives 3, and so does 4.99. The
  // last time, 8, opens no segment and gives -1.
  struct {
    float x;
    int32_t want;
  } cases[] = {{-1, -1}, {0, 0}, {0.5f, 0}, {1, 1}, {2.9f, 2}, {3, 3}, {4.99f, 3}, {5, 4}, {7.9f, 4}, {8, -1}, {9, -1}};
  for (auto c : cases) EXPECT_EQ(GetIndex(k, 6, c.x), c.want) << c.x;
  EXPECT_EQ(GetIndex(k, 1, 0.5f), -1);
  EXPECT_EQ(GetIndex(k, 0, 0.5f), -1);
  EXPECT_EQ(GetIndex(0, 6, 0.5f), -1);
  // Equal times: the later segment holds the time.
  ScriptAddr e = PutKeys({{0, 0}, {1, 1}, {1, 2}, {2, 3}});
  EXPECT_EQ(GetIndex(e, 4, 1), 2);
}

TEST_F(KeyFrames, ModesOnThreeKeys) {
  ScriptAddr k = PutKeys({{0, 0}, {1, 1}, {2, 4}});
  Call("kf_calc", {k, 3});
  // The keys lie on x * x, so mode 4 gives 2.25 at 1.5 where the straight line of mode 1 gives
  // 2.5. Mode 9 at 0.5 fits tangents 1 and 2: 0.5 + 0.125 - 0.25 = 0.375. Modes 10 and -1 give 0
  // between keys.
  struct {
    float x;
    int32_t mode;
    float want;
  } cases[] = {
      {1.5f, 0, 1},     {0.5f, 1, 0.5f},   {1.5f, 1, 2.5f},    {1.5f, 2, 1.75f}, {1.25f, 3, 2.5f},
      {1.5f, 4, 2.25f}, {0.5f, 4, 0.25f},  {0.5f, 5, 1},       {0.5f, 6, 0},     {0.5f, 7, 0.75f},
      {0.5f, 8, 0.25f}, {0.5f, 9, 0.375f}, {1.5f, 9, 2.375f},  {0.5f, 10, 0},    {0.5f, -1, 0},
  };
  for (auto c : cases) EXPECT_EQ(GetKey(k, 3, c.x, c.mode), c.want) << c.x << " mode " << c.mode;
}

TEST_F(KeyFrames, OutsideTheKeysEveryModeGivesTheEndValues) {
  ScriptAddr k = PutKeys({{1, 3}, {2, 5}, {4, -1}});
  Call("kf_calc", {k, 3});
  for (int32_t mode = 0; mode <= 10; ++mode) {
    EXPECT_EQ(GetKey(k, 3, 0.5f, mode), 3.0f) << mode;
    EXPECT_EQ(GetKey(k, 3, 1, mode), 3.0f) << mode;
    EXPECT_EQ(GetKey(k, 3, 4, mode), -1.0f) << mode;
    EXPECT_EQ(GetKey(k, 3, 100, mode), -1.0f) << mode;
  }
  ScriptAddr one = PutKeys({{2, 7}});
  EXPECT_EQ(GetKey(one, 1, 1, 9), 7.0f);
  EXPECT_EQ(GetKey(one, 1, 3, 1), 7.0f);
  EXPECT_EQ(GetKey(one, 0, 3, 1), 0.0f);
  EXPECT_EQ(GetKey(0, 3, 3, 1), 0.0f);
}

TEST_F(KeyFrames, EqualValuesHoldForEveryMode) {
  ScriptAddr k = PutKeys({{-1, 100}, {0, 5}, {1, 5}, {3, -40}});
  // Mode 4 is left out because its polynomial also runs through 100 and -40 and need not stay at
  // 5. With just the two equal keys below, it does.
  for (int32_t mode : {0, 1, 2, 3, 5, 6, 7, 8, 9}) {
    EXPECT_EQ(GetKey(k, 4, 0.3f, mode), 5.0f) << mode;
  }
  ScriptAddr two = PutKeys({{0, 5}, {1, 5}});
  Call("kf_calc", {two, 2});
  for (int32_t mode = 0; mode <= 9; ++mode) EXPECT_EQ(GetKey(two, 2, 0.7f, mode), 5.0f) << mode;
}

TEST_F(KeyFrames, HermiteTangentsScaleWithUnevenSpacing) {
  // Keys 0..3 at times 0, 1, 3, 4 with values 0, 2, 3, 7; the middle segment
  // at f = 0.5: d = 1, m0 = (2/3)(1 + 2), m1 = (2/3)(1 + 4) with the ratio
  // rounded to single, and the Hermite weights h01 = 0.5, h10 = 0.125,
  // h11 = -0.125.
  ScriptAddr k = PutKeys({{0, 0}, {1, 2}, {3, 3}, {4, 7}});
  // 2 is the length of the middle segment and 3 its length together with either neighbour. The
  // tangents are 2 and about 3.33, the result about 2.333.
  const double ratio = static_cast<float>(2.0 / 3.0);
  const double m0 = ratio * 3.0, m1 = ratio * 5.0;
  const float want = static_cast<float>(2 * 0.5 + 0.5 * 3 + 0.125 * m0 - 0.125 * m1);
  EXPECT_EQ(GetKey(k, 4, 2, 9), want);
}

TEST_F(KeyFrames, EqualTimesDoNotFault) {
  ScriptAddr k = PutKeys({{0, 0}, {1, 1}, {1, 2}, {2, 3}});
  // Keys 1 and 2 share a time, so their divided difference has a zero span; the call still reports
  // success.
  EXPECT_EQ(Call("kf_calc", {k, 4}), 1u);
  EXPECT_EQ(GetKey(k, 4, 1.5f, 1), 2.5f);
}

TEST_F(KeyFrames, ArraysOutsideScriptMemoryAreRefused) {
  EXPECT_EQ(GetIndex(0x100, 4, 1), -1);
  EXPECT_EQ(GetKey(0x100, 4, 1, 1), 0.0f);
  EXPECT_EQ(Call("kf_calc", {0x100, 4}), 0u);
  ScriptAddr k = PutKeys({{0, 0}, {1, 1}});
  // This many 16-byte keys take 2^32 bytes, which is 0 in 32-bit arithmetic, so a size kept in 32
  // bits would look empty.
  EXPECT_EQ(GetIndex(k, 0x10000000, 0.5f), -1);  // a count beyond the memory
  EXPECT_EQ(Call("kf_calc", {k, 0x10000000}), 0u);
  EXPECT_EQ(GetKey(k, 0x10000000, 0.5f, 4), 0.0f);
}

// A negative count is an empty array: nothing is read or written.
TEST_F(KeyFrames, NegativeCountsAreEmptyArrays) {
  ScriptAddr k = PutKeys({{0, 0}, {1, 1}, {2, 4}});
  for (uint32_t n : {0x80000000u, 0x80000001u, 0xFFFFFFFFu, 0xFFFFFFFEu}) {
    EXPECT_EQ(Call("kf_getindex", {k, n, Bits(0.5f)}), 0xFFFFFFFFu) << n;
    EXPECT_EQ(FromBits(Call("kf_getkey", {k, n, Bits(0.5f), 1})), 0.0f) << n;
    // A negative count succeeds with nothing to do, unlike the oversized count above, which gives
    // 0.
    EXPECT_EQ(Call("kf_calc", {k, n}), 1u) << n;
    EXPECT_EQ(Key(k, 0).coefficient, 0.0f) << n;
  }
}

// Float arguments and results cross the builtin boundary as their bits.
TEST(KeyFrameScripts, CurvesFromAScript) {
  test::TempDir dir;
  std::ifstream header(QELM_SOURCE_DIR "/include/qelm.h", std::ios::binary);
  dir.Write("qelm.h", std::string(std::istreambuf_iterator<char>(header), {}));
  // Three keys of four floats fill k, so key i starts at k[4 * i]. Results are scaled by 100 and
  // logged as integers: 2.25 becomes 225, and the last key's time gives index -1.
  dir.Write("curves.c", R"(#include "qelm.h"
int main()
{
	float k[12];
	float v;
	kf_setkey(&k[0], 0.0, 0.0);
	kf_setkey(&k[4], 1.0, 1.0);
	kf_setkey(&k[8], 2.0, 4.0);
	kf_calc(k, 3);
	v = kf_getkey(k, 3, 1.5, 4);
	log_out("%d", (int)(v * 100));
	log_out("%d", kf_getindex(k, 3, 1.0));
	log_out("%d", kf_getindex(k, 3, 2.0));
	log_out("%d", (int)(linear(2.0, 4.0, 0.25) * 100));
	log_out("%d", (int)(bezier(0.0, 1.0, 0.0, 0.5) * 100));
	log_out("%d", (int)(neville(0.0, 1.0, 0.0, 0.5) * 100));
	return 0;
}
)");
  InstallAllBuiltins();
  test::InstallScriptHost();
  const test::ScriptResult r = test::CompileAndRun(test::TitlePath(dir.path().string(), "curves.c"));
  ASSERT_TRUE(r.compiled) << (r.errors.empty() ? "" : r.errors[0]);
  EXPECT_TRUE(r.errors.empty()) << r.errors[0];
  EXPECT_EQ(r.lines, (std::vector<std::string>{"225", "1", "-1", "250", "50", "100"}));
}

}  // namespace
}  // namespace qelm
