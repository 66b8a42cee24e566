/*
 * Builds bitmaps inside script memory and gives access to their pixels, clip and colour table.
 * NewPlane goes through NewPlaneWithPalette, which checks the size, allocates the header block and
 * the pixel block, derives the row offsets and writes the header, then NewPlane adds the default
 * colours. Pixel reads pass through one bounds check and resolve each depth to 0x00RRGGBB. The
 * accessors here accept a null plane and answer 0 or null for it, so callers can hand over a table
 * lookup unchecked.
 */
#include "graphics/plane.h"

#include <algorithm>
#include <cstring>

namespace qelm {

namespace {

// Pixel memory larger than this is refused like a bitmap the system cannot
// create; it keeps every byte offset of a plane within 31 bits.
constexpr int64_t kMaxImageBytes = int64_t{1} << 30;

void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Spreads levels 0..7 over 0..255, rounding down: level 3 gives 765 / 7 = 109.
uint32_t Channel3to8(uint32_t level3) { return level3 * 255 / 7; }

// 4-bit default table: a two-bit level per channel (index bit 3 high, the
// channel's own bit low); levels 0..3 give 0, 127, 255 and 255.
uint32_t Level4(uint32_t level) {
  static constexpr uint32_t kLevels[4] = {0, 127, 255, 255};
  return kLevels[level];
}

void FillDefaultPalette(uint32_t* pal, int32_t bpp) {
  if (bpp == 1) {
    pal[0] = 0;
    pal[1] = 0xFFFFFF;
  } else if (bpp == 4) {
    for (uint32_t i = 0; i < 16; ++i) {
      uint32_t hi = (i >> 3) & 1;
      uint32_t r = Level4(hi << 1 | ((i >> 2) & 1));
      uint32_t g = Level4(hi << 1 | ((i >> 1) & 1));
      uint32_t b = Level4(hi << 1 | (i & 1));
      pal[i] = r << 16 | g << 8 | b;
    }
  } else if (bpp == 8) {
    // Index bits are rrrgggbb. Index 0xE3 has red 7, green 0 and blue 3, which gives 0xFF00FF;
    // blue has four levels, 85 apart.
    for (uint32_t i = 0; i < 256; ++i) {
      pal[i] = Channel3to8((i >> 5) & 7) << 16 | Channel3to8((i >> 2) & 7) << 8 | (i & 3) * 85;
    }
  }
}

// Fills the Windows BITMAPINFOHEADER layout. The positive height declares the rows bottom-up,
// which must agree with the offsets in rows.
void WriteHeader(const Plane& p) {
  uint8_t* h = p.header;
  Put32(h + 0, kBitmapHeaderBytes);
  Put32(h + 4, static_cast<uint32_t>(p.width));
  Put32(h + 8, static_cast<uint32_t>(p.height));
  Put16(h + 12, 1);
  Put16(h + 14, static_cast<uint16_t>(p.bpp));
  Put32(h + 16, 0);
  Put32(h + 20, static_cast<uint32_t>(p.ImageBytes()));
  Put32(h + 24, 0);
  Put32(h + 28, 0);
  Put32(h + 32, p.palette_size);
  Put32(h + 36, p.palette_size);
}

}  // namespace

// Also runs on a half-built plane when NewPlaneWithPalette gives up, so each block is released
// only if it was obtained.
Plane::~Plane() {
  if (bits) Mem().Free(bits);
  if (info) Mem().Free(info);
}

// Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so 16
// bytes.
int64_t PlanePitch(int64_t width, int32_t bpp) { return (int64_t{bpp} * width + 31) / 32 * 4; }

uint32_t DefaultPaletteSize(int32_t bpp) {
  switch (bpp) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

bool IsPlaneDepth(int32_t bpp) {
  return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

PlaneRef NewPlaneWithPalette(int32_t width, int32_t height, int32_t bpp, uint32_t palette_size,
                             const uint32_t* palette) {
  if (width < 0 || height < 0 || !IsPlaneDepth(bpp) || palette_size > kColorTableEntries) {
    return nullptr;
  }
  int64_t pitch = PlanePitch(width, bpp);
  // Dividing the limit avoids a product of pitch and height that could overflow 64 bits. The first
  // test also covers height 0 and keeps the pitch within int32_t.
  if (pitch > kMaxImageBytes || (height > 0 && pitch > kMaxImageBytes / height)) return nullptr;
  auto plane = std::make_shared<Plane>();
  plane->width = width;
  plane->height = height;
  plane->bpp = bpp;
  plane->pitch = static_cast<int32_t>(pitch);
  plane->palette_size = palette_size;
  plane->info = Mem().Allocate(kHeaderBlockBytes, true);
  plane->bits = Mem().Allocate(static_cast<uint32_t>(pitch * height), true);
  if (!plane->info || !plane->bits) return nullptr;
  plane->header = Mem().Span(plane->info, kHeaderBlockBytes);
  plane->pixels = Mem().Span(plane->bits, static_cast<uint64_t>(pitch * height));
  if (!plane->header || (!plane->pixels && pitch * height > 0)) return nullptr;
  // An image of zero bytes may have no span, so it gets a non-null base pointer; with no pixels
  // inside the bounds, it is not read through the checked accessors.
  if (!plane->pixels) plane->pixels = Mem().Base() + plane->bits;
  plane->rows.resize(static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    // The top row is stored last: height 3 with pitch 16 gives the offsets 32, 16, 0.
    plane->rows[static_cast<size_t>(y)] = static_cast<int32_t>((height - 1 - y) * pitch);
  }
  plane->clip = {0, 0, width, height};
  if (palette) std::memcpy(plane->Palette(), palette, 4 * size_t{palette_size});
  // Comes after the size, pitch and palette fields are set, because the header is derived from
  // them.
  WriteHeader(*plane);
  return plane;
}

PlaneRef NewPlane(int32_t width, int32_t height, int32_t bpp) {
  PlaneRef plane = NewPlaneWithPalette(width, height, bpp, DefaultPaletteSize(bpp), nullptr);
  if (plane) FillDefaultPalette(plane->Palette(), bpp);
  return plane;
}

// A null rectangle restores the full plane. Reversed edges are swapped before clamping. A
// rectangle wholly outside stays reversed, for example 150..200 on a width of 100 becomes
// 150..100, so users of clip must treat left >= right as empty.
int SetPlaneClip(Plane* plane, const PlaneRect* rect) {
  if (!plane) return 0;
  if (!rect) {
    plane->clip = {0, 0, plane->width, plane->height};
    return 1;
  }
  PlaneRect r = *rect;
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, plane->width);
  r.bottom = std::min(r.bottom, plane->height);
  plane->clip = r;
  return 1;
}

int32_t GetPlaneWidth(const Plane* plane) { return plane ? plane->width : 0; }
int32_t GetPlaneHeight(const Plane* plane) { return plane ? plane->height : 0; }
int32_t GetPlaneDepth(const Plane* plane) { return plane ? plane->bpp : 0; }

uint8_t* GetPlanePixelAddress(const Plane* plane, int32_t x, int32_t y) {
  // The unsigned casts turn negative coordinates into huge values, so one comparison per axis
  // rejects both ends.
  if (!plane || static_cast<uint32_t>(x) >= static_cast<uint32_t>(plane->width) ||
      static_cast<uint32_t>(y) >= static_cast<uint32_t>(plane->height)) {
    return nullptr;
  }
  return RawPixelAddress(plane, x, y);
}

uint32_t GetPlanePixel(const Plane* plane, int32_t x, int32_t y) {
  const uint8_t* p = GetPlanePixelAddress(plane, x, y);
  if (!p) return 0;
  const uint32_t* pal = plane->Palette();
  switch (plane->bpp) {
    // The leftmost pixel sits in the highest bit: x = 10 reads bit 5 of its byte.
    case 1: return pal[(*p >> (7 - (x & 7))) & 1] & 0xFFFFFF;
    case 4: return pal[(x & 1) ? (*p & 15) : (*p >> 4)] & 0xFFFFFF;
    case 8: return pal[*p] & 0xFFFFFF;
    case 16: {
      uint32_t w = uint32_t{p[0]} | uint32_t{p[1]} << 8;
      // Repeats the top bits at the bottom so that full scale stays full: 31 gives 248 | 7 = 255,
      // and 16 gives 132.
      auto expand = [](uint32_t c) { return (c << 3) | (c >> 2); };
      return expand((w >> 10) & 31) << 16 | expand((w >> 5) & 31) << 8 | expand(w & 31);
    }
    default: return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  }
}

uint32_t GetPlanePaletteSize(const Plane* plane) { return plane ? plane->palette_size : 0; }

uint32_t GetPlanePalette(const Plane* plane, uint32_t first, int32_t count, uint32_t* out) {
  if (!plane || plane->bpp > 8 || first >= plane->palette_size || count <= 0) return 0;
  // Cuts the count at the end of the table: first 250 of 256 with count 10 copies 6 entries, and
  // the return value tells the caller so.
  uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(count), plane->palette_size - first);
  std::memcpy(out, plane->Palette() + first, 4 * size_t{n});
  return n;
}

uint32_t SetPlanePalette(Plane* plane, uint32_t first, int32_t count, const uint32_t* in) {
  if (!plane || plane->bpp > 8 || first >= plane->palette_size || count <= 0) return 0;
  uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(count), plane->palette_size - first);
  std::memcpy(plane->Palette() + first, in, 4 * size_t{n});
  return n;
}

}  // namespace qelm
