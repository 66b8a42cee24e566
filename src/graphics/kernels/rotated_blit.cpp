/*
 * Draws a picture turned about the centre of its destination rectangle, scaled and mirrored as the
 * prepared setup asks. The work runs backwards: the box covering the turned picture is clipped,
 * and each destination pixel in it is mapped to a source position by fixed-point steps with 16
 * fraction bits. The blend mode then selects one kernel from a table, which is called once with
 * the whole clipped box. A result of 0 means an early stop: setup, clipping or the blend mode left
 * nothing to run.
 */
#include <algorithm>

#include "graphics/blit.h"
#include "graphics/kernels/kernel_tables.h"
#include "graphics/lookup_tables.h"

namespace qelm {

namespace {

using Wide = KernelWide;

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

}  // namespace

int RotatedBlit(Plane* dst, const PlaneRect* dst_rect, Plane* src, const PlaneRect* src_rect,
                Plane* mask, const BlendParam* blend, int32_t angle) {
  BlitSetup g;
  if (!PrepareBlit(dst, dst_rect, src, src_rect, mask, blend, g)) return 0;
  const int64_t dst_w = g.dst.Width(), dst_h = g.dst.Height();
  const int64_t src_w = g.src.Width(), src_h = g.src.Height();
  // The angle only matters modulo 2048: unsigned arithmetic turns any script
  // value, INT_MIN included, without overflow.
  uint32_t turn = static_cast<uint32_t>(angle);
  // One mirrored axis reverses the sense of the turn, two cancel out. A turn of 100 becomes 1948
  // after the mask below.
  if (g.mirror_x != g.mirror_y) turn = 0u - turn;
  const int64_t cosv = SineTable[(turn + 512u) & 0x7FF];
  const int64_t sinv = SineTable[turn & 0x7FF];

  // The bounding box of the turned picture, centred on the destination.
  const int64_t new_w = (Abs64(cosv * dst_w) + Abs64(sinv * dst_h) + 0x8000) >> 16;
  // At a quarter turn a 100 x 50 destination gives a 50 x 100 box, starting 25 to the right of and
  // 25 above the rectangle.
  const int64_t new_h = (Abs64(sinv * dst_w) + Abs64(cosv * dst_h) + 0x8000) >> 16;
  const int64_t box_left = g.dst.left + (dst_w - new_w) / 2;
  const int64_t box_top = g.dst.top + (dst_h - new_h) / 2;
  const int64_t box_right = box_left + new_w, box_bottom = box_top + new_h;
  const int64_t cl = std::max<int64_t>(box_left, dst->clip.left);
  const int64_t ct = std::max<int64_t>(box_top, dst->clip.top);
  const int64_t cr = std::min<int64_t>(box_right, dst->clip.right);
  const int64_t cb = std::min<int64_t>(box_bottom, dst->clip.bottom);
  if (cr <= cl || cb <= ct) return 0;

  const int64_t half_w = new_w / 2, half_h = new_h / 2;
  // Offset of the first clipped column from the box centre, counted from the right edge when
  // mirrored. With a box from 10 to 60 and cl = 15 it is -20, or 19 mirrored.
  const int64_t x0 = g.mirror_x ? box_right - 1 - cl - half_w : cl - box_left - half_w;
  const int64_t y0 = g.mirror_y ? box_bottom - 1 - ct - half_h : ct - box_top - half_h;

  PlaneRect clip{static_cast<int32_t>(std::max(g.src.left, g.bounds.left)),
                 static_cast<int32_t>(std::max(g.src.top, g.bounds.top)),
                 static_cast<int32_t>(std::min(g.src.right, g.bounds.right)),
                 static_cast<int32_t>(std::min(g.src.bottom, g.bounds.bottom))};
  if (clip.right <= clip.left || clip.bottom <= clip.top) return 0;

  RotatedKernelArgs a{};
  // Multiplying in Wide before dividing keeps the fraction and gives the product room.
  a.start_u = Wide{x0 * cosv - y0 * sinv} * src_w / dst_w + (Wide{g.src.left + src_w / 2} << 16);
  a.start_v = Wide{y0 * cosv + x0 * sinv} * src_h / dst_h + (Wide{g.src.top + src_h / 2} << 16);
  a.du_dx = static_cast<int64_t>(Wide{cosv} * src_w / dst_w);
  a.dv_dx = static_cast<int64_t>(Wide{sinv} * src_h / dst_h);
  a.du_dy = -static_cast<int64_t>(Wide{sinv} * src_w / dst_w);
  a.dv_dy = static_cast<int64_t>(Wide{cosv} * src_h / dst_h);
  // The start is already mirrored, so the steps must change sign with it.
  if (g.mirror_x) a.du_dx = -a.du_dx, a.dv_dx = -a.dv_dx;
  if (g.mirror_y) a.du_dy = -a.du_dy, a.dv_dy = -a.dv_dy;

  BlendResolution res = ResolveBlendMode(g.blend, mask != nullptr);
  if (res.refused) return 0;
  if (res.mask_table ? !MaskKernelRowBuilt(res.row) : !KernelRowBuilt(res.row)) return 0;
  if (res.lut) RotatedCurrentBlendLut = res.lut;
  const int cell = KernelCell(src->BytesPerPixel(), dst->BytesPerPixel());
  // The mask table begins at row 7, hence the subtraction.
  RotatedKernel kernel = res.mask_table
                             ? RotatedMaskKernelTable[size_t((res.row - 7) * kCellsPerRow + cell)]
                             : RotatedKernelTable[size_t(res.row * kCellsPerRow + cell)];
  // An empty table entry draws nothing yet still returns 1.
  if (!kernel) return 1;

  const int32_t db = dst->BytesPerPixel();
  a.width = static_cast<int32_t>(cr - cl);
  a.height = static_cast<int32_t>(cb - ct);
  a.dst = RawPixelAddress(dst, static_cast<int32_t>(cl), static_cast<int32_t>(ct));
  a.dst_step = db;
  // Added to width steps of dst_step, this nets minus one pitch.
  a.dst_row_skip = -(ptrdiff_t{dst->pitch} + ptrdiff_t{a.width} * db);
  a.src = src;
  a.mask = res.mask_table ? mask : nullptr;
  a.src_clip = &clip;
  a.blend = &g.blend;
  a.dst_palette = dst->Palette();
  a.src_palette = src->Palette();
  kernel(a);
  return 1;
}

}  // namespace qelm
