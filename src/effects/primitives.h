// The drawing primitives: lines, even-odd polygons, and the mapping of a
// source rectangle onto a quadrilateral (plain or turned about its centre).
// Colours and keys arrive converted for the plane (PrimitiveColor); a key
// whose top byte is not 0 is no key.
#pragma once

#include <cstdint>

#include "graphics/plane.h"

namespace qelm::effects {

struct Point {
  int32_t x, y;
};

// Solid when horizontal or vertical, anti-aliased over two pixels otherwise;
// clipped to the plane. 1, or 0 for a missing plane or a line wholly outside.
int DrawLine(Plane* plane, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color);
// Even-odd fill within the plane's clip. 1; 0 for a missing plane, no points
// or fewer than 3.
int FillPolygon(Plane* plane, const Point* points, int32_t n, uint32_t color);
// P0 gets the source's top-left, P1 its bottom-left, P2 its bottom-right and
// P3 its top-right. 1; 0 for a missing plane, an empty source, unequal depths,
// a corner outside -32767..32767 or a source pixel outside the source plane.
int MapQuad(Plane* dst, const Point quad[4], Plane* src, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
            uint32_t key);
// The inclusive destination rectangle (x0, y0)-(x1, y1) turned about its
// centre by a table angle, mapped from the source; MapQuad's result.
int RotateCopy(Plane* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Plane* src, int32_t sx, int32_t sy,
               int32_t sw, int32_t sh, int32_t angle, uint32_t key);

}  // namespace qelm::effects
