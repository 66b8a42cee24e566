// The rasterisers: coverage, clipping, depth, the pixel rule of every mode at
// every destination depth, textures, and the polygon sort.
#include <algorithm>
#include <array>
#include <random>

#include "effects/p3d_fixture.h"
#include "graphics/plane_table.h"

namespace qelm::test {
namespace {

// Feeds triangles with ready-made screen coordinates into the global scene, renders them into
// plane 1, and compares the bytes found there with pictures or recomputed pixel values. Target
// prepares the plane and empties the scene, Add appends one polygon with its own three vertices,
// and Render draws what was collected, so they are called in that order. Adding directly skips
// loading and projection, which lets a test choose exact edges, lights and depths. The last test
// takes the full path from a model file instead, and the sort test works on plain polygons without
// a plane.
struct Tri {
  int32_t xy[6];
  uint8_t mode = 0;
  int32_t colour = 0;
  std::array<uint8_t, 3> light{};  // face light
  std::array<std::array<uint8_t, 3>, 3> vertex_light{};
  // Three u, v pairs in 16.16 fixed point, where 65536 is one full turn of the texture.
  std::array<int32_t, 6> uv{};
  uint32_t texture = 0;
  // Inverse depth of each vertex, so a larger value is nearer. The default is the same at all
  // three, which keeps depth constant over the triangle.
  std::array<float, 3> q{6553.6f, 6553.6f, 6553.6f};
  int32_t key = 0;
};

// The value of every background byte, so an untouched pixel reads 0x4040 at 16 bits and 0x40404040
// at 32.
constexpr uint8_t kBackground = 64;

class P3dRaster : public P3dTest {
 protected:
  // Leaves an empty scene on a freshly filled plane. It must come before Add, and also before
  // loading a model or setting a clip rectangle, since it makes the plane anew and runs p3d_init.
  Plane* Target(int32_t w, int32_t h, int32_t bpp) {
    Plane* p = MakePlane(1, w, h, bpp);
    for (int32_t y = 0; y < h; ++y) std::memset(p->Row(y), kBackground, size_t(p->pitch));
    EXPECT_EQ(Init(1, 100, 1), 1u);
    Call("p3d_clear", {});
    return p;
  }
  // Takes three new vertices for each triangle, so polygons never share lights or depths. Nothing
  // checks the array sizes, and vertex numbers are stored in 16 bits, so this suits only a handful
  // of triangles.
  void Add(const Tri& t) {
    p3d::Scene& s = p3d::TheScene();
    p3d::Polygon& p = s.polygons[size_t(s.polygon_count++)];
    for (int k = 0; k < 3; ++k) {
      p3d::ScreenVertex& v = s.vertices[size_t(s.vertex_base)];
      v.x = t.xy[2 * k];
      v.y = t.xy[2 * k + 1];
      v.inverse_depth = t.q[size_t(k)];
      v.depth = 1;
      for (int c = 0; c < 3; ++c) v.light[c] = t.vertex_light[size_t(k)][size_t(c)];
      p.i[k] = static_cast<uint16_t>(s.vertex_base++);
    }
    p.key = t.key;
    p.mode = t.mode;
    p.colour = t.colour;
    for (int c = 0; c < 3; ++c) p.light[c] = t.light[size_t(c)];
    p.texture = t.texture;
    for (int k = 0; k < 6; ++k) p.uv[k] = t.uv[size_t(k)];
  }
  // A failed assertion here leaves only this helper; the calling test goes on to its own checks.
  void Render() { ASSERT_EQ(Call("p3d_render", {}), 1u); }
};

// The triangle (4, 0), (0, 4), (8, 8): rows 0..3 between the upper edge and
// the long edge, rows 4..7 between the lower edge and the long edge.
const char kTwoPartCoverage[] =
    "..........\n"
    "...#......\n"
    "..###.....\n"
    ".####.....\n"
    "######....\n"
    "..####....\n"
    "....###...\n"
    "......#...\n"
    "..........\n"
    "..........\n";

// Rows of '#' (drawn) and '.' (background) as the plane's first byte shows them.
std::string Coverage(const Plane* p) {
  std::string out;
  for (int32_t y = 0; y < p->height; ++y) {
    // Only the first byte is looked at, so a triangle drawn with the value 64 there would pass for
    // background. The tests that expect coverage use full light and a first colour byte of 255.
    for (int32_t x = 0; x < p->width; ++x) out += RawPixelAddress(p, x, y)[0] == kBackground ? '.' : '#';
    out += '\n';
  }
  return out;
}

TEST_F(P3dRaster, ATwoPartTriangleCoversTheRowsAndSpansOfItsEdges) {
  Plane* p = Target(10, 10, 8);
  // Spans include the left edge and stop before the right one. In row 1 the short edge is at 3 and
  // the long edge at 4.5, cut to 4, so only x = 3 is drawn. In row 5 the lower edge is at 2 and
  // the long edge at 6.5, giving x = 2 to 5. Row 0 has no width.
  Tri t{{4, 0, 0, 4, 8, 8}};
  t.colour = 0xff;
  t.light = {255, 255, 255};
  Add(t);
  Render();
  EXPECT_EQ(Coverage(p), kTwoPartCoverage);
}

TEST_F(P3dRaster, TrianglesAreClippedToThePlaneAndItsClipRectangle) {
  Plane* p = Target(8, 8, 32);
  // The long edge is the line x = y and the left edge lies off the plane at -4, so row y shows the
  // pixels 0 to y - 1.
  Tri right_long{{-4, -4, -4, 12, 12, 12}};
  right_long.colour = 0xffffff;
  right_long.light = {255, 255, 255};
  Add(right_long);
  Render();
  EXPECT_EQ(Coverage(p),
            "........\n"
            "#.......\n"
            "##......\n"
            "###.....\n"
            "####....\n"
            "#####...\n"
            "######..\n"
            "#######.\n");
  p = Target(8, 8, 32);
  // Set after Target, because Target makes plane 1 again and the rectangle belongs to that plane.
  Call("gclip", {1, PutRect(2, 2, 6, 6)});
  Tri left_long = right_long;
  // The mirror image puts the long edge x = 8 - y on the left. Row 5 would start at x = 3, and the
  // clip ends it at x = 5.
  int32_t mirrored[6] = {12, -4, 12, 12, -4, 12};
  std::copy(mirrored, mirrored + 6, left_long.xy);
  Add(left_long);
  Render();
  // Drawn where x >= 8 - y, inside the clip (2, 2)-(6, 6).
  std::string want;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) want += (x >= 2 && x < 6 && y >= 2 && y < 6 && x >= 8 - y) ? '#' : '.';
    want += '\n';
  }
  EXPECT_EQ(Coverage(p), want);
}

TEST_F(P3dRaster, FlatAndThinTrianglesDrawNothing) {
  Plane* p = Target(8, 8, 24);
  // All three vertices share y = 3, so the height is zero. Full white light makes sure that any
  // pixel drawn would differ from the background.
  Tri flat{{0, 3, 7, 3, 4, 3}};
  flat.light = {255, 255, 255};
  flat.colour = 0xffffff;
  Add(flat);
  Tri thin{{2, 0, 2, 4, 2, 7}};  // middle width below 1
  thin.light = flat.light;
  thin.colour = flat.colour;
  Add(thin);
  Render();
  EXPECT_EQ(Coverage(p).find('#'), std::string::npos);
}

// Vertices projected from just beyond the near distance can lie at both ends
// of the 32-bit range: such a triangle is still drawn as its edges say,
// clipped to the target.
TEST_F(P3dRaster, TrianglesSpanningTheWholeCoordinateRangeAreClipped) {
  const std::string full = std::string(8, '#') + "\n";
  const std::string none = std::string(8, '.') + "\n";
  struct WildCase {
    Tri tri;
    std::string row;  // every row of the target looks like this
  };
  // The edge differences do not fit in 32 bits: 2000000000 - (-2000000000) is 4000000000. In the
  // first two cases the target lies deep inside the triangle. In the third, x runs from -100 to
  // -50, so everything is left of the plane.
  const WildCase cases[] = {
      {{{0, -2000000000, 2000000000, 2000000000, -2000000000, 2000000000}}, full},
      {{{0, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN + 1, INT32_MAX}}, full},
      {{{-100, -2000000000, -50, 2000000000, -100, 2000000000}}, none},
  };
  for (const WildCase& c : cases) {
    Plane* p = Target(8, 8, 32);
    Tri t = c.tri;
    t.colour = 0xffffff;
    t.light = {255, 255, 255};
    Add(t);
    Render();
    std::string want;
    for (int y = 0; y < 8; ++y) want += c.row;
    EXPECT_EQ(Coverage(p), want) << c.tri.xy[0] << "," << c.tri.xy[1];
  }
}

TEST_F(P3dRaster, TheNearerTriangleWinsInEitherOrder) {
  for (bool near_first : {true, false}) {
    Plane* p = Target(8, 8, 32);
    Tri near_tri{{0, 0, 0, 8, 8, 8}};
    near_tri.colour = 0x0000ff;
    near_tri.light = {255, 255, 255};
    near_tri.q = {9000, 9000, 9000};
    Tri far_tri = near_tri;
    far_tri.colour = 0xff0000;
    far_tri.q = {3000, 3000, 3000};
    // The polygons are always added far first; swapping the keys is what reverses their sorted
    // order. The nearer one must win both times, so the result has to come from depth and not from
    // drawing order.
    near_tri.key = near_first ? 1 : 2;
    far_tri.key = near_first ? 2 : 1;
    Add(far_tri);
    Add(near_tri);
    Render();
    // Pixel (1, 5) is inside because row y covers x < y. The top byte is 0xff because the flat
    // mode writes 255 as the fourth byte.
    EXPECT_EQ(RawPixel(p, 1, 5), 0xff0000ffu) << near_first;
  }
}

// The bytes a mode writes over the background for a triangle with uniform
// colour, lights and texel.
struct ModeCase {
  // bytes lists the expected pixel from its lowest byte up; only the first bpp / 8 entries are
  // compared.
  uint8_t mode;
  std::array<uint8_t, 4> bytes;
};

TEST_F(P3dRaster, EveryModeAtEveryDepthWritesItsPixelRule) {
  // Colour bytes (200, 128, 64), face light (128, 200, 255), vertex light
  // (100, 100, 100), texel (200, 100, 250, 77) over background 64.
  auto eight = [](int v) { return static_cast<uint8_t>((v * 240 + 2048) >> 8); };
  auto clamp = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
  const int colour[3] = {200, 128, 64}, face[3] = {128, 200, 255}, vert[3] = {100, 100, 100};
  const int texel[4] = {200, 100, 250, 77};
  std::array<uint8_t, 4> flat{}, gouraud{}, flat_add{}, gouraud_add{}, textured{}, textured_lit{};
  for (int k = 0; k < 4; ++k) {
    // Untextured modes add colour and light and subtract 255. For channel 1 with vertex light, 128
    // + 100 - 255 is below zero, is clamped to 0 and then becomes 8.
    int fc = k < 3 ? clamp(colour[k] + face[k] - 255) : 255;
    int vc = k < 3 ? eight(clamp(colour[k] + vert[k] - 255)) : 255;
    flat[k] = uint8_t(fc);
    gouraud[k] = uint8_t(vc);
    flat_add[k] = clamp(kBackground + fc);
    gouraud_add[k] = clamp(kBackground + vc);
    // Textured modes subtract the missing light from the texel. For channel 1 with vertex light,
    // 255 - 128 - 100 = 27 becomes 33, so texel 100 ends as 67. The fourth byte is not darkened
    // and stays 77.
    int fd = k < 3 ? clamp(255 - face[k] - colour[k]) : 0;
    int vd = k < 3 ? eight(clamp(255 - colour[k] - vert[k])) : 0;
    textured[k] = clamp(texel[k] - fd);
    textured_lit[k] = clamp(texel[k] - vd);
  }
  EXPECT_EQ(flat[0], 73);  // 200 + 128 - 255
  // Modes 5 and 6 expect equal bytes. All texels are alike here, so this test says nothing about
  // which texel a mode picks.
  const ModeCase cases[] = {{0, flat},     {1, gouraud},      {2, flat_add},     {3, gouraud_add},
                            {4, textured}, {5, textured_lit}, {6, textured_lit}};
  for (int32_t bpp : {8, 16, 24, 32}) {
    for (const ModeCase& c : cases) {
      Plane* p = Target(10, 10, bpp);
      // The texture needs the target's depth, otherwise the triangle is skipped.
      Plane* tex = MakePlane(2, 2, 2, bpp);
      for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 2; ++x) {
          // Writes plain bytes at every depth. At 16 bits the rule is therefore checked on the
          // pixel's two bytes, 200 and 100 in the texel, and not on packed colour fields.
          for (int k = 0; k < bpp / 8; ++k) RawPixelAddress(tex, x, y)[k] = uint8_t(texel[k]);
        }
      }
      Tri t{{4, 0, 0, 4, 8, 8}};
      t.mode = c.mode;
      t.colour = 200 | 128 << 8 | 64 << 16;
      t.light = {128, 200, 255};
      for (auto& v : t.vertex_light) v = {100, 100, 100};
      t.texture = Call("p3d_tex", {2});
      Add(t);
      Render();
      // Every pixel of the two-part triangle's coverage gets the rule's bytes,
      // every other pixel keeps the background.
      for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 10; ++x) {
          // Each picture row is 11 characters long, ten pixels and the line break.
          bool inside = kTwoPartCoverage[size_t(y * 11 + x)] == '#';
          for (int k = 0; k < bpp / 8; ++k) {
            ASSERT_EQ(RawPixelAddress(p, x, y)[k], inside ? c.bytes[size_t(k)] : kBackground)
                << "bpp " << bpp << " mode " << int(c.mode) << " at " << x << "," << y << " byte " << k;
          }
        }
      }
    }
  }
}

TEST_F(P3dRaster, FullLightOnWhiteGivesTheGouraudCeiling) {
  Plane* p = Target(8, 8, 24);
  Tri t{{0, 0, 0, 8, 8, 8}};
  t.mode = 1;
  t.colour = 0xffffff;
  for (auto& v : t.vertex_light) v = {255, 255, 255};
  Add(t);
  Render();
  // 255 * 240 + 2048 = 63248, and shifted right by 8 that is 247, or 0xf7.
  EXPECT_EQ(RawPixel(p, 1, 5), 0xf7f7f7u);
}

TEST_F(P3dRaster, GouraudChannelsFollowTheRightEdgeAndTheSpanSteps) {
  Plane* p = Target(8, 8, 8);
  // V0 (0, 0), V1 (0, 4), V2 (4, 4): the long edge V0-V2 on the right.
  Tri t{{0, 0, 0, 4, 4, 4}};
  t.mode = 1;
  t.colour = 0xff;
  t.vertex_light = {{{255, 0, 0}, {10, 0, 0}, {130, 0, 0}}};
  Add(t);
  Render();
  // With colour 0xff the light comes through unchanged, so the scaled corner values are 63248,
  // 4448 and 33248.
  const float a0 = 255 * 240 + 2048, a1 = 10 * 240 + 2048, a2 = 130 * 240 + 2048;
  // (33248 - 63248) / 4 = -7500 for each row down the long edge.
  const int32_t row_step = static_cast<int32_t>((a2 - a0) / 4.0f);
  // Width of the triangle at its middle vertex: the long edge is at x = 4 there and V1 at x = 0.
  const float w = 0.0f + 4.0f * 4.0f / 4.0f - 0.0f;
  // At that row the long edge has 33248 and V1 has 4448, so each pixel to the left adds -28800 / 4
  // = -7200.
  const int32_t pixel_step = static_cast<int32_t>(-(a0 + (a2 - a0) * 4.0f / 4.0f - a1) / w);
  for (int32_t y = 1; y < 4; ++y) {
    int32_t v = static_cast<int32_t>(a0) + y * row_step;
    // Each span starts at its right end with the long edge's value. Row 2 starts at 48248, giving
    // 188 at x = 1, and then 41048, giving 160 at x = 0.
    for (int32_t x = y - 1; x >= 0; --x, v += pixel_step) {
      EXPECT_EQ(RawPixelAddress(p, x, y)[0], (v >> 8) & 255) << x << "," << y;
    }
  }
}

TEST_F(P3dRaster, ClippedGouraudSpansStartWhereTheUnclippedOnesWouldBe) {
  Tri t{{3, -5, -6, 9, 14, 12}};
  t.mode = 1;
  t.colour = 0xffffff;
  t.vertex_light = {{{255, 30, 90}, {0, 200, 40}, {120, 120, 250}}};
  // Unequal depths make the depth steps depend on the clipping offset too, not just the colour
  // steps.
  t.q = {9000, 3000, 6000};
  Plane* whole = Target(12, 10, 24);
  Add(t);
  Render();
  std::vector<uint32_t> unclipped;
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 12; ++x) unclipped.push_back(RawPixel(whole, x, y));
  }
  // Makes sure that enough of the triangle lies inside the clip; otherwise comparing background
  // with background would pass.
  int drawn_in_clip = 0;
  for (int32_t y = 3; y < 8; ++y) {
    for (int32_t x = 2; x < 7; ++x) drawn_in_clip += unclipped[size_t(y * 12 + x)] != 0x404040u;
  }
  EXPECT_GT(drawn_in_clip, 10);
  Plane* clipped = Target(12, 10, 24);
  Call("gclip", {1, PutRect(2, 3, 7, 8)});
  Add(t);
  Render();
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 12; ++x) {
      bool inside = x >= 2 && x < 7 && y >= 3 && y < 8;
      uint32_t want = inside ? unclipped[size_t(y * 12 + x)] : 0x404040u;
      ASSERT_EQ(RawPixel(clipped, x, y), want) << x << "," << y;
    }
  }
}

TEST_F(P3dRaster, TextureCoordinatesOfOneTurnShowTheTextureOnceAndTwoTurnsTwice) {
  for (int turns : {1, 2}) {
    Plane* p = Target(32, 16, 32);
    Plane* tex = MakePlane(2, 4, 1, 32);
    for (int32_t x = 0; x < 4; ++x) PutPixel(tex, x, 0, 0x101010u * uint32_t(x + 1));
    Tri t{{0, 0, 0, 16, 32, 16}};
    t.mode = 4;
    t.colour = 0xffffff;
    // Full light on white removes all darkening, so the texels appear unchanged.
    t.light = {255, 255, 255};
    t.uv = {0, 0, 0, 0, 65536 * turns, 0};
    t.texture = Call("p3d_tex", {2});
    Add(t);
    Render();
    std::vector<uint32_t> runs;
    // Row 15 ends before the long edge at x = 30. One turn over 32 pixels gives each of the four
    // texels 8 pixels, and two turns give 4, so 30 pixels still reach the last texel, if only in
    // part.
    for (int32_t x = 0; x < 30; ++x) {
      uint32_t c = RawPixel(p, x, 15) & 0xffffff;
      // Stores a colour only when it changes, so the list shows the order of the texels and not
      // their widths.
      if (runs.empty() || runs.back() != c) runs.push_back(c);
    }
    std::vector<uint32_t> want;
    for (int k = 0; k < 4 * turns; ++k) want.push_back(0x101010u * uint32_t(k % 4 + 1));
    EXPECT_EQ(runs, want) << turns;
  }
}

TEST_F(P3dRaster, TexturesOfAnotherDepthOrFreedPlanesAreSkipped) {
  Plane* p = Target(8, 8, 32);
  MakePlane(2, 2, 2, 24);
  MakePlane(3, 2, 2, 32);
  Tri t{{0, 0, 0, 8, 8, 8}};
  t.mode = 5;
  t.texture = Call("p3d_tex", {2});
  Add(t);
  t.texture = Call("p3d_tex", {3});
  // The handle is taken while the plane still exists, and its depth matches the target's. Only the
  // free can be the reason this triangle is skipped.
  Call("gfree", {3});
  Add(t);
  t.mode = 7;  // no such mode
  Add(t);
  Render();
  EXPECT_EQ(Coverage(p).find('#'), std::string::npos);
}

TEST_F(P3dRaster, AFreedTargetIsNotDrawnInto) {
  Target(8, 8, 32);
  Tri t{{0, 0, 0, 8, 8, 8}};
  Add(t);
  // The target goes after the polygon was added. p3d_render must still return 1, as Render
  // asserts.
  Call("gfree", {1});
  Render();
  Plane* again = MakePlane(1, 8, 8, 32);
  // Colour and light are zero, but a drawn flat pixel would have 255 in its top byte, so a write
  // would show.
  EXPECT_EQ(RawPixel(again, 1, 5), 0u);
}

TEST_F(P3dRaster, AdditiveModesSaturate) {
  Plane* p = Target(8, 8, 24);
  // Replaces the background that Target wrote. The sum is 250 + 128 = 378, which must stop at 255
  // and not wrap to 122.
  for (int32_t y = 0; y < 8; ++y) std::memset(p->Row(y), 250, size_t(p->pitch));
  Tri t{{0, 0, 0, 8, 8, 8}};
  t.mode = 2;
  t.colour = 0x808080;
  t.light = {255, 255, 255};
  Add(t);
  Render();
  EXPECT_EQ(RawPixel(p, 1, 5), 0xffffffu);
}

TEST(P3dSort, SortsAscendingByKey) {
  std::mt19937 random(7);
  for (int n : {2, 3, 17, 1000}) {
    std::vector<p3d::Polygon> polys(static_cast<size_t>(n));
    // The fixed seed repeats the same keys in each run. Small sizes draw from the 50 values -25 to
    // 24, which makes ties likely; the size 1000 uses widely spread keys.
    for (auto& p : polys) p.key = int32_t(random() % 50) - 25 + (n == 1000 ? int32_t(random()) : 0);
    std::vector<const p3d::Polygon*> list;
    for (const auto& p : polys) list.push_back(&p);
    // Both bounds are inclusive, hence n - 1. Only the pointers are reordered and the polygons
    // stay in place. Equal keys may end in either order, since the check does not look at it.
    p3d::SortPolygonsByKey(list, 0, n - 1);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](auto a, auto b) { return a->key < b->key; })) << n;
  }
}

// A model placed and rendered end to end: the face straddling the near
// distance is lost, the one in front is drawn in its lit colour.
TEST_F(P3dRaster, ASceneFromAModelFileRendersItsVisibleFaces) {
  Plane* p = Target(64, 48, 32);
  ModelWriter w;
  // Placed at z = 10, the square lies in front of the near distance 1, while vertex 4 ends at z =
  // -10 behind it. That is why the third face is lost.
  w.Radius(50).Vertex(-1, -1, 0).Vertex(-1, 1, 0).Vertex(1, 1, 0).Vertex(1, -1, 0).Vertex(0, 0, -20);
  w.Tri(0, 1, 2).Tri(0, 2, 3, 1).Tri(0, 4, 2);
  ScriptAddr h = Load("q.3d", w.Bytes());
  ASSERT_NE(h, 0u);
  Material(h, 0, 0x00ff8040, 0);
  Material(h, 1, 0x00ffffff, 2);
  // Full ambient light leaves the material colours unchanged. It is set before Place, which
  // already adds the polygons to the scene, as the count below shows.
  Call("p3d_env", {Bits(1), Bits(1), Bits(1)});
  Place(h, {0, 0, 10});
  EXPECT_EQ(p3d::TheScene().polygon_count, 2);
  Render();
  // Upper left half (face 0) in the material colour; lower right (face 1) additive white.
  EXPECT_EQ(RawPixel(p, 26, 20) & 0xffffff, 0xff8040u);
  EXPECT_EQ(RawPixel(p, 38, 28) & 0xffffff, 0xffffffu);
  EXPECT_EQ(RawPixel(p, 2, 2), 0x40404040u);
}

}  // namespace
}  // namespace qelm::test
