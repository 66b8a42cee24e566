#include "graphics/dirty_rects.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace qelm {

namespace {

struct DirtyRectList {
  uint32_t count = 0;
  PlaneRect rects[kDirtyRectCapacity];
};
DirtyRectList dirty;

// How one row span of the source becomes destination pixels.
enum class SpanCopy { kNone, kBytes, kPaletteToRgb };

SpanCopy SpanCopyFor(const Plane& dst, const Plane& src) {
  if (dst.bpp < 8 || src.bpp < 8) return SpanCopy::kNone;
  if (dst.bpp == src.bpp) return SpanCopy::kBytes;
  if (src.bpp == 8 && (dst.bpp == 24 || dst.bpp == 32)) return SpanCopy::kPaletteToRgb;
  return SpanCopy::kNone;
}

// Destination columns [x0, x1) of row y from the source at (+dx, +dy).
void CopySpan(SpanCopy how, Plane& dst, const Plane& src, int32_t x0, int32_t x1, int32_t y,
              int32_t dx, int32_t dy) {
  uint8_t* d = RawPixelAddress(&dst, x0, y);
  const uint8_t* s = RawPixelAddress(&src, x0 + dx, y + dy);
  const int32_t n = x1 - x0;
  if (how == SpanCopy::kBytes) {
    std::memcpy(d, s, size_t(n) * size_t(dst.BytesPerPixel()));
    return;
  }
  const uint32_t* palette = src.Palette();
  const int32_t step = dst.BytesPerPixel();
  for (int32_t i = 0; i < n; ++i, d += step) {
    uint32_t rgb = palette[s[i]];
    d[0] = static_cast<uint8_t>(rgb);
    d[1] = static_cast<uint8_t>(rgb >> 8);
    d[2] = static_cast<uint8_t>(rgb >> 16);
  }
}

// The stored rectangles that meet the area, cut to it, ordered by top.
std::vector<PlaneRect> KeptRects(const PlaneRect& area) {
  std::vector<PlaneRect> kept;
  kept.reserve(dirty.count);
  for (uint32_t i = 0; i < dirty.count; ++i) {
    PlaneRect r = IntersectRects(dirty.rects[i], area);
    if (!IsEmptyRect(r)) kept.push_back(r);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const PlaneRect& a, const PlaneRect& b) { return a.top < b.top; });
  return kept;
}

// Sweeps the area band by band (a band ends where a rectangle starts or
// ends): within a band the active rectangles, ordered by left edge, give
// disjoint spans, which are copied on every row of the band.
void SweepCopy(SpanCopy how, Plane& dst, const Plane& src, const PlaneRect& area, int32_t dx,
               int32_t dy) {
  std::vector<PlaneRect> kept = KeptRects(area);
  std::vector<PlaneRect*> active;
  std::vector<std::pair<int32_t, int32_t>> spans;
  size_t next = 0;
  int32_t y = area.top;
  while (y < area.bottom) {
    std::erase_if(active, [y](const PlaneRect* r) { return r->bottom <= y; });
    while (next < kept.size() && kept[next].top <= y) active.push_back(&kept[next++]);
    if (active.empty()) {
      if (next == kept.size()) break;
      y = kept[next].top;
      continue;
    }
    SortSpanEdges(active.data(), active.data() + active.size() - 1);
    spans.clear();
    int32_t column = area.left;
    int32_t band_end = next < kept.size() ? kept[next].top : std::numeric_limits<int32_t>::max();
    for (const PlaneRect* r : active) {
      band_end = std::min(band_end, r->bottom);
      if (r->right <= column) continue;
      spans.emplace_back(std::max(column, r->left), r->right);
      column = r->right;
    }
    band_end = std::min(band_end, area.bottom);
    if (how != SpanCopy::kNone)
      for (; y < band_end; ++y)
        for (auto [x0, x1] : spans) CopySpan(how, dst, src, x0, x1, y, dx, dy);
    y = band_end;
  }
}

}  // namespace

int DirtyRectReset() {
  dirty.count = 0;
  return 1;
}

int DirtyRectAdd(const PlaneRect* rect) {
  if (!rect) return 0;
  if (dirty.count < kDirtyRectCapacity) {
    dirty.rects[dirty.count++] = *rect;
    return 1;
  }
  PlaneRect& all = dirty.rects[0];
  for (uint32_t i = 1; i < dirty.count; ++i) all = BoundingRect(all, dirty.rects[i]);
  all = BoundingRect(all, *rect);
  dirty.count = 1;
  return 0;
}

int DirtyRectCopy(Plane* dst, int32_t x, int32_t y, Plane* src, const PlaneRect* src_rect) {
  if (dirty.count == 0) return 1;
  if (!dst || !src) return 0;
  const PlaneRect whole{0, 0, src->width, src->height};
  const PlaneRect r = src_rect ? *src_rect : whole;
  // The destination area in the plane's clip, then its source within the
  // whole source plane; what either cut moves the other.
  const int64_t width = int64_t{r.right} - r.left, height = int64_t{r.bottom} - r.top;
  const int64_t dx = int64_t{r.left} - x, dy = int64_t{r.top} - y;
  int64_t l = std::max<int64_t>(x, dst->clip.left), t = std::max<int64_t>(y, dst->clip.top);
  int64_t rr = std::min<int64_t>(x + width, dst->clip.right);
  int64_t b = std::min<int64_t>(y + height, dst->clip.bottom);
  if (rr <= l || b <= t) return 0;
  l = std::max<int64_t>(l, whole.left - dx);
  t = std::max<int64_t>(t, whole.top - dy);
  rr = std::min<int64_t>(rr, whole.right - dx);
  b = std::min<int64_t>(b, whole.bottom - dy);
  if (rr <= l || b <= t) return 0;
  const PlaneRect area{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(rr),
                       static_cast<int32_t>(b)};
  SweepCopy(SpanCopyFor(*dst, *src), *dst, *src, area, static_cast<int32_t>(dx),
            static_cast<int32_t>(dy));
  dirty.count = 0;
  return 1;
}

uint32_t DirtyRectCount() { return dirty.count; }
const PlaneRect* DirtyRects() { return dirty.rects; }

void SortSpanEdges(PlaneRect** first, PlaneRect** last) {
  for (PlaneRect** i = first + 1; i <= last; ++i) {
    PlaneRect* item = *i;
    PlaneRect** j = i;
    for (; j > first && (*(j - 1))->left > item->left; --j) *j = *(j - 1);
    *j = item;
  }
}

}  // namespace qelm
