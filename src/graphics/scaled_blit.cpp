/*
 * Draws a stretched, mirrored, masked or blended copy of one plane rectangle onto another.
 * PrepareBlit validates the request and puts the edges in order, then each axis is clipped on its
 * own against the source bounds and the destination clip. The surviving walk is turned into tables
 * of column offsets and row steps, and a kernel chosen by blend row and pixel sizes runs over
 * them. ScaledBlit returns 0 for a refused or fully clipped request, but 1 when only the final
 * trimming leaves nothing or the kernel cell is empty.
 */
#include <algorithm>
#include <vector>

#include "graphics/blit.h"
#include "graphics/kernels/kernel_tables.h"

namespace qelm {

namespace {

using Wide = KernelWide;
__extension__ typedef unsigned __int128 UWide;

bool DepthServed(const Plane* p) { return p->bpp >= 8 && p->bpp <= 32 && p->bpp % 8 == 0; }

// A reversed edge pair toggles the mirror flag instead of setting it, so reversing both source and
// destination on one axis cancels out.
BlitRect Normalised(const PlaneRect* r, const Plane& p, bool& mirror_x, bool& mirror_y) {
  BlitRect b = r ? BlitRect{r->left, r->top, r->right, r->bottom} : BlitRect{0, 0, p.width, p.height};
  if (b.left > b.right) std::swap(b.left, b.right), mirror_x = !mirror_x;
  if (b.top > b.bottom) std::swap(b.top, b.bottom), mirror_y = !mirror_y;
  return b;
}

// One axis of the scaled blit: source edges s0 < s1, destination edges
// d0 < d1, 32.32 step and the phase of the first sample.
struct Axis {
  int64_t s0, s1, d0, d1;
  uint64_t step;
  uint32_t phase = 0;
  bool mirrored;
};

// Destination pixels covering k source pixels: floor(k x D / S).
int64_t Covered(int64_t k, int64_t src_len, int64_t dst_len) {
  // The wide product keeps k x D from overflowing before the division: 3 source pixels of 10 drawn
  // over 20 cover 6.
  return static_cast<int64_t>(Wide{k} * dst_len / src_len);
}

// Skips k destination pixels at the start of the walk. With step 1.5, phase 0 and k = 3 the
// position is 4.5: s0 moves by 4 and the phase keeps the half.
void AdvanceStart(Axis& a, int64_t k) {
  UWide t = UWide{static_cast<uint64_t>(k)} * a.step + a.phase;
  a.phase = static_cast<uint32_t>(t);
  a.s0 += static_cast<int64_t>(t >> 32);
}
// Drops k destination pixels at the end of the walk. The phase belongs to the first sample, so it
// stays untouched.
void PullFar(Axis& a, int64_t k) {
  a.s1 -= static_cast<int64_t>((UWide{static_cast<uint64_t>(k)} * a.step) >> 32);
}

void ClipAxis(Axis& a, int64_t b0, int64_t b1, int64_t c0, int64_t c1, int64_t src_len,
              int64_t dst_len) {
  // When mirrored, the low source edge lies at the high destination edge, so every cut moves the
  // opposite end. Example for 10 pixels drawn over 15 with s0 = -3 and b0 = 0: q = 4, d0 moves by
  // 4, and the phase becomes the fraction of 4 x 2/3, about 0.67. Since s0 snaps to b0 with that
  // fraction kept, the walk can run slightly ahead, which KeepSamplesInside corrects later.
  if (a.s0 < b0) {
    int64_t q = Covered(b0 - a.s0, src_len, dst_len);
    (a.mirrored ? a.d1 : a.d0) += a.mirrored ? -q : q;
    a.phase = static_cast<uint32_t>(static_cast<uint64_t>(q) * static_cast<uint32_t>(a.step));
    a.s0 = b0;
  }
  if (a.d0 < c0) {
    int64_t k = c0 - a.d0;
    a.d0 = c0;
    if (!a.mirrored) AdvanceStart(a, k); else PullFar(a, k);
  }
  if (a.s1 > b1) {
    int64_t q = Covered(a.s1 - b1, src_len, dst_len);
    (a.mirrored ? a.d0 : a.d1) += a.mirrored ? q : -q;
    a.s1 = b1;
  }
  if (a.d1 > c1) {
    int64_t k = a.d1 - c1;
    a.d1 = c1;
    if (!a.mirrored) PullFar(a, k); else AdvanceStart(a, k);
  }
}

// Shortens the walk so that no sample reaches the source's high bound b1:
// the stepping can place the last samples of a clipped walk up to one
// source pixel beyond it.
void KeepSamplesInside(Axis& a, int64_t b1) {
  int64_t n = a.d1 - a.d0;
  if (a.s0 >= b1) {
    n = 0;
  } else {
    // First j with phase + j x step >= (b1 - s0) x 2^32.
    UWide need = (UWide{static_cast<uint64_t>(b1 - a.s0)} << 32) - a.phase;
    // Rounded up, this is the number of samples that fit: with s0 = 8, b1 = 10, phase 0 and step
    // 0.75 it is 3, at 8, 8.75 and 9.5.
    UWide first_out = (need + a.step - 1) / a.step;
    if (first_out < UWide{static_cast<uint64_t>(n)}) n = static_cast<int64_t>(first_out);
  }
  // The walk starts at d1 when mirrored, so the pixels given up are at d0.
  if (a.mirrored) a.d0 = a.d1 - n; else a.d1 = a.d0 + n;
}

// Switched by UseUnitAxes. When off, unscaled axes go through the general stepping, which yields
// the same tables.
bool unit_axes = true;

// A step of exactly one source pixel: the axis is unscaled, its tables run
// evenly and need no stepping.
constexpr uint64_t kUnitStep = uint64_t{1} << 32;
bool Unscaled(const Axis& a) { return unit_axes && a.step == kUnitStep; }

std::vector<int32_t> ColumnOffsets(const Axis& a, int32_t w, int32_t bytes) {
  std::vector<int32_t> out(static_cast<size_t>(w));
  if (Unscaled(a)) {
    for (int32_t j = 0; j < w; ++j) out[static_cast<size_t>(j)] = j * bytes;
    return out;
  }
  uint64_t c = 0;
  uint32_t f = a.phase;
  uint32_t frac = static_cast<uint32_t>(a.step);
  uint64_t whole = a.step >> 32;
  for (int32_t j = 0; j < w; ++j) {
    out[static_cast<size_t>(j)] = static_cast<int32_t>(c * static_cast<uint64_t>(bytes));
    uint32_t nf = f + frac;
    // A wrapped 32-bit sum is smaller than before, which signals a carry into the whole part. Step
    // 1.5 from phase 0 visits columns 0, 1, 3, 4, or offsets 0, 3, 9, 12 at 3 bytes per pixel.
    c += whole + (nf < f ? 1 : 0);
    f = nf;
  }
  return out;
}

std::vector<ptrdiff_t> RowSteps(const Axis& a, int32_t h, int32_t pitch) {
  // The step after the last row is never used to read; keep it 0.
  std::vector<ptrdiff_t> out(static_cast<size_t>(h));
  if (Unscaled(a)) {
    // Needs at least one row, since end() - 1 is taken; ScaledBlit returns before this when no
    // rows remain.
    std::fill(out.begin(), out.end() - 1, -ptrdiff_t{pitch});
    return out;
  }
  uint32_t g = a.phase;
  uint32_t frac = static_cast<uint32_t>(a.step);
  int64_t whole = static_cast<int64_t>(a.step >> 32);
  for (int32_t i = 0; i < h; ++i) {
    uint32_t ng = g + frac;
    int64_t n = whole + (ng < g ? 1 : 0);
    g = ng;
    // Steps are negative because rows are stored bottom-up. When enlarging, n can be 0, which
    // repeats the same source row.
    out[static_cast<size_t>(i)] = i + 1 < h ? static_cast<ptrdiff_t>(n * -int64_t{pitch}) : 0;
  }
  return out;
}

// Both lengths are positive here and come from 32-bit edges, so the step is at least 1 and
// KeepSamplesInside can divide by it.
uint64_t StepOf(int64_t src_len, int64_t dst_len) {
  return static_cast<uint64_t>((UWide{static_cast<uint64_t>(src_len)} << 32) /
                               static_cast<uint64_t>(dst_len));
}

}  // namespace

void UseUnitAxes(bool on) { unit_axes = on; }

bool PrepareBlit(const Plane* dst, const PlaneRect* dst_rect, const Plane* src,
                 const PlaneRect* src_rect, const Plane* mask, const BlendParam* blend,
                 BlitSetup& out) {
  if (!dst || !src) return false;
  if (blend && blend->mode >= kBlendModeCount) return false;
  if (!DepthServed(dst) || !DepthServed(src)) return false;
  out.mirror_x = out.mirror_y = false;
  out.dst = Normalised(dst_rect, *dst, out.mirror_x, out.mirror_y);
  out.src = Normalised(src_rect, *src, out.mirror_x, out.mirror_y);
  if (out.dst.Empty() || out.src.Empty()) return false;
  out.bounds = {0, 0, src->width, src->height};
  if (mask) {
    // The mask is addressed with source coordinates, so only the area common to both may be
    // sampled.
    out.bounds.right = std::min<int64_t>(out.bounds.right, mask->width);
    out.bounds.bottom = std::min<int64_t>(out.bounds.bottom, mask->height);
  }
  if (out.bounds.Empty()) return false;
  if (blend) out.blend = *blend; else out.blend = BlendParam{};
  return true;
}

int ScaledBlit(Plane* dst, const PlaneRect* dst_rect, Plane* src, const PlaneRect* src_rect,
               Plane* mask, const BlendParam* blend) {
  BlitSetup g;
  if (!PrepareBlit(dst, dst_rect, src, src_rect, mask, blend, g)) return 0;
  const BlitRect& dr = g.dst;
  const BlitRect& sr = g.src;
  Axis h{sr.left, sr.right, dr.left, dr.right, StepOf(sr.Width(), dr.Width()), 0, g.mirror_x};
  Axis v{sr.top, sr.bottom, dr.top, dr.bottom, StepOf(sr.Height(), dr.Height()), 0, g.mirror_y};
  // The lengths are those of the unclipped rectangles, so clipping does not change the scale.
  ClipAxis(v, g.bounds.top, g.bounds.bottom, dst->clip.top, dst->clip.bottom, sr.Height(), dr.Height());
  if (v.d0 >= v.d1) return 0;
  ClipAxis(h, g.bounds.left, g.bounds.right, dst->clip.left, dst->clip.right, sr.Width(), dr.Width());
  if (h.d0 >= h.d1) return 0;

  BlendResolution res = ResolveBlendMode(g.blend, mask != nullptr);
  if (res.refused) return 0;
  bool use_mask = res.mask_table;
  if (use_mask ? !MaskKernelRowBuilt(res.row) : !KernelRowBuilt(res.row)) return 0;
  // Shared state, set before the kernel runs; a mode without a table leaves the previous one in
  // place.
  if (res.lut) ScaledCurrentBlendLut = res.lut;

  KeepSamplesInside(v, g.bounds.bottom);
  KeepSamplesInside(h, g.bounds.right);
  if (v.d0 >= v.d1 || h.d0 >= h.d1) return 1;

  const int32_t sb = src->BytesPerPixel(), db = dst->BytesPerPixel();
  const int cell = KernelCell(sb, db);
  // The mask table begins at blend row 7, hence the shifted index.
  ScaledKernel kernel = use_mask ? ScaledMaskKernelTable[size_t((res.row - 7) * kCellsPerRow + cell)]
                                 : ScaledKernelTable[size_t(res.row * kCellsPerRow + cell)];
  if (!kernel) return 1;

  const int32_t w = static_cast<int32_t>(h.d1 - h.d0), ht = static_cast<int32_t>(v.d1 - v.d0);
  const int32_t x0 = static_cast<int32_t>(h.mirrored ? h.d1 - 1 : h.d0);
  const int32_t y0 = static_cast<int32_t>(v.mirrored ? v.d1 - 1 : v.d0);
  const ptrdiff_t pitch = dst->pitch, run = ptrdiff_t{w} * db;
  ScaledKernelArgs a{};
  a.dst = RawPixelAddress(dst, x0, y0);
  a.dst_step = h.mirrored ? -db : db;
  // After w pixels the pointer is one run away from the row's start; the skip undoes that and
  // moves one row. With pitch 400 and run 300 the plain case is -700, and mirroring on both axes
  // gives +700.
  a.dst_row_skip = v.mirrored ? (h.mirrored ? pitch + run : pitch - run)
                              : (h.mirrored ? run - pitch : -(pitch + run));
  a.src = RawPixelAddress(src, static_cast<int32_t>(h.s0), static_cast<int32_t>(v.s0));
  // The arguments hold raw pointers into these vectors, so they must stay alive and unresized
  // until the kernel returns.
  std::vector<int32_t> columns = ColumnOffsets(h, w, sb);
  std::vector<ptrdiff_t> rows = RowSteps(v, ht, src->pitch);
  a.columns = columns.data();
  a.row_steps = rows.data();
  a.unit_columns = Unscaled(h);
  a.even_rows = Unscaled(v);
  a.width = w;
  a.height = ht;
  a.blend = &g.blend;
  a.dst_palette = dst->Palette();
  a.src_palette = src->Palette();
  std::vector<int32_t> mask_columns;
  std::vector<ptrdiff_t> mask_rows;
  if (use_mask) {
    // Built from the same axes as the source tables, but with the mask's own pixel size and pitch,
    // so both walks stay on the same pixel.
    mask_columns = ColumnOffsets(h, w, mask->bpp / 8 > 0 ? mask->bpp / 8 : 1);
    mask_rows = RowSteps(v, ht, mask->pitch);
    a.mask = RawPixelAddress(mask, static_cast<int32_t>(h.s0), static_cast<int32_t>(v.s0));
    a.mask_columns = mask_columns.data();
    a.mask_row_steps = mask_rows.data();
  }
  kernel(a);
  return 1;
}

}  // namespace qelm
