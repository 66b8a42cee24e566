// Which source pixel each destination pixel shows: the source pixels encode
// their own coordinates, and the results are checked against the stepping
// and clipping rules evaluated pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <random>
#include <vector>

#include "graphics/blit.h"
#include "graphics/lookup_tables.h"
#include "graphics/plane_table.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::GraphicsTest;
using test::RawPixel;
// Products such as (b0 - s0) * D multiply two spans of up to 2^32 - 1, which overflows int64_t, so
// the stepping rules work in 128 bits.
__extension__ typedef __int128 I128;
__extension__ typedef unsigned __int128 U128;

// No code from Code can equal this marker, as codes for coordinates below 2048 leave the top byte
// clear. Its low 22 bits are zero, so decoded as a coordinate it would read as 0,0.
constexpr uint32_t kUntouched = 0xEE000000u;
// x sits in bits 0 to 10 and y from bit 11 up, so both must stay below 2048 to decode. Bit 23
// keeps the code of pixel 0,0 from being zero. Code(3, 4) is 0x802003.
uint32_t Code(int32_t x, int32_t y) { return 0x800000u | uint32_t(y) << 11 | uint32_t(x); }

struct Sample {
  int32_t x, y;
};
using Expectation = std::vector<std::optional<Sample>>;  // per destination pixel

// The scaled blit's rules per axis: which source index each destination
// index of the unclipped rectangle samples, after clipping, or none.
std::vector<std::optional<int64_t>> ScaledAxis(int64_t s0, int64_t s1, int64_t d0, int64_t d1,
                                               bool mirrored, int64_t b0, int64_t b1, int64_t c0,
                                               int64_t c1, int64_t plane_len) {
  // Both spans must be positive: callers pass ordered bounds and give the direction in mirrored. A
  // zero D or S would divide by zero below.
  int64_t S = s1 - s0, D = d1 - d0;
  // The step is source pixels per destination pixel with 32 fraction bits, rounded down. Two
  // source pixels over five give 0.4, so the positions 0, 0.4, 0.8, 1.2 and 1.6 show columns 0 0 0
  // 1 1.
  U128 step = (static_cast<U128>(S) << 32) / static_cast<uint64_t>(D);
  uint64_t frac = static_cast<uint64_t>(step) & 0xFFFFFFFFu;
  uint64_t phase = 0;
  // Drops k destination pixels at the end where sampling starts. The whole part moves s0 and the
  // fraction stays in phase, so the remaining pixels keep their samples. Doubling 0..20 onto
  // -5..35 with the clip at 2 gives k = 7 and 3.5 source pixels: s0 becomes 3 and phase one half.
  auto advance = [&](int64_t k) {
    U128 t = static_cast<U128>(k) * step + phase;
    phase = static_cast<uint64_t>(t) & 0xFFFFFFFFu;
    s0 += static_cast<int64_t>(t >> 32);
  };
  // Drops k destination pixels at the far end. The start and phase stay as they are; s1 moves only
  // so that the later test against b1 sees how much source is still in use.
  auto pull = [&](int64_t k) { s1 -= static_cast<int64_t>((static_cast<U128>(k) * step) >> 32); };
  // The four clips run in a fixed order, source start, destination left, source end, destination
  // right, and each works on the bounds left by the one before. Rounding makes the result depend
  // on that order.
  if (s0 < b0) {
    // The source pixels missing before b0 are turned into destination pixels, rounded down. When
    // mirrored, the source start lies at the right edge, so d1 gives way instead of d0.
    int64_t q = static_cast<int64_t>(I128(b0 - s0) * D / S);
    if (mirrored) d1 -= q; else d0 += q;
    // Only the fraction of q steps is kept, while s0 lands exactly on b0. For -4..17 onto 1..38, q
    // is 4 * 37 / 21 = 7 and seven steps come to 3.97, so column 8 starts at source 0 with phase
    // 0.97 and column 9 already shows source 1.
    phase = (static_cast<uint64_t>(q) * frac) & 0xFFFFFFFFu;
    s0 = b0;
  }
  if (d0 < c0) {
    int64_t k = c0 - d0;
    d0 = c0;
    // The left edge is where sampling starts in a plain blit, but the far end of the source in a
    // mirrored one.
    if (!mirrored) advance(k); else pull(k);
  }
  // s1 may already have been pulled back by a mirrored left clip, in which case less of the
  // source, or none, is left to cut here.
  if (s1 > b1) {
    int64_t q = static_cast<int64_t>(I128(s1 - b1) * D / S);
    if (mirrored) d0 += q; else d1 -= q;
    s1 = b1;
  }
  if (d1 > c1) {
    int64_t k = d1 - c1;
    d1 = c1;
    if (!mirrored) pull(k); else advance(k);
  }
  std::vector<std::optional<int64_t>> out(static_cast<size_t>(plane_len));
  for (int64_t d = std::max<int64_t>(d0, 0); d < std::min(d1, plane_len); ++d) {
    // Steps are counted from the end where the source starts, which is the last destination pixel
    // when mirrored.
    int64_t j = mirrored ? d1 - 1 - d : d - d0;
    int64_t s = s0 + static_cast<int64_t>((phase + static_cast<U128>(j) * step) >> 32);
    // Rounding q down can leave a destination pixel whose sample falls past the source. In the
    // -4..17 onto 1..38 example with 13 source columns, column 30 comes to 13.46 and is left
    // undrawn.
    if (s >= b0 && s < b1) out[static_cast<size_t>(d)] = s;
  }
  return out;
}

class BlitGeometry : public GraphicsTest {
 protected:
  // This is plane number 1, the source number that the gblit calls name.
  Plane* Source(int32_t w, int32_t h) {
    Plane* p = MakePlane(1, w, h, 32);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) test::PutPixel(p, x, y, Code(x, y));
    return p;
  }
  // Filling with the marker lets a check tell a pixel that was skipped from one that was drawn.
  // Each call makes plane number 2 again, so copy out earlier results before calling it a second
  // time.
  Plane* Destination(int32_t w, int32_t h) {
    Plane* p = MakePlane(2, w, h, 32);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) test::PutPixel(p, x, y, kUntouched);
    return p;
  }
  // The marker has to be tested before decoding, since its coordinate bits would read as 0,0. Text
  // makes a failure print coordinates instead of raw pixel values.
  static std::string Where(const Plane* d, int32_t x, int32_t y) {
    uint32_t v = RawPixel(d, x, y);
    if (v == kUntouched) return "untouched";
    return std::to_string(v & 2047) + "," + std::to_string((v >> 11) & 2047);
  }
  // The expectation holds width * height entries, row by row. Pixels outside the drawn area are
  // compared too, so stray writes fail. A failed ASSERT leaves only this helper; the calling test
  // carries on.
  void ExpectShows(const Plane* d, const Expectation& e, const std::string& label) {
    for (int32_t y = 0; y < d->height; ++y) {
      for (int32_t x = 0; x < d->width; ++x) {
        const auto& s = e[size_t(y) * size_t(d->width) + size_t(x)];
        std::string want = s ? std::to_string(s->x) + "," + std::to_string(s->y) : "untouched";
        ASSERT_EQ(Where(d, x, y), want) << label << " at " << x << "," << y;
      }
    }
  }
};

// Either rectangle may be given with its edges reversed, which is how a case asks for mirroring.
struct ScaledCase {
  const char* label;
  int32_t sw, sh, dw, dh;  // plane sizes
  PlaneRect src, dst;
  PlaneRect clip;          // destination clip
  int32_t mask_w, mask_h;  // 0: no mask plane
};

TEST_F(BlitGeometry, ScaledCases) {
  const ScaledCase cases[] = {
      {"columns 0 0 0 1 1", 2, 1, 5, 1, {0, 0, 2, 1}, {0, 0, 5, 1}, {0, 0, 5, 1}, 0, 0},
      {"mirrored by the destination", 100, 50, 100, 50, {0, 0, 100, 50}, {100, 0, 0, 50}, {0, 0, 100, 50}, 0, 0},
      {"both reversed: not mirrored", 100, 50, 100, 50, {100, 0, 0, 50}, {100, 0, 0, 50}, {0, 0, 100, 50}, 0, 0},
      {"source left of the plane", 100, 100, 100, 100, {-10, 0, 90, 100}, {0, 0, 100, 100}, {0, 0, 100, 100}, 0, 0},
      {"2x up, clipped", 20, 10, 50, 30, {0, 0, 20, 10}, {-5, -3, 35, 17}, {2, 1, 30, 25}, 0, 0},
      {"shrink 3:1 mirrored both", 60, 30, 30, 20, {60, 30, 0, 0}, {0, 0, 20, 10}, {0, 0, 30, 20}, 0, 0},
      {"odd scale, source outside both ways", 13, 7, 40, 40, {-4, -3, 17, 9}, {1, 2, 38, 31}, {0, 0, 40, 40}, 0, 0},
      {"mirrored, source outside", 13, 7, 40, 40, {17, -3, -4, 9}, {3, 30, 36, 2}, {5, 4, 33, 39}, 0, 0},
      {"small mask limits the source", 16, 16, 16, 16, {0, 0, 16, 16}, {0, 0, 16, 16}, {0, 0, 16, 16}, 10, 12},
  };
  for (const auto& c : cases) {
    Plane* src = Source(c.sw, c.sh);
    Plane* dst = Destination(c.dw, c.dh);
    dst->clip = c.clip;
    Plane* mask = c.mask_w ? MakePlane(3, c.mask_w, c.mask_h, 8) : nullptr;
    int r = ScaledBlit(dst, &c.dst, src, &c.src, mask, nullptr);
    // Reversing one rectangle mirrors the axis, and reversing both cancels out, hence the
    // comparison of the two reversals.
    bool mx = (c.src.left > c.src.right) != (c.dst.left > c.dst.right);
    bool my = (c.src.top > c.src.bottom) != (c.dst.top > c.dst.bottom);
    auto norm = [](int32_t a, int32_t b) { return std::pair<int64_t, int64_t>{std::min(a, b), std::max(a, b)}; };
    auto [sl, sr] = norm(c.src.left, c.src.right);
    auto [st, sb] = norm(c.src.top, c.src.bottom);
    auto [dl, dr] = norm(c.dst.left, c.dst.right);
    auto [dt, db] = norm(c.dst.top, c.dst.bottom);
    // A mask smaller than the source cuts the source bounds to the overlap: the 10 by 12 mask over
    // 16 by 16 leaves columns 10 to 15 and rows 12 to 15 untouched.
    int64_t bw = mask ? std::min(c.sw, c.mask_w) : c.sw, bh = mask ? std::min(c.sh, c.mask_h) : c.sh;
    auto xs = ScaledAxis(sl, sr, dl, dr, mx, 0, bw, c.clip.left, c.clip.right, c.dw);
    auto ys = ScaledAxis(st, sb, dt, db, my, 0, bh, c.clip.top, c.clip.bottom, c.dh);
    Expectation e(size_t(c.dw) * size_t(c.dh));
    // The axes are independent without rotation, so a pixel is drawn only where both its column
    // and its row have a sample.
    for (int32_t y = 0; y < c.dh; ++y)
      for (int32_t x = 0; x < c.dw; ++x)
        if (xs[size_t(x)] && ys[size_t(y)])
          e[size_t(y) * size_t(c.dw) + size_t(x)] = Sample{int32_t(*xs[size_t(x)]), int32_t(*ys[size_t(y)])};
    EXPECT_EQ(r, 1) << c.label;
    ExpectShows(dst, e, c.label);
    if (mask) Call("gfree", {3});
  }
}

// The expected values are written out here rather than taken from ScaledAxis, so a mistake shared
// by the reference and the blit would still show.
TEST_F(BlitGeometry, PartExamplesLiterally) {
  Plane* src = Source(2, 1);
  Plane* dst = Destination(5, 1);
  PlaneRect s{0, 0, 2, 1}, d{0, 0, 5, 1};
  ASSERT_EQ(ScaledBlit(dst, &d, src, &s, nullptr, nullptr), 1);
  const int cols[5] = {0, 0, 0, 1, 1};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(RawPixel(dst, x, 0), Code(cols[x], 0)) << x;

  src = Source(100, 100);
  dst = Destination(100, 100);
  PlaneRect s2{-10, 0, 90, 100};
  ASSERT_EQ(ScaledBlit(dst, nullptr, src, &s2, nullptr, nullptr), 1);
  for (int x = 0; x < 100; ++x)
    EXPECT_EQ(RawPixel(dst, x, 7), x < 10 ? kUntouched : Code(x - 10, 7)) << x;

  // A destination rectangle wholly off the plane returns 0, unlike the drawing calls above, which
  // return 1.
  PlaneRect outside{200, 200, 300, 300};
  EXPECT_EQ(ScaledBlit(dst, &outside, src, nullptr, nullptr, nullptr), 0);
}

// Clipping by the destination clip never changes which source pixel a
// destination pixel shows while the source lies inside its plane.
TEST_F(BlitGeometry, ClipKeepsSamples) {
  // The fixed seed repeats the same sequence on each run, so the round number in a failure is
  // enough to reproduce it.
  std::mt19937 rng(3);
  for (int round = 0; round < 200; ++round) {
    Plane* src = Source(40, 30);
    auto rnd = [&](int lo, int hi) { return lo + int32_t(rng() % uint32_t(hi - lo + 1)); };
    // The ranges keep left below right and top below bottom, and the source inside its 40 by 30
    // plane. The property tested needs that: clipping the source itself can shift samples through
    // rounding.
    PlaneRect s{rnd(0, 19), rnd(0, 14), rnd(21, 40), rnd(16, 30)};
    PlaneRect d{rnd(-20, 30), rnd(-20, 30), rnd(31, 90), rnd(31, 90)};
    if (rng() & 1) std::swap(d.left, d.right);
    if (rng() & 1) std::swap(s.top, s.bottom);
    Plane* full = Destination(64, 64);
    ScaledBlit(full, &d, src, &s, nullptr, nullptr);
    // The unclipped result is copied out now because the clipped destination below reuses plane
    // number 2.
    std::vector<uint32_t> whole(64 * 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) whole[size_t(y * 64 + x)] = RawPixel(full, x, y);
    Plane* clipped = Destination(64, 64);
    clipped->clip = {rnd(0, 30), rnd(0, 30), rnd(31, 64), rnd(31, 64)};
    ScaledBlit(clipped, &d, src, &s, nullptr, nullptr);
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        bool inside = x >= clipped->clip.left && x < clipped->clip.right && y >= clipped->clip.top &&
                      y < clipped->clip.bottom;
        ASSERT_EQ(RawPixel(clipped, x, y), inside ? whole[size_t(y * 64 + x)] : kUntouched)
            << round << " at " << x << "," << y;
      }
    }
  }
}

// Source rectangles reaching outside the plane, random scales and mirrors:
// every drawn pixel is what the stepping gives, and a sample that the
// stepping places on or beyond the source's far bound is never read.
TEST_F(BlitGeometry, SamplesStayInsideTheSource) {
  std::mt19937 rng(5);
  for (int round = 0; round < 400; ++round) {
    auto rnd = [&](int lo, int hi) { return lo + int32_t(rng() % uint32_t(hi - lo + 1)); };
    int32_t sw = rnd(1, 12), sh = rnd(1, 12);
    Plane* src = Source(sw, sh);
    Plane* dst = Destination(32, 32);
    dst->clip = {rnd(0, 8), rnd(0, 8), rnd(20, 32), rnd(20, 32)};
    // The rectangle may lie wholly off the source, for example starting at column sw. Nothing is
    // then drawn, so the return value is not checked and only the pixels are compared.
    PlaneRect s{rnd(-8, sw), rnd(-8, sh), 0, 0};
    s.right = s.left + rnd(1, 20);
    s.bottom = s.top + rnd(1, 20);
    PlaneRect d{rnd(-10, 20), rnd(-10, 20), 0, 0};
    d.right = d.left + rnd(1, 30);
    d.bottom = d.top + rnd(1, 30);
    bool mx = rng() & 1, my = rng() & 1;
    if (mx) std::swap(d.left, d.right);
    if (my) std::swap(d.top, d.bottom);
    ScaledBlit(dst, &d, src, &s, nullptr, nullptr);
    auto xs = ScaledAxis(s.left, s.right, std::min(d.left, d.right), std::max(d.left, d.right), mx, 0, sw,
                         dst->clip.left, dst->clip.right, 32);
    auto ys = ScaledAxis(s.top, s.bottom, std::min(d.top, d.bottom), std::max(d.top, d.bottom), my, 0, sh,
                         dst->clip.top, dst->clip.bottom, 32);
    Expectation e(32 * 32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (xs[size_t(x)] && ys[size_t(y)]) e[size_t(y * 32 + x)] = Sample{int32_t(*xs[size_t(x)]), int32_t(*ys[size_t(y)])};
    ExpectShows(dst, e, "round " + std::to_string(round));
  }
}

TEST_F(BlitGeometry, RectanglesAtTheLimitsOf32Bits) {
  Plane* src = Source(16, 16);
  Plane* dst = Destination(32, 32);
  // The widest of these spans is 4294967295, which does not fit in 32 bits, and pairing each
  // rectangle with each other one mixes extreme enlargement with extreme reduction.
  const PlaneRect huge[] = {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
                            {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
                            {INT32_MIN, 0, INT32_MIN + 3, 16},
                            {INT32_MAX - 2, 0, INT32_MAX, 16},
                            {-1, -1, 17, 17}};
  for (const auto& s : huge) {
    for (const auto& d : huge) {
      for (int32_t angle : {0, 1, 300, 512, 1023}) {
        int r = angle ? RotatedBlit(dst, &d, src, &s, nullptr, nullptr, angle)
                      : ScaledBlit(dst, &d, src, &s, nullptr, nullptr);
        // Many pairs miss the planes altogether, so 0 and 1 are both accepted here.
        EXPECT_GE(r, 0);
        for (int y = 0; y < 32; ++y)
          for (int x = 0; x < 32; ++x) {
            // The destination is not refilled between blits, so a pixel may come from an earlier
            // pair. The check therefore asks only that it is the marker or a coordinate within the
            // 16 by 16 source.
            uint32_t v = RawPixel(dst, x, y);
            ASSERT_TRUE(v == kUntouched || ((v & 2047) < 16 && ((v >> 11) & 2047) < 16));
          }
      }
    }
  }
  // A one-pixel source over the whole 32-bit range of destination columns.
  PlaneRect one{0, 0, 1, 1};
  // One source pixel over 2^32 - 1 columns makes the step a single unit of 2^-32. Column 31 is
  // about 2^31 steps in, near position 0.5, and so still shows source column 0.
  PlaneRect wide{INT32_MIN, 0, INT32_MAX, 32};
  EXPECT_EQ(ScaledBlit(dst, &wide, src, &one, nullptr, nullptr), 1);
  EXPECT_EQ(RawPixel(dst, 31, 31), Code(0, 0));
}

// The rotated blit's formulas evaluated per destination pixel: which source
// pixel each destination pixel of a w x h plane shows (source plane sw x sh).
Expectation RotatedReference(PlaneRect src, PlaneRect dst, PlaneRect clip, int32_t angle, int32_t w,
                             int32_t h, int32_t sw, int32_t sh) {
  bool mx = false, my = false;
  // Each reversed pair toggles the flag, so reversing an axis in both rectangles leaves it
  // unmirrored.
  auto norm = [](int32_t a, int32_t b, bool& m) {
    if (a > b) std::swap(a, b), m = !m;
    return std::pair<int64_t, int64_t>{a, b};
  };
  auto [dl, dr] = norm(dst.left, dst.right, mx);
  auto [dt, db] = norm(dst.top, dst.bottom, my);
  auto [sl, sr] = norm(src.left, src.right, mx);
  auto [st, sb] = norm(src.top, src.bottom, my);
  int64_t dw = dr - dl, dh = db - dt, sW = sr - sl, sH = sb - st;
  // Mirroring one axis reverses the direction of the turn, and mirroring both restores it. The
  // negation would overflow for INT32_MIN, so callers pass an equivalent small angle instead.
  int32_t a = mx != my ? -angle : angle;
  // A turn has 2048 units, so the mask wraps negative angles as well, and the cosine is the sine a
  // quarter turn, 512 units, further on. Values carry 16 fraction bits.
  int64_t cs = SineTable[(a + 512) & 2047], sn = SineTable[a & 2047];
  // The box around the turned rectangle, rounded to whole pixels and centred on the unturned one.
  // A quarter turn of 100 by 50 at (30, 30) gives 50 by 100 with its corner at (30 + 25, 30 - 25)
  // = (55, 5).
  int64_t nw = (std::abs(cs * dw) + std::abs(sn * dh) + 0x8000) >> 16;
  int64_t nh = (std::abs(sn * dw) + std::abs(cs * dh) + 0x8000) >> 16;
  int64_t bl = dl + (dw - nw) / 2, bt = dt + (dh - nh) / 2;
  // Rotation is done in destination pixels and then scaled, u by the width ratio and v by the
  // height ratio. Each increment is truncated separately.
  int64_t dudx = cs * sW / dw, dvdx = sn * sH / dh, dudy = -(sn * sW / dw), dvdy = cs * sH / dh;
  if (mx) dudx = -dudx, dvdx = -dvdx;
  if (my) dudy = -dudy, dvdy = -dvdy;
  int64_t cl = std::max<int64_t>(bl, clip.left), ct = std::max<int64_t>(bt, clip.top);
  // Offsets of the first visible pixel from the box centre, counted from the opposite edge on a
  // mirrored axis to match the negated increments.
  int64_t x0 = mx ? bl + nw - 1 - cl - nw / 2 : cl - bl - nw / 2;
  int64_t y0 = my ? bt + nh - 1 - ct - nh / 2 : ct - bt - nh / 2;
  // For the quarter turn at (55, 5), x0 is -25 and y0 is -50, so u0 is 50 + 50 = 100, one past the
  // last source column: the first row stays empty. The walk has to start from the clipped corner,
  // because truncated increments added up from the unclipped one could give other samples.
  int64_t u0 = (x0 * cs - y0 * sn) * sW / dw + ((sl + sW / 2) << 16);
  int64_t v0 = (y0 * cs + x0 * sn) * sH / dh + ((st + sH / 2) << 16);
  int64_t kl = std::max<int64_t>(sl, 0), kt = std::max<int64_t>(st, 0);
  int64_t kr = std::min<int64_t>(sr, sw), kb = std::min<int64_t>(sb, sh);
  Expectation e(size_t(w) * size_t(h));
  for (int64_t y = ct; y < std::min<int64_t>(bt + nh, clip.bottom); ++y) {
    for (int64_t x = cl; x < std::min<int64_t>(bl + nw, clip.right); ++x) {
      int64_t u = u0 + (x - cl) * dudx + (y - ct) * dudy, v = v0 + (x - cl) * dvdx + (y - ct) * dvdy;
      // The shift rounds down, so a position just below zero becomes -1 and is rejected; a
      // division would round it to 0 and draw an edge pixel too many.
      int64_t sx = u >> 16, sy = v >> 16;
      if (sx >= kl && sx < kr && sy >= kt && sy < kb) e[size_t(y * w + x)] = Sample{int32_t(sx), int32_t(sy)};
    }
  }
  return e;
}

TEST_F(BlitGeometry, RotatedCases) {
  struct Case {
    const char* label;
    PlaneRect src, dst, clip;
    int32_t angle;
  } cases[] = {
      {"quarter turn", {0, 0, 100, 50}, {0, 0, 100, 50}, {0, 0, 160, 160}, 512},
      {"small angle", {0, 0, 40, 30}, {10, 10, 50, 40}, {0, 0, 160, 160}, 1},
      {"scaled 2x, 100", {0, 0, 40, 30}, {10, 20, 90, 80}, {0, 0, 160, 160}, 100},
      {"mirrored x", {0, 0, 40, 30}, {90, 20, 10, 80}, {0, 0, 160, 160}, 300},
      {"mirrored both", {40, 30, 0, 0}, {10, 80, 90, 20}, {0, 0, 160, 160}, 700},
      {"half turn, clipped", {0, 0, 60, 60}, {-20, -20, 100, 100}, {5, 7, 70, 90}, 1024},
      {"negative angle, source outside", {-10, -5, 50, 40}, {30, 30, 90, 75}, {0, 0, 160, 160}, -333},
  };
  for (const auto& c : cases) {
    Plane* src = Source(100, 60);
    Plane* dst = Destination(160, 160);
    dst->clip = c.clip;
    ASSERT_EQ(RotatedBlit(dst, &c.dst, src, &c.src, nullptr, nullptr, c.angle), 1) << c.label;
    ExpectShows(dst, RotatedReference(c.src, c.dst, c.clip, c.angle, 160, 160, 100, 60), c.label);
  }
}

TEST_F(BlitGeometry, RotatedAnglesAtTheLimitsOf32BitsTurnModulo2048) {
  // A mirrored blit turns the other way; the extreme angles must not overflow.
  const int32_t angles[][2] = {{INT32_MIN, 0}, {INT32_MAX, 2047}, {INT32_MIN + 1, 1}};
  const PlaneRect s{0, 0, 40, 30}, d{90, 20, 10, 80}, clip{0, 0, 160, 160};
  for (const auto& a : angles) {
    Plane* src = Source(100, 60);
    Plane* dst = Destination(160, 160);
    ASSERT_EQ(RotatedBlit(dst, &d, src, &s, nullptr, nullptr, a[0]), 1) << a[0];
    // The second angle is the first modulo 2048, and since 2048 divides 2^31, INT32_MIN becomes 0
    // and INT32_MAX becomes 2047. The reference can negate these small values for the mirrored
    // rectangle without overflow.
    ExpectShows(dst, RotatedReference(s, d, clip, a[1], 160, 160, 100, 60), std::to_string(a[0]));
  }
}

TEST_F(BlitGeometry, RotatedRandom) {
  std::mt19937 rng(9);
  auto rnd = [&](int lo, int hi) { return lo + int32_t(rng() % uint32_t(hi - lo + 1)); };
  for (int round = 0; round < 300; ++round) {
    int32_t sw = rnd(1, 30), sh = rnd(1, 30);
    Plane* src = Source(sw, sh);
    Plane* dst = Destination(48, 48);
    PlaneRect clip{rnd(0, 10), rnd(0, 10), rnd(30, 48), rnd(30, 48)};
    dst->clip = clip;
    PlaneRect s{rnd(-5, sw), rnd(-5, sh), 0, 0};
    s.right = s.left + rnd(1, 30);
    s.bottom = s.top + rnd(1, 30);
    PlaneRect d{rnd(-10, 30), rnd(-10, 30), 0, 0};
    d.right = d.left + rnd(1, 40);
    d.bottom = d.top + rnd(1, 40);
    if (rng() & 1) std::swap(d.left, d.right);
    if (rng() & 1) std::swap(s.top, s.bottom);
    // Setting the low bit makes the angle odd, which rules out whole, half and quarter turns;
    // those have their own tests.
    int32_t angle = rnd(-3000, 3000) | 1;
    RotatedBlit(dst, &d, src, &s, nullptr, nullptr, angle);
    ExpectShows(dst, RotatedReference(s, d, clip, angle, 48, 48, sw, sh), "round " + std::to_string(round));
  }
}

TEST_F(BlitGeometry, QuarterTurnShowsTheRightColumnOnTop) {
  Plane* src = Source(100, 50);
  Plane* dst = Destination(160, 160);
  PlaneRect s{0, 0, 100, 50}, d{30, 30, 130, 80};
  ASSERT_EQ(RotatedBlit(dst, &d, src, &s, nullptr, nullptr, 512), 1);
  // The box is 50 wide and 100 high, 25 in from the left and 25 above the
  // top: (55, 5) to (105, 105). Its first row samples just right of the
  // source; the next shows the source's right column, top to bottom.
  for (int x = 55; x < 105; ++x) {
    EXPECT_EQ(RawPixel(dst, x, 5), kUntouched) << x;
    EXPECT_EQ(RawPixel(dst, x, 6), Code(99, x - 55)) << x;
    // Row y shows source column 105 - y, so the last row of the box shows column 1 and column 0
    // appears nowhere.
    EXPECT_EQ(RawPixel(dst, x, 104), Code(1, x - 55)) << x;
  }
  EXPECT_EQ(RawPixel(dst, 54, 50), kUntouched);
  EXPECT_EQ(RawPixel(dst, 105, 50), kUntouched);
  EXPECT_EQ(RawPixel(dst, 80, 105), kUntouched);
}

TEST_F(BlitGeometry, GblitChoosesTheDispatcherByAngle) {
  Source(8, 8);
  Destination(8, 8);
  ScriptAddr r = PutRect(0, 0, 8, 8);
  // A whole turn of 2048 must show the same pixels as no turn.
  EXPECT_EQ(Call("gblit", {2, r, 1, r, 0, 2048}), 1u);
  EXPECT_EQ(RawPixel(GetPlane(2), 3, 4), Code(3, 4));
  // A half turn about the centre (4, 4): destination x shows source 8 - x.
  EXPECT_EQ(Call("gblit", {2, 0, 1, 0, 0, 1024}), 1u);
  EXPECT_EQ(RawPixel(GetPlane(2), 3, 4), Code(5, 4));
  // The failures return 0: a plane number that was not made here, then an address at the very top
  // of the 32-bit range as the destination rectangle and as the fifth argument.
  EXPECT_EQ(Call("gblit", {2, 0, 9, 0, 0, 0}), 0u);
  EXPECT_EQ(Call("gblit", {2, 0xFFFFFFF0u, 1, 0, 0, 0}), 0u);
  EXPECT_EQ(Call("gblit", {2, 0, 1, 0, 0xFFFFFFF0u, 0}), 0u);
  // A mask plane smaller than the source limits every mode's source area.
  MakePlane(3, 4, 4, 8);
  // The mask is attached to the source plane, so the gblit below picks it up without naming it.
  Call("gattach", {1, 3});
  // Earlier blits painted this plane, so it is refilled for the untouched check at column 4, the
  // first one past the mask.
  Destination(8, 8);
  EXPECT_EQ(Call("gblit", {2, 0, 1, 0, 0, 0}), 1u);
  EXPECT_EQ(RawPixel(GetPlane(2), 3, 3), Code(3, 3));
  EXPECT_EQ(RawPixel(GetPlane(2), 4, 3), kUntouched);
  Plane* four = MakePlane(4, 8, 8, 4);
  (void)four;
  // A 4-bit plane is refused both as destination and as source.
  EXPECT_EQ(Call("gblit", {4, 0, 1, 0, 0, 0}), 0u);
  EXPECT_EQ(Call("gblit", {2, 0, 4, 0, 0, 0}), 0u);
}

}  // namespace
}  // namespace qelm
