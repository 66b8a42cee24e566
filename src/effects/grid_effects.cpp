// The grid-effect slots, their records in script memory, the checks made
// before a record's fields are followed, and the cell renderer.
#include "effects/grid_effects.h"

#include "effects/effect_support.h"
#include "graphics/plane_table.h"

namespace qelm::effects {

namespace {

// What the host made for a slot; a record's pointer fields must still name
// exactly these blocks.
struct GridSlot {
  ScriptAddr record = 0, grid = 0, water = 0;
  uint32_t grid_bytes = 0, water_bytes = 0;
  // Held so that no other plane can take their addresses while the effect
  // lives; the record names them by token.
  PlaneRef dst, src;
};
GridSlot grid_slots[kGridEffectSlots];

bool SlotInRange(int32_t slot) { return static_cast<uint32_t>(slot) < kGridEffectSlots; }

uint32_t Field(ScriptAddr record, uint32_t offset) {
  uint32_t v = 0;
  Mem().Read32(record + offset, v);
  return v;
}
int32_t IField(ScriptAddr record, uint32_t offset) { return static_cast<int32_t>(Field(record, offset)); }
void SetField(ScriptAddr record, uint32_t offset, uint32_t v) { Mem().Write32(record + offset, v); }

// Planes are named in the record by the script address of their header
// block. A token is followed only when it is the one of the plane the
// effect was made for and that plane is still in the table.
ScriptAddr PlaneToken(const Plane* p) { return p->info; }
bool InPlaneTable(const Plane* p) {
  for (uint32_t n = 0; n < kPlaneCount; ++n)
    if (GetPlane(n) == p) return true;
  return false;
}
Plane* PlaneOfToken(ScriptAddr token, const PlaneRef& made_for) {
  if (!made_for || token != PlaneToken(made_for.get()) || !InPlaneTable(made_for.get())) return nullptr;
  return made_for.get();
}

bool Within(int64_t start, int64_t size, int64_t limit) { return start >= 0 && size >= 0 && start + size <= limit; }

uint64_t WaterCells(int32_t rows, int32_t columns) { return uint64_t(rows + 3) * uint64_t(columns + 3); }

// The source column (or row) of a coordinate: 2048 units with 8 fraction
// bits (mode 0) or an unsigned 32-bit fraction (mode 1), wrapping around.
inline int32_t SourceOffset(int32_t coord, int32_t size, int32_t mode) {
  if (mode == 0) return static_cast<int32_t>((uint64_t((coord >> 8) & 2047) * uint64_t(size)) >> 11);
  return static_cast<int32_t>((uint64_t(static_cast<uint32_t>(coord) >> 16) * uint64_t(size)) >> 16);
}

void RenderCell(const GridView& g, int32_t r, int32_t c) {
  const int32_t* tl = g.grid + g.GridIndex(r, c);
  const int32_t* tr = g.grid + g.GridIndex(r, c + 1);
  const int32_t* bl = g.grid + g.GridIndex(r + 1, c);
  const int32_t* br = g.grid + g.GridIndex(r + 1, c + 1);
  int32_t us = tl[0], vs = tl[1];
  int32_t du = Sub32(tr[0], tl[0]) >> 3, dv = Sub32(tr[1], tl[1]) >> 3;
  const int32_t eu = Sub32(bl[0], tl[0]) >> 3, ev = Sub32(bl[1], tl[1]) >> 3;
  const int32_t ddu = Sub32(Sub32(br[0], bl[0]) >> 3, du) >> 3;
  const int32_t ddv = Sub32(Sub32(br[1], bl[1]) >> 3, dv) >> 3;
  const size_t bytes = static_cast<size_t>(g.bytes);
  for (int32_t y = 0; y < 8; ++y) {
    uint8_t* d = RawPixelAddress(g.dst, g.dst_left + c * 8, g.dst_top + r * 8 + y);
    int32_t u = us, v = vs;
    for (int32_t x = 0; x < 8; ++x, d += bytes) {
      const int32_t col = g.src_left + SourceOffset(u, g.src_width, g.mode);
      const int32_t row = g.src_top + SourceOffset(v, g.src_height, g.mode);
      std::memcpy(d, RawPixelAddress(g.src, col, row), bytes);
      u = Add32(u, du);
      v = Add32(v, dv);
    }
    us = Add32(us, eu);
    vs = Add32(vs, ev);
    du = Add32(du, ddu);
    dv = Add32(dv, ddv);
  }
}

}  // namespace

ScriptAddr GridEffectAddress(int32_t slot) { return SlotInRange(slot) ? grid_slots[slot].record : 0; }

int FreeGridEffect(int32_t slot) {
  if (!SlotInRange(slot)) return 0;
  GridSlot& s = grid_slots[slot];
  if (s.grid) Mem().Free(s.grid);
  if (s.water) Mem().Free(s.water);
  if (s.record) Mem().Free(s.record);
  s = GridSlot{};
  return 1;
}

void FreeAllGridEffects() {
  for (int32_t slot = 0; slot < kGridEffectSlots; ++slot) FreeGridEffect(slot);
}

ScriptAddr CreateGridEffect(int32_t slot, const PlaneRef& dst_ref, int32_t x, int32_t y, int32_t w, int32_t h,
                            const PlaneRef& src_ref, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
  Plane* dst = dst_ref.get();
  Plane* src = src_ref.get();
  if (!SlotInRange(slot)) return 0;
  FreeGridEffect(slot);
  if (!dst || !src || dst->bpp < 8 || dst->bpp != src->bpp) return 0;
  const Area d = ClipToPlaneClip(dst, {x, y, w, h});
  const Area s = ClipToPlane(src, {sx, sy, sw, sh});
  // A destination without a whole cell across or down has no grid to draw.
  if (d.Empty() || s.Empty() || (d.w >> 3) == 0 || (d.h >> 3) == 0) return 0;
  const int32_t columns = d.w >> 3, rows = d.h >> 3;
  const uint64_t grid_bytes = uint64_t(columns + 1) * uint64_t(rows + 1) * 8;
  if (grid_bytes > UINT32_MAX) return 0;
  GridSlot& gs = grid_slots[slot];
  gs.record = Mem().Allocate(kGridRecordBytes, true);
  gs.grid = Mem().Allocate(static_cast<uint32_t>(grid_bytes), true);
  gs.grid_bytes = static_cast<uint32_t>(grid_bytes);
  gs.dst = dst_ref;
  gs.src = src_ref;
  if (!gs.record || !gs.grid) {
    FreeGridEffect(slot);
    return 0;
  }
  const uint32_t fields[] = {PlaneToken(dst),
                             PlaneToken(src),
                             static_cast<uint32_t>(d.x),
                             static_cast<uint32_t>(d.y),
                             static_cast<uint32_t>(s.x),
                             static_cast<uint32_t>(s.y),
                             static_cast<uint32_t>(columns),
                             static_cast<uint32_t>(rows),
                             static_cast<uint32_t>(s.w),
                             static_cast<uint32_t>(s.h),
                             static_cast<uint32_t>(dst->BytesPerPixel()),
                             0,
                             gs.grid,
                             0};
  Mem().WriteRaw(gs.record, fields, sizeof fields);
  return gs.record;
}

bool LoadGridEffect(int32_t slot, GridView& g) {
  if (!SlotInRange(slot) || !grid_slots[slot].record) return false;
  const GridSlot& s = grid_slots[slot];
  const ScriptAddr rec = s.record;
  g = GridView{};
  g.record = rec;
  g.dst = PlaneOfToken(Field(rec, kGridDstPlane), s.dst);
  g.src = PlaneOfToken(Field(rec, kGridSrcPlane), s.src);
  g.dst_left = IField(rec, kGridDstLeft);
  g.dst_top = IField(rec, kGridDstTop);
  g.src_left = IField(rec, kGridSrcLeft);
  g.src_top = IField(rec, kGridSrcTop);
  g.columns = IField(rec, kGridColumns);
  g.rows = IField(rec, kGridRows);
  g.src_width = IField(rec, kGridSrcWidth);
  g.src_height = IField(rec, kGridSrcHeight);
  g.bytes = IField(rec, kGridBytesPerPixel);
  g.mode = IField(rec, kGridMode);
  g.water = Field(rec, kGridWater);
  if (!g.dst || !g.src || g.dst->bpp < 8 || g.dst->bpp != g.src->bpp || g.bytes != g.dst->BytesPerPixel()) return false;
  // The mode is not checked: every frame sets it before drawing, and any
  // value selects an in-range source pixel.
  if (g.columns < 1 || g.rows < 1) return false;
  if (Field(rec, kGridPoints) != s.grid || uint64_t(g.columns + 1) * uint64_t(g.rows + 1) * 8 > s.grid_bytes) return false;
  if (g.water != s.water) return false;
  if (!Within(g.dst_left, int64_t{g.columns} * 8, g.dst->width) || !Within(g.dst_top, int64_t{g.rows} * 8, g.dst->height)) {
    return false;
  }
  if (g.src_width < 1 || g.src_height < 1 || !Within(g.src_left, g.src_width, g.src->width) ||
      !Within(g.src_top, g.src_height, g.src->height)) {
    return false;
  }
  g.grid = reinterpret_cast<int32_t*>(Mem().Span(s.grid, s.grid_bytes));
  return g.grid != nullptr;
}

void SetGridMode(GridView& g, int32_t mode) {
  SetField(g.record, kGridMode, static_cast<uint32_t>(mode));
  g.mode = mode;
}

bool LoadWaterField(int32_t slot, GridView& g, WaterView& out) {
  GridSlot& s = grid_slots[slot];
  const uint64_t cells = WaterCells(g.rows, g.columns);
  if (!s.water) {
    const uint64_t bytes = 8 + 4 * cells;
    if (bytes > UINT32_MAX) return false;
    s.water = Mem().Allocate(static_cast<uint32_t>(bytes), true);
    if (!s.water) return false;
    s.water_bytes = static_cast<uint32_t>(bytes);
    Mem().Write32(s.water, 8);
    Mem().Write32(s.water + 4, static_cast<uint32_t>(8 + 2 * cells));
    SetField(g.record, kGridWater, s.water);
    g.water = s.water;
  }
  uint8_t* base = Mem().Span(s.water, s.water_bytes);
  if (!base) return false;
  // Both offsets must leave a whole, aligned buffer inside the block.
  uint32_t offsets[2];
  std::memcpy(offsets, base, sizeof offsets);
  for (uint32_t off : offsets) {
    if (off < 8 || (off & 1) || uint64_t{off} + 2 * cells > s.water_bytes) return false;
  }
  out.current = reinterpret_cast<int16_t*>(base + offsets[0]);
  out.other = reinterpret_cast<int16_t*>(base + offsets[1]);
  out.stride = g.columns + 3;
  return true;
}

void SwapWaterBuffers(const GridView& g) {
  uint32_t a = 0, b = 0;
  Mem().Read32(g.water, a);
  Mem().Read32(g.water + 4, b);
  Mem().Write32(g.water, b);
  Mem().Write32(g.water + 4, a);
}

int RenderGridEffect(const GridView& g) {
  for (int32_t r = 0; r < g.rows; ++r)
    for (int32_t c = 0; c < g.columns; ++c) RenderCell(g, r, c);
  return 1;
}

}  // namespace qelm::effects
