// Hit records: their layout, groups and pool, placement by sprites, the
// three tests, removal, and corrupt links giving 0.
#include <gtest/gtest.h>

#include <cstdint>

#include "graphics/hit_records.h"
#include "graphics/sprites.h"
#include "support/sprite_fixture.h"

namespace qelm {
namespace {

using test::HitRecordAt;
using test::SpriteRecord;

class HitTest : public test::SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    SolidPlane(1, 10, 6, 32, 0x112233);
  }
  ScriptAddr Set(uint32_t group, int32_t mask, ScriptAddr sprite, int32_t l, int32_t t, int32_t r,
                 int32_t b, int32_t user = 0) {
    return Call("hit_set", {group, uint32_t(mask), sprite, PutRect(l, t, r, b), uint32_t(user)});
  }
  ScriptAddr Check(ScriptAddr h) { return Call("hit_check", {h}); }
  ScriptAddr Point(int32_t x, int32_t y, uint32_t mask = 0xFFFFFFFFu) {
    return Call("hit_point", {uint32_t(x), uint32_t(y), mask});
  }
  ScriptAddr AtRect(int32_t l, int32_t t, int32_t r, int32_t b, uint32_t mask = 0xFFFFFFFFu) {
    return Call("hit_rect", {PutRect(l, t, r, b), mask});
  }
};

TEST_F(HitTest, RecordLayout) {
  ScriptAddr s = Show(1, 0, 0);
  ScriptAddr h = Set(3, 0x18, s, 1, 2, 3, 4, 77);
  ASSERT_NE(h, 0u);
  int32_t w[11];
  ASSERT_TRUE(Mem().ReadRaw(h, w, sizeof w));
  EXPECT_EQ(w[0], 3);
  EXPECT_EQ(w[1], 0x18);
  EXPECT_EQ(w[2], 1);
  EXPECT_EQ(w[5], 4);
  EXPECT_EQ(uint32_t(w[6]), s);
  EXPECT_EQ(w[7], 77);
  EXPECT_NE(w[8], 0);  // the group head
  EXPECT_EQ(w[9], 0);
  EXPECT_EQ(w[10], 0);
  EXPECT_EQ(SpriteRecord(s).hits, h);
  // The next record follows at the stride, at the end of the group, and at
  // the front of the sprite's list.
  ScriptAddr h2 = Set(3, 1, s, 0, 0, 1, 1);
  EXPECT_EQ(h2, h + 44);
  EXPECT_EQ(HitRecordAt(h).next, h2);
  EXPECT_EQ(HitRecordAt(h2).prev, h);
  EXPECT_EQ(SpriteRecord(s).hits, h2);
  EXPECT_EQ(HitRecordAt(h2).sprite_next, h);
  // Without a rectangle: the sprite's source size, or empty.
  ScriptAddr h3 = Call("hit_set", {0, 1, s, 0, 0});
  EXPECT_EQ(HitRecordAt(h3).rect.right, 10);
  EXPECT_EQ(HitRecordAt(h3).rect.bottom, 6);
  ScriptAddr h4 = Call("hit_set", {0, 1, 0, 0, 0});
  EXPECT_EQ(HitRecordAt(h4).rect.right, 0);
  // A source rectangle as wide as the whole range: its width wraps.
  ScriptAddr wide = Call("sp_set", {0, 2, 0, 0, 1, PutRect(INT32_MIN, -5, INT32_MAX, 7), 0});
  ScriptAddr h5 = Call("hit_set", {0, 1, wide, 0, 0});
  EXPECT_EQ(HitRecordAt(h5).rect.right, -1);
  EXPECT_EQ(HitRecordAt(h5).rect.bottom, 12);
}

TEST_F(HitTest, RectanglesOverlapOnlyWithACommonArea) {
  ScriptAddr a = Set(0, 1, 0, 0, 0, 10, 10);
  ScriptAddr b = Set(0, 1, 0, 10, 0, 20, 10);
  EXPECT_EQ(Check(a), 0u);
  EXPECT_EQ(Check(b), 0u);
  ScriptAddr c = Set(1, 1, 0, 9, 9, 20, 20);
  EXPECT_EQ(Check(c), a);   // c tests group 0: a comes first
  EXPECT_EQ(Check(a), 0u);  // a tests group 0 only, where c is not
  HitRecordAt(a).test_mask = 3;
  EXPECT_EQ(Check(a), c);
  EXPECT_EQ(AtRect(5, 5, 6, 6), a);
  EXPECT_EQ(AtRect(10, 0, 11, 1), b);
  EXPECT_EQ(AtRect(19, 19, 25, 25), c);
  EXPECT_EQ(AtRect(0, 0, 30, 30, 2), c);
  EXPECT_EQ(AtRect(30, 30, 40, 40), 0u);
  EXPECT_EQ(Call("hit_rect", {0, 0xFFFFFFFFu}), 0u);
}

TEST_F(HitTest, PointsLieInsideLeftAndTopEdges) {
  ScriptAddr a = Set(0, 1, 0, 0, 0, 10, 10);
  ScriptAddr b = Set(0, 1, 0, 10, 0, 20, 10);
  EXPECT_EQ(Point(10, 5), b);
  EXPECT_EQ(Point(9, 9), a);
  EXPECT_EQ(Point(0, 10), 0u);
  EXPECT_EQ(Point(5, 5, 2), 0u);
  EXPECT_EQ(Point(5, 5, 1), a);
}

TEST_F(HitTest, RecordsThatTakeNoPart) {
  ScriptAddr s = Show(1, 0, 0);
  ScriptAddr on_sprite = Set(0, 1, s, 0, 0, 10, 10);
  ScriptAddr fixed = Set(0, 1, 0, 5, 5, 15, 15);
  SpriteRecord(s).type = kSpriteHidden;
  EXPECT_EQ(Point(1, 1), 0u);
  EXPECT_EQ(Check(fixed), 0u);
  // The checked record itself is placed even when its sprite is hidden.
  EXPECT_EQ(Check(on_sprite), fixed);
  SpriteRecord(s).type = kSpriteShown;
  EXPECT_EQ(Point(1, 1), on_sprite);
  // A test mask of 0 is found by nothing and finds nothing.
  HitRecordAt(fixed).test_mask = 0;
  EXPECT_EQ(Point(12, 12), 0u);
  EXPECT_EQ(Check(fixed), 0u);
  EXPECT_EQ(Check(on_sprite), 0u);
}

TEST_F(HitTest, SpriteRecordsMoveWithTheSpriteChain) {
  ScriptAddr parent = Show(1, 100, 0);
  SpriteRecord(parent).anchor_x = 8;
  ScriptAddr child = Show(1, 5, 0);
  Call("sp_link", {parent, child});
  ScriptAddr h = Set(0, 1, child, 0, 0, 1, 1);
  EXPECT_EQ(Point(97, 0), h);
  EXPECT_EQ(Point(96, 0), 0u);
  // Fraction bits and y.
  SpriteRecord(child).fraction_bits = 2;
  SpriteRecord(child).x = 5 << 2;
  SpriteRecord(child).y = 7 << 2;
  SpriteRecord(child).anchor_y = 2;
  EXPECT_EQ(Point(97, 5), h);
}

TEST_F(HitTest, RemovingAndClearing) {
  ScriptAddr s = Show(1, 0, 0);
  ScriptAddr a = Set(0, 1, s, 0, 0, 10, 10);
  ScriptAddr b = Set(0, 1, s, 0, 0, 10, 10);
  ScriptAddr c = Set(1, 1, 0, 0, 0, 10, 10);
  EXPECT_EQ(Call("hit_reset", {a}), 1u);
  EXPECT_EQ(Call("hit_reset", {a}), 0u);
  EXPECT_EQ(Call("hit_reset", {0}), 0u);
  EXPECT_EQ(SpriteRecord(s).hits, b);
  EXPECT_EQ(HitRecordAt(b).sprite_next, 0u);
  EXPECT_EQ(Point(1, 1), b);
  // hit_init of a group frees its records and takes them off their sprites.
  EXPECT_EQ(Call("hit_init", {2}), 1u);
  EXPECT_EQ(Point(1, 1), b);
  EXPECT_EQ(Call("hit_init", {1}), 1u);
  EXPECT_EQ(Point(1, 1), 0u);
  EXPECT_EQ(HitRecordAt(c).prev, 0u);
  EXPECT_EQ(SpriteRecord(s).hits, 0u);
  // Freed records are used again.
  EXPECT_EQ(Set(5, 1, 0, 0, 0, 1, 1), a);
}

TEST_F(HitTest, DeletingASpriteFreesItsRecords) {
  ScriptAddr parent = Show(1, 0, 0), child = Show(1, 0, 0);
  Call("sp_link", {parent, child});
  ScriptAddr a = Set(0, 1, parent, 0, 0, 10, 10);
  ScriptAddr b = Set(0, 1, child, 0, 0, 10, 10);
  ScriptAddr fixed = Set(0, 1, 0, 0, 0, 10, 10);
  EXPECT_EQ(Call("sp_reset", {parent}), 1u);
  for (ScriptAddr h : {a, b}) {
    EXPECT_EQ(HitRecordAt(h).prev, 0u);
    EXPECT_EQ(HitRecordAt(h).sprite, 0u);
  }
  EXPECT_EQ(Point(1, 1), fixed);
  EXPECT_EQ(Call("hit_reset", {fixed}), 1u);
}

TEST_F(HitTest, GroupsAndPoolLimits) {
  EXPECT_EQ(Set(32, 1, 0, 0, 0, 1, 1), 0u);
  EXPECT_EQ(Set(0xFFFFFFFFu, 1, 0, 0, 0, 1, 1), 0u);
  for (uint32_t i = 0; i < kHitPoolSize; ++i) ASSERT_NE(Set(i % 32, 1, 0, 0, 0, 1, 1), 0u) << i;
  EXPECT_EQ(Set(0, 1, 0, 0, 0, 1, 1), 0u);
  EXPECT_EQ(Call("hit_init", {0xFFFFFFFFu}), 1u);
  EXPECT_NE(Set(0, 1, 0, 0, 0, 1, 1), 0u);
}

TEST_F(HitTest, CorruptLinksGiveZero) {
  struct Records {
    ScriptAddr sprite, a, b;
  };
  Records r;
  r.sprite = Show(1, 0, 0);
  r.a = Set(0, 1, r.sprite, 0, 0, 10, 10);
  r.b = Set(0, 1, 0, 0, 0, 10, 10);
  struct Case {
    const char* what;
    void (*corrupt)(const Records&);
    void (*mend)(const Records&);
  };
  const Case cases[] = {
      {"sprite parent outside the pool", [](const Records& x) { SpriteRecord(x.sprite).parent = 0x20000; },
       [](const Records& x) { SpriteRecord(x.sprite).parent = 0; }},
      {"sprite parent cycle", [](const Records& x) { SpriteRecord(x.sprite).parent = x.sprite; },
       [](const Records& x) { SpriteRecord(x.sprite).parent = 0; }},
      {"sprite field outside the pool", [](const Records& x) { HitRecordAt(x.a).sprite = 0x20004; },
       [](const Records& x) { HitRecordAt(x.a).sprite = x.sprite; }},
      {"group list cycle", [](const Records& x) { HitRecordAt(x.b).next = x.a; },
       [](const Records& x) { HitRecordAt(x.b).next = 0; }},
      {"group link off the stride", [](const Records& x) { HitRecordAt(x.a).next += 2; },
       [](const Records& x) { HitRecordAt(x.a).next -= 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.corrupt(r);
    EXPECT_EQ(Point(1, 1), 0u);
    EXPECT_EQ(Check(r.b), 0u);
    EXPECT_EQ(AtRect(0, 0, 5, 5), 0u);
    c.mend(r);
    EXPECT_EQ(Point(1, 1), r.a);
  }
  // Unlinking checks both neighbours before it writes.
  HitRecordAt(r.a).prev = r.b;
  EXPECT_EQ(Call("hit_reset", {r.a}), 0u);
  EXPECT_EQ(Call("hit_reset", {r.b}), 1u);
  // A sprite whose hit list leaves the pool cannot be deleted cleanly.
  SpriteRecord(r.sprite).hits = 0x20000;
  EXPECT_EQ(Call("sp_reset", {r.sprite}), 0u);
}

}  // namespace
}  // namespace qelm
