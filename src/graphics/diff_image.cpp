#include <cstring>
#include <vector>

#include "graphics/image_files.h"
#include "graphics/plane_table.h"
#include "library/exp_file.h"

namespace qelm {

namespace {

constexpr uint32_t kDiffHeaderBytes = 32;

int32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return static_cast<int32_t>(v);
}

// Runs the stream data[pos..size) from pixel (x, y); literal runs are
// written only inside `area` (the header's rectangle placed at (x, y),
// already known to lie within the plane). A literal pixel is the plane's
// whole bytes per pixel: none on 1- and 4-bit planes, whose streams run
// without changing a byte.
bool RunDiffStream(Plane& plane, int64_t x, int64_t y, const PlaneRect& area,
                   const uint8_t* data, uint64_t pos, uint64_t size) {
  int64_t bytes = plane.bpp / 8;
  int64_t cx = x, cy = y;
  while (pos < size) {
    uint8_t n = data[pos++];
    if (n != 0) {
      cx += n;
      continue;
    }
    if (pos >= size) return false;
    uint8_t m = data[pos++];
    if (m == 1) return true;
    if (m == 0) {
      cx = x;
      ++cy;
      continue;
    }
    int64_t count = m - 1;
    uint64_t run = static_cast<uint64_t>(count * bytes);
    if (run > size - pos) return false;
    if (cy < area.top || cy >= area.bottom || cx < area.left || cx + count > area.right) return false;
    std::memcpy(RawPixelAddress(&plane, static_cast<int32_t>(cx), static_cast<int32_t>(cy)),
                data + pos, run);
    pos += run;
    cx += count;
  }
  return false;
}

}  // namespace

int ApplyDiffBytes(uint32_t n, int32_t x, int32_t y, const uint8_t* data, uint64_t size,
                   PlaneRect* out_rect) {
  Plane* p = GetPlane(n);
  if (!data || !p || x < 0 || y < 0 || size < kDiffHeaderBytes) return 0;
  PlaneRect r{Get32(data + 16), Get32(data + 20), Get32(data + 24), Get32(data + 28)};
  if (out_rect) *out_rect = r;
  if (std::memcmp(data, "DIFF", 4) != 0 || Get32(data + 12) != p->bpp) return 0;
  if (r.right <= r.left || r.bottom <= r.top) return 0;
  int64_t left = int64_t{x} + r.left, right = int64_t{x} + r.right;
  int64_t top = int64_t{y} + r.top, bottom = int64_t{y} + r.bottom;
  if (left < 0 || right > p->width || top < 0 || bottom > p->height) return 0;
  PlaneRect area{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                 static_cast<int32_t>(bottom)};
  return RunDiffStream(*p, x, y, area, data, kDiffHeaderBytes, size) ? 1 : 0;
}

int ApplyDiff(uint32_t n, int32_t x, int32_t y, ScriptAddr image, ScriptAddr out_rect) {
  if (!image || !Mem().Valid(image, 1)) return 0;
  // The image has no stored length: the stream may run up to the end of
  // committed script memory and no further.
  uint64_t size = Mem().CommittedEnd() - image;
  const uint8_t* data = Mem().Span(image, size);
  PlaneRect r{};
  int result = ApplyDiffBytes(n, x, y, data, size, out_rect ? &r : nullptr);
  if (out_rect && GetPlane(n) && x >= 0 && y >= 0 && size >= kDiffHeaderBytes &&
      !Mem().WriteRaw(out_rect, &r, sizeof r)) {
    return 0;
  }
  return result;
}

int LoadDiffFile(uint32_t n, int32_t x, int32_t y, const char* path, ScriptAddr out_rect) {
  if (!path || !GetPlane(n) || x < 0 || y < 0) return 0;
  ExpFile* f = OpenExpFile(path);
  if (!f) return 0;
  int32_t size = GetExpFileSize(f);
  std::vector<uint8_t> data(size > 0 ? static_cast<size_t>(size) : 0);
  uint32_t got = 0;
  bool ok = size > 0 && ReadExpFile(f, data.data(), static_cast<uint32_t>(size), &got) &&
            got == static_cast<uint32_t>(size);
  CloseExpFile(f);
  if (!ok) return 0;
  PlaneRect r{};
  int result = ApplyDiffBytes(n, x, y, data.data(), data.size(), out_rect ? &r : nullptr);
  if (out_rect && data.size() >= kDiffHeaderBytes && !Mem().WriteRaw(out_rect, &r, sizeof r)) return 0;
  return result;
}

}  // namespace qelm
