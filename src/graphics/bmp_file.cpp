#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/error_box.h"
#include "core/title_path.h"
#include "graphics/image_files.h"
#include "graphics/plane_table.h"
#include "library/exp_file.h"
#include "platform/replacing_file.h"

namespace qelm {

namespace {

uint32_t Get32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

bool ReadExact(ExpFile* f, void* buffer, uint32_t count) {
  uint32_t got = 0;
  return ReadExpFile(f, buffer, count, &got) && got == count;
}

uint32_t ColorCount(uint32_t colors_used, int32_t bpp) {
  return colors_used != 0 ? colors_used : DefaultPaletteSize(bpp);
}

// The entries of a file's colour table that a plane keeps: all of a table
// that fits the plane's 256 entries; of a longer one the first 256 at 8 bits
// or fewer, none at higher depths, which show no table.
uint32_t KeptColors(uint32_t colors, int32_t bpp) {
  if (colors <= kColorTableEntries) return colors;
  return bpp <= 8 ? kColorTableEntries : 0;
}

// Reads a table of `colors` entries of entry_bytes (3 for a core header, 4
// otherwise) and keeps the first `keep` of them as 0xXXRRGGBB (the fourth
// byte of a 4-byte entry in the top byte); the rest is read past in pieces.
bool ReadColorTable(ExpFile* f, uint32_t colors, uint32_t entry_bytes, uint32_t keep, std::vector<uint32_t>& out) {
  std::vector<uint8_t> raw(size_t{keep} * entry_bytes);
  if (keep && !ReadExact(f, raw.data(), static_cast<uint32_t>(raw.size()))) return false;
  out.assign(keep, 0);
  for (uint32_t i = 0; i < keep; ++i) {
    const uint8_t* e = raw.data() + size_t{i} * entry_bytes;
    out[i] = uint32_t{e[2]} << 16 | uint32_t{e[1]} << 8 | e[0];
    if (entry_bytes == 4) out[i] |= uint32_t{e[3]} << 24;
  }
  uint64_t rest = uint64_t{colors - keep} * entry_bytes;
  uint8_t skipped[4096];
  while (rest > 0) {
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(rest, sizeof skipped));
    if (!ReadExact(f, skipped, piece)) return false;
    rest -= piece;
  }
  return true;
}

// The image size a plane's header shows: the file's, unless it is 0 or
// larger than the computed size, which then replaces it. As many bytes of
// pixel data are read.
uint32_t ShownImageSize(uint32_t file_size, size_t computed) {
  return file_size == 0 || file_size > computed ? static_cast<uint32_t>(computed) : file_size;
}

// The header of a loaded plane is the file's: the fields that do not
// shape the pixels or the colour table are taken over as they stand.
void KeepFileHeaderFields(const BmpInfo& info, uint8_t* header) {
  Put16(header + 12, info.planes);
  Put32(header + 24, info.x_resolution);
  Put32(header + 28, info.y_resolution);
  Put32(header + 36, info.colors_important);
}

}  // namespace

bool ReadBmpInfo(ExpFile* f, BmpInfo& info) {
  int32_t start = SeekExpFile(f, 0, kSeekCurrent);
  if (start < 0) return false;
  uint8_t file_header[14];
  bool has_file_header = ReadExact(f, file_header, 14) && file_header[0] == 'B' && file_header[1] == 'M';
  uint32_t pixel_offset = has_file_header ? Get32(file_header + 10) : 0;
  if (!has_file_header && SeekExpFile(f, start, kSeekBegin) < 0) return false;

  // 40 bytes are read whatever the header's size; a file that ends sooner
  // still holds a whole 12-byte core header when it says so.
  uint8_t h[40] = {};
  uint32_t got = 0;
  if (!ReadExpFile(f, h, 40, &got) || got < 12) return false;
  uint32_t header_size = Get32(h);
  bool core = header_size == 12;
  if (!core && (header_size != 40 || got != 40)) return false;
  uint32_t compression = 0;
  if (core) {
    info.width = Get16(h + 4);
    info.height = Get16(h + 6);
    info.bpp = Get16(h + 10);
    info.planes = Get16(h + 8);
    info.image_size = 0;
    info.colors_used = 0;
    info.colors_important = DefaultPaletteSize(info.bpp);
    if (SeekExpFile(f, static_cast<int32_t>(12 - got), kSeekCurrent) < 0) return false;
  } else {
    info.width = static_cast<int32_t>(Get32(h + 4));
    info.height = static_cast<int32_t>(Get32(h + 8));
    info.bpp = Get16(h + 14);
    compression = Get32(h + 16);
    info.image_size = Get32(h + 20);
    info.colors_used = Get32(h + 32);
    info.planes = Get16(h + 12);
    info.x_resolution = Get32(h + 24);
    info.y_resolution = Get32(h + 28);
    info.colors_important = Get32(h + 36);
  }
  // Refuse what no plane can hold: compressed data, odd depths, empty or
  // top-down pictures.
  if (compression != 0 || !IsPlaneDepth(info.bpp) || info.width <= 0 || info.height <= 0) return false;
  uint32_t colors = ColorCount(info.colors_used, info.bpp);
  int64_t pitch = PlanePitch(info.width, info.bpp);
  if (pitch > 0xFFFFFFFFll / info.height) return false;
  int64_t computed = pitch * info.height;
  if (info.image_size == 0) info.image_size = static_cast<uint32_t>(computed);
  info.colors_used = colors;

  if (!ReadColorTable(f, colors, core ? 3 : 4, KeptColors(colors, info.bpp), info.palette)) return false;
  if (has_file_header && SeekExpFile(f, static_cast<int32_t>(start + int64_t{pixel_offset}), kSeekBegin) < 0) {
    return false;
  }
  return true;
}

PlaneRef NewPlaneFromFile(const char* path) {
  ExpFile* f = OpenExpFile(path);
  if (!f) return nullptr;
  BmpInfo info;
  PlaneRef plane;
  if (ReadBmpInfo(f, info)) {
    const uint32_t kept = static_cast<uint32_t>(info.palette.size());
    plane = NewPlaneWithPalette(info.width, info.height, info.bpp, kept, info.palette.data());
    if (plane) {
      // A file shorter than the image size it gives is broken.
      const uint32_t size = ShownImageSize(info.image_size, plane->ImageBytes());
      Put32(plane->header + 20, size);
      KeepFileHeaderFields(info, plane->header);
      if (!ReadExact(f, plane->pixels, size)) plane = nullptr;
    }
  }
  CloseExpFile(f);
  if (plane) plane->name.assign(path, strnlen(path, kMaxPlaneNameBytes));
  return plane;
}

int LoadPlane(uint32_t number_or_address, const char* path) {
  if (!path) return 0;
  int32_t n = ClaimPlaneNumber(number_or_address);
  if (n < 0) return 0;
  PlaneRef plane = NewPlaneFromFile(path);
  bool ok = plane != nullptr;
  StorePlane(n, std::move(plane));
  if (!ok) {
    ErrorBox(1, "LoadPlane : 画像ファイルの読み込みに失敗しました。\nFile : %s", path);
    return 0;
  }
  return 1;
}

std::vector<uint8_t> EncodeBmp(const Plane& p, const PlaneRect* rect) {
  PlaneRect r{0, 0, p.width, p.height};
  if (rect) {
    r = {std::max(r.left, rect->left), std::max(r.top, rect->top),
         std::min(r.right, rect->right), std::min(r.bottom, rect->bottom)};
  }
  if (r.right <= r.left || r.bottom <= r.top) return {};
  uint32_t w = static_cast<uint32_t>(r.right - r.left), h = static_cast<uint32_t>(r.bottom - r.top);
  uint32_t row_bytes = static_cast<uint32_t>(PlanePitch(w, p.bpp));
  uint32_t image = h * row_bytes;
  uint32_t colors = p.palette_size;
  uint32_t offset = 54 + 4 * colors;
  std::vector<uint8_t> out(size_t{offset} + image, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(&out[2], offset + image);
  Put32(&out[10], offset);
  uint8_t* ih = &out[14];
  Put32(ih, 40);
  Put32(ih + 4, w);
  Put32(ih + 8, h);
  Put16(ih + 12, 1);
  Put16(ih + 14, static_cast<uint16_t>(p.bpp));
  Put32(ih + 20, image);
  Put32(ih + 32, colors);
  Put32(ih + 36, colors);
  std::memcpy(&out[54], p.Palette(), 4 * size_t{colors});
  size_t copy = (size_t{w} * size_t(p.bpp) + 7) / 8;
  uint8_t* dst = &out[offset];
  for (int32_t y = r.bottom - 1; y >= r.top; --y, dst += row_bytes) {
    std::memcpy(dst, RawPixelAddress(&p, r.left, y), copy);
  }
  return out;
}

int SavePlane(const char* path, uint32_t n, const PlaneRect* rect) {
  Plane* p = GetPlane(n);
  if (!path || !p) return 0;
  std::vector<uint8_t> bytes = EncodeBmp(*p, rect);
  if (bytes.empty()) return 0;
  // The new file replaces the old one only once it is whole.
  ReplacingFile file(ResolveTitlePath(path));
  if (!file.IsOpen()) {
    ErrorBox(2, "SavePlane : '%s' ファイルの作成に失敗しました。", path);
    return 0;
  }
  if (!file.Write(bytes.data(), bytes.size()) || !file.Commit()) {
    ErrorBox(2, "SavePlane : '%s' ファイルの書き込みに失敗しました。", path);
    return 0;
  }
  return 1;
}

}  // namespace qelm
