// The image filters. Areas are position and size; each filter clips as its
// comment says and returns 1, or 0 for a missing plane or nothing to do.
#pragma once

#include <cstdint>

#include "graphics/plane.h"

namespace qelm::effects {

// Bilinear stretch of the source area onto the destination area; the key
// (top byte 0, in the source's form) lets the destination show through.
// 0 for a null plane, a source narrower or lower than 2 pixels or an empty
// destination; 1 for an unsupported depth pair (nothing drawn).
int SmoothStretch(Plane* dst, int32_t x, int32_t y, int32_t w, int32_t h, Plane* src, int32_t sx, int32_t sy,
                  int32_t sw, int32_t sh, uint32_t key);
// Box blur along rows or columns by the clipping rule of the unscaled copies.
int BlurHorizontal(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t w, int32_t h,
                   int32_t radius);
int BlurVertical(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t w, int32_t h,
                 int32_t radius);
// The destination area filled with the source area turned by `angle` and
// zoomed by `zoom` (16.16) about the destination's centre, repeated without end.
int TiledFill(Plane* dst, int32_t x, int32_t y, int32_t w, int32_t h, Plane* src, int32_t sx, int32_t sy,
              int32_t sw, int32_t sh, int32_t angle, int32_t zoom);
// Cyclic shift of the area's content by (dx, dy): positive values move it
// left and up.
int ScrollRect(Plane* plane, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dx, int32_t dy);

int FireStep(Plane* plane, int32_t x, int32_t y, int32_t w, int32_t h);
int AddNoise(Plane* plane, int32_t x, int32_t y, int32_t w, int32_t h, int32_t amount);
int SliceRows(Plane* plane, int32_t x, int32_t y, int32_t w, int32_t h, int32_t strength);
int AverageNeighbours(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t w, int32_t h);
int MosaicCopy(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t w, int32_t h,
               int32_t bw, int32_t bh);
// The three 256-entry ramps (red, green, blue) from colour a at luminance 0
// to colour b at 255, kept for MonotoneRemap.
int SetMonotoneRamp(uint32_t a, uint32_t b);
const uint8_t* MonotoneRamp(int channel);  // 0 red, 1 green, 2 blue
int MonotoneRemap(Plane* plane, int32_t x, int32_t y, int32_t w, int32_t h);

}  // namespace qelm::effects
