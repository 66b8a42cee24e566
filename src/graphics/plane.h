// Image planes: device-independent bitmaps whose header, colour table and
// pixels live in script memory (scripts reach them through ginfo) and never
// move. Rows are stored bottom-up; every plane has room for a full 256-entry
// colour table whatever its depth.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vm/script_memory.h"

namespace qelm {

// {left, top, right, bottom}; right and bottom are exclusive.
struct PlaneRect {
  int32_t left, top, right, bottom;
};

inline constexpr uint32_t kBitmapHeaderBytes = 40;
inline constexpr uint32_t kColorTableEntries = 256;
inline constexpr uint32_t kHeaderBlockBytes = kBitmapHeaderBytes + 4 * kColorTableEntries;
inline constexpr uint32_t kMaxPlaneNameBytes = 259;  // without the terminator

struct Plane {
  ScriptAddr info = 0;  // the 40-byte header followed by the colour table
  ScriptAddr bits = 0;  // pixel memory
  uint8_t* header = nullptr;  // host view of info
  uint8_t* pixels = nullptr;  // host view of bits
  std::vector<int32_t> rows;  // rows[y]: byte offset of row y from pixels
  int32_t width = 0, height = 0, bpp = 0, pitch = 0;
  uint32_t palette_size = 0;  // entries in use of the colour table
  PlaneRect clip{};
  std::string name;

  Plane() = default;
  Plane(const Plane&) = delete;
  Plane& operator=(const Plane&) = delete;
  ~Plane();

  // The colour table as 32-bit words 0x00RRGGBB (always 256 entries of room).
  uint32_t* Palette() const { return reinterpret_cast<uint32_t*>(header + kBitmapHeaderBytes); }
  ScriptAddr PaletteAddress() const { return info + kBitmapHeaderBytes; }
  uint8_t* Row(int32_t y) const { return pixels + rows[static_cast<size_t>(y)]; }
  int32_t BytesPerPixel() const { return bpp / 8; }
  size_t ImageBytes() const { return size_t(pitch) * size_t(height); }
};

using PlaneRef = std::shared_ptr<Plane>;

// ((bits per pixel x width + 31) / 32) x 4, computed wide.
int64_t PlanePitch(int64_t width, int32_t bpp);
// Colour-table entries by bit count: 2, 16, 256, or 0 above 8 bits.
uint32_t DefaultPaletteSize(int32_t bpp);
bool IsPlaneDepth(int32_t bpp);

// A new plane with the default colour table, full clip and empty name; null
// when the size or depth is refused or memory cannot be had.
PlaneRef NewPlane(int32_t width, int32_t height, int32_t bpp);
// A plane around a filled header (header fields and colour table already set
// by the caller through the returned plane's header): used by the BMP reader.
// palette_size entries are kept; the pixels are zero.
PlaneRef NewPlaneWithPalette(int32_t width, int32_t height, int32_t bpp, uint32_t palette_size,
                             const uint32_t* palette);

int SetPlaneClip(Plane* plane, const PlaneRect* rect);
int32_t GetPlaneWidth(const Plane* plane);
int32_t GetPlaneHeight(const Plane* plane);
int32_t GetPlaneDepth(const Plane* plane);
uint8_t* GetPlanePixelAddress(const Plane* plane, int32_t x, int32_t y);
inline uint8_t* RawPixelAddress(const Plane* plane, int32_t x, int32_t y) {
  return plane->pixels + plane->rows[static_cast<size_t>(y)] + ((int64_t{x} * plane->bpp) >> 3);
}
uint32_t GetPlanePixel(const Plane* plane, int32_t x, int32_t y);
uint32_t GetPlanePaletteSize(const Plane* plane);
uint32_t GetPlanePalette(const Plane* plane, uint32_t first, int32_t count, uint32_t* out);
uint32_t SetPlanePalette(Plane* plane, uint32_t first, int32_t count, const uint32_t* in);

}  // namespace qelm
