// Grid effects: a source rectangle mapped onto a destination rectangle
// through a grid of 8 x 8-pixel cells whose corners each effect computes.
// The records live in script memory (ef_init returns the address) and
// scripts may overwrite any field, so every use reads the record anew and
// checks it against the planes and blocks the host made for it.
#pragma once

#include <cstdint>

#include "graphics/plane.h"
#include "vm/script_memory.h"

namespace qelm::effects {

inline constexpr int kGridEffectSlots = 8;

// Byte offsets of the GridEffect record's fields (all 32-bit).
enum GridField : uint32_t {
  kGridDstPlane = 0,  // the destination plane's token (its header's address)
  kGridSrcPlane = 4,
  kGridDstLeft = 8,
  kGridDstTop = 12,
  kGridSrcLeft = 16,
  kGridSrcTop = 20,
  kGridColumns = 24,
  kGridRows = 28,
  kGridSrcWidth = 32,
  kGridSrcHeight = 36,
  kGridBytesPerPixel = 40,
  kGridMode = 44,  // 0: 2048 units with 8 fraction bits; 1: 32-bit fractions
  kGridPoints = 48,
  kGridWater = 52,
  kGridRecordBytes = 56,
};

// A record read back from script memory and found sound: host views of the
// planes, the grid ((columns + 1) x (rows + 1) pairs {u, v}) and the water
// field, which exists only after the first blob or water step.
struct GridView {
  ScriptAddr record = 0;
  Plane* dst = nullptr;
  Plane* src = nullptr;
  int32_t dst_left = 0, dst_top = 0, src_left = 0, src_top = 0;
  int32_t columns = 0, rows = 0, src_width = 0, src_height = 0, bytes = 0, mode = 0;
  int32_t* grid = nullptr;
  ScriptAddr water = 0;
  int32_t GridIndex(int32_t i, int32_t j) const { return 2 * (i * (columns + 1) + j); }
};

// The water field: two int32 byte offsets {current, other}, then two buffers
// of (rows + 3) x (columns + 3) int16 heights; grid point (i, j) owns cell
// (i + 1, j + 1).
struct WaterView {
  int16_t* current;
  int16_t* other;
  int32_t stride;  // columns + 3
  int16_t& At(int16_t* buffer, int32_t i, int32_t j) const { return buffer[(i + 1) * stride + (j + 1)]; }
};

// ef_init: frees the slot's effect and creates a new one; its address, or 0.
// The effect keeps its two planes alive; it draws only while both are still
// in the plane table.
ScriptAddr CreateGridEffect(int32_t slot, const PlaneRef& dst, int32_t x, int32_t y, int32_t w, int32_t h,
                            const PlaneRef& src, int32_t sx, int32_t sy, int32_t sw, int32_t sh);
// Frees the slot's record, grid and water field; 1, or 0 for a slot above 7.
int FreeGridEffect(int32_t slot);
// The teardown of a run: every slot freed.
void FreeAllGridEffects();
ScriptAddr GridEffectAddress(int32_t slot);

// The slot's record read back and checked; false for an empty slot or a
// record whose fields no longer describe what the host made.
bool LoadGridEffect(int32_t slot, GridView& out);
// Sets the mode of the record and of the view that renders it.
void SetGridMode(GridView& g, int32_t mode);
// The water field of the slot, made (zero-filled) when missing; false when
// it cannot be made or has been tampered with.
bool LoadWaterField(int32_t slot, GridView& g, WaterView& out);
// Exchanges the two buffer offsets of the water field.
void SwapWaterBuffers(const GridView& g);

// Draws every whole cell; 1.
int RenderGridEffect(const GridView& g);

// The grid computations: each sets the mode in the record and in the view,
// which then renders with it; 1, or 0 when the grid has no cells across or
// down.
int RotateGrid(GridView& g, int32_t cx, int32_t cy, int32_t zoom, int32_t angle);
int TunnelGrid(GridView& g, int32_t depth, int32_t angle);
int LandGrid(GridView& g, int32_t scale, int32_t turn, int32_t tilt);
int BallGrid(GridView& g, int32_t scale, int32_t b, int32_t c);
int WhirlGrid(GridView& g, int32_t twist);
int RasterGrid(GridView& g, int32_t phase, int32_t wavelength, int32_t amplitude);
int WaterGrid(int32_t slot, GridView& g);
int DropBlob(int32_t slot, GridView& g, int32_t x, int32_t y, int32_t radius, int32_t height);

}  // namespace qelm::effects
