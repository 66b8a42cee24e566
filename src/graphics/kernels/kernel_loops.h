// The walks of the two kernel families over a row operation Row<S, D>
// (source and destination bytes per pixel). A scaled kernel reads its
// source through the dispatcher's column offsets and row steps; a rotated
// kernel carries a 16.16 source position and draws only samples inside the
// source clip.
#pragma once

#include <type_traits>

#include "graphics/kernels/kernel_tables.h"
#include "graphics/kernels/rows_copy_key.h"

namespace qelm::kernels {

// A row that can also process a whole forward run of equal-depth pixels.
template <class R>
concept HasSpan = requires(const typename R::State& st, uint8_t* d, const uint8_t* s) {
  R::Span(st, d, s, int32_t{1});
};

template <int S>
bool IsUnitRun(const ScaledKernelArgs& a, int D) {
  if (S != D || a.dst_step != D) return false;
  for (int32_t j = 0; j < a.width; ++j)
    if (a.columns[j] != j * S) return false;
  return true;
}

template <template <int, int> class Row, int S, int D>
void ScaledWalk(const ScaledKernelArgs& a) {
  using R = Row<S, D>;
  const typename R::State st = R::Prepare(RowCall{a.blend, a.dst_palette, a.src_palette});
  uint8_t* d = a.dst;
  const uint8_t* row = a.src;
  if constexpr (HasSpan<R>) {
    if (IsUnitRun<S>(a, D)) {
      for (int32_t i = 0; i < a.height; ++i) {
        R::Span(st, d, row, a.width);
        d += a.dst_step * a.width + a.dst_row_skip;
        row += a.row_steps[i];
      }
      return;
    }
  }
  for (int32_t i = 0; i < a.height; ++i) {
    for (int32_t j = 0; j < a.width; ++j) {
      R::Pixel(st, d, row + a.columns[j]);
      d += a.dst_step;
    }
    d += a.dst_row_skip;
    row += a.row_steps[i];
  }
}

template <template <int, int> class Row, int S, int D>
void ScaledMaskWalk(const ScaledKernelArgs& a) {
  using R = Row<S, D>;
  const typename R::State st = R::Prepare(RowCall{a.blend, a.dst_palette, a.src_palette});
  uint8_t* d = a.dst;
  const uint8_t* row = a.src;
  const uint8_t* mask = a.mask;
  for (int32_t i = 0; i < a.height; ++i) {
    for (int32_t j = 0; j < a.width; ++j) {
      R::Pixel(st, d, row + a.columns[j], mask[a.mask_columns[j]]);
      d += a.dst_step;
    }
    d += a.dst_row_skip;
    row += a.row_steps[i];
    mask += a.mask_row_steps[i];
  }
}

// The rotated walk with coordinates of type C (64-bit, or 128-bit when the
// geometry reaches too far for 64 bits).
template <class C, bool Masked, class R>
void RotatedWalkIn(const RotatedKernelArgs& a, const typename R::State& st, int S) {
  const PlaneRect& clip = *a.src_clip;
  const Plane& src = *a.src;
  uint8_t* d = a.dst;
  C row_u = static_cast<C>(a.start_u), row_v = static_cast<C>(a.start_v);
  for (int32_t i = 0; i < a.height; ++i) {
    C u = row_u, v = row_v;
    for (int32_t j = 0; j < a.width; ++j) {
      C x = u >> 16, y = v >> 16;
      if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom) {
        int32_t xi = static_cast<int32_t>(x), yi = static_cast<int32_t>(y);
        const uint8_t* s = src.pixels + src.rows[static_cast<size_t>(yi)] + ptrdiff_t{xi} * S;
        if constexpr (Masked) {
          R::Pixel(st, d, s, *RawPixelAddress(a.mask, xi, yi));
        } else {
          R::Pixel(st, d, s);
        }
      }
      u += a.du_dx;
      v += a.dv_dx;
      d += a.dst_step;
    }
    d += a.dst_row_skip;
    row_u += a.du_dy;
    row_v += a.dv_dy;
  }
}

// True when every position of the walk stays within +/- 2^62.
inline bool WalkFits64(const RotatedKernelArgs& a) {
  auto mag = [](KernelWide v) { return v < 0 ? -v : v; };
  KernelWide limit = KernelWide{1} << 62;
  KernelWide w = a.width, h = a.height;
  return mag(a.start_u) + mag(a.du_dx) * w + mag(a.du_dy) * h < limit &&
         mag(a.start_v) + mag(a.dv_dx) * w + mag(a.dv_dy) * h < limit;
}

template <template <int, int> class Row, int S, int D, bool Masked>
void RotatedWalk(const RotatedKernelArgs& a) {
  using R = Row<S, D>;
  const typename R::State st = R::Prepare(RowCall{a.blend, a.dst_palette, a.src_palette});
  if (WalkFits64(a)) {
    RotatedWalkIn<int64_t, Masked, R>(a, st, S);
  } else {
    RotatedWalkIn<KernelWide, Masked, R>(a, st, S);
  }
}

}  // namespace qelm::kernels
