// The front end of gcopy: the class of each blend mode, the table of depth
// pairs that have a fast routine, and the call of that routine or of the
// general scaled blit. Also the gcopy and gfill builtins.
#include <algorithm>
#include <climits>

#include "graphics/blit.h"
#include "graphics/color.h"
#include "graphics/copy_blit.h"
#include "graphics/graphics_families.h"
#include "graphics/plane_table.h"
#include "vm/builtins.h"

namespace qelm {

namespace {

// Blend mode to class; 8 has no fast routine. Modes 7 and 12 with a mask
// plane take class 9, mode 11 class 10.
constexpr uint8_t kModeClass[kBlendModeCount] = {0, 1, 1, 2, 2, 2, 2, 3, 4, 5, 8, 6, 6, 7, 7, 7, 7, 7,
                                                 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};

// Bit f of a class's entry: format cell f = 4 x (source bytes - 1) +
// (destination bytes - 1) has a fast routine.
constexpr uint16_t Cells(std::initializer_list<int> cells) {
  uint16_t bits = 0;
  for (int c : cells) bits = uint16_t(bits | 1u << c);
  return bits;
}
constexpr uint16_t kFastCells[11] = {
    Cells({0, 5, 10, 11, 14, 15}),        // 0 copy
    Cells({0, 2, 3, 5, 10, 11, 14, 15}),  // 1 colour keys
    Cells({2, 3, 5, 10, 11, 14, 15}),     // 2 constant alpha and tint
    Cells({9, 14}),                       // 3 source alpha
    Cells({6, 11, 15}),                   // 4 destination alpha
    Cells({10, 15}),                      // 5 both alphas
    Cells({9, 14, 15}),                   // 6 alpha window and threshold
    Cells({2, 3, 5, 10, 11, 14, 15}),     // 7 arithmetic
    0,                                    // 8 none
    Cells({5, 10, 14}),                   // 9 source alpha and threshold by mask
    Cells({0, 5, 10, 15}),                // 10 alpha window by mask
};

int ModeClass(int mode, bool has_mask) {
  if (has_mask && (mode == 7 || mode == 12)) return 9;
  if (has_mask && mode == 11) return 10;
  return kModeClass[mode];
}

// A colour in a plane's format: the index for 8-bit planes, else 0x00RRGGBB.
uint32_t ColorFor(uint32_t color, const Plane* p) {
  return p->bpp == 8 ? ColorToIndex(color) & 255 : ColorToRgb(color);
}

// The fast routine of the mode.
int RunFast(const BlendParam& bp, Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy,
            int32_t w, int32_t h, Plane* mask) {
  const uint32_t a = bp.alpha, n = bp.amount;
  switch (bp.mode) {
    case 0: return PlainCopyBlit(dst, x, y, w, h, src, sx, sy, kRasterSourceCopy);
    case 1: return SrcKeyBlit(dst, x, y, w, h, src, sx, sy, ColorFor(bp.key, src));
    case 2: return DstKeyBlit(dst, x, y, w, h, src, sx, sy, ColorFor(bp.key, dst));
    case 3: return ConstAlphaBlit(dst, x, y, src, sx, sy, w, h, a, kNoKey);
    case 4: return ConstAlphaBlit(dst, x, y, src, sx, sy, w, h, a, ColorFor(bp.key, src));
    case 5: return TintBlit(dst, x, y, src, sx, sy, w, h, a, ColorToRgb(bp.color), kNoKey);
    case 6: return TintBlit(dst, x, y, src, sx, sy, w, h, a, ColorToRgb(bp.color), ColorFor(bp.key, src));
    case 7:
      if (mask) return MaskAlphaBlit(dst, x, y, src, sx, sy, w, h, mask, a);
      return PixelAlphaBlit(dst, x, y, src, sx, sy, w, h, 1, a);
    case 8: return PixelAlphaBlit(dst, x, y, src, sx, sy, w, h, 2, a);
    case 9: return PixelAlphaBlit(dst, x, y, src, sx, sy, w, h, 3, a);
    case 11:
      if (mask) return MaskAlphaWindowBlit(dst, x, y, src, sx, sy, w, h, mask, a, n);
      return AlphaWindowBlit(dst, x, y, src, sx, sy, w, h, a, n);
    case 12:
      if (mask) return MaskThresholdBlit(dst, x, y, src, sx, sy, w, h, mask, a, n);
      return ThresholdBlit(dst, x, y, src, sx, sy, w, h, a, n);
    default: return ArithBlit(dst, x, y, src, sx, sy, w, h, bp.mode - 13, a);
  }
}

}  // namespace

bool CopyBlitIsFast(int mode, bool has_mask, int src_bytes, int dst_bytes) {
  if (mode < 0 || mode >= kBlendModeCount || src_bytes < 1 || src_bytes > 4 || dst_bytes < 1 || dst_bytes > 4) {
    return false;
  }
  int cell = 4 * (src_bytes - 1) + (dst_bytes - 1);
  return (kFastCells[ModeClass(mode, has_mask)] >> cell & 1) != 0;
}

int CopyBlit(uint32_t dst_n, int32_t x, int32_t y, uint32_t src_n, const PlaneRect* src_rect,
             const BlendParam* blend) {
  return CopyPlaneBlit(GetPlane(dst_n), x, y, GetPlane(src_n), GetAttachedPlane(src_n), src_rect, blend);
}

int CopyPlaneBlit(Plane* dst, int32_t x, int32_t y, Plane* src, Plane* mask, const PlaneRect* src_rect,
                  const BlendParam* blend) {
  BlendParam bp{};
  if (blend) bp = *blend;
  if (bp.mode >= kBlendModeCount) return 0;
  if (!dst || !src || dst->bpp < 8 || src->bpp < 8) return 0;
  PlaneRect whole{0, 0, src->width, src->height};
  const PlaneRect& r = src_rect ? *src_rect : whole;
  // A source rectangle given right to left or bottom to top is empty on both
  // routes; a size beyond 32 bits is cut where no plane reaches.
  int64_t w = int64_t{r.right} - r.left, h = int64_t{r.bottom} - r.top;
  if (w <= 0 || h <= 0) return 0;
  w = std::min<int64_t>({w, int64_t{INT32_MAX} - x, int64_t{INT32_MAX} - r.left});
  h = std::min<int64_t>({h, int64_t{INT32_MAX} - y, int64_t{INT32_MAX} - r.top});
  if (w <= 0 || h <= 0) return 0;
  const int32_t cw = int32_t(w), ch = int32_t(h);
  bool fast = CopyBlitIsFast(bp.mode, mask != nullptr, src->bpp / 8, dst->bpp / 8);
  if (!fast || (ColorMappingOn() && dst->bpp == 8)) {
    PlaneRect dr{x, y, x + cw, y + ch}, sr{r.left, r.top, r.left + cw, r.top + ch};
    return ScaledBlit(dst, &dr, src, &sr, mask, &bp);
  }
  return RunFast(bp, dst, x, y, src, r.left, r.top, cw, ch, mask);
}

namespace {

bool ReadRect(ScriptAddr addr, PlaneRect& out) { return Mem().ReadRaw(addr, &out, sizeof out); }

uint32_t BuiltinGCopy(const BuiltinArgs& a) {
  PlaneRect rect;
  if (a.U(4) && !ReadRect(a.U(4), rect)) return 0;
  BlendParam blend;
  if (!ReadBlendParam(a.U(5), blend)) return 0;
  return static_cast<uint32_t>(
      CopyBlit(a.U(0), a.I(1), a.I(2), a.U(3), a.U(4) ? &rect : nullptr, a.U(5) ? &blend : nullptr));
}

uint32_t BuiltinGFill(const BuiltinArgs& a) {
  PlaneRect rect;
  if (a.U(1) && !ReadRect(a.U(1), rect)) return 0;
  return static_cast<uint32_t>(FillPlaneRect(a.U(0), a.U(1) ? &rect : nullptr, a.U(2)));
}

}  // namespace

void InstallCopyBuiltins() {
  SetBuiltinHandler(39, BuiltinGCopy);
  SetBuiltinHandler(41, BuiltinGFill);
}

}  // namespace qelm
