// Which pool record sp_set takes: always the lowest whose type byte is 0,
// whoever freed it (the draw after sp_reset, or a script clearing the type
// byte itself), and never one whose type a script set again.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/sprites.h"
#include "support/sprite_fixture.h"

namespace qelm {
namespace {

using test::SpriteRecord;

// What is done to a record before the next sp_set.
enum Action { kHostFree, kScriptClear, kScriptSetHidden, kScriptSetShown };
struct Step {
  Action action;
  uint32_t record;
};
struct Case {
  const char* name;
  uint32_t used;  // records taken before the steps
  std::vector<Step> steps;
  uint32_t want;  // the record sp_set takes; the pool size for DummySprite
};

class SpritePoolTest : public test::SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    SolidPlane(1, 4, 4, 32, 0x445566);
  }
  static Sprite& Record(uint32_t index) { return *GetSpriteRecords()->pool.Get(index); }
  static uint32_t IndexOf(ScriptAddr s) { return GetSpriteRecords()->pool.IndexOf(&SpriteRecord(s)); }
  // The lowest record whose type byte is 0; the pool size when none is.
  static uint32_t LowestFree() {
    for (uint32_t i = 0; i < kSpritePoolSize; ++i)
      if (Record(i).type == kSpriteFree) return i;
    return kSpritePoolSize;
  }
  ScriptAddr Set() { return Show(1, 0, 0, 0); }
  void Apply(const Step& step) {
    switch (step.action) {
      case kHostFree:
        ASSERT_EQ(Call("sp_reset", {GetSpriteRecords()->pool.AddressOf(&Record(step.record))}), 1u);
        ASSERT_EQ(Draw(), 1u);
        break;
      case kScriptClear: Record(step.record).type = kSpriteFree; break;
      case kScriptSetHidden: Record(step.record).type = kSpriteHidden; break;
      case kScriptSetShown: Record(step.record).type = kSpriteShown; break;
    }
  }
};

TEST_F(SpritePoolTest, SpSetTakesTheLowestRecordWithTypeZero) {
  const Case cases[] = {
      {"an empty pool", 0, {}, 0},
      {"after the used ones", 5, {}, 5},
      {"freed by the draw", 8, {{kHostFree, 3}}, 3},
      {"the lower of two freed by the draw", 8, {{kHostFree, 6}, {kHostFree, 2}}, 2},
      {"cleared by the script", 8, {{kScriptClear, 4}}, 4},
      {"cleared below one freed by the draw", 8, {{kHostFree, 6}, {kScriptClear, 1}}, 1},
      {"cleared above one freed by the draw", 8, {{kHostFree, 2}, {kScriptClear, 5}}, 2},
      {"cleared, then set again by the script", 8, {{kScriptClear, 3}, {kScriptSetHidden, 3}}, 8},
      {"freed by the draw, then set again", 8, {{kHostFree, 3}, {kScriptSetShown, 3}}, 8},
      {"a free record above the used ones taken by the script", 4, {{kScriptSetHidden, 4}}, 5},
      {"the first record cleared", 8, {{kScriptClear, 0}}, 0},
      {"the last record of a full pool cleared", kSpritePoolSize, {{kScriptClear, kSpritePoolSize - 1}},
       kSpritePoolSize - 1},
      {"a full pool", kSpritePoolSize, {}, kSpritePoolSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitSprites(kAllSpriteLayers);
    Call("sp_flag", {0});
    for (uint32_t i = 0; i < c.used; ++i) ASSERT_NE(Set(), DummySpriteAddress());
    for (const Step& step : c.steps) Apply(step);
    const uint32_t want = LowestFree();
    EXPECT_EQ(want, c.want);
    const ScriptAddr s = Set();
    if (want == kSpritePoolSize) {
      EXPECT_EQ(s, DummySpriteAddress());
      continue;
    }
    EXPECT_EQ(IndexOf(s), want);
    // And again: the record just taken is no longer free.
    const uint32_t next = LowestFree();
    const ScriptAddr t = Set();
    if (next < kSpritePoolSize) {
      EXPECT_EQ(IndexOf(t), next);
    }
  }
}

}  // namespace
}  // namespace qelm

namespace qelm {
namespace {

// The clear of the records writes only pages that hold something, and
// clears every byte of those, wherever the block starts and ends.
TEST(ZeroRecordPagesTest, ClearsEveryWrittenByteAndOnlyThose) {
  std::vector<uint8_t> block(3 * 4096 + 100, 0);
  const size_t start = 37, length = block.size() - start - 11;
  for (size_t at : {start, start + 1, size_t{4095}, size_t{4096}, size_t{9000}, start + length - 1}) block[at] = 0xA5;
  block[start - 1] = block[start + length] = 0x5A;  // outside: kept
  ZeroRecordPages(block.data() + start, length);
  for (size_t i = start; i < start + length; ++i) ASSERT_EQ(block[i], 0) << i;
  EXPECT_EQ(block[start - 1], 0x5A);
  EXPECT_EQ(block[start + length], 0x5A);
}

}  // namespace
}  // namespace qelm
