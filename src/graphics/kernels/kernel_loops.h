// The walks of the two kernel families over a row operation Row<S, D>
// (source and destination bytes per pixel). A scaled kernel reads its
// source through the dispatcher's column offsets and row steps; a rotated
// kernel carries a 16.16 source position and draws only samples inside the
// source clip.
#pragma once

#include <algorithm>
#include <concepts>
#include <type_traits>

#include "graphics/kernels/gathered_rows.h"
#include "graphics/kernels/kernel_tables.h"
#include "graphics/kernels/rows_copy_key.h"
#include "graphics/kernels/span_index_reversed.h"

namespace qelm::kernels {

// A row that can also process a whole forward run of equal-depth pixels.
template <class R>
concept HasSpan = requires(const typename R::State& st, uint8_t* d, const uint8_t* s) {
  R::Span(st, d, s, int32_t{1});
};

// ... and a whole mirrored run (the destination walking left).
template <class R>
concept HasReverseSpan = requires(const typename R::State& st, uint8_t* d, const uint8_t* s) {
  R::ReverseSpan(st, d, s, int32_t{1});
};

// ... and a whole rectangle of such runs, rows at fixed steps
// (RectSpan: false where it leaves the rows to Span).
template <class R>
concept HasRectSpan = requires(const typename R::State& st, uint8_t* d, const uint8_t* s) {
  { R::RectSpan(st, d, ptrdiff_t{1}, s, ptrdiff_t{1}, int32_t{1}, int32_t{1}) } -> std::same_as<bool>;
};

// A mask row that can also process a whole forward run of equal-depth
// pixels with a run of mask bytes.
template <class R>
concept HasMaskSpan = requires(const typename R::State& st, uint8_t* d, const uint8_t* s) {
  R::Span(st, d, s, s, int32_t{1});
};

// The whole-run form a walk (with or without a mask) can gather rows for.
template <class R, bool Masked>
concept HasRowSpan = (Masked && HasMaskSpan<R>) || (!Masked && HasSpan<R>);

// True when the source columns are consecutive pixels and the destination
// walks by `step` (its bytes per pixel, or minus them).
template <int S>
bool IsUnitRun(const ScaledKernelArgs& a, ptrdiff_t step) {
  if (a.dst_step != step) return false;
  if (a.unit_columns) return true;
  for (int32_t j = 0; j < a.width; ++j)
    if (a.columns[j] != j * S) return false;
  return true;
}

// Calls f(destination row, source row, mask row or null) for each row of a
// unit-run walk (width x D destination bytes, width x S source bytes and
// width mask bytes a row), forward through memory where that gives the
// same bytes (ForEachRowForward).
template <class F>
void ForEachUnitRow(const ScaledKernelArgs& a, int S, int D, F f) {
  ForEachRowForward(a, ColumnReach{0, ptrdiff_t{a.width} * S}, ColumnReach{0, a.width}, D, f);
}

// The rows of a mirrored unit-run walk from an 8-bit source through the
// span of R, in the order ForEachUnitRow takes them; a row whose
// destination meets its source keeps the pixel walk, whose order lets
// each pixel see the ones written before it.
template <class R, int D>
void MirroredIndexRows(const ScaledKernelArgs& a, const typename R::State& st) {
  const ptrdiff_t span = ptrdiff_t{D} * (a.width - 1);  // from a row's leftmost pixel to its first written
  ScaledKernelArgs leftmost = a;
  leftmost.dst = a.dst - span;
  ForEachUnitRow(leftmost, 1, D, [&](uint8_t* left, const uint8_t* row, const uint8_t*) {
    uint8_t* d = left + span;
    if (ReversedRunOverlaps(d, row, a.width, 1, D)) {
      for (int32_t j = 0; j < a.width; ++j) R::Pixel(st, d - ptrdiff_t{D} * j, row + j);
    } else {
      ReversedIndexRun<D>(d, row, a.width,
                          [&](uint8_t* first, const uint8_t* indices, int32_t k) { R::Span(st, first, indices, k); });
    }
  });
}

// The rows of a unit-run walk through R::RectSpan, in the order
// ForEachUnitRow takes them, where the source rows step evenly; false
// where they are left to the row walk.
template <class R, int S, int D>
bool UnitRowsAsRect(const ScaledKernelArgs& a, const typename R::State& st) {
  const ptrdiff_t sp = a.height > 1 ? a.row_steps[0] : 0;
  for (int32_t i = 1; i + 1 < a.height && !a.even_rows; ++i)
    if (a.row_steps[i] != sp) return false;
  const ptrdiff_t dp = a.dst_step * a.width + a.dst_row_skip;
  const RowWalkStart w = ForwardRowStart(a, ColumnReach{0, ptrdiff_t{a.width} * S}, ColumnReach{0, a.width}, D);
  return w.from_last ? R::RectSpan(st, w.d, -dp, w.s, -sp, a.width, a.height)
                     : R::RectSpan(st, w.d, dp, w.s, sp, a.width, a.height);
}

template <template <int, int> class Row, int S, int D>
void ScaledWalk(const ScaledKernelArgs& a) {
  using R = Row<S, D>;
  const typename R::State st =
      R::Prepare(RowCall{a.blend, a.dst_palette, a.src_palette, ScaledCurrentBlendLut});
  uint8_t* d = a.dst;
  const uint8_t* row = a.src;
  if constexpr (HasSpan<R>) {
    if (IsUnitRun<S>(a, D)) {
      if constexpr (HasRectSpan<R>) {
        if (UnitRowsAsRect<R, S, D>(a, st)) return;
      }
      ForEachUnitRow(a, S, D, [&](uint8_t* dr, const uint8_t* sr, const uint8_t*) { R::Span(st, dr, sr, a.width); });
      return;
    }
  }
  if constexpr (HasReverseSpan<R>) {
    if (IsUnitRun<S>(a, -D)) {
      for (int32_t i = 0; i < a.height; ++i) {
        R::ReverseSpan(st, d, row, a.width);
        d += a.dst_step * a.width + a.dst_row_skip;
        row += a.row_steps[i];
      }
      return;
    }
  }
  if constexpr (HasSpan<R> && S == 1) {
    if (IsUnitRun<S>(a, -D)) {
      MirroredIndexRows<R, D>(a, st);
      return;
    }
  }
  if constexpr (HasSpan<R>) {
    if (GatheredRowsOn() && (a.dst_step == D || a.dst_step == -D)) {
      GatheredScaledWalk<R, S, D, false>(a, st, [&](uint8_t* dr, const uint8_t* sr, const uint8_t*) {
        for (int32_t j = 0; j < a.width; ++j, dr += a.dst_step) R::Pixel(st, dr, sr + a.columns[j]);
      });
      return;
    }
  }
  // The walk direction as a constant lets the compiler keep the inner loop tight.
  auto walk = [&](auto step) {
    for (int32_t i = 0; i < a.height; ++i) {
      for (int32_t j = 0; j < a.width; ++j) {
        R::Pixel(st, d, row + a.columns[j]);
        d += step;
      }
      d += a.dst_row_skip;
      row += a.row_steps[i];
    }
  };
  if (a.dst_step == D) {
    walk(std::integral_constant<ptrdiff_t, D>{});
  } else if (a.dst_step == -D) {
    walk(std::integral_constant<ptrdiff_t, -D>{});
  } else {
    walk(a.dst_step);
  }
}

inline bool IsUnitMaskRun(const ScaledKernelArgs& a) {
  for (int32_t j = 0; j < a.width; ++j)
    if (a.mask_columns[j] != j) return false;
  return true;
}

template <template <int, int> class Row, int S, int D>
void ScaledMaskWalk(const ScaledKernelArgs& a) {
  using R = Row<S, D>;
  const typename R::State st =
      R::Prepare(RowCall{a.blend, a.dst_palette, a.src_palette, ScaledCurrentBlendLut});
  uint8_t* d = a.dst;
  const uint8_t* row = a.src;
  const uint8_t* mask = a.mask;
  if constexpr (HasMaskSpan<R>) {
    if (IsUnitRun<S>(a, D) && IsUnitMaskRun(a)) {
      ForEachUnitRow(a, S, D, [&](uint8_t* dr, const uint8_t* sr, const uint8_t* mr) { R::Span(st, dr, sr, mr, a.width); });
      return;
    }
    if (GatheredRowsOn() && (a.dst_step == D || a.dst_step == -D)) {
      GatheredScaledWalk<R, S, D, true>(a, st, [&](uint8_t* dr, const uint8_t* sr, const uint8_t* mr) {
        for (int32_t j = 0; j < a.width; ++j, dr += a.dst_step) R::Pixel(st, dr, sr + a.columns[j], mr[a.mask_columns[j]]);
      });
      return;
    }
  }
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

// floor(a / b) for b > 0.
inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The columns [first, last) of a row whose coordinate c0 + j x d, taken
// >> 16, lies in [lo, hi): the samples the inside test would accept.
inline void InsideSpan(int64_t c0, int64_t d, int64_t lo, int64_t hi, int64_t& first, int64_t& last) {
  const int64_t clo = lo * 65536, chi = hi * 65536;
  if (d == 0) {
    if (c0 < clo || c0 >= chi) last = first;
    return;
  }
  int64_t a, b;
  if (d > 0) {
    a = -FloorDiv(c0 - clo, d);  // ceil((clo - c0) / d)
    b = FloorDiv(chi - 1 - c0, d) + 1;
  } else {
    a = FloorDiv(c0 - chi, -d) + 1;
    b = FloorDiv(c0 - clo, -d) + 1;
  }
  first = std::max(first, a);
  last = std::min(last, b);
}

template <bool Masked, class R>
inline void RotatedPixel(const RotatedKernelArgs& a, const typename R::State& st, uint8_t* d,
                         int32_t x, int32_t y, int S) {
  const uint8_t* s = a.src->pixels + a.src->rows[static_cast<size_t>(y)] + ptrdiff_t{x} * S;
  if constexpr (Masked) {
    R::Pixel(st, d, s, *RawPixelAddress(a.mask, x, y));
  } else {
    R::Pixel(st, d, s);
  }
}

// The rotated walk in 64 bits: each row draws only the span of columns
// whose samples fall inside the source clip, found from the row's start and
// steps, so the inner loop needs no test. Rows with a whole-run form gather
// that span for it where the destination stays clear of the source clip.
template <bool Masked, class R, int S, int D>
void RotatedWalk64(const RotatedKernelArgs& a, const typename R::State& st) {
  const PlaneRect& clip = *a.src_clip;
  uint8_t* d = a.dst;
  int64_t row_u = static_cast<int64_t>(a.start_u), row_v = static_cast<int64_t>(a.start_v);
  const ptrdiff_t row_bytes = a.dst_step * a.width + a.dst_row_skip;
  bool gather = false;
  RotatedReach reach{};
  if constexpr (HasRowSpan<R, Masked>) {
    gather = GatheredRowsOn() && a.dst_step == D;
    if (gather) reach = RotatedReach::Of(a, Masked);
  }
  for (int32_t i = 0; i < a.height; ++i, d += row_bytes, row_u += a.du_dy, row_v += a.dv_dy) {
    int64_t first = 0, last = a.width;
    InsideSpan(row_u, a.du_dx, clip.left, clip.right, first, last);
    InsideSpan(row_v, a.dv_dx, clip.top, clip.bottom, first, last);
    if (first >= last) continue;
    int64_t u = row_u + first * a.du_dx, v = row_v + first * a.dv_dx;
    uint8_t* p = d + first * a.dst_step;
    if constexpr (HasRowSpan<R, Masked>) {
      if (gather && reach.Apart(p, static_cast<int32_t>(last - first), D)) {
        GatheredRotatedRun<R, S, D, Masked>(a, st, p, last - first, u, v);
        continue;
      }
    }
    for (int64_t j = first; j < last; ++j, u += a.du_dx, v += a.dv_dx, p += a.dst_step) {
      RotatedPixel<Masked, R>(a, st, p, static_cast<int32_t>(u >> 16), static_cast<int32_t>(v >> 16), S);
    }
  }
}

// The rotated walk with a test of every sample, in 128 bits, for geometry
// that reaches too far for 64 bits.
template <bool Masked, class R>
void RotatedWalkWide(const RotatedKernelArgs& a, const typename R::State& st, int S) {
  const PlaneRect& clip = *a.src_clip;
  uint8_t* d = a.dst;
  KernelWide row_u = a.start_u, row_v = a.start_v;
  for (int32_t i = 0; i < a.height; ++i) {
    KernelWide u = row_u, v = row_v;
    for (int32_t j = 0; j < a.width; ++j) {
      KernelWide x = u >> 16, y = v >> 16;
      if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom) {
        RotatedPixel<Masked, R>(a, st, d, static_cast<int32_t>(x), static_cast<int32_t>(y), S);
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
  const typename R::State st =
      R::Prepare(RowCall{a.blend, a.dst_palette, a.src_palette, RotatedCurrentBlendLut});
  if (WalkFits64(a)) {
    RotatedWalk64<Masked, R, S, D>(a, st);
  } else {
    RotatedWalkWide<Masked, R>(a, st, S);
  }
}

}  // namespace qelm::kernels
