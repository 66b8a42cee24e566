/*
 * Draws a Shift-JIS string onto a plane in two stages: the glyphs are joined into an unturned
 * 1-bit InkMask, then the mask is carried over, turned if the font asks for it. Plain text goes
 * from the mask straight to the plane. Anti-aliased text goes into a shared 1-bit scratch plane
 * first, and each 8 x 8 block there becomes the coverage of one destination pixel, so it comes out
 * at an eighth of the measured size. The scratch plane is kept between calls and grows as needed
 * until FreeTextScratch drops it.
 */
#include "graphics/text_draw.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/color.h"
#include "graphics/copy_blit.h"
#include "graphics/fonts.h"
#include "graphics/lookup_tables.h"
#include "platform/text_encoding.h"

namespace qelm {

namespace {

// The largest unturned text bitmap drawn, in bytes of 1-bit pixels.
constexpr uint64_t kMaxInkBytes = uint64_t{1} << 28;

constexpr CoverageTables MakeCoverageTables() {
  CoverageTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    t.rows[i] = uint8_t(4 * std::popcount(i));
    t.last_row[i] = t.rows[i];
  }
  // Each set bit counts 4, so a full block would sum to 8 * 32 = 256, one more than a byte holds.
  // Counting a full last row as 31 makes it 7 * 32 + 31 = 255. A block with four bits set in each
  // row gives 8 * 16 = 128.
  t.last_row[255] = 31;
  return t;
}
constexpr CoverageTables g_coverage = MakeCoverageTables();
PlaneRef g_scratch;  // the 1-bit plane anti-aliased text is drawn into

// The unturned string as 1-bit ink over its extent (cx x cy).
struct InkMask {
  int32_t width = 0, height = 0, pitch = 0;
  std::vector<uint8_t> bits;
  bool Ink(int32_t x, int32_t y) const {
    // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 5.
    return (bits[size_t(y) * size_t(pitch) + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
  }
  void Set(int32_t x, int32_t y) { bits[size_t(y) * size_t(pitch) + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7)); }
  // Ors `count` bits (most significant first) into row y from column x on,
  // dropping what falls outside the mask.
  void OrRow(int32_t y, int64_t x, const uint8_t* src, int32_t count) {
    if (pitch == 0 || count <= 0) return;
    uint8_t* row = bits.data() + size_t(y) * size_t(pitch);
    // Source bytes are taken whole, so the unused low bits in the last byte of a glyph row must be
    // zero or they would show as ink.
    for (int32_t k = 0; k < count; k += 8) {
      const uint8_t byte = src[k >> 3];
      const int64_t at = x + k;
      if (byte == 0 || at >= width) continue;
      // A byte that starts left of column 0 has a negative byte index, so it goes bit by bit. With
      // at = -3, its first three bits are dropped and the other five land in columns 0 to 4.
      if (at < 0) {
        for (int32_t b = 0; b < 8; ++b) {
          if (((byte >> (7 - b)) & 1) && at + b >= 0 && at + b < width) Set(int32_t(at + b), y);
        }
        continue;
      }
      const auto shift = int32_t(at & 7);
      const auto d = size_t(at >> 3);
      // An unaligned byte is split over two mask bytes. At column 13 the shift is 5: the top three
      // bits end byte 1 and the other five begin byte 2, unless the row has no such byte.
      row[d] |= uint8_t(byte >> shift);
      if (shift && d + 1 < size_t(pitch)) row[d + 1] |= uint8_t(byte << (8 - shift));
    }
    // Clears the padding behind the last column; for width 13 the mask is 0xF8, which keeps five
    // bits. DrawAntiAliased copies mask rows whole, so stray padding bits would be drawn as ink
    // there.
    if (width & 7) row[pitch - 1] &= uint8_t(0xFF00 >> (width & 7));
  }
  void SetRows(int32_t top, int32_t count, int32_t right) {
    for (int32_t y = std::max(top, 0); y < std::min(top + count, height); ++y) {
      for (int32_t x = 0; x < std::min(right, width); ++x) Set(x, y);
    }
  }
};

bool BuildInkMask(FontFace& face, std::u32string_view text, const TextExtent& extent, int32_t flags,
                  InkMask& mask) {
  mask.width = extent.cx;
  mask.height = extent.cy;
  mask.pitch = (extent.cx + 7) / 8;
  const uint64_t bytes = uint64_t(mask.pitch) * uint64_t(std::max(extent.cy, 0));
  // Negative extents and oversized masks are refused before any memory is taken. The rest of the
  // function relies on the sizes being nonnegative.
  if (extent.cx < 0 || extent.cy < 0 || bytes > kMaxInkBytes) return false;
  mask.bits.assign(bytes, 0);
  const FontMetrics& m = face.Metrics();
  int64_t pen = 0;
  for (char32_t c : text) {
    const MonoGlyph& g = face.Glyph(c);
    for (int32_t row = 0; row < g.rows; ++row) {
      // Glyph rows are placed from the baseline: with an ascent of 12 and a top of 9, the glyph's
      // first row falls on mask row 3. Rows outside the mask are skipped.
      const int64_t y = int64_t{m.ascent} - g.top + row;
      if (y < 0 || y >= mask.height) continue;
      mask.OrRow(int32_t(y), pen + g.left, g.bits.data() + size_t(row) * size_t(g.pitch), g.width);
    }
    pen += g.advance;
  }
  // The lines run as far as the pen moved, capped at the mask width. The pen is 64-bit and is
  // narrowed only after the cap, so a long string cannot wrap it.
  const auto advance = static_cast<int32_t>(std::min<int64_t>(pen, mask.width));
  if (flags & kFontUnderline) mask.SetRows(m.underline_top, m.underline_size, advance);
  if (flags & kFontStrikeout) mask.SetRows(m.strikeout_top, m.strikeout_size, advance);
  return true;
}

PlaneRect Intersect(const PlaneRect& a, const PlaneRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}
bool IsEmpty(const PlaneRect& r) { return r.right <= r.left || r.bottom <= r.top; }
PlaneRect Bounds(const Plane* p) { return {0, 0, p->width, p->height}; }

int32_t ClampToInt(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Calls visit(px, py, ink) for every pixel of `area` (clipped to `bounds`)
// that the turned text covers: ink for its glyph pixels, not ink for the
// rest of its cell. The unturned pixel (u, v) lies at origin + u (cos e,
// -sin e) + v (sin e, cos e).
template <class Visit>
void PaintMask(const InkMask& mask, int64_t ox, int64_t oy, const PlaneRect& area, int32_t escapement,
               const PlaneRect& bounds, Visit visit) {
  const PlaneRect r = Intersect(area, bounds);
  if (IsEmpty(r)) return;
  if (escapement == 0) {
    for (int32_t py = r.top; py < r.bottom; ++py) {
      const int64_t v = py - oy;
      if (v < 0 || v >= mask.height) continue;
      for (int32_t px = r.left; px < r.right; ++px) {
        const int64_t u = px - ox;
        if (u >= 0 && u < mask.width) visit(px, py, mask.Ink(int32_t(u), int32_t(v)));
      }
    }
    return;
  }
  double sn, cs;
  // Escapement is in tenths of a degree, and quarter turns take exact values instead of rounded
  // ones from sin and cos. The remainder keeps its sign, so -2700 needs its own case beside 900.
  // At 900, the pixel just above and right of the origin (dx = 0.5, dy = -0.5) gives u = 0 and v =
  // 0, and u grows upwards.
  switch (escapement % 3600) {
    case 900: case -2700: sn = 1, cs = 0; break;
    case 1800: case -1800: sn = 0, cs = -1; break;
    case 2700: case -900: sn = -1, cs = 0; break;
    default: {
      const double angle = escapement * 3.14159265358979323846 / 1800.0;
      sn = std::sin(angle);
      cs = std::cos(angle);
    }
  }
  for (int32_t py = r.top; py < r.bottom; ++py) {
    // The loop runs over destination pixels and turns each centre back into the mask, so turned
    // text has no holes. The added 0.5 is what moves the sample from the pixel's corner to its
    // centre.
    const double dy = double(py) + 0.5 - double(oy);
    for (int32_t px = r.left; px < r.right; ++px) {
      const double dx = double(px) + 0.5 - double(ox);
      const double u = std::floor(dx * cs - dy * sn), v = std::floor(dx * sn + dy * cs);
      if (u >= 0 && u < mask.width && v >= 0 && v < mask.height) {
        visit(px, py, mask.Ink(int32_t(u), int32_t(v)));
      }
    }
  }
}

// The colour-table entry of a 1- or 4-bit plane nearest to rgb.
uint32_t NearestTableEntry(const Plane* p, uint32_t rgb) {
  uint32_t best = 0;
  int64_t best_distance = INT64_MAX;
  // Keeps the search within what a pixel can store, 2 or 16 entries, and looks at entry 0 even
  // when the palette size is 0.
  const uint32_t count = std::clamp<uint32_t>(p->palette_size, 1, uint32_t{1} << p->bpp);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t e = p->Palette()[i];
    int64_t d = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const int64_t diff = int64_t((e >> shift) & 255) - int64_t((rgb >> shift) & 255);
      d += diff * diff;
    }
    // On equal distances the lower index stays.
    if (d < best_distance) best = i, best_distance = d;
  }
  return best;
}

// The stored pixel of ScreenPalette entry `index` on the plane: the index on
// 8-bit planes, the colour as RGB555, blue-green-red or blue-green-red-0.
uint32_t TextPixel(const Plane* p, uint32_t index) {
  const uint32_t rgb = ScreenPalette[index & 255] & 0xFFFFFF;
  switch (p->bpp) {
    case 8: return index & 255;
    case 16: return RgbToRgb555(rgb);
    case 24: case 32: return rgb;
    default: return NearestTableEntry(p, rgb);
  }
}

void StorePixel(Plane* p, int32_t x, int32_t y, uint32_t value) {
  uint8_t* row = p->Row(y);
  switch (p->bpp) {
    case 1: {
      const auto bit = uint8_t(0x80 >> (x & 7));
      row[x >> 3] = uint8_t((row[x >> 3] & ~bit) | ((value & 1) ? bit : 0));
      break;
    }
    case 4: {
      // Even columns use the upper half of the byte: x = 4 and x = 5 share byte 2, with x = 5 in
      // the lower half.
      const int shift = (x & 1) ? 0 : 4;
      row[x >> 1] = uint8_t((row[x >> 1] & ~(15 << shift)) | ((value & 15) << shift));
      break;
    }
    case 8: row[x] = uint8_t(value); break;
    case 16: std::memcpy(row + 2 * x, &value, 2); break;
    // Exactly three bytes are copied, so the next pixel, or whatever follows the row, stays
    // untouched.
    case 24: std::memcpy(row + 3 * x, &value, 3); break;
    case 32: std::memcpy(row + 4 * x, &value, 4); break;
    default: break;
  }
}

void FillPixels(Plane* p, const PlaneRect& r, uint32_t value) {
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = r.left; x < r.right; ++x) StorePixel(p, x, y, value);
  }
}

// The value must be below 256, or the index runs into the row of the next weight.
inline uint8_t Mul(uint32_t weight, uint32_t value) { return MulTable[weight * 256 + value]; }
// The two weights add up to 255, the same scale as the coverage.
inline uint8_t Mix(uint32_t f, uint32_t old, uint32_t text) { return uint8_t(Mul(255 - f, old) + Mul(f, text)); }

// Writes coverage f (1..255) of text colour t (0x00RRGGBB) at (x, y).
void StoreCoverage(Plane* p, int32_t x, int32_t y, uint32_t f, uint32_t t, bool as_alpha) {
  uint8_t* px = p->Row(y) + x * p->BytesPerPixel();
  const uint8_t tb = uint8_t(t), tg = uint8_t(t >> 8), tr = uint8_t(t >> 16);
  switch (p->bpp) {
    // An 8-bit plane receives the coverage itself; the text colour plays no part.
    case 8: *px = uint8_t(f); break;
    case 16: {
      uint16_t word = uint16_t(RgbToRgb555(t));
      if (f < 255) {
        uint16_t old;
        std::memcpy(&old, px, 2);
        word = uint16_t(Mix(f, (old >> 10) & 31, tr >> 3) << 10 | Mix(f, (old >> 5) & 31, tg >> 3) << 5 |
                        Mix(f, old & 31, tb >> 3));
      }
      std::memcpy(px, &word, 2);
      break;
    }
    case 24: case 32:
      // With as_alpha nothing is blended: the pixel is replaced by the colour and its coverage. A
      // 24-bit pixel has no spare byte, so its colour shrinks to RGB555 in two bytes and the
      // coverage takes the third.
      if (as_alpha && p->bpp == 24) {
        const auto word = uint16_t(RgbToRgb555(t));
        std::memcpy(px, &word, 2);
        px[2] = uint8_t(f);
      } else if (as_alpha) {
        px[0] = tb, px[1] = tg, px[2] = tr, px[3] = uint8_t(f);
      } else if (f >= 255) {
        // The fourth byte of a 32-bit pixel keeps its old value here and in the blend below.
        px[0] = tb, px[1] = tg, px[2] = tr;
      } else {
        px[0] = Mix(f, px[0], tb), px[1] = Mix(f, px[1], tg), px[2] = Mix(f, px[2], tr);
      }
      break;
    default: break;
  }
}

bool EnsureScratch(int64_t width, int64_t height) {
  if (g_scratch && g_scratch->width >= width && g_scratch->height >= height) return true;
  if (g_scratch) {
    // Each side keeps its largest size so far, so alternating wide and tall strings do not
    // reallocate every time: 800 x 40 followed by 200 x 100 gives 800 x 100.
    width = std::max<int64_t>(width, g_scratch->width);
    height = std::max<int64_t>(height, g_scratch->height);
  }
  if (width > INT32_MAX || height > INT32_MAX) return false;
  // The old plane goes first, so the two are never held together. If the new one cannot be made,
  // no scratch plane remains and the next call starts afresh.
  g_scratch.reset();
  g_scratch = NewPlane(int32_t(width), int32_t(height), 1);
  return g_scratch != nullptr;
}

// The coverage (0..255) of the 8 x 8 scratch block of byte column `col`
// whose top row is `row`.
uint32_t BlockCoverage(const Plane& scratch, int32_t col, int32_t row) {
  uint32_t sum = 0;
  for (int32_t k = 0; k < 7; ++k) sum += g_coverage.rows[scratch.Row(row + k)[col]];
  return sum + g_coverage.last_row[scratch.Row(row + 7)[col]];
}

struct TextJob {
  Plane* plane = nullptr;
  int32_t x = 0, y = 0;
  std::u32string text;
  int32_t slot = 0;
  uint32_t colour = 0;
  PlaneRect box{};
  TextExtent extent{};
  InkMask mask;
  const FontDesc* desc = nullptr;
};

bool PrepareJob(TextJob& job) {
  // The order matters: description and face are fetched after the slot is realized, and the mask
  // is sized by the extent that MeasureText fills in.
  if (!RealizeFont(job.slot)) return false;
  job.desc = SlotFontDesc(job.slot);
  FontFace* face = SlotFace(job.slot);
  return MeasureText(job.slot, job.text, job.box, job.extent) &&
         BuildInkMask(*face, job.text, job.extent, job.desc->flags, job.mask);
}

int DrawPlain(TextJob& job) {
  Plane* p = job.plane;
  // The lowest byte of the colour word is the palette index of the ink, the next byte that of the
  // background.
  const uint32_t ink = TextPixel(p, job.colour & 255), background = TextPixel(p, (job.colour >> 8) & 255);
  const bool opaque = job.colour & kTextOpaqueBit;
  const PlaneRect area{job.x, job.y, ClampToInt(int64_t{job.x} + job.box.right - job.box.left),
                       ClampToInt(int64_t{job.y} + job.box.bottom - job.box.top)};
  // The origin is shifted so that the box, not the string's start, lands at (x, y). If turned text
  // reaches 20 pixels left of its start, box.left is -20 and x = 100 puts the start at 120.
  PaintMask(job.mask, int64_t{job.x} - job.box.left, int64_t{job.y} - job.box.top, area, job.desc->escapement,
            Bounds(p), [&](int32_t px, int32_t py, bool is_ink) {
              if (is_ink || opaque) StorePixel(p, px, py, is_ink ? ink : background);
            });
  return 1;
}

int DrawAntiAliased(TextJob& job) {
  Plane* p = job.plane;
  const int64_t box_width = int64_t{job.box.right} - job.box.left;
  const int64_t box_height = int64_t{job.box.bottom} - job.box.top;
  // The width is rounded up to whole bytes with one byte to spare: a box 50 wide gives 56 + 8 = 64
  // columns. The area below leaves the spare byte out again and covers 64 / 8 - 1 = 7 pixels.
  const int64_t width = ((box_width + 7) & ~int64_t{7}) + 8, height = box_height + 8;
  if (!EnsureScratch(width, height)) return 0;
  Plane& scratch = *g_scratch;
  // The whole plane is cleared, since it may be larger than this string needs and still holds the
  // previous one.
  std::memset(scratch.pixels, 0, scratch.ImageBytes());
  if (job.desc->escapement == 0 && job.mask.pitch > 0) {
    // The box is the unturned extent at the origin: the mask is the image.
    for (int32_t row = 0; row < job.mask.height; ++row) {
      std::memcpy(scratch.Row(row), job.mask.bits.data() + size_t(row) * size_t(job.mask.pitch),
                  size_t(job.mask.pitch));
    }
  } else {
    // Subtracting the box's corner moves the turned text to the scratch plane's top left, where
    // the block loop expects it.
    PaintMask(job.mask, -int64_t{job.box.left}, -int64_t{job.box.top},
              {0, 0, ClampToInt(box_width), ClampToInt(box_height)}, job.desc->escapement, Bounds(&scratch),
              [&](int32_t px, int32_t py, bool is_ink) {
                if (is_ink) StorePixel(&scratch, px, py, 1);
              });
  }
  PlaneRect area{job.x, job.y, ClampToInt(job.x + width / 8 - 1), ClampToInt(job.y + height / 8 - 1)};
  area = Intersect(Intersect(area, p->clip), Bounds(p));
  // Text that is clipped away entirely gives 0 on this path, before any background is filled.
  if (IsEmpty(area)) return 0;
  if (job.colour & kTextOpaqueBit) {
    const uint32_t background = TextPixel(p, (job.colour >> 8) & 255);
    if (p->bpp >= 8) {
      FillRectPixels(p, area.left, area.top, area.right - area.left, area.bottom - area.top, background);
    } else {
      FillPixels(p, area, background);  // 1- and 4-bit planes: the nearest table entry
    }
  }
  // StoreCoverage handles 8 bits per pixel and up, so shallower planes get at most the background
  // and still report 1.
  if (p->bpp < 8) return 1;
  const uint32_t text_rgb = ScreenPalette[job.colour & 255] & 0xFFFFFF;
  const bool as_alpha = job.colour & kTextAlphaBit;
  for (int32_t py = area.top; py < area.bottom; ++py) {
    // Blocks are counted from the text position, not from the clipped area. When three pixels are
    // cut off at the left, reading starts at byte column 3 and the rest stays in place.
    const int32_t row = 8 * (py - job.y);
    for (int32_t px = area.left; px < area.right; ++px) {
      const uint32_t f = BlockCoverage(scratch, px - job.x, row);
      // Pixels without coverage are skipped, so they keep the background or the old picture, with
      // as_alpha too.
      if (f > 0) StoreCoverage(p, px, py, f, text_rgb, as_alpha);
    }
  }
  return 1;
}

}  // namespace

int DrawPlaneText(Plane* plane, int32_t x, int32_t y, std::string_view sjis, int32_t slot, uint32_t colour) {
  if (!plane || slot < 0 || slot >= kFontSlotCount) return 0;
  TextJob job;
  job.plane = plane;
  job.x = x;
  job.y = y;
  // Decoded to one element per code point, because measuring and mask building both go character
  // by character.
  job.text = DecodeUtf8(SjisToUtf8(sjis));
  job.slot = slot;
  job.colour = colour;
  if (!PrepareJob(job)) return 0;
  return (job.desc->flags & kFontAntiAliased) ? DrawAntiAliased(job) : DrawPlain(job);
}

const CoverageTables& Coverage() { return g_coverage; }

void FreeTextScratch() { g_scratch.reset(); }

void TextScratchSize(int32_t& width, int32_t& height) {
  width = g_scratch ? g_scratch->width : 0;
  height = g_scratch ? g_scratch->height : 0;
}

}  // namespace qelm
