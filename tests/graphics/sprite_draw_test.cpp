// The sprite draw: drawing order, the background restore, redraws of
// changed and damaged sprites, the changed rectangle, families, and scaled,
// mirrored and rotated sprites drawing exactly what the blits draw.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/blit.h"
#include "graphics/pages.h"
#include "graphics/plane_table.h"
#include "graphics/sprites.h"
#include "support/sprite_fixture.h"

namespace qelm {
namespace {

using test::Fill;
using test::RawPixel;
using test::SpriteRecord;

// 0x0000C0 differs from kBlue, so a restored background pixel cannot be mistaken for one of the
// blue sprite.
constexpr uint32_t kBackground = 0x0000C0;
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// Each test shows sprites through the script builtins, edits their records in place and reads the
// result back from the page. A record edited directly is not noticed by itself, so a test that
// moves a sprite also sets kSpriteChanged before the next Draw.
class SpriteDrawTest : public test::SpriteTest {
 protected:
  // The base set-up comes first because the page is taken from plane 0. The background gets the
  // page's size, so a restore can reach any page pixel. The picture sizes fix the boxes the tests
  // expect: an 8 x 8 picture at (4, 4) has the box (4, 4, 12, 12).
  void SetUp() override {
    SpriteTest::SetUp();
    page = GetPlane(0);
    SolidPlane(10, page->width, page->height, 24, kBackground);
    SolidPlane(1, 8, 8, 24, kRed);
    SolidPlane(2, 8, 8, 24, kGreen);
    SolidPlane(3, 4, 4, 24, kBlue);
  }
  // Called after the sprites are shown. Setting a background marks an area as changed; the draw
  // here uses that up and puts the sprites on screen, so the next Draw reports just what the test
  // itself changes.
  void UseBackground() {
    Call("sp_setbg", {10});
    Draw();
  }
  // Right and bottom are exclusive, as in the boxes.
  bool Equal(const PlaneRect& r, int32_t l, int32_t t, int32_t rr, int32_t b) {
    return r.left == l && r.top == t && r.right == rr && r.bottom == b;
  }
  // The page's pixels, row by row.
  std::vector<uint32_t> Pixels(const Plane* p) {
    // Pixel (x, y) lands at index y * width + x. Comparing these values rather than the raw plane
    // memory keeps any row padding out of the comparison.
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < p->height; ++y)
      for (int32_t x = 0; x < p->width; ++x) v.push_back(RawPixel(p, x, y));
    return v;
  }
  Plane* page = nullptr;
};

// Red covers 10 to 17 both ways, green 12 to 19 and blue 13 to 16. Green is shown after red but
// lies in the lower layer, so the layer outweighs the order of showing; blue beats red within
// layer 1 because it was added later.
TEST_F(SpriteDrawTest, LayersAndListOrderDecideWhatIsOnTop) {
  Show(1, 10, 10, 1);
  Show(2, 12, 12, 0);
  Show(3, 13, 13, 1);
  ASSERT_EQ(Draw(), 1u);
  EXPECT_EQ(RawPixel(page, 12, 12), kRed);    // layer 1 over layer 0
  EXPECT_EQ(RawPixel(page, 19, 19), kGreen);  // only the green sprite
  EXPECT_EQ(RawPixel(page, 14, 14), kBlue);   // later in layer 1's list
  // A mask draws only its layers.
  Fill(page, 0);
  // The first argument is a bit mask of layers: 1 is bit 0, so layer 0 alone is drawn and green
  // shows where red and blue were on top before.
  EXPECT_EQ(Call("sp_draw", {1, 0}), 1u);
  EXPECT_EQ(RawPixel(page, 12, 12), kGreen);
  EXPECT_EQ(RawPixel(page, 14, 14), kGreen);
}

TEST_F(SpriteDrawTest, SortChangesTheDrawingOrder) {
  ScriptAddr a = Show(1, 10, 10), b = Show(2, 12, 12);
  // Both sprites cover (12, 12), where green would win as the later one. The higher priority moves
  // red behind green in the list, and what is drawn later ends on top.
  SpriteRecord(a).priority = 5;
  Call("sp_sort", {1, 2});
  Draw();
  EXPECT_EQ(RawPixel(page, 12, 12), kRed);
  (void)b;
}

TEST_F(SpriteDrawTest, MovingASpriteRestoresAndReportsBothBoxes) {
  // Turns off the redraw-at-every-draw flag that new sprites otherwise carry. Without this call
  // the sprite would be drawn again even when nothing changed, and the empty report below could
  // not be tested.
  Call("sp_flag", {0});
  ScriptAddr s = Show(1, 4, 4);
  UseBackground();
  EXPECT_EQ(RawPixel(page, 4, 4), kRed);
  EXPECT_EQ(RawPixel(page, 0, 0), kBackground);

  // The old box (4, 4, 12, 12) and the new one (20, 4, 28, 12) give the reported union (4, 4, 28,
  // 12). The draw also clears kSpriteChanged, so each later move has to set it again.
  SpriteRecord(s).x = 20;
  SpriteRecord(s).flags |= kSpriteChanged;
  PlaneRect changed;
  ASSERT_EQ(Draw(&changed), 1u);
  EXPECT_TRUE(Equal(changed, 4, 4, 28, 12));
  EXPECT_EQ(RawPixel(page, 4, 4), kBackground);
  EXPECT_EQ(RawPixel(page, 20, 4), kRed);
  EXPECT_EQ(SpriteRecord(s).flags & kSpriteChanged, 0);
  EXPECT_TRUE(SpriteRecord(s).flags & kSpriteOnScreen);

  // Nothing changed: nothing drawn, an empty rectangle.
  Fill(GetPlane(1), kGreen);
  // The picture is green by now, so a pixel that is still red proves the sprite was not drawn
  // again. An empty report has left at or beyond right.
  ASSERT_EQ(Draw(&changed), 1u);
  EXPECT_EQ(RawPixel(page, 20, 4), kRed);
  EXPECT_GE(changed.left, changed.right);

  // Moving off the clip's edge: the report stays within the clip.
  SpriteRecord(s).x = 60;
  SpriteRecord(s).flags |= kSpriteChanged;
  ASSERT_EQ(Draw(&changed), 1u);
  EXPECT_TRUE(Equal(changed, 20, 4, 64, 12));
  EXPECT_EQ(RawPixel(page, 63, 4), kGreen);
}

TEST_F(SpriteDrawTest, AlwaysRedrawSpritesAreDrawnAtEveryDraw) {
  ScriptAddr s = Show(1, 4, 4);
  Draw();
  // Changing the picture sets no flag on the sprite, so green on the page can come only from an
  // unconditional redraw.
  Fill(GetPlane(1), kGreen);
  Draw();
  EXPECT_EQ(RawPixel(page, 4, 4), kGreen);
  EXPECT_TRUE(SpriteRecord(s).flags & kSpriteAlwaysRedraw);
}

TEST_F(SpriteDrawTest, UnchangedSpritesAreRedrawnOnlyWhereTheRestoreDamagedThem) {
  Call("sp_flag", {0});
  // The mover is drawn first, under the two others.
  ScriptAddr mover = Show(3, 6, 2);
  // Red is shown through sp_set with an explicit source rectangle, so that damage is also tested
  // on a sprite whose source is given rather than left out.
  ScriptAddr under = Call("sp_set", {0, 2, 0, 0, 1, PutRect(0, 0, 8, 8), 0});
  Show(2, 10, 0);
  UseBackground();
  // The unchanged pictures change without a flag: what is redrawn of them
  // shows the change.
  Fill(GetPlane(1), 0x111111);
  Fill(GetPlane(2), 0x222222);
  SpriteRecord(mover).x = 8;  // box (6, 2, 10, 6) becomes (8, 2, 12, 6)
  SpriteRecord(mover).flags |= kSpriteChanged;
  PlaneRect changed;
  ASSERT_EQ(Draw(&changed), 1u);
  EXPECT_TRUE(Equal(changed, 6, 2, 12, 6));
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      // Traced along row 4: 0 to 5 old red, 6 and 7 red's new colour, 8 and 9 blue, 10 and 11
      // green's new colour, 12 to 17 old green, then background. Green needs its piece because the
      // mover, drawn earlier, has just painted over it. The band cases must be tested before the
      // whole sprites, which contain them.
      const bool band = y >= 2 && y < 6;
      uint32_t want = kBackground;
      if (band && x >= 6 && x < 8) want = 0x111111;        // red's piece of the old box
      else if (band && x >= 10 && x < 12) want = 0x222222;  // green's piece of the new box
      else if (band && x >= 8 && x < 10) want = kBlue;
      else if (x < 8 && y < 8) want = kRed;
      else if (x >= 10 && x < 18 && y < 8) want = kGreen;
      ASSERT_EQ(RawPixel(page, x, y), want) << x << "," << y;
    }
  // The overlap mark lasts for one draw; left set, it would carry this damage into the next one.
  EXPECT_EQ(SpriteRecord(under).flags & (kSpriteOverlapped | kSpriteChanged), 0);
  EXPECT_TRUE(SpriteRecord(under).flags & kSpriteOnScreen);
}

// The pieces of a damaged sprite are disjoint and cover exactly the damaged
// part of its box, however the damaged areas overlap.
TEST_F(SpriteDrawTest, OverlapPiecesAreDisjointAndCoverTheDamage) {
  Call("sp_flag", {0});
  SolidPlane(6, 20, 20, 24, kGreen);
  ScriptAddr under = Show(6, 0, 0);
  ScriptAddr a = Show(3, 2, 2, 1), b = Show(1, 5, 3, 1);
  // This draw records the starting boxes as being on screen. The moves must come after it, or
  // there would be no old boxes to restore.
  UseBackground();
  SpriteRecord(a).x = 4;   // (2, 2, 6, 6) to (4, 2, 8, 6)
  SpriteRecord(b).y = 12;  // (5, 3, 13, 11) to (5, 12, 13, 20)
  SpriteRecord(a).flags |= kSpriteChanged;
  SpriteRecord(b).flags |= kSpriteChanged;
  ASSERT_EQ(Draw(), 1u);
  bool damaged[20][20] = {};
  // The first rectangle joins the mover's old and new boxes, which share rows 2 to 5 and overlap,
  // so their union is exactly (2, 2, 8, 6). The other sprite's boxes stay separate, as rows 11 and
  // below 3 belong to neither.
  for (const PlaneRect& r : {PlaneRect{2, 2, 8, 6}, PlaneRect{5, 3, 13, 11}, PlaneRect{5, 12, 13, 20}})
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) damaged[y][x] = true;
  int covered[20][20] = {};
  int pieces = 0;
  // The list of pieces is still there after the draw and ends at address 0. The bound of 100 stops
  // the walk should the links ever form a loop.
  for (ScriptAddr at = SpriteRecord(under).pieces; at && pieces < 100; ++pieces) {
    const OverlapPiece* p = Mem().As<OverlapPiece>(at);
    ASSERT_NE(p, nullptr);
    for (int32_t y = p->rect.top; y < p->rect.bottom; ++y)
      for (int32_t x = p->rect.left; x < p->rect.right; ++x) ++covered[y][x];
    at = p->next;
  }
  EXPECT_GT(pieces, 3);
  // A count of 2 would mean overlapping pieces, which would blend a translucent sprite twice; 0 on
  // a damaged pixel would leave a hole.
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(covered[y][x], damaged[y][x] ? 1 : 0) << x << "," << y;
}

TEST_F(SpriteDrawTest, HidingAndDeletingRestoreTheBackground) {
  Call("sp_flag", {0});
  ScriptAddr s = Show(1, 4, 4), t = Show(2, 30, 4);
  UseBackground();
  // Hiding needs no kSpriteChanged: the draw finds a hidden sprite that is still marked as on
  // screen and restores its box.
  SpriteRecord(s).type = kSpriteHidden;
  PlaneRect changed;
  Draw(&changed);
  EXPECT_TRUE(Equal(changed, 4, 4, 12, 12));
  EXPECT_EQ(RawPixel(page, 4, 4), kBackground);
  EXPECT_EQ(SpriteRecord(s).flags & kSpriteOnScreen, 0);
  EXPECT_EQ(Call("sp_reset", {t}), 1u);
  Draw(&changed);
  // The first box is absent from this report because the draw before it already dealt with that
  // sprite. The freed record stays readable, and its type tells that the slot is free.
  EXPECT_TRUE(Equal(changed, 30, 4, 38, 12));
  EXPECT_EQ(RawPixel(page, 30, 4), kBackground);
  EXPECT_EQ(SpriteRecord(t).type, kSpriteFree);
}

TEST_F(SpriteDrawTest, WithoutABackgroundNothingIsRestored) {
  Call("sp_flag", {0});
  ScriptAddr s = Show(1, 4, 4);
  Draw();
  SpriteRecord(s).x = 20;
  SpriteRecord(s).flags |= kSpriteChanged;
  Draw();
  // The old picture stays behind, so without a background a script has to clear the page itself.
  EXPECT_EQ(RawPixel(page, 4, 4), kRed);
  EXPECT_EQ(RawPixel(page, 20, 4), kRed);
}

TEST_F(SpriteDrawTest, BackgroundNumbersAndOrigin) {
  // sp_setbg returns the number it replaces, and 0xFFFFFFFF stands for no background, both as a
  // result and as an argument.
  EXPECT_EQ(Call("sp_setbg", {10}), 0xFFFFFFFFu);
  EXPECT_EQ(Call("sp_getbg", {}), 10u);
  test::PutPixel(GetPlane(10), 5, 3, 0x123456);
  // The origin: the background point shown at page (0, 0).
  EXPECT_EQ(Call("sp_bgorg", {5, 3}), 1u);
  PlaneRect changed;
  Draw(&changed);
  // No sprite is shown here, so the report comes from the background calls alone.
  EXPECT_TRUE(Equal(changed, 0, 0, page->width, page->height));
  EXPECT_EQ(RawPixel(page, 0, 0), 0x123456u);
  EXPECT_EQ(Call("sp_setbg", {0xFFFFFFFFu}), 10u);
}

// Resetting every layer empties the dirty list, so nothing is restored, but
// the changed area that the background calls set is still reported.
TEST_F(SpriteDrawTest, TheChangedAreaOutlivesTheResetOfEveryLayer) {
  SolidPlane(11, 40, 30, 24, kGreen);
  struct Case {
    const char* what;
    std::initializer_list<uint32_t> origin;  // sp_bgorg arguments, or none
  };
  const Case cases[] = {{"sp_setbg", {}}, {"sp_bgorg", {3, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Call("sp_setbg", {11});
    // Uses up the area set by the first sp_setbg, so that what is reported later comes from the
    // call under test.
    Draw();
    if (c.origin.size()) Call("sp_bgorg", c.origin);
    else Call("sp_setbg", {11});
    Fill(page, 0);
    EXPECT_EQ(Call("sp_init", {0xFFFFFFFFu}), 1u);
    PlaneRect changed;
    ASSERT_EQ(Draw(&changed), 1u);
    // The area has the size of plane 11, not of the page, and the origin (3, 4) does not shift it.
    // The page pixel is still 0 because reporting an area and restoring it are separate things.
    EXPECT_TRUE(Equal(changed, 0, 0, 40, 30))
        << changed.left << "," << changed.top << "," << changed.right << "," << changed.bottom;
    EXPECT_EQ(RawPixel(page, 0, 0), 0u);
  }
}

TEST_F(SpriteDrawTest, RedrawRestoresThePageAndRedrawsEverySprite) {
  Call("sp_flag", {0});
  Show(1, 4, 4);
  UseBackground();
  Fill(page, 0);
  // Nothing is flagged as changed and the page was wiped behind the sprites' back, so an ordinary
  // draw would leave it black.
  EXPECT_EQ(Call("sp_redraw", {0xFFFFFFFFu}), 1u);
  Draw();
  EXPECT_EQ(RawPixel(page, 0, 0), kBackground);
  EXPECT_EQ(RawPixel(page, 4, 4), kRed);
}

TEST_F(SpriteDrawTest, MovingAParentMovesItsChildren) {
  Call("sp_flag", {0});
  ScriptAddr parent = Show(1, 10, 10), child = Show(3, 20, 0);
  // Linking makes the child's position relative to its parent: (20, 0) becomes (30, 10) on the
  // page. Flagging the parent alone is enough for the child's old box to be restored and its new
  // one drawn at (30, 30).
  Call("sp_link", {parent, child});
  UseBackground();
  EXPECT_EQ(RawPixel(page, 30, 10), kBlue);
  SpriteRecord(parent).y = 30;
  SpriteRecord(parent).flags |= kSpriteChanged;
  Draw();
  EXPECT_EQ(RawPixel(page, 30, 10), kBackground);
  EXPECT_EQ(RawPixel(page, 30, 30), kBlue);
  EXPECT_EQ(RawPixel(page, 10, 30), kRed);
}

TEST_F(SpriteDrawTest, NoActivePagePlaneFails) {
  Show(1, 0, 0);
  ActivePage = 7;
  // There is no plane 7, and the draw reports that by returning 0.
  EXPECT_EQ(Draw(), 0u);
  ActivePage = 0;
}

// Fields a script writes at the ends of their ranges: the draw, sp_rect and
// the hit tests work through them (positions wrap as 32-bit values) and a
// later ordinary draw is as usual.
TEST_F(SpriteDrawTest, FieldsAtTheEndsOfTheirRangesDrawWithoutFault) {
  struct Case {
    const char* what;
    void (*write)(Sprite& s);
  };
  // The values are picked to overflow plain 32-bit arithmetic. A source from -2^30 to 2^30 is 2^31
  // wide, one more than INT32_MAX, and 255 fraction bits exceed any valid shift of a 32-bit value.
  const Case cases[] = {
      {"whole-range source", [](Sprite& s) { s.source = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}; }},
      {"source wider than half the range", [](Sprite& s) { s.source = {-(1 << 30), 0, 1 << 30, 4}; }},
      {"far position", [](Sprite& s) { s.x = INT32_MAX, s.y = INT32_MIN; }},
      {"far anchor", [](Sprite& s) { s.anchor_x = INT32_MIN, s.anchor_y = INT32_MAX; }},
      {"largest scales", [](Sprite& s) { s.scale_x = INT32_MAX, s.scale_y = INT32_MIN; }},
      {"largest scales turned",
       [](Sprite& s) { s.scale_x = INT32_MAX, s.scale_y = INT32_MAX, s.angle = 300; }},
      {"zero scales mirrored", [](Sprite& s) { s.scale_x = 0, s.scale_y = 0, s.mirror_x = 1; }},
      {"every fraction bit", [](Sprite& s) { s.fraction_bits = 255, s.x = -1, s.y = INT32_MIN; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InitSprites(kAllSpriteLayers);
    ScriptAddr parent = Show(1, 30, 20), child = Show(3, 5, 5);
    ASSERT_EQ(Call("sp_link", {parent, child}), 1u);
    ScriptAddr hit = Call("hit_set", {0, 1, child, 0, 0});
    ASSERT_NE(hit, 0u);
    // Parent and child both get the extreme values, so adding their positions overflows too:
    // INT32_MAX twice wraps to -2.
    for (ScriptAddr s : {parent, child}) {
      c.write(SpriteRecord(s));
      SpriteRecord(s).flags |= kSpriteChanged;
    }
    Call("sp_org", {1, uint32_t(INT32_MIN), uint32_t(INT32_MAX)});
    PlaneRect changed;
    EXPECT_EQ(Draw(&changed), 1u);
    EXPECT_EQ(Call("sp_rect", {child, Block(16)}), 1u);
    // The hit results are not checked, since any answer will do for such fields; the calls just
    // have to return.
    Call("hit_point", {0, 0, 1});
    Call("hit_check", {hit});
    // The origin goes back to zero before the ordinary draw, which expects its sprite at page
    // position (2, 2).
    Call("sp_org", {1, 0, 0});
    InitSprites(kAllSpriteLayers);
    Fill(page, 0);
    Show(3, 2, 2);
    EXPECT_EQ(Draw(), 1u);
    EXPECT_EQ(RawPixel(page, 2, 2), kBlue);
  }
}

// Scaled, mirrored and rotated sprites draw what the general blits draw
// onto the sprite's destination rectangle.
TEST_F(SpriteDrawTest, TransformedSpritesDrawWhatTheBlitsDraw) {
  CodedPlane(4, 12, 9);
  struct Case {
    int32_t scale_x, scale_y;
    uint16_t angle;
    uint8_t mirror_x, mirror_y;
  };
  // Scales are 16.16 fixed point, so 0x18000 is 1.5 and 0x8000 is a half. A turn has 2048 steps:
  // 512 is a quarter turn, and 2048 + 100 must act like 100.
  const Case cases[] = {
      {0x10000, 0x10000, 0, 0, 0},  {0x20000, 0x18000, 0, 0, 0}, {0x10000, 0x10000, 0, 1, 0},
      {0x10000, 0x10000, 0, 0, 1},  {0x10000, 0x10000, 300, 0, 0}, {0x18000, 0x10000, 512, 1, 0},
      {0x8000, 0x20000, 2048 + 100, 1, 1},
  };
  Plane* reference = MakePlane(20, page->width, page->height, page->bpp);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale_x << " " << c.scale_y << " " << c.angle << " "
                                    << int(c.mirror_x) << int(c.mirror_y));
    InitSprites(kAllSpriteLayers);
    Fill(page, 0x445566);
    Fill(reference, 0x445566);
    ScriptAddr s = Show(4, 30, 20);
    Sprite& r = SpriteRecord(s);
    r.scale_x = c.scale_x;
    r.scale_y = c.scale_y;
    r.angle = c.angle;
    r.mirror_x = c.mirror_x;
    r.mirror_y = c.mirror_y;
    r.anchor_x = 3;
    ASSERT_EQ(Draw(), 1u);
    // The destination is read after the draw, which works it out from position, anchor and scale.
    // The blits take a mirror as a rectangle with swapped edges; d is a copy, so the sprite's
    // record is not touched.
    PlaneRect d = r.dest;
    if (c.mirror_x) std::swap(d.left, d.right);
    if (c.mirror_y) std::swap(d.top, d.bottom);
    PlaneRect src{0, 0, 12, 9};
    // The mask drops whole turns, so an angle that is a multiple of 2048 takes the unrotated path.
    if (c.angle & 2047) RotatedBlit(reference, &d, GetPlane(4), &src, nullptr, nullptr, c.angle);
    else ScaledBlit(reference, &d, GetPlane(4), &src, nullptr, nullptr);
    EXPECT_EQ(Pixels(page), Pixels(reference));
    // Something is drawn, and the box covers every drawn pixel.
    int drawn = 0;
    // The picture has 108 pixels and no case shrinks its area, so more than 20 drawn is a modest
    // demand. It keeps two blank planes from passing as equal.
    for (int32_t y = 0; y < page->height; ++y)
      for (int32_t x = 0; x < page->width; ++x)
        if (RawPixel(page, x, y) != 0x445566u) {
          ++drawn;
          ASSERT_GE(x, r.box.left);
          ASSERT_LT(x, r.box.right);
          ASSERT_GE(y, r.box.top);
          ASSERT_LT(y, r.box.bottom);
        }
    EXPECT_GT(drawn, 20);
  }
}

TEST_F(SpriteDrawTest, BlendParametersAndMasksReachTheBlit) {
  // A source-key sprite leaves the key's pixels alone.
  Plane* pic = SolidPlane(5, 4, 4, 24, kRed);
  test::PutPixel(pic, 1, 1, 0x00FF00);
  // Byte 0 is the mode, 1 for a source key, and bytes 4 to 7 hold the key, 0x0000FF00 in
  // little-endian order. The green pixel (1, 1) of the picture falls on page pixel (3, 3), which
  // therefore keeps its old colour.
  uint8_t blend[12] = {1, 0, 0, 0, 0x00, 0xFF, 0x00, 0};
  Call("sp_set", {0, 2, 2, 2, 5, 0, Put(blend, 12)});
  Fill(page, 0x010203);
  Draw();
  EXPECT_EQ(RawPixel(page, 3, 3), 0x010203u);
  EXPECT_EQ(RawPixel(page, 2, 2), kRed);
}

}  // namespace
}  // namespace qelm
