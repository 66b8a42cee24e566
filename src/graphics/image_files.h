// BMP files (gload, gsave) and DIFF delta images (dload, dcopy).
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/plane.h"

namespace qelm {

struct ExpFile;

// What the BMP reader takes from a file's headers.
struct BmpInfo {
  int32_t width = 0, height = 0;
  int32_t bpp = 0;
  uint32_t image_size = 0;   // the file's image size, the computed one when it gives 0
  uint32_t colors_used = 0;  // entries of the file's colour table
  std::vector<uint32_t> palette;  // the entries a plane keeps (at most 256)
  // Fields a loaded plane's header keeps from the file (a core header's
  // conversion gives no resolutions and the colour count by bit count).
  uint16_t planes = 1;
  uint32_t x_resolution = 0, y_resolution = 0, colors_important = 0;
};

// Reads the headers and the colour table, leaving the file at the pixel
// data; false for a file that is not an uncompressed BMP this reader takes.
bool ReadBmpInfo(ExpFile* file, BmpInfo& info);
PlaneRef NewPlaneFromFile(const char* path);
int LoadPlane(uint32_t number_or_address, const char* path);
int SavePlane(const char* path, uint32_t n, const PlaneRect* rect);
// The BMP file bytes SavePlane writes (empty when refused).
std::vector<uint8_t> EncodeBmp(const Plane& plane, const PlaneRect* rect);

// Applies the DIFF image held in data[0..size) to plane n at (x, y); the
// header's rectangle goes to *out_rect when given. 1, or 0 when refused or
// when the run stream breaks its rectangle or ends before its end code.
int ApplyDiffBytes(uint32_t n, int32_t x, int32_t y, const uint8_t* data, uint64_t size,
                   PlaneRect* out_rect);
int ApplyDiff(uint32_t n, int32_t x, int32_t y, ScriptAddr image, ScriptAddr out_rect);
int LoadDiffFile(uint32_t n, int32_t x, int32_t y, const char* path, ScriptAddr out_rect);

}  // namespace qelm
