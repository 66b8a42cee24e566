// The process-wide list of dirty rectangles: page areas to restore from a
// background plane. Scripts add to it with drt_set and restore with
// drt_copy; the sprite drawer adds the areas that sprites leave behind. A
// restore copies the union of the rectangles, each pixel once.
#pragma once

#include <algorithm>
#include <cstdint>

#include "graphics/plane.h"

namespace qelm {

inline constexpr uint32_t kDirtyRectCapacity = 2048;

// Rectangle arithmetic of the restore and the sprite draw (right and bottom
// exclusive; a rectangle with right <= left or bottom <= top is empty).
inline bool IsEmptyRect(const PlaneRect& r) { return r.right <= r.left || r.bottom <= r.top; }
inline PlaneRect IntersectRects(const PlaneRect& a, const PlaneRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}
inline PlaneRect BoundingRect(const PlaneRect& a, const PlaneRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// Empties the list; 1.
int DirtyRectReset();
// Appends a rectangle: 1. A full list collapses into one bounding rectangle
// of all its entries and the new one: 0. Null: 0.
int DirtyRectAdd(const PlaneRect* rect);
// Copies the dirty parts of the destination area (x, y, source rectangle's
// size) from the source rectangle (null: the whole source) and empties the
// list: 1. A missing plane or an empty clipped area gives 0 and keeps the
// list; an empty list gives 1 at once.
int DirtyRectCopy(Plane* dst, int32_t x, int32_t y, Plane* src, const PlaneRect* src_rect);

// The stored rectangles (for tests).
uint32_t DirtyRectCount();
const PlaneRect* DirtyRects();

// Insertion sort of [first, last] by left edge, ascending.
void SortSpanEdges(PlaneRect** first, PlaneRect** last);

}  // namespace qelm
