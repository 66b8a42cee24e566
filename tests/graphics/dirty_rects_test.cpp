// Dirty rectangles: the list, its collapse when full, and the restore that
// copies the union of the rectangles from a source plane.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/dirty_rects.h"
#include "graphics/plane_table.h"
#include "support/sprite_fixture.h"

namespace qelm {
namespace {

using test::Fill;
using test::RawPixel;

constexpr uint32_t kUntouched = 0xEEEEEE;

class DirtyRectTest : public test::SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    dst = MakePlane(1, 40, 30, 32);
    Fill(dst, kUntouched);
    src = CodedPlane(2, 40, 30);
  }
  uint32_t Set(int32_t l, int32_t t, int32_t r, int32_t b) { return Call("drt_set", {PutRect(l, t, r, b)}); }
  // The number of destination pixels that changed; each changed pixel must
  // show the source pixel at (+dx, +dy).
  int CountRestored(int32_t dx, int32_t dy) {
    int n = 0;
    for (int32_t y = 0; y < dst->height; ++y)
      for (int32_t x = 0; x < dst->width; ++x) {
        uint32_t v = RawPixel(dst, x, y);
        if (v == kUntouched) continue;
        ++n;
        EXPECT_EQ(v, RawPixel(src, x + dx, y + dy)) << x << "," << y;
      }
    return n;
  }
  bool Restored(int32_t x, int32_t y) { return RawPixel(dst, x, y) != kUntouched; }
  Plane* dst = nullptr;
  Plane* src = nullptr;
};

TEST_F(DirtyRectTest, OverlappingRectanglesRestoreExactlyTheirUnion) {
  EXPECT_EQ(Set(0, 0, 10, 10), 1u);
  EXPECT_EQ(Set(5, 5, 15, 15), 1u);
  EXPECT_EQ(Call("drt_copy", {1, 0, 0, 2, 0}), 1u);
  EXPECT_EQ(CountRestored(0, 0), 175);
  EXPECT_TRUE(Restored(9, 0));
  EXPECT_FALSE(Restored(10, 0));
  EXPECT_TRUE(Restored(14, 14));
  EXPECT_FALSE(Restored(4, 10));
  EXPECT_EQ(DirtyRectCount(), 0u);
}

TEST_F(DirtyRectTest, ManyRectanglesInOneBandAndAcrossBands) {
  // A nested, a disjoint and a rectangle that starts inside another's rows.
  Set(2, 2, 20, 6);
  Set(4, 3, 8, 5);
  Set(25, 0, 30, 30);
  Set(10, 4, 12, 12);
  EXPECT_EQ(Call("drt_copy", {1, 0, 0, 2, 0}), 1u);
  EXPECT_EQ(CountRestored(0, 0), 18 * 4 + 5 * 30 + 2 * 6);
}

TEST_F(DirtyRectTest, CopyPlacesTheSourceRectangleAtTheGivenPoint) {
  Set(0, 0, 40, 30);
  // Source (10, 5, 30, 25) at (3, 2): the area (3, 2, 23, 22).
  EXPECT_EQ(Call("drt_copy", {1, 3, 2, 2, PutRect(10, 5, 30, 25)}), 1u);
  EXPECT_EQ(CountRestored(7, 3), 20 * 20);
  EXPECT_TRUE(Restored(3, 2));
  EXPECT_FALSE(Restored(23, 2));
}

TEST_F(DirtyRectTest, ClippingBySourcePlaneAndDestinationClip) {
  Set(0, 0, 40, 30);
  // Source starting left of and above the source plane: its first 4 columns
  // and 2 rows are missing, and the destination moves with them.
  EXPECT_EQ(Call("drt_copy", {1, 0, 0, 2, PutRect(-4, -2, 6, 8)}), 1u);
  EXPECT_EQ(CountRestored(-4, -2), 6 * 8);
  EXPECT_TRUE(Restored(4, 2));
  EXPECT_FALSE(Restored(3, 2));

  Fill(dst, kUntouched);
  Call("gclip", {1, PutRect(5, 5, 10, 10)});
  Set(0, 0, 40, 30);
  EXPECT_EQ(Call("drt_copy", {1, 0, 0, 2, 0}), 1u);
  EXPECT_EQ(CountRestored(0, 0), 25);
}

TEST_F(DirtyRectTest, EmptyListSucceedsWithoutPlanes) {
  EXPECT_EQ(Call("drt_copy", {700, 0, 0, 701, 0}), 1u);
}

TEST_F(DirtyRectTest, MissingPlaneOrEmptyAreaFailsAndKeepsTheList) {
  Set(0, 0, 5, 5);
  EXPECT_EQ(Call("drt_copy", {1, 0, 0, 700, 0}), 0u);
  EXPECT_EQ(Call("drt_copy", {1, 100, 0, 2, 0}), 0u);  // beyond the clip
  EXPECT_EQ(Call("drt_copy", {1, 0, 0, 2, PutRect(40, 0, 50, 10)}), 0u);  // outside the source
  EXPECT_EQ(DirtyRectCount(), 1u);
  EXPECT_EQ(Call("drt_copy", {1, 0, 0, 2, 0}), 1u);
  EXPECT_EQ(CountRestored(0, 0), 25);
}

TEST_F(DirtyRectTest, TheFullListCollapsesIntoItsBoundingRectangle) {
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(Set(i % 30, i % 20, i % 30 + 1, i % 20 + 1), 1u);
  EXPECT_EQ(Set(-3, 35, -1, 36), 0u);
  ASSERT_EQ(DirtyRectCount(), 1u);
  const PlaneRect& r = DirtyRects()[0];
  EXPECT_EQ(r.left, -3);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.bottom, 36);
}

TEST_F(DirtyRectTest, NullAndReversedRectangles) {
  EXPECT_EQ(Call("drt_set", {0}), 0u);
  EXPECT_EQ(Set(10, 0, 5, 10), 1u);  // stored, restores nothing
  EXPECT_EQ(DirtyRectCount(), 1u);
  EXPECT_EQ(Call("drt_copy", {1, 0, 0, 2, 0}), 1u);
  EXPECT_EQ(CountRestored(0, 0), 0);
  EXPECT_EQ(DirtyRectCount(), 0u);
}

TEST_F(DirtyRectTest, InitEmptiesTheList) {
  Set(0, 0, 5, 5);
  EXPECT_EQ(Call("drt_init", {}), 1u);
  EXPECT_EQ(DirtyRectCount(), 0u);
}

TEST_F(DirtyRectTest, DepthPairs) {
  // 16 bits onto 24 bits copies nothing but empties the list.
  Plane* d24 = MakePlane(3, 8, 8, 24);
  Fill(d24, kUntouched);
  Plane* s16 = MakePlane(4, 8, 8, 16);
  Fill(s16, 0x7FFF);
  Set(0, 0, 8, 8);
  EXPECT_EQ(Call("drt_copy", {3, 0, 0, 4, 0}), 1u);
  EXPECT_EQ(RawPixel(d24, 3, 3), kUntouched);
  EXPECT_EQ(DirtyRectCount(), 0u);

  // 8 bits onto 32 bits writes the colour-table entry and keeps the fourth
  // byte; 16 onto 16 copies the words.
  Plane* d32 = MakePlane(5, 8, 8, 32);
  Fill(d32, 0xAA000000u);
  Plane* s8 = MakePlane(6, 8, 8, 8);
  Fill(s8, 7);
  s8->Palette()[7] = 0x123456;
  Set(1, 1, 3, 3);
  EXPECT_EQ(Call("drt_copy", {5, 0, 0, 6, 0}), 1u);
  EXPECT_EQ(RawPixel(d32, 1, 1), 0xAA123456u);
  EXPECT_EQ(RawPixel(d32, 3, 3), 0xAA000000u);

  Plane* d16 = MakePlane(7, 8, 8, 16);
  Set(0, 0, 2, 2);
  EXPECT_EQ(Call("drt_copy", {7, 0, 0, 4, 0}), 1u);
  EXPECT_EQ(RawPixel(d16, 1, 1), 0x7FFFu);
  EXPECT_EQ(RawPixel(d16, 2, 2), 0u);
}

TEST(SortSpanEdgesTest, SortsByLeftKeepingEqualOrder) {
  PlaneRect a{5, 0, 6, 1}, b{1, 0, 2, 1}, c{5, 1, 9, 2}, d{0, 0, 1, 1};
  std::vector<PlaneRect*> v{&a, &b, &c, &d};
  SortSpanEdges(v.data(), v.data() + 3);
  EXPECT_EQ(v, (std::vector<PlaneRect*>{&d, &b, &a, &c}));
}

}  // namespace
}  // namespace qelm
