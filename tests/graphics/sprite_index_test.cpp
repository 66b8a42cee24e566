// The grid that narrows the sprites a damaged area is checked against: its
// answers against a check of every box, and whole random sessions of
// builtins and direct record writes drawn with and without it, which must
// leave the same pixels, records and chosen records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/pages.h"
#include "graphics/plane_table.h"
#include "graphics/sprite_index.h"
#include "graphics/sprite_links.h"
#include "graphics/sprites.h"
#include "support/sprite_fixture.h"

namespace qelm {
namespace {

using test::SpriteRecord;

// Boxes of every kind: small and large, partly or wholly off the extent,
// empty and inverted, at the extremes of the coordinates.
PlaneRect RandomBox(std::mt19937& rng) {
  auto pick = [&rng](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  switch (pick(0, 9)) {
    case 0: return {pick(-50, 350), pick(-50, 250), pick(-50, 350), pick(-50, 250)};  // any, inverted too
    case 1: return {INT32_MIN, pick(-10, 100), pick(-10, 100), INT32_MAX};
    case 2: {
      const int32_t l = pick(-400, 400), t = pick(-400, 400);
      return {l, t, l + pick(100, 400), t + pick(100, 400)};
    }
    default: {
      const int32_t l = pick(-30, 330), t = pick(-30, 230);
      return {l, t, l + pick(0, 40), t + pick(0, 40)};
    }
  }
}

TEST(SpriteGridTest, NearFindsExactlyTheBoxesThatMeetTheAreaInOrder) {
  const PlaneRect extents[] = {
      {0, 0, 320, 240}, {7, 3, 301, 200}, {-100, -50, 20, 30},
      {0, 0, 1, 1},     {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}};
  std::mt19937 rng(5);
  for (const PlaneRect& extent : extents) {
    const bool page_like = &extent - extents < 2;
    for (size_t count : {size_t(10), size_t(60), size_t(500)}) {
      std::vector<Sprite> records(count);
      std::vector<Sprite*> sprites;
      for (Sprite& s : records) {
        s.box = RandomBox(rng);
        sprites.push_back(&s);
      }
      SpriteGrid grid;
      std::vector<uint32_t> near;
      int narrowed = 0;
      for (int q = 0; q < 300; ++q) {
        const PlaneRect r = RandomBox(rng);
        std::vector<uint32_t> want;
        for (uint32_t i = 0; i < count; ++i)
          if (RectsOverlap(sprites[i]->box, r)) want.push_back(i);
        if (!grid.Near(sprites, extent, r, near)) continue;
        ++narrowed;
        ASSERT_EQ(near, want) << "query " << q << " of " << count << " boxes";
      }
      // Few boxes are checked one by one; many are narrowed.
      if (count < 48) {
        EXPECT_EQ(narrowed, 0);
      }
      if (count == 500 && page_like) {
        EXPECT_GT(narrowed, 150);
      }
    }
  }
}

constexpr int32_t kPageW = 320, kPageH = 240;

// One random session: its chosen records, and after every draw a digest of
// the page, the changed rectangle, the sprite records and the pieces.
struct Session {
  std::vector<ScriptAddr> chosen;
  std::vector<uint64_t> frames;
  std::vector<uint32_t> page;
  uint32_t most_pieces = 0;  // the most overlap pieces one draw used
};

uint64_t Digest(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

class SpriteIndexTest : public test::SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    page_ = MakePlane(0, kPageW, kPageH, 32);
    MakePlane(10, kPageW + 40, kPageH + 40, 32);
    uint32_t seed = 3;
    for (uint32_t n : {1u, 2u, 3u, 4u, 10u}) {
      Plane* p = n == 10 ? GetPlane(10) : MakePlane(n, 6 + int32_t(n) * 5, 5 + int32_t(n) * 4, 32);
      for (int32_t y = 0; y < p->height; ++y)
        for (int32_t x = 0; x < p->width; ++x) {
          seed = seed * 1103515245 + 12345;
          // Some pixels of the key colour, all alpha values.
          test::PutPixel(p, x, y, (seed >> 9) % 7 == 0 ? 0xFF00FFu : (seed >> 4));
        }
    }
    keyed_ = Put(&kKeyed, sizeof kKeyed);
    alpha_ = Put(&kAlpha, sizeof kAlpha);
    rect_ = Block(sizeof(PlaneRect));
  }
  void TearDown() override {
    SetSpriteIndexing(true);
    SpriteTest::TearDown();
  }

  // How busy a session is: sprites made first, sprites each move step
  // moves, and random steps.
  struct Load {
    int initial, burst, steps;
  };
  Session Run(uint32_t seed, bool indexed, const PlaneRect& clip, const Load& load);

  static constexpr BlendParam kKeyed{1, 0, 0, 0, 0xFF00FF, 0};
  static constexpr BlendParam kAlpha{7, 0, 255, 0, 0, 0};
  Plane* page_ = nullptr;
  ScriptAddr keyed_ = 0, alpha_ = 0, rect_ = 0;
};

Session SpriteIndexTest::Run(uint32_t seed, bool indexed, const PlaneRect& clip, const Load& load) {
  SetSpriteIndexing(indexed);
  page_->clip = clip;
  InitSprites(kAllSpriteLayers);
  SpriteRecords* records = GetSpriteRecords();
  std::memset(records->pieces.begin(), 0, size_t(records->pieces.Count()) * sizeof(OverlapPiece));
  test::Fill(page_, 0);
  Call("sp_flag", {0});
  Call("sp_setbg", {10});
  std::mt19937 rng(seed);
  auto pick = [&rng](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  Session out;
  auto chosen = [&] { return out.chosen[size_t(pick(0, int32_t(out.chosen.size()) - 1))]; };
  auto any = [&]() -> Sprite& { return SpriteRecord(chosen()); };
  auto set = [&] {
    const ScriptAddr blends[] = {0, 0, keyed_, alpha_};
    ScriptAddr source = 0;
    if (pick(0, 4) == 0) {
      const PlaneRect part{pick(0, 3), pick(0, 3), pick(4, 12), pick(4, 10)};
      Mem().WriteRaw(rect_, &part, sizeof part);
      source = rect_;
    }
    const uint32_t type = pick(0, 5) ? kSpriteShown : kSpriteHidden;
    out.chosen.push_back(Call("sp_set", {uint32_t(pick(0, 3)), type, uint32_t(pick(-20, kPageW)),
                                         uint32_t(pick(-20, kPageH)), uint32_t(pick(1, 4)), source,
                                         blends[pick(0, 3)]}));
  };
  auto draw = [&] {
    const uint32_t mask = pick(0, 5) ? 0xFFFFFFFFu : uint32_t(pick(0, 15));
    const uint32_t result = Call("sp_draw", {mask, rect_});
    uint64_t h = Digest(0xCBF29CE484222325ull, &result, sizeof result);
    h = Digest(h, Mem().Span(rect_, sizeof(PlaneRect)), sizeof(PlaneRect));
    for (int32_t y = 0; y < kPageH; ++y) h = Digest(h, RawPixelAddress(page_, 0, y), size_t(kPageW) * 4);
    h = Digest(h, records->pool.begin(), size_t(records->pool.Count()) * sizeof(Sprite));
    h = Digest(h, records->pieces.begin(), size_t(SpriteState().pieces_used) * sizeof(OverlapPiece));
    out.frames.push_back(h);
    out.most_pieces = std::max(out.most_pieces, SpriteState().pieces_used);
  };
  for (int i = 0; i < load.initial; ++i) set();
  draw();
  for (int step = 0; step < load.steps; ++step) {
    switch (pick(0, 19)) {
      case 0: case 1: set(); break;
      case 2: case 3: case 4: case 5:  // moves the script flags (mostly)
        for (int n = 0; n < load.burst; ++n) {
          Sprite& s = any();
          s.x += pick(-6, 6);
          s.y += pick(-6, 6);
          if (pick(0, 7)) s.flags |= kSpriteChanged;
        }
        break;
      case 6: {  // scaled, turned or mirrored
        Sprite& s = any();
        s.scale_x = pick(0, 3) ? 0x10000 : pick(0x8000, 0x20000);
        s.scale_y = pick(0, 3) ? 0x10000 : pick(0x8000, 0x20000);
        s.angle = static_cast<uint16_t>(pick(0, 2) ? 0 : pick(0, 2047));
        s.mirror_x = static_cast<uint8_t>(pick(0, 3) == 0);
        s.flags |= kSpriteChanged;
        break;
      }
      case 7: Call("sp_reset", {chosen()}); break;
      case 8: any().type = kSpriteFree; break;  // freed by the script
      case 9: any().type = static_cast<uint8_t>(pick(1, 2)); break;
      case 10: {  // the script's own flag bits, internal ones too
        Sprite& s = any();
        const uint16_t bits[] = {kSpriteChanged, kSpriteAlwaysRedraw, kSpriteOverlapped, kSpriteOnScreen};
        s.flags ^= bits[pick(0, 3)];
        break;
      }
      case 11: {  // a box written by the script
        Sprite& s = any();
        s.box = {pick(-20, kPageW), pick(-20, kPageH), 0, 0};
        s.box.right = s.box.left + pick(-2, 30);
        s.box.bottom = s.box.top + pick(-2, 30);
        break;
      }
      case 12: {
        const ScriptAddr parent = chosen();
        const ScriptAddr child = chosen();
        if (parent != child) Call("sp_link", {parent, child});
        break;
      }
      case 13: Call("sp_sort", {uint32_t(pick(0, 15)), uint32_t(pick(1, 3))}); break;
      case 14: Call("sp_org", {uint32_t(pick(0, 15)), uint32_t(pick(-3, 3)), uint32_t(pick(-3, 3))}); break;
      case 15:
        if (pick(0, 5) == 0) Call("sp_redraw", {uint32_t(pick(0, 15))});
        break;
      case 16: {
        const int32_t l = pick(-10, kPageW), t = pick(-10, kPageH);
        Call("drt_set", {PutRect(l, t, l + pick(0, 50), t + pick(0, 50))});
        break;
      }
      default: draw(); break;
    }
  }
  draw();
  for (int32_t y = 0; y < kPageH; ++y)
    for (int32_t x = 0; x < kPageW; ++x) out.page.push_back(test::RawPixel(page_, x, y));
  return out;
}

TEST_F(SpriteIndexTest, RandomSessionsDrawTheSameWithAndWithoutTheGrid) {
  // The whole page, and a clip rectangle that sprites cross.
  const PlaneRect clips[] = {
      {0, 0, kPageW, kPageH}, {0, 0, kPageW, kPageH}, {23, 17, 251, 190}, {40, 0, 41, kPageH}};
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    const PlaneRect& clip = clips[seed - 1];
    const Session plain = Run(seed, false, clip, {220, 1, 600});
    const Session indexed = Run(seed, true, clip, {220, 1, 600});
    ASSERT_EQ(plain.chosen, indexed.chosen) << "seed " << seed;
    ASSERT_EQ(plain.frames.size(), indexed.frames.size());
    for (size_t f = 0; f < plain.frames.size(); ++f)
      ASSERT_EQ(plain.frames[f], indexed.frames[f]) << "seed " << seed << ", draw " << f;
    EXPECT_EQ(plain.page, indexed.page);
  }
}

// So many sprites moving that the overlap pieces run out: which pieces are
// dropped depends on the order they were added in.
TEST_F(SpriteIndexTest, PiecesRunOutInTheSameOrderWithAndWithoutTheGrid) {
  const PlaneRect page{0, 0, kPageW, kPageH};
  const Session plain = Run(9, false, page, {2500, 600, 40});
  const Session indexed = Run(9, true, page, {2500, 600, 40});
  EXPECT_EQ(plain.most_pieces, kOverlapPieceCount);
  ASSERT_EQ(plain.chosen, indexed.chosen);
  ASSERT_EQ(plain.frames.size(), indexed.frames.size());
  for (size_t f = 0; f < plain.frames.size(); ++f)
    ASSERT_EQ(plain.frames[f], indexed.frames[f]) << "draw " << f;
  EXPECT_EQ(plain.page, indexed.page);
}

}  // namespace
}  // namespace qelm
