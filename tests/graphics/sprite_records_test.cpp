// Sprite records: their layout in script memory, the pool and DummySprite,
// layer lists, parent links and families, sorting, deletion, positions
// through the parent chain, and corrupt links giving the failure value.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/sprites.h"
#include "support/error_capture.h"
#include "support/sprite_fixture.h"

namespace qelm {
namespace {

using test::SpriteRecord;

class SpriteRecordTest : public test::SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    SolidPlane(1, 10, 6, 32, 0x112233);
  }
  // The sprites of a layer in list order, by their script addresses.
  std::vector<ScriptAddr> Layer(ScriptAddr first) {
    std::vector<ScriptAddr> out;
    for (ScriptAddr at = first; at && out.size() < 10; at = SpriteRecord(at).next) out.push_back(at);
    return out;
  }
  PlaneRect Rect(ScriptAddr s) {
    ScriptAddr out = Block(16);
    EXPECT_EQ(Call("sp_rect", {s, out}), 1u);
    PlaneRect r{};
    Mem().ReadRaw(out, &r, sizeof r);
    return r;
  }
  uint32_t Link(ScriptAddr p, ScriptAddr c) { return Call("sp_link", {p, c}); }
};

TEST_F(SpriteRecordTest, NewSpriteFieldsAtTheirOffsets) {
  ScriptAddr rect = PutRect(1, 2, 7, 5);
  uint8_t blend[12] = {1, 2, 3, 4, 0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0};
  ScriptAddr bp = Put(blend, 12);
  ScriptAddr s = Call("sp_set", {0x105, 2, uint32_t(-7), 9, 1, rect, bp});
  uint8_t b[140];
  ASSERT_TRUE(Mem().ReadRaw(s, b, sizeof b));
  auto i32 = [&](int off) { int32_t v; std::memcpy(&v, b + off, 4); return v; };
  EXPECT_EQ(b[0], 2);      // type
  EXPECT_EQ(b[1], 5);      // layer: the low byte
  EXPECT_EQ(b[2] | b[3] << 8, 2);  // the default flags: always redraw
  EXPECT_EQ(i32(12), 1);   // plane
  EXPECT_EQ(i32(16), -7);  // x
  EXPECT_EQ(i32(20), 9);   // y
  EXPECT_EQ(i32(32), 0x10000);
  EXPECT_EQ(i32(36), 0x10000);
  EXPECT_EQ(i32(52), 1);
  EXPECT_EQ(i32(56), 2);
  EXPECT_EQ(i32(60), 7);
  EXPECT_EQ(i32(64), 5);
  EXPECT_EQ(std::memcmp(b + 68, blend, 12), 0);
  for (int off : {4, 8, 24, 28, 48, 112, 116, 124, 128, 132}) EXPECT_EQ(i32(off), 0) << off;

  // A second sprite of the layer follows at the pool's stride and is linked
  // behind the first; a sprite without a rectangle shows the whole plane.
  ScriptAddr t = Call("sp_set", {5, 1, 0, 0, 1, 0, 0});
  EXPECT_EQ(t, s + 140);
  EXPECT_EQ(SpriteRecord(s).next, t);
  EXPECT_EQ(SpriteRecord(t).prev, s);
  EXPECT_NE(SpriteRecord(s).prev, 0u);  // the layer head
  EXPECT_EQ(SpriteRecord(t).source.right, 10);
  EXPECT_EQ(SpriteRecord(t).source.bottom, 6);
  EXPECT_EQ(CountSprites(), 2u);
}

TEST_F(SpriteRecordTest, FailuresReturnTheDummySprite) {
  ScriptAddr bad_layer = Call("sp_set", {32, 2, 0, 0, 1, 0, 0});
  ScriptAddr bad_plane = Call("sp_set", {0, 2, 0, 0, 1024, 0, 0});
  ScriptAddr missing = Call("sp_set", {0, 2, 0, 0, 9, 0, 0});
  EXPECT_NE(bad_layer, 0u);
  EXPECT_EQ(bad_layer, bad_plane);
  EXPECT_EQ(bad_layer, missing);
  EXPECT_EQ(bad_layer, DummySpriteAddress());
  EXPECT_EQ(Call("sp_set", {0, 0x100, 0, 0, 1, 0, 0}), bad_layer);  // type 0: a free record
  // A missing plane with a rectangle is a sprite.
  EXPECT_NE(Call("sp_set", {0, 2, 0, 0, 9, PutRect(0, 0, 4, 4), 0}), bad_layer);
  // The dummy may be written and is no sprite for the other builtins.
  SpriteRecord(bad_layer).x = 99;
  EXPECT_EQ(Call("sp_reset", {bad_layer}), 0u);
  EXPECT_EQ(Call("sp_link", {bad_layer, bad_layer}), 0u);
  EXPECT_EQ(CountSprites(), 1u);
  // The free record taken before the plane turns out missing is zeroed all
  // the same, and stays free.
  ScriptAddr freed = Show(1, 5, 6);
  Call("sp_reset", {freed});
  Draw();
  ASSERT_EQ(SpriteRecord(freed).type, kSpriteFree);
  ASSERT_EQ(SpriteRecord(freed).x, 5);
  EXPECT_EQ(Call("sp_set", {0, 2, 0, 0, 9, 0, 0}), bad_layer);
  uint8_t bytes[140];
  ASSERT_TRUE(Mem().ReadRaw(freed, bytes, sizeof bytes));
  for (int off = 0; off < 140; ++off) EXPECT_EQ(bytes[off], 0) << off;
  EXPECT_EQ(CountSprites(), 1u);
}

TEST_F(SpriteRecordTest, TheFullPoolReturnsTheDummySprite) {
  for (uint32_t i = 0; i < kSpritePoolSize; ++i)
    ASSERT_NE(Call("sp_set", {i % 32, 1, 0, 0, 1, 0, 0}), DummySpriteAddress()) << i;
  EXPECT_EQ(Call("sp_set", {0, 1, 0, 0, 1, 0, 0}), DummySpriteAddress());
  EXPECT_EQ(CountSprites(), kSpritePoolSize);
  InitSprites(kAllSpriteLayers);
  EXPECT_EQ(CountSprites(), 0u);
}

TEST_F(SpriteRecordTest, ARecordFreedByItsTypeLeavesItsListWhenUsedAgain) {
  ScriptAddr a = Show(1, 0, 0), b = Show(1, 0, 0, 1), c = Show(1, 0, 0, 1);
  SpriteRecord(b).type = kSpriteFree;
  ScriptAddr d = Show(1, 0, 0);
  EXPECT_EQ(d, b);
  EXPECT_EQ(Layer(a), (std::vector<ScriptAddr>{a, d}));
  EXPECT_EQ(SpriteRecord(c).prev, SpriteRecord(a).prev + 140);  // layer 1's head
  EXPECT_EQ(Draw(), 1u);
}

TEST_F(SpriteRecordTest, DefaultFlags) {
  EXPECT_EQ(Call("sp_flag", {0x10}), 2u);
  ScriptAddr s = Show(1, 0, 0);
  EXPECT_EQ(SpriteRecord(s).flags, 0x10);
  EXPECT_EQ(Call("sp_flag", {2}), 0x10u);
}

TEST_F(SpriteRecordTest, ChildOfATurnedParentSitsAboveIt) {
  ScriptAddr parent = Show(1, 20, 30);
  ScriptAddr child = Show(1, 10, 0);
  ASSERT_EQ(Link(parent, child), 1u);
  SpriteRecord(parent).angle = 512;
  SpritePlacement p;
  ASSERT_TRUE(ResolveSpritePosition(&SpriteRecord(child), p));
  EXPECT_EQ(p.x, 20 << 16);
  EXPECT_EQ(p.y, 20 << 16);
  EXPECT_EQ(SpriteRecord(child).acc_angle, 512);
}

TEST_F(SpriteRecordTest, PositionsScalesAndAnchors) {
  ScriptAddr parent = Show(1, 40 << 4, 8 << 4);
  SpriteRecord(parent).fraction_bits = 4;
  SpriteRecord(parent).scale_x = 0x20000;
  ScriptAddr child = Show(1, 3, -2);
  Link(parent, child);
  SpriteRecord(child).scale_y = 0x8000;
  SpriteRecord(child).anchor_x = 2;
  // Child: position (40 + 3 x 2, 8 - 2), scales (2, 0.5); the picture of
  // 10 x 6 becomes 20 x 3 with its column 2 at the position.
  PlaneRect r = Rect(child);
  EXPECT_EQ(SpriteRecord(child).acc_scale_x, 0x20000);
  EXPECT_EQ(SpriteRecord(child).acc_scale_y, 0x8000);
  // centre x = 46 + ((10 - 4) x 2) / 2 = 52; centre y = 6 + (6 x 0.5) / 2 = 7 (7.5 truncated)
  EXPECT_EQ(r.left, 52 - 10);
  EXPECT_EQ(r.right, 52 + 10);
  EXPECT_EQ(r.top, 7 - 1);
  EXPECT_EQ(r.bottom, 7 - 1 + 3);
  // The layer origin moves roots only.
  Call("sp_org", {1, 5, 1});
  PlaneRect moved = Rect(child);
  EXPECT_EQ(moved.left, r.left - 5);
  EXPECT_EQ(moved.top, r.top - 1);
  Call("sp_org", {2, 100, 100});
  EXPECT_EQ(Rect(child).left, r.left - 5);
}

TEST_F(SpriteRecordTest, LinkMovesTheChildBehindItsParentAndRefusesLoops) {
  ScriptAddr a = Show(1, 0, 0), b = Show(1, 0, 0), c = Show(1, 0, 0);
  ASSERT_EQ(Link(a, c), 1u);
  EXPECT_EQ(Layer(a), (std::vector<ScriptAddr>{a, c, b}));
  EXPECT_EQ(SpriteRecord(c).parent, a);
  EXPECT_EQ(SpriteRecord(a).family_next, c);
  ASSERT_EQ(Link(a, b), 1u);  // ahead of the earlier child in the chain
  EXPECT_EQ(SpriteRecord(a).family_next, b);
  EXPECT_EQ(SpriteRecord(b).family_next, c);
  ASSERT_EQ(Link(c, Show(1, 0, 0, 3)), 1u);  // another layer: the lists stay

  test::ErrorCapture errors;
  EXPECT_EQ(Link(c, a), 0u);  // a is c's parent
  EXPECT_EQ(Link(a, a), 0u);
  auto texts = errors.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "SetChildSprite : 同じスプライトを子スプライトにすることは出来ません。");
  EXPECT_EQ(Link(0, a), 0u);
}

TEST_F(SpriteRecordTest, RelinkingTakesTheSubtreeAlong) {
  ScriptAddr a = Show(1, 0, 0), b = Show(1, 0, 0), c = Show(1, 0, 0), d = Show(1, 0, 0);
  Link(a, b);
  Link(b, c);
  Link(a, d);  // chain a d b c
  ASSERT_EQ(Link(d, b), 1u);  // b with c moves under d: a d b c, b's parent d
  EXPECT_EQ(SpriteRecord(b).parent, d);
  EXPECT_EQ(SpriteRecord(a).family_next, d);
  EXPECT_EQ(SpriteRecord(d).family_next, b);
  EXPECT_EQ(SpriteRecord(b).family_next, c);
  EXPECT_EQ(SpriteRecord(c).family_next, 0u);
  ASSERT_EQ(Link(c, 0), 0u);
  // Resetting d deletes d, b and c; a keeps no chain.
  EXPECT_EQ(Call("sp_reset", {d}), 1u);
  EXPECT_EQ(SpriteRecord(a).family_next, 0u);
  for (ScriptAddr s : {b, c, d}) {
    EXPECT_EQ(SpriteRecord(s).type, kSpriteHidden);
    EXPECT_TRUE(SpriteRecord(s).flags & kSpriteDeleted);
  }
  EXPECT_EQ(SpriteRecord(a).flags & kSpriteDeleted, 0);
  // The next draw frees them.
  EXPECT_EQ(Draw(), 1u);
  EXPECT_EQ(CountSprites(), 1u);
  EXPECT_EQ(Layer(a), (std::vector<ScriptAddr>{a}));
}

// A reset subtree leaves its parent's chain as a block: the parent's chain
// skips to what followed the subtree, and the chain fields of the deleted
// sprites stay as they were left.
TEST_F(SpriteRecordTest, AResetSubtreeLeavesItsParentsChainAsABlock) {
  ScriptAddr a = Show(1, 0, 0), b = Show(1, 0, 0), c = Show(1, 0, 0), d = Show(1, 0, 0);
  Link(a, b);
  Link(a, c);
  Link(c, d);  // chain a c d b
  ASSERT_EQ(SpriteRecord(d).family_next, b);
  ASSERT_EQ(Call("sp_reset", {c}), 1u);
  EXPECT_EQ(SpriteRecord(a).family_next, b);
  EXPECT_EQ(SpriteRecord(c).family_next, b);
  EXPECT_EQ(SpriteRecord(d).family_next, b);
  EXPECT_EQ(SpriteRecord(b).flags & kSpriteDeleted, 0);
  EXPECT_EQ(Draw(), 1u);
  EXPECT_EQ(CountSprites(), 2u);
  EXPECT_EQ(Layer(a), (std::vector<ScriptAddr>{a, b}));
}

TEST_F(SpriteRecordTest, SortingByPriorityAndByHeight) {
  ScriptAddr s[5];
  const int32_t priority[5] = {3, 1, 3, 0, 1};
  for (int i = 0; i < 5; ++i) {
    s[i] = Show(1, 0, 10 - i);
    SpriteRecord(s[i]).priority = priority[i];
  }
  EXPECT_EQ(Call("sp_sort", {1, 0}), 1u);
  EXPECT_EQ(Layer(s[0]), (std::vector<ScriptAddr>{s[0], s[1], s[2], s[3], s[4]}));
  EXPECT_EQ(Call("sp_sort", {1, 2}), 1u);
  EXPECT_EQ(Layer(s[3]), (std::vector<ScriptAddr>{s[3], s[1], s[4], s[0], s[2]}));
  // Height: y summed over the ancestors; s[1] (y 9) under s[4] (y 6) is at 15.
  Link(s[4], s[1]);
  EXPECT_EQ(Call("sp_sort", {1, 1}), 1u);
  EXPECT_EQ(Layer(s[4]), (std::vector<ScriptAddr>{s[4], s[3], s[2], s[0], s[1]}));
  // A layer outside the mask stays.
  ScriptAddr other[2] = {Show(1, 0, 5, 2), Show(1, 0, 1, 2)};
  EXPECT_EQ(Call("sp_sort", {1, 1}), 1u);
  EXPECT_EQ(Layer(other[0]), (std::vector<ScriptAddr>{other[0], other[1]}));
}

TEST_F(SpriteRecordTest, InitWithAMaskDeletesThoseLayers) {
  ScriptAddr a = Show(1, 0, 0, 0), b = Show(1, 0, 0, 1);
  EXPECT_EQ(Call("sp_init", {2}), 1u);
  EXPECT_FALSE(SpriteRecord(a).flags & kSpriteDeleted);
  EXPECT_TRUE(SpriteRecord(b).flags & kSpriteDeleted);
  Draw();
  EXPECT_EQ(CountSprites(), 1u);
}

// Corrupt links written by a script: each operation that follows them
// gives its failure value and touches nothing it cannot check.
TEST_F(SpriteRecordTest, CorruptLinksGiveTheFailureValue) {
  struct Case {
    const char* what;
    void (*corrupt)(ScriptAddr a, ScriptAddr b);
    uint32_t sort_result;  // sorting follows parents and lists, not families
  };
  const Case cases[] = {
      {"parent outside the pool", [](ScriptAddr a, ScriptAddr) { SpriteRecord(a).parent = 0x20000; }, 0},
      {"parent off the stride", [](ScriptAddr a, ScriptAddr b) { SpriteRecord(a).parent = b + 4; }, 0},
      {"parent cycle",
       [](ScriptAddr a, ScriptAddr b) {
         SpriteRecord(a).parent = b;
         SpriteRecord(b).parent = a;
       },
       0},
      {"layer list cycle", [](ScriptAddr, ScriptAddr b) { SpriteRecord(b).next = SpriteRecord(b).prev; }, 0},
      {"layer link outside the pool", [](ScriptAddr a, ScriptAddr) { SpriteRecord(a).next = 0x12345; }, 0},
      {"family chain outside the pool", [](ScriptAddr a, ScriptAddr) { SpriteRecord(a).family_next = 0x30000; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InitSprites(kAllSpriteLayers);
    ScriptAddr a = Show(1, 0, 0), b = Show(1, 5, 5);
    c.corrupt(a, b);
    EXPECT_EQ(Draw(), 0u);
    EXPECT_EQ(Call("sp_sort", {1, 3}), c.sort_result);
  }
  InitSprites(kAllSpriteLayers);
  ScriptAddr a = Show(1, 0, 0), b = Show(1, 0, 0);
  SpriteRecord(a).parent = b;
  SpriteRecord(b).parent = a;
  EXPECT_EQ(Call("sp_rect", {a, Block(16)}), 0u);
  EXPECT_EQ(Call("sp_link", {a, Show(1, 0, 0)}), 0u);
  SpriteRecord(a).parent = 0;
  SpriteRecord(b).parent = 0;
  SpriteRecord(b).family_next = 0x20000;
  EXPECT_EQ(Call("sp_reset", {b}), 0u);
  // A family chain that loops back ends; the loop left behind makes draws
  // fail until the sprites are reset.
  SpriteRecord(b).parent = a;
  SpriteRecord(a).family_next = b;
  SpriteRecord(b).family_next = a;
  Call("sp_reset", {a});
  EXPECT_EQ(Draw(), 0u);
  // Every pool of records is emptied by the run's reset.
  InitSprites(kAllSpriteLayers);
  EXPECT_EQ(CountSprites(), 0u);
  EXPECT_EQ(Draw(), 1u);
}

}  // namespace
}  // namespace qelm
