// The builtins of the primitives, filters and grid effects.
#include <algorithm>
#include <vector>

#include "effects/effect_support.h"
#include "effects/filters.h"
#include "effects/grid_effects.h"
#include "effects/primitives.h"
#include "graphics/color.h"
#include "graphics/plane_table.h"
#include "vm/builtin_families.h"
#include "vm/builtins.h"

namespace qelm {

namespace {

using namespace effects;

// The result can be null, so callers test it before they read the plane's depth or size.
Plane* PlaneArg(const BuiltinArgs& a, int i) { return GetPlane(a.U(i)); }

// A key argument in the form of `plane`'s pixels; a negative key is none.
uint32_t KeyArg(int32_t key, const Plane* plane) {
  // No key becomes 0xFFFFFFFF, which no converted colour can equal: PrimitiveColor gives at most
  // 255 up to 8 bits and 0x00RRGGBB above, so the top byte of a real key is 0.
  return key < 0 ? 0xFFFFFFFFu : PrimitiveColor(static_cast<uint32_t>(key), plane->bpp);
}

uint32_t Result(int r) { return static_cast<uint32_t>(r); }

uint32_t BuiltinGLine(const BuiltinArgs& a) {
  Plane* p = PlaneArg(a, 0);
  if (!p) return 0;
  return Result(DrawLine(p, a.I(1), a.I(2), a.I(3), a.I(4), PrimitiveColor(a.U(5), p->bpp)));
}

uint32_t BuiltinGPoly(const BuiltinArgs& a) {
  Plane* p = PlaneArg(a, 0);
  const int32_t n = a.I(2);
  // The count must be tested while it is still signed: a negative one would turn into a huge size
  // in the conversions below.
  if (!p || a.U(1) == 0 || n < 3) return 0;
  const uint8_t* raw = Mem().Span(a.U(1), uint64_t(n) * sizeof(Point));
  if (!raw) return 0;
  // The points are copied out because memcpy accepts any alignment of the script address, while
  // FillPolygon needs a proper Point array.
  std::vector<Point> points(static_cast<size_t>(n));
  std::memcpy(points.data(), raw, points.size() * sizeof(Point));
  return Result(FillPolygon(p, points.data(), n, PrimitiveColor(a.U(3), p->bpp)));
}

uint32_t BuiltinFreeMap(const BuiltinArgs& a) {
  Plane* dst = PlaneArg(a, 0);
  Plane* src = PlaneArg(a, 2);
  Area s;
  if (!dst || !src || !AreaArg(a.U(3), src, s)) return 0;
  // The default quad is the whole destination, in the order top left, bottom left, bottom right,
  // top right. Corners are inclusive, so a 640 x 480 plane ends at (639, 479). Corners given by
  // the script replace all four and must come in the same order.
  Point quad[4] = {{0, 0}, {0, dst->height - 1}, {dst->width - 1, dst->height - 1}, {dst->width - 1, 0}};
  if (a.U(1) && !Mem().ReadRaw(a.U(1), quad, sizeof quad)) return 0;
  return Result(MapQuad(dst, quad, src, s.x, s.y, s.w, s.h, KeyArg(a.I(4), src)));
}

uint32_t BuiltinRotate(const BuiltinArgs& a) {
  Plane* dst = PlaneArg(a, 0);
  Plane* src = PlaneArg(a, 2);
  Area d, s;
  // The answer is 1 on every path, even for a missing plane or an unreadable rectangle;
  // RotateCopy's own result is not passed on.
  if (!dst || !src || !AreaArg(a.U(1), dst, d) || !AreaArg(a.U(3), src, s)) return 1;
  // RotateCopy takes the last column and row, not a size: x 10 with width 20 gives 29. The sums
  // wrap because the script may pass any edges, and signed overflow would be undefined.
  RotateCopy(dst, d.x, d.y, Sub32(Add32(d.x, d.w), 1), Sub32(Add32(d.y, d.h), 1), src, s.x, s.y, s.w, s.h, a.I(4),
             KeyArg(a.I(5), src));
  return 1;
}

uint32_t BuiltinSmooth(const BuiltinArgs& a) {
  Plane* dst = PlaneArg(a, 0);
  Plane* src = PlaneArg(a, 2);
  Area d, s;
  if (!dst || !src || !AreaArg(a.U(1), dst, d) || !AreaArg(a.U(3), src, s)) return 0;
  return Result(SmoothStretch(dst, d.x, d.y, d.w, d.h, src, s.x, s.y, s.w, s.h, KeyArg(a.I(4), src)));
}

uint32_t BuiltinTiled(const BuiltinArgs& a) {
  Plane* dst = PlaneArg(a, 0);
  Plane* src = PlaneArg(a, 2);
  Area d, s;
  if (!dst || !src || !AreaArg(a.U(1), dst, d) || !AreaArg(a.U(3), src, s)) return 0;
  return Result(TiledFill(dst, d.x, d.y, d.w, d.h, src, s.x, s.y, s.w, s.h, a.I(4), a.I(5)));
}

// The one-plane filters: plane, rectangle or 0, then the filter's own words.
template <class F>
uint32_t OnePlane(const BuiltinArgs& a, F filter) {
  // The filter runs only with a plane and a readable rectangle. Its area is not clipped yet; that
  // is left to the filter, which also decides the result.
  Plane* p = PlaneArg(a, 0);
  Area r;
  if (!p || !AreaArg(a.U(1), p, r)) return 0;
  return Result(filter(p, r));
}

uint32_t BuiltinScroll(const BuiltinArgs& a) {
  return OnePlane(a, [&](Plane* p, Area r) { return ScrollRect(p, r.x, r.y, r.w, r.h, a.I(2), a.I(3)); });
}
uint32_t BuiltinNoise(const BuiltinArgs& a) {
  return OnePlane(a, [&](Plane* p, Area r) { return AddNoise(p, r.x, r.y, r.w, r.h, a.I(2)); });
}
uint32_t BuiltinSlice(const BuiltinArgs& a) {
  return OnePlane(a, [&](Plane* p, Area r) { return SliceRows(p, r.x, r.y, r.w, r.h, a.I(2)); });
}
uint32_t BuiltinFire(const BuiltinArgs& a) {
  return OnePlane(a, [&](Plane* p, Area r) { return FireStep(p, r.x, r.y, r.w, r.h); });
}
uint32_t BuiltinMonotone(const BuiltinArgs& a) {
  // The ramps must be set first, since MonotoneRemap reads the ones kept by this call. They change
  // even when the plane or rectangle then proves unusable.
  SetMonotoneRamp(ColorToRgb(a.U(2)), ColorToRgb(a.U(3)));
  return OnePlane(a, [&](Plane* p, Area r) { return MonotoneRemap(p, r.x, r.y, r.w, r.h); });
}

// The two-plane filters: destination, x, y, source, source rectangle or 0,
// then the filter's own words.
template <class F>
uint32_t TwoPlanes(const BuiltinArgs& a, F filter) {
  // There is no destination size: the source rectangle's width and height serve for both planes,
  // so these filters never scale. Rectangle 0 means the whole source plane.
  Plane* dst = PlaneArg(a, 0);
  Plane* src = PlaneArg(a, 3);
  Area s;
  if (!dst || !src || !AreaArg(a.U(4), src, s)) return 0;
  return Result(filter(dst, a.I(1), a.I(2), src, s));
}

uint32_t BuiltinGradation(const BuiltinArgs& a) {
  return TwoPlanes(a, [](Plane* d, int32_t x, int32_t y, Plane* s, Area r) {
    return AverageNeighbours(d, x, y, s, r.x, r.y, r.w, r.h);
  });
}
uint32_t BuiltinMosaic(const BuiltinArgs& a) {
  return TwoPlanes(a, [&](Plane* d, int32_t x, int32_t y, Plane* s, Area r) {
    return MosaicCopy(d, x, y, s, r.x, r.y, r.w, r.h, a.I(5), a.I(6));
  });
}
uint32_t BuiltinBlur(const BuiltinArgs& a) {
  return TwoPlanes(a, [&](Plane* d, int32_t x, int32_t y, Plane* s, Area r) {
    // The sign picks the axis and the magnitude, capped at 127, the radius: -200 blurs vertically
    // by 127, 5 horizontally by 5. The 64-bit type lets the lowest 32-bit value be negated without
    // overflow.
    const int64_t radius = a.I(5);
    const int32_t size = static_cast<int32_t>(std::min<int64_t>(radius < 0 ? -radius : radius, 127));
    return radius < 0 ? BlurVertical(d, x, y, s, r.x, r.y, r.w, r.h, size)
                      : BlurHorizontal(d, x, y, s, r.x, r.y, r.w, r.h, size);
  });
}

uint32_t BuiltinEfInit(const BuiltinArgs& a) {
  const int32_t slot = a.I(0);
  // As an unsigned number a negative slot is very large, so one comparison rejects both ends of
  // the range.
  if (static_cast<uint32_t>(slot) >= kGridEffectSlots) return 0;
  // The old effect goes before the other arguments are looked at, so a failed ef_init leaves the
  // slot empty and not with its former effect.
  FreeGridEffect(slot);
  // Counted references are taken here, unlike in the other handlers, because the slot keeps both
  // planes beyond this call. On success the script receives the address of the effect's record,
  // not 1.
  const PlaneRef dst = SnapshotPlane(a.U(1));
  const PlaneRef src = SnapshotPlane(a.U(3));
  Area d, s;
  if (!dst || !src || !AreaArg(a.U(2), dst.get(), d) || !AreaArg(a.U(4), src.get(), s)) return 0;
  return CreateGridEffect(slot, dst, d.x, d.y, d.w, d.h, src, s.x, s.y, s.w, s.h);
}

// An empty slot within the range also gives 1; only a slot number outside it gives 0.
uint32_t BuiltinEfFree(const BuiltinArgs& a) { return Result(FreeGridEffect(a.I(0))); }

// A frame builtin: the grid computation, which sets the mode, then the
// drawing with that mode.
template <class F>
uint32_t GridFrame(const BuiltinArgs& a, F compute) {
  // The record lies in script memory and may have changed since the last frame, so LoadGridEffect
  // checks it anew each time. The view's grid points straight into that memory: what `compute`
  // writes there is what RenderGridEffect reads. When `compute` returns 0, nothing is drawn.
  GridView g;
  if (!LoadGridEffect(a.I(0), g)) return 0;
  if (!compute(g)) return 0;
  return Result(RenderGridEffect(g));
}

uint32_t BuiltinEfRotate(const BuiltinArgs& a) {
  return GridFrame(a, [&](GridView& g) { return RotateGrid(g, a.I(1), a.I(2), a.I(3), a.I(4)); });
}
uint32_t BuiltinEfTunnel(const BuiltinArgs& a) {
  return GridFrame(a, [&](GridView& g) { return TunnelGrid(g, a.I(1), a.I(2)); });
}
uint32_t BuiltinEfLand(const BuiltinArgs& a) {
  return GridFrame(a, [&](GridView& g) { return LandGrid(g, a.I(1), a.I(2), a.I(3)); });
}
uint32_t BuiltinEfBall(const BuiltinArgs& a) {
  return GridFrame(a, [&](GridView& g) { return BallGrid(g, a.I(1), a.I(2), a.I(3)); });
}
uint32_t BuiltinEfWhirl(const BuiltinArgs& a) {
  return GridFrame(a, [&](GridView& g) { return WhirlGrid(g, a.I(1)); });
}
uint32_t BuiltinEfRaster(const BuiltinArgs& a) {
  return GridFrame(a, [&](GridView& g) { return RasterGrid(g, a.I(1), a.I(2), a.I(3)); });
}
uint32_t BuiltinEfWater(const BuiltinArgs& a) {
  // The slot number goes along with the view because the water block and its size are kept per
  // slot.
  return GridFrame(a, [&](GridView& g) { return WaterGrid(a.I(0), g); });
}
uint32_t BuiltinEfBlob(const BuiltinArgs& a) {
  // This does not go through GridFrame because a blob only changes the effect's data; no frame is
  // drawn here.
  GridView g;
  if (!LoadGridEffect(a.I(0), g)) return 0;
  return Result(DropBlob(a.I(0), g, a.I(1), a.I(2), a.I(3), a.I(4)));
}

}  // namespace

void InstallEffectBuiltins() {
  static constexpr struct {
    const char* name;
    BuiltinHandler handler;
  } kHandlers[] = {
      {"gline", BuiltinGLine},         {"gpoly", BuiltinGPoly},         {"freemap", BuiltinFreeMap},
      {"rotate", BuiltinRotate},       {"smooth", BuiltinSmooth},       {"tiled", BuiltinTiled},
      {"scroll", BuiltinScroll},       {"noise", BuiltinNoise},         {"slice", BuiltinSlice},
      {"gradation", BuiltinGradation}, {"mosaic", BuiltinMosaic},       {"monotone", BuiltinMonotone},
      {"blur", BuiltinBlur},           {"fire", BuiltinFire},           {"ef_init", BuiltinEfInit},
      {"ef_free", BuiltinEfFree},      {"ef_rotate", BuiltinEfRotate},  {"ef_tunnel", BuiltinEfTunnel},
      {"ef_land", BuiltinEfLand},      {"ef_ball", BuiltinEfBall},      {"ef_whirl", BuiltinEfWhirl},
      {"ef_raster", BuiltinEfRaster},  {"ef_blob", BuiltinEfBlob},      {"ef_water", BuiltinEfWater},
  };
  // Handlers are bound by name, so a new builtin needs a row above whose spelling matches the one
  // FindBuiltin knows.
  for (const auto& h : kHandlers) SetBuiltinHandler(FindBuiltin(h.name), h.handler);
}

}  // namespace qelm
