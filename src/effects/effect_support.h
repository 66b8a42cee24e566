// What the primitives, filters and grid effects share: rectangle arguments,
// the clipping rules, 32-bit wrapping arithmetic, the standard generator
// and the per-pixel channel access of the plain layouts.
#pragma once

#include <cstdint>
#include <cstring>

#include "graphics/plane.h"
#include "vm/script_memory.h"

namespace qelm::effects {

// An area of a plane: position and size.
struct Area {
  int32_t x = 0, y = 0, w = 0, h = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
};

// The destination and source areas of a two-plane filter after clipping.
struct CopyArea {
  int32_t dx = 0, dy = 0, sx = 0, sy = 0, w = 0, h = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
};

// A rectangle argument {left, top, right, bottom} read from script memory
// as an area; address 0 gives the whole plane (nothing when the plane is
// null). False when the address cannot be read.
bool AreaArg(ScriptAddr rect, const Plane* plane, Area& out);
// An area intersected with the plane's clip rectangle, or with the whole plane.
Area ClipToPlaneClip(const Plane* plane, Area a);
Area ClipToPlane(const Plane* plane, Area a);
// The rule of the unscaled copies: the destination area (dx, dy, w, h) is
// intersected with the destination's clip, the matching source area with
// the whole source plane, and the destination start moves by what the
// second intersection cut.
CopyArea ClipCopy(const Plane* dst, int32_t dx, int32_t dy, const Plane* src, int32_t sx, int32_t sy,
                  int32_t w, int32_t h);

// Products of two 33-bit differences need more than 64 bits.
__extension__ typedef __int128 Wide;

// 32-bit arithmetic that wraps like the machine the titles were made for.
inline int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
inline int32_t Mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t Sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The standard library's generator as the titles' platform had it: a linear
// congruential generator, seed x 214013 + 2531011, giving bits 16 to 30 of
// the seed (0..32767). It starts at seed 1 like the C library's, and only
// fire, noise, slice and ef_blob draw from it.
int32_t StdRand();
void StdSrand(uint32_t seed);

// Sine and cosine of a table angle, 16.16.
int32_t TableSin(int32_t angle);
int32_t TableCos(int32_t angle);

// The value a colour is stored as on a plane of bpp bits, as the drawing
// primitives receive it: ColorToIndex's low byte up to 8 bits, else
// ColorToRgb (0x00RRGGBB).
uint32_t PrimitiveColor(uint32_t color, int32_t bpp);
// That value as the bytes of a pixel (RGB555 for 16 bits, B, G, R, 0 for 32).
uint32_t StoredPixel(uint32_t color, int32_t bytes);
inline void StoreBytes(uint8_t* p, uint32_t v, int32_t bytes) { std::memcpy(p, &v, static_cast<size_t>(bytes)); }
inline uint32_t LoadBytes(const uint8_t* p, int32_t bytes) {
  uint32_t v = 0;
  std::memcpy(&v, p, static_cast<size_t>(bytes));
  return v;
}

// Channels of a pixel of B bytes as the filters see them: the index of an
// 8-bit pixel, the three 5-bit fields of an RGB555 word (blue first), the
// bytes of 24 and 32-bit pixels; n is how many bytes a filter works on
// (an RGB555 word always gives its three fields).
template <int B>
inline void LoadChannels(const uint8_t* p, int32_t* c, int n) {
  if constexpr (B == 2) {
    uint32_t w = uint32_t{p[0]} | uint32_t{p[1]} << 8;
    c[0] = static_cast<int32_t>(w & 31);
    c[1] = static_cast<int32_t>((w >> 5) & 31);
    c[2] = static_cast<int32_t>((w >> 10) & 31);
  } else {
    for (int i = 0; i < n; ++i) c[i] = p[i];
  }
}
// Stores n channels; an RGB555 word gets bit 15 clear, the other bytes of a
// pixel are kept.
template <int B>
inline void StoreChannels(uint8_t* p, const int32_t* c, int n) {
  if constexpr (B == 2) {
    uint32_t w = static_cast<uint32_t>(c[0] & 31) | static_cast<uint32_t>(c[1] & 31) << 5 |
                 static_cast<uint32_t>(c[2] & 31) << 10;
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
  } else {
    for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(c[i]);
  }
}

// The depth pairs (destination bytes, source bytes) of gradation and
// mosaic: how many channels they combine, or 0 for a pair they skip.
int NeighbourChannels(int32_t dst_bytes, int32_t src_bytes);

// Copies an area unchanged by the plain copy of gcopy (PlainCopyBlit): equal
// depths copy bytes, 32 from 24 bits sets the fourth byte to 255, 24 from 32
// bits takes blue, green and red, other pairs go through the colours.
int PlainCopy(Plane* dst, int32_t dx, int32_t dy, Plane* src, int32_t sx, int32_t sy, int32_t w,
              int32_t h);

}  // namespace qelm::effects
