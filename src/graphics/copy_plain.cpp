// The clipping rule of the unscaled copies, the plain copy, the two colour
// keys and the rectangle fill.
#include <algorithm>
#include <cstring>

#include "graphics/color.h"
#include "graphics/copy_blit.h"
#include "graphics/copy_pixels.h"
#include "graphics/kernels/span_index_source.h"
#include "graphics/kernels/span_key_runs.h"
#include "graphics/kernels/span_key_select.h"
#include "graphics/kernels/span_simd.h"
#include "graphics/plane_table.h"

namespace qelm {

using copy::Copy3;
using copy::ForEachPixel;
using copy::Load16;
using copy::Load24;
using copy::SourcePalette;

bool ClipCopyBlock(const Plane* dst, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t width,
                   int32_t height, int32_t src_limit_w, int32_t src_limit_h, CopyBlock& out) {
  int64_t dl = std::max<int64_t>(x, dst->clip.left), dt = std::max<int64_t>(y, dst->clip.top);
  int64_t dr = std::min<int64_t>(int64_t{x} + width, dst->clip.right);
  int64_t db = std::min<int64_t>(int64_t{y} + height, dst->clip.bottom);
  if (dr <= dl || db <= dt) return false;
  int64_t ox = int64_t{sx} - x, oy = int64_t{sy} - y;
  int64_t sl = dl + ox, st = dt + oy, sr = dr + ox, sb = db + oy;
  int64_t cl = std::max<int64_t>(sl, 0), ct = std::max<int64_t>(st, 0);
  int64_t cr = std::min<int64_t>(sr, src_limit_w), cb = std::min<int64_t>(sb, src_limit_h);
  if (cr <= cl || cb <= ct) return false;
  out = {int32_t(dl + (cl - sl)), int32_t(dt + (ct - st)), int32_t(cl), int32_t(ct), int32_t(cr - cl),
         int32_t(cb - ct)};
  return true;
}

void StorePixel(uint8_t* pixel, const void* value, int bytes) { std::memcpy(pixel, value, size_t(bytes)); }

int PlainCopyBlit(Plane* dst, int32_t x, int32_t y, int32_t width, int32_t height, Plane* src, int32_t sx,
                  int32_t sy, uint32_t rop) {
  if (!dst || !src) return 0;
  const int db = dst->BytesPerPixel(), sb = src->BytesPerPixel();
  if (dst->bpp < 8 || src->bpp < 8 || !((db == sb) || (db == 4 && sb == 3) || (db == 3 && sb == 4))) {
    return GdiPlaneBlt(dst, x, y, width, height, src, sx, sy, rop);
  }
  CopyBlock b;
  if (!copy::ClipToSource(dst, x, y, src, sx, sy, width, height, b)) return 0;
  const size_t row_bytes = size_t(b.width) * size_t(db);
  if (db == sb && copy::WalkForward(dst, src) && copy::RowsContiguous(dst, b.dx, b.width) &&
      copy::RowsContiguous(src, b.sx, b.width)) {
    // Whole rows of planes without padding: the block is one run of bytes.
    std::memcpy(RawPixelAddress(dst, b.dx, b.dy + b.height - 1), RawPixelAddress(src, b.sx, b.sy + b.height - 1),
                row_bytes * size_t(b.height));
  } else if (db == sb) {
    copy::ForEachBlockRow(copy::WalkForward(dst, src), b.height, [&](int32_t i) {
      std::memmove(RawPixelAddress(dst, b.dx, b.dy + i), RawPixelAddress(src, b.sx, b.sy + i), row_bytes);
    });
  } else if (db == 4) {
    ForEachPixel(dst, src, b, [](uint8_t* d, const uint8_t* s) {
      Copy3(d, s);
      d[3] = 255;
    });
  } else {
    ForEachPixel(dst, src, b, [](uint8_t* d, const uint8_t* s) { Copy3(d, s); });
  }
  return 1;
}

namespace {

// The raw value a pixel of B bytes is compared on: the index, the word, or
// the three colour bytes.
template <int B>
uint32_t KeyBits(const uint8_t* p) {
  if constexpr (B == 1) return *p;
  else if constexpr (B == 2) return Load16(p);
  else return Load24(p);
}
// A key colour in a plane's format: an index, an RGB555 word or 0x00RRGGBB.
uint32_t KeyFor(uint32_t key, int bytes) {
  if (bytes == 1) return key & 255;
  if (bytes == 2) return RgbToRgb555(key);
  return key & 0xFFFFFFu;
}

// One key routine for one pair of byte widths: the source pixel is drawn
// where it differs from the key (kDstKey: where the destination equals it).
template <bool kDstKey, int SB, int DB>
void KeyRows(Plane* dst, const Plane* src, const CopyBlock& b, uint32_t key) {
  if constexpr (SB == DB && DB != 3) {
    copy::ForEachBlockRow(copy::WalkForward(dst, src), b.height, [&](int32_t i) {
      kernels::KeySelectSpan<DB, kDstKey>(RawPixelAddress(dst, b.dx, b.dy + i), RawPixelAddress(src, b.sx, b.sy + i),
                                         b.width, key);
    });
  } else if constexpr (SB == 1 && DB >= 3) {
    SourcePalette pal(src);
    for (uint32_t& e : pal.entry) e &= 0xFFFFFF;  // the colour bytes that are copied
    copy::ForEachBlockRow(copy::WalkForward(dst, src), b.height, [&](int32_t i) {
      uint8_t* d = RawPixelAddress(dst, b.dx, b.dy + i);
      const uint8_t* s = RawPixelAddress(src, b.sx, b.sy + i);
      if constexpr (kDstKey) kernels::IndexDstKeySpan<DB>(d, s, b.width, pal.entry, key);
      else kernels::IndexSourceSpan<DB, true>(d, s, b.width, pal.entry, key);
    });
  } else {
    // 24-bit pixels on one side or both: compared and copied on three
    // bytes, a 32-bit destination's fourth byte set to 255. The vector loop
    // first, then the rest of each row pixel by pixel.
    auto draw = [&](uint8_t* d, const uint8_t* s) {
      if (!(kDstKey ? KeyBits<DB>(d) == key : KeyBits<SB>(s) != key)) return;
      Copy3(d, s);
      if constexpr (DB == 4) d[3] = 255;
    };
    constexpr kernels::KeyRule rule{0xFFFFFF, 0xFFFFFF, 0, DB == 4 ? 0xFF000000u : 0};
    if constexpr (SB == 3 && DB == 3) {
      // The whole block in one call where the vector form takes it, its
      // rows in the order below.
      const copy::BlitterRows r = copy::BlockRows(dst, src, nullptr, b);
      if (kernels::KeyRectBgrBytesSpan<kDstKey>(r.d, r.dp, r.s, r.sp, b.width, b.height, key)) return;
    }
    copy::ForEachBlockRow(copy::WalkForward(dst, src), b.height, [&](int32_t i) {
      uint8_t* d = RawPixelAddress(dst, b.dx, b.dy + i);
      const uint8_t* s = RawPixelAddress(src, b.sx, b.sy + i);
      int32_t j = 0;
#if defined(__SSE2__)
      j = kernels::KeyRunSpan<SB, DB, kDstKey, false>(d, s, b.width, key, rule);
#endif
      for (; j < b.width; ++j) draw(d + DB * j, s + SB * j);
    });
  }
}

// The source key refuses a pair it has no rows for; the destination key
// draws nothing for it but still reports the clipped block as done.
template <bool kDstKey>
int KeyBlit(Plane* dst, int32_t x, int32_t y, int32_t width, int32_t height, Plane* src, int32_t sx, int32_t sy,
            uint32_t key) {
  if (!dst || !src) return 0;
  const int db = dst->BytesPerPixel(), sb = src->BytesPerPixel();
  using Rows = void (*)(Plane*, const Plane*, const CopyBlock&, uint32_t);
  Rows rows = nullptr;
  if (dst->bpp >= 8 && src->bpp >= 8) {
    switch (sb * 10 + db) {
      case 11: rows = KeyRows<kDstKey, 1, 1>; break;
      case 13: rows = KeyRows<kDstKey, 1, 3>; break;
      case 14: rows = KeyRows<kDstKey, 1, 4>; break;
      case 22: rows = KeyRows<kDstKey, 2, 2>; break;
      case 33: rows = KeyRows<kDstKey, 3, 3>; break;
      case 34: rows = KeyRows<kDstKey, 3, 4>; break;
      case 43: rows = KeyRows<kDstKey, 4, 3>; break;
      case 44: rows = KeyRows<kDstKey, 4, 4>; break;
      default: break;
    }
  }
  if (!rows && !kDstKey) return 0;
  CopyBlock b;
  if (!copy::ClipToSource(dst, x, y, src, sx, sy, width, height, b)) return 0;
  if (rows) rows(dst, src, b, KeyFor(key, kDstKey ? db : sb));
  return 1;
}

}  // namespace

int SrcKeyBlit(Plane* dst, int32_t x, int32_t y, int32_t width, int32_t height, Plane* src, int32_t sx,
               int32_t sy, uint32_t key) {
  return KeyBlit<false>(dst, x, y, width, height, src, sx, sy, key);
}

int DstKeyBlit(Plane* dst, int32_t x, int32_t y, int32_t width, int32_t height, Plane* src, int32_t sx,
               int32_t sy, uint32_t key) {
  return KeyBlit<true>(dst, x, y, width, height, src, sx, sy, key);
}

namespace {

// Pixels of any depth through colours: the routines that stand in for GDI.
void WritePixelBits(Plane* p, int32_t x, int32_t y, uint32_t value) {
  uint8_t* byte = RawPixelAddress(p, x, y);
  if (p->bpp == 1) {
    uint8_t bit = uint8_t(0x80u >> (x & 7));
    *byte = uint8_t(value & 1 ? *byte | bit : *byte & ~bit);
  } else if (p->bpp == 4) {
    *byte = uint8_t(x & 1 ? (*byte & 0xF0) | (value & 15) : (*byte & 0x0F) | (value & 15) << 4);
  } else {
    StorePixel(byte, &value, p->BytesPerPixel());
  }
}

// The colour-table entry nearest to rgb (squared distance; the lowest index
// of equals).
uint32_t NearestTableEntry(const Plane* p, uint32_t rgb) {
  uint32_t best = 0;
  int64_t best_d = INT64_MAX;
  for (uint32_t i = 0; i < p->palette_size; ++i) {
    uint32_t e = p->Palette()[i];
    int64_t d = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      int64_t c = int64_t(e >> shift & 255) - int64_t(rgb >> shift & 255);
      d += c * c;
    }
    if (d < best_d) best_d = d, best = i;
  }
  return best;
}

// The stored value of colour rgb on a plane as GDI maps it.
uint32_t GdiPixelOf(const Plane* p, uint32_t rgb) {
  if (p->bpp <= 8) return NearestTableEntry(p, rgb);
  if (p->bpp == 16) return RgbToRgb555(rgb);
  return rgb & 0xFFFFFFu;
}

}  // namespace

int GdiPlaneBlt(Plane* dst, int32_t x, int32_t y, int32_t width, int32_t height, Plane* src, int32_t sx,
                int32_t sy, uint32_t) {
  if (!dst || !src) return 1;
  CopyBlock b;
  if (!copy::ClipToSource(dst, x, y, src, sx, sy, width, height, b)) return 1;
  for (int32_t i = 0; i < b.height; ++i) {
    for (int32_t j = 0; j < b.width; ++j) {
      uint32_t rgb = GetPlanePixel(src, b.sx + j, b.sy + i);
      WritePixelBits(dst, b.dx + j, b.dy + i, GdiPixelOf(dst, rgb));
    }
  }
  return 1;
}

int GdiPlaneFill(Plane* plane, const PlaneRect& rect, uint32_t rgb) {
  if (!plane) return 1;
  uint32_t value = GdiPixelOf(plane, rgb);
  int32_t l = std::max(rect.left, 0), t = std::max(rect.top, 0);
  int32_t r = std::min(rect.right, plane->width), btm = std::min(rect.bottom, plane->height);
  for (int32_t yy = t; yy < btm; ++yy) {
    for (int32_t xx = l; xx < r; ++xx) WritePixelBits(plane, xx, yy, value);
  }
  return 1;
}

namespace {

// The rectangle (l, t, r, b) clipped to the plane's clip rectangle (and the
// plane).
bool ClipFill(const Plane* p, int64_t l, int64_t t, int64_t r, int64_t b, PlaneRect& out) {
  l = std::max<int64_t>({l, p->clip.left, 0});
  t = std::max<int64_t>({t, p->clip.top, 0});
  r = std::min<int64_t>({r, p->clip.right, p->width});
  b = std::min<int64_t>({b, p->clip.bottom, p->height});
  if (r <= l || b <= t) return false;
  out = {int32_t(l), int32_t(t), int32_t(r), int32_t(b)};
  return true;
}

// The first row pixel by pixel, every further row copied from the one above.
int FillClipped(Plane* plane, const PlaneRect& r, uint32_t value) {
  const int bytes = plane->BytesPerPixel();
  uint8_t pixel[4] = {};
  if (bytes == 1) pixel[0] = uint8_t(value);
  else if (bytes == 2) StorePixel(pixel, &value, 2);
  else StorePixel(pixel, &value, 3);  // the fourth byte of 32-bit pixels is 0
  uint8_t* first = RawPixelAddress(plane, r.left, r.top);
  for (int32_t i = 0; i < r.right - r.left; ++i) StorePixel(first + i * bytes, pixel, bytes);
  const size_t row_bytes = size_t(r.right - r.left) * size_t(bytes);
  for (int32_t yy = r.top + 1; yy < r.bottom; ++yy) {
    std::memcpy(RawPixelAddress(plane, r.left, yy), RawPixelAddress(plane, r.left, yy - 1), row_bytes);
  }
  return 1;
}

}  // namespace

int FillRectPixels(Plane* plane, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t value) {
  PlaneRect r;
  if (!plane || plane->bpp < 8 || !ClipFill(plane, x, y, int64_t{x} + width, int64_t{y} + height, r)) return 0;
  return FillClipped(plane, r, value);
}

int FillPlaneRect(uint32_t n, const PlaneRect* rect, uint32_t color) {
  Plane* plane = GetPlane(n);
  if (!plane) return 0;
  PlaneRect whole{0, 0, plane->width, plane->height}, r;
  if (!rect) rect = &whole;
  if (!ClipFill(plane, rect->left, rect->top, rect->right, rect->bottom, r)) return 0;
  if (plane->bpp < 8) return GdiPlaneFill(plane, r, ColorToRgb(color));
  return FillClipped(plane, r, PixelValueOf(color, plane->bpp));
}

}  // namespace qelm
