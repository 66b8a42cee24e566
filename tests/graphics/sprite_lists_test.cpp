// The layer lists through a sequence of changes by the builtins and by a
// script writing the links itself: after every step each list is walked
// from its head (every previous link checked) and compared with the order
// the operations make.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/sprite_links.h"
#include "graphics/sprites.h"
#include "support/sprite_fixture.h"

namespace qelm {
namespace {

using test::SpriteRecord;
using List = std::vector<ScriptAddr>;

class SpriteListTest : public test::SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    SolidPlane(1, 4, 4, 32, 0x123456);
  }
  static ScriptAddr Head(uint32_t layer) { return GetSpriteRecords()->layers.AddressOf(LayerHead(layer)); }
  // The list of a layer; a previous link that does not name the record
  // before ends it with 0.
  static List Walk(uint32_t layer) {
    List out;
    ScriptAddr prev = Head(layer);
    for (ScriptAddr at = LayerHead(layer)->next; at && out.size() <= 16; at = SpriteRecord(at).next) {
      out.push_back(SpriteRecord(at).prev == prev ? at : 0);
      prev = at;
    }
    return out;
  }
  ScriptAddr Add(uint32_t layer) { return Show(1, 0, 0, layer); }
};

TEST_F(SpriteListTest, ListsKeepTheirOrderThroughBuiltinsAndScriptEdits) {
  ScriptAddr a = Add(0), b = Add(0), c = Add(0), d = Add(1), e = Add(0);
  EXPECT_EQ(Walk(0), (List{a, b, c, e}));
  EXPECT_EQ(Walk(1), (List{d}));

  // A deleted sprite leaves at the next draw; its record is the first free.
  ASSERT_EQ(Call("sp_reset", {c}), 1u);
  ASSERT_EQ(Draw(), 1u);
  ScriptAddr f = Add(0);
  EXPECT_EQ(f, c);
  EXPECT_EQ(Walk(0), (List{a, b, e, f}));

  // The script cuts the last record off: new sprites follow the new end.
  SpriteRecord(e).next = 0;
  ScriptAddr g = Add(0);
  EXPECT_EQ(Walk(0), (List{a, b, e, g}));

  // The script moves layer 2's only record onto the end of layer 0.
  ScriptAddr x = Add(2);
  LayerHead(2)->next = 0;
  SpriteRecord(g).next = x;
  SpriteRecord(x).prev = g;
  ScriptAddr y = Add(0), z = Add(2);
  EXPECT_EQ(Walk(0), (List{a, b, e, g, x, y}));
  EXPECT_EQ(Walk(2), (List{z}));

  // A record the script frees by its type leaves its list when used again.
  SpriteRecord(b).type = kSpriteFree;
  ScriptAddr h = Add(1);
  EXPECT_EQ(h, b);
  EXPECT_EQ(Walk(0), (List{a, e, g, x, y}));
  EXPECT_EQ(Walk(1), (List{d, h}));

  // A child moves behind its parent; the list's end moves with it.
  ASSERT_EQ(Call("sp_link", {a, y}), 1u);
  EXPECT_EQ(Walk(0), (List{a, y, e, g, x}));
  ScriptAddr i = Add(0);
  EXPECT_EQ(Walk(0), (List{a, y, e, g, x, i}));
  ASSERT_EQ(Call("sp_link", {i, Add(1)}), 1u);  // another layer: nothing moves
  ScriptAddr j = Walk(1).back();
  EXPECT_EQ(Walk(1), (List{d, h, j}));

  // Sorting relinks the whole list; new sprites follow its new end.
  const int32_t priority[] = {5, 4, 3, 2, 1, 0};
  const List before = Walk(0);
  for (size_t k = 0; k < before.size(); ++k) SpriteRecord(before[k]).priority = priority[k];
  ASSERT_EQ(Call("sp_sort", {1, 2}), 1u);
  EXPECT_EQ(Walk(0), (List{i, x, g, e, y, a}));
  ScriptAddr k = Add(0);
  EXPECT_EQ(Walk(0), (List{i, x, g, e, y, a, k}));

  // The last record deleted and freed: its record comes back at the end.
  ASSERT_EQ(Call("sp_reset", {k}), 1u);
  ASSERT_EQ(Draw(), 1u);
  EXPECT_EQ(Walk(0), (List{i, x, g, e, y, a}));
  EXPECT_EQ(Add(0), k);
  EXPECT_EQ(Walk(0), (List{i, x, g, e, y, a, k}));

  // Emptied lists start again at their heads.
  InitSprites(kAllSpriteLayers);
  ScriptAddr first = Add(0);
  EXPECT_EQ(Walk(0), (List{first}));
  EXPECT_EQ(SpriteRecord(first).prev, Head(0));
  EXPECT_TRUE(Walk(1).empty());
}

// A list corrupted behind the host's back fails the append, as before.
TEST_F(SpriteListTest, ACorruptListRefusesNewSprites) {
  ScriptAddr a = Add(0), b = Add(0);
  SpriteRecord(b).prev = b;  // b no longer names a as its predecessor
  SpriteRecord(b).next = 0;
  SpriteRecord(a).next = 0x12345;  // and a's next leaves the pool
  EXPECT_EQ(Add(0), DummySpriteAddress());
  SpriteRecord(a).next = b;
  SpriteRecord(b).prev = a;
  ScriptAddr c = Add(0);
  EXPECT_EQ(Walk(0), (List{a, b, c}));
}

}  // namespace
}  // namespace qelm
