// Shared pieces of the fast copy routines: the walk over a clipped block,
// MulTable mixing of bytes and RGB555 fields, and the source colour table.
#pragma once

#include <cstdint>
#include <cstring>

#include "graphics/copy_blit.h"
#include "graphics/lookup_tables.h"
#include "graphics/plane.h"

namespace qelm::copy {

// M(w, v): (w x v + 128) / 255.
inline uint32_t M(uint32_t w, uint32_t v) { return MulTable[w * 256 + v]; }
inline uint8_t MixByte(uint32_t e, uint32_t s, uint32_t d) { return uint8_t(M(e, s) + M(255 - e, d)); }

inline uint32_t Load16(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8; }
inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline uint32_t Load24(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }
inline void Copy3(uint8_t* d, const uint8_t* s) { std::memmove(d, s, 3); }

// Each 5-bit field M(e, s) + M(255 - e, d); bit 15 clear.
inline uint32_t MixFields(uint32_t e, uint32_t s, uint32_t d) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 10; shift += 5) out |= (M(e, s >> shift & 31) + M(255 - e, d >> shift & 31)) << shift;
  return out;
}
// The three colour bytes mixed by e.
inline void MixBgr(uint8_t* d, const uint8_t* s, uint32_t e) {
  for (int i = 0; i < 3; ++i) d[i] = MixByte(e, s[i], d[i]);
}

// The first 256 entries of a plane's colour table as 0x00RRGGBB (0 beyond
// the table's end).
struct SourcePalette {
  uint32_t entry[256] = {};
  explicit SourcePalette(const Plane* p) { GetPlanePalette(p, 0, 256, entry); }
  const uint8_t* Bgr(uint32_t index) const { return reinterpret_cast<const uint8_t*>(&entry[index & 255]); }
};

// Rows lie bottom-up in memory. Between planes that share no pixels a
// block is walked up the screen, forward through memory, which streams
// best; within one plane it keeps the top-down order that overlapping
// rectangles rely on.
inline bool SharesPixels(const Plane* a, const Plane* b) {
  if (!a || !b) return false;
  return a->pixels < b->pixels + b->ImageBytes() && b->pixels < a->pixels + a->ImageBytes();
}
inline bool WalkForward(const Plane* dst, const Plane* src, const Plane* mask = nullptr) {
  return !SharesPixels(dst, src) && !SharesPixels(dst, mask);
}
// True when a block of `width` pixels from column x covers whole rows that
// follow one another in memory with no padding between them.
inline bool RowsContiguous(const Plane* p, int32_t x, int32_t width) {
  return x == 0 && width == p->width && size_t(p->pitch) == size_t(p->width) * size_t(p->BytesPerPixel());
}
// Calls fn(row) for the rows 0 .. height - 1 of a block in that order.
template <class Fn>
void ForEachBlockRow(bool forward, int32_t height, Fn fn) {
  for (int32_t k = 0; k < height; ++k) fn(forward ? height - 1 - k : k);
}

// Calls fn(destination pixel, source pixel) for every pixel of the block,
// rows in the order above; DB and SB fix the byte widths at compile time
// (0: the planes' own).
template <int DB = 0, int SB = 0, class Fn>
void ForEachPixel(Plane* dst, const Plane* src, const CopyBlock& b, Fn fn) {
  const int db = DB ? DB : dst->BytesPerPixel(), sb = SB ? SB : src->BytesPerPixel();
  ForEachBlockRow(WalkForward(dst, src), b.height, [&](int32_t i) {
    uint8_t* d = RawPixelAddress(dst, b.dx, b.dy + i);
    const uint8_t* s = RawPixelAddress(src, b.sx, b.sy + i);
    for (int32_t j = 0; j < b.width; ++j, d += db, s += sb) fn(d, s);
  });
}
// The same with the mask byte under the source pixel.
template <class Fn>
void ForEachMaskedPixel(Plane* dst, const Plane* src, const Plane* mask, const CopyBlock& b, Fn fn) {
  const int db = dst->BytesPerPixel(), sb = src->BytesPerPixel();
  ForEachBlockRow(WalkForward(dst, src, mask), b.height, [&](int32_t i) {
    uint8_t* d = RawPixelAddress(dst, b.dx, b.dy + i);
    const uint8_t* s = RawPixelAddress(src, b.sx, b.sy + i);
    const uint8_t* m = RawPixelAddress(mask, b.sx, b.sy + i);
    for (int32_t j = 0; j < b.width; ++j, d += db, s += sb) fn(d, s, m[j]);
  });
}

// The block clipped against the whole source plane.
inline bool ClipToSource(const Plane* dst, int32_t x, int32_t y, const Plane* src, int32_t sx, int32_t sy,
                         int32_t w, int32_t h, CopyBlock& b) {
  return ClipCopyBlock(dst, x, y, sx, sy, w, h, src->width, src->height, b);
}

// The first rows and pitches of a block for the blitter object, whose rows
// are independent: the top rows and downward pitches, or, walking forward,
// the bottom rows and upward pitches.
struct BlitterRows {
  uint8_t* d;
  const uint8_t* s;
  const uint8_t* m;
  int32_t dp, sp, mp;
};
inline BlitterRows BlockRows(Plane* dst, const Plane* src, const Plane* mask, const CopyBlock& b) {
  const bool forward = WalkForward(dst, src, mask);
  const int32_t row = forward ? b.height - 1 : 0, sign = forward ? 1 : -1;
  return {RawPixelAddress(dst, b.dx, b.dy + row),
          RawPixelAddress(src, b.sx, b.sy + row),
          mask ? RawPixelAddress(mask, b.sx, b.sy + row) : nullptr,
          sign * dst->pitch,
          sign * src->pitch,
          mask ? sign * mask->pitch : 0};
}

}  // namespace qelm::copy
