// The render target and its depth buffer, the sort of the frame's polygons
// and the dispatch of each polygon to the rasteriser of its mode.
#include <algorithm>
#include <utility>

#include "effects/p3d/rasteriser.h"
#include "effects/p3d/scene.h"
#include "graphics/lookup_tables.h"
#include "graphics/plane_table.h"

namespace qelm::p3d {

// Width and height keep their values while the depth buffer becomes empty, so the size check in
// P3dRender stops drawing to a non-empty target until the next P3dInit.
void P3dUninit() {
  RenderTarget& t = TheTarget();
  t.depth.clear();
  t.depth.shrink_to_fit();
  P3dFreeAllModels();
}

// P3dUninit runs first and frees all models, so they have to be loaded after this call. A missing
// plane leaves a 0 x 0 target.
void P3dInit(uint32_t plane, float focal, float near_distance, float unused) {
  P3dUninit();
  RenderTarget& t = TheTarget();
  PlaneRef target = SnapshotPlane(plane);
  t.plane = target;
  t.width = target ? target->width : 0;
  t.height = target ? target->height : 0;
  t.focal = focal;
  t.near_distance = near_distance;
  t.unused = unused;
  t.depth.assign(size_t(t.width) * size_t(t.height), 0);
}

// The token of a plane is the script address of its header block: non-zero
// and unique while the plane lives.
uint32_t TextureToken(uint32_t n) {
  Plane* p = GetPlane(n);
  return p ? p->info : 0;
}

Plane* PlaneOfTexture(uint32_t token) {
  if (!token) return nullptr;
  for (uint32_t n = 0; n < kPlaneCount; ++n) {
    Plane* p = GetPlane(n);
    if (p && p->info == token) return p;
  }
  return nullptr;
}

// Quicksort by ascending key, both bounds inclusive. It recurses into the left part and loops on
// the right one. Equal keys may change order. For keys 3, 1, 2 the pivot is 1: one swap gives 1,
// 3, 2, and the loop goes on with the last two.
void SortPolygonsByKey(std::vector<const Polygon*>& list, int first, int last) {
  while (first < last) {
    const int32_t pivot = list[static_cast<size_t>((first + last) / 2)]->key;
    int i = first, j = last;
    for (;;) {
      while (list[static_cast<size_t>(i)]->key < pivot) ++i;
      while (pivot < list[static_cast<size_t>(j)]->key) --j;
      if (i >= j) break;
      std::swap(list[static_cast<size_t>(i)], list[static_cast<size_t>(j)]);
      ++i;
      --j;
    }
    // When both scans stop on the same element it equals the pivot, so it joins the left part and
    // the right part starts after it.
    if (i == j) ++i;
    if (i - 1 > first) SortPolygonsByKey(list, first, i - 1);
    first = i;
  }
}

namespace {

// Texture planes looked up once per render.
class TextureCache {
 public:
  Plane* Find(uint32_t token) {
    for (const auto& [t, p] : seen_) {
      if (t == token) return p;
    }
    Plane* p = PlaneOfTexture(token);
    // A null result is stored too, so a token without a plane costs one table scan per render, not
    // one per polygon.
    seen_.emplace_back(token, p);
    return p;
  }

 private:
  std::vector<std::pair<uint32_t, Plane*>> seen_;
};

// The result points into `rows` and the depth buffer, so both must outlive it without being
// resized.
RasterTarget MakeRasterTarget(RenderTarget& t, Plane& plane, std::vector<uint8_t*>& rows) {
  rows.resize(static_cast<size_t>(t.height));
  for (int32_t y = 0; y < t.height; ++y) rows[static_cast<size_t>(y)] = plane.Row(y);
  RasterTarget r;
  r.rows = rows.data();
  r.depth = t.depth.data();
  r.width = t.width;
  // A depth that is not whole bytes gives 0, on which P3dRender returns before drawing.
  r.bytes_per_pixel = plane.bpp % 8 == 0 ? plane.BytesPerPixel() : 0;
  r.clip_left = std::max(plane.clip.left, 0);
  r.clip_top = std::max(plane.clip.top, 0);
  r.clip_right = std::min(plane.clip.right, t.width);
  r.clip_bottom = std::min(plane.clip.bottom, t.height);
  return r;
}

void DrawPolygon(const RasterTarget& r, const Plane& target, const Polygon& p, TextureCache& textures) {
  const Scene& s = TheScene();
  const ScreenVertex* v[3] = {&s.vertices[p.i[0]], &s.vertices[p.i[1]], &s.vertices[p.i[2]]};
  switch (p.mode) {
    case 0: RasterFlat(r, v, p, false); return;
    case 1: RasterGouraud(r, v, p, false); return;
    case 2: RasterFlat(r, v, p, true); return;
    case 3: RasterGouraud(r, v, p, true); return;
    default: break;
  }
  if (p.mode > 6) return;
  const Plane* texture = textures.Find(p.texture);
  // Texel bytes go to the target channel by channel, so both depths must match; a non-empty size
  // keeps the texel lookup inside the texture.
  if (!texture || texture->bpp != target.bpp || texture->width <= 0 || texture->height <= 0) return;
  if (p.mode == 4) {
    RasterTextured(r, v, p, *texture);
  } else {
    RasterTexturedLit(r, v, p, *texture);
  }
}

}  // namespace

void P3dRender() {
  RenderTarget& t = TheTarget();
  // The target holds only a weak reference; this lock keeps the plane alive for the whole frame.
  PlaneRef plane = t.plane.lock();
  if (!plane || !ClampTable || t.depth.size() != size_t(t.width) * size_t(t.height)) return;
  const Scene& s = TheScene();
  std::vector<const Polygon*> order(static_cast<size_t>(s.polygon_count));
  for (int k = 0; k < s.polygon_count; ++k) order[static_cast<size_t>(k)] = &s.polygons[static_cast<size_t>(k)];
  // Order matters besides the depth test: additive pixels build on what is already drawn.
  if (s.polygon_count > 1) SortPolygonsByKey(order, 0, s.polygon_count - 1);
  std::vector<uint8_t*> rows;
  RasterTarget r = MakeRasterTarget(t, *plane, rows);
  if (!r.bytes_per_pixel || r.clip_left >= r.clip_right || r.clip_top >= r.clip_bottom) return;
  TextureCache textures;
  for (const Polygon* p : order) DrawPolygon(r, *plane, *p, textures);
}

}  // namespace qelm::p3d
