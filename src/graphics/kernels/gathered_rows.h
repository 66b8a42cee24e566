// Scaled and rotated rows drawn through a row operation's whole-run form:
// the source pixels (and mask bytes) a destination row reads are gathered a
// chunk at a time into a scratch row, which the span then draws like an
// unscaled run. Pixels are copied whole, so keys, colour indices and alpha
// bytes read as they lie in the plane. A destination row whose bytes meet
// the source or mask bytes it reads keeps the pixel walk, whose order lets
// a pixel see the ones written before it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/kernels/kernel_tables.h"

namespace qelm::kernels {

// Whether the scaled and rotated walks gather rows for the spans (on; the
// tests turn it off to compare with the pixel walk).
bool GatheredRowsOn();
void UseGatheredRows(bool on);

// Whether rows that can read a scaled run's source pixels in place
// (HasColumnsSpan) do so instead of gathering them (on; the tests and
// benchmarks compare both).
bool ColumnsRowsOn();
void UseColumnsRows(bool on);

// Rows up to 2048 pixels take one chunk: each span call has a head and a
// tail to finish, so fewer calls draw faster.
inline constexpr int32_t kGatherChunk = 2048;

// A chunk of gathered pixels of S bytes and their mask bytes, one per
// thread. The slack past the end keeps a span's whole-register reads
// inside the buffer.
template <int S>
struct GatherBuffer {
  alignas(64) uint8_t pixels[kGatherChunk * S + 64];
  alignas(64) uint8_t mask[kGatherChunk + 64];
  static GatherBuffer& OfThisThread() {
    thread_local GatherBuffer buffer;
    return buffer;
  }
};

// The bytes [lo, hi) of memory.
struct ByteRange {
  uintptr_t lo, hi;
  static ByteRange Of(const void* p, size_t bytes) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    return {at, at + bytes};
  }
  bool Meets(const ByteRange& o) const { return lo < o.hi && o.lo < hi; }
};

// The whole-run call of row R over n gathered pixels.
template <class R, bool Masked>
inline void SpanOfGathered(const typename R::State& st, uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n) {
  if constexpr (Masked) R::Span(st, d, s, m, n);
  else R::Span(st, d, s, n);
}

// The bytes a scaled walk reads of each source (and mask) row: from the
// row base, the offsets [lo, hi).
struct ColumnReach {
  ptrdiff_t lo = 0, hi = 0;
  static ColumnReach Of(const int32_t* columns, int32_t width, int bytes) {
    const auto [first, last] = std::minmax_element(columns, columns + width);
    return {*first, ptrdiff_t{*last} + bytes};
  }
  ByteRange From(const uint8_t* base) const { return ByteRange::Of(base + lo, size_t(hi - lo)); }
};

// One destination row of a scaled walk whose pixels step by +D (Forward)
// or -D bytes from d, chunk by chunk: the chunk's pixels gathered in memory
// order and drawn by one span. held: the buffer already holds this row's
// pixels (a row of one chunk read again by the next destination row).
template <class R, int S, int D, bool Masked, bool Forward>
void GatheredScaledRow(const ScaledKernelArgs& a, const typename R::State& st, uint8_t* d, const uint8_t* row,
                       const uint8_t* mask, bool held) {
  GatherBuffer<S>& g = GatherBuffer<S>::OfThisThread();
  for (int32_t j0 = 0; j0 < a.width; j0 += kGatherChunk) {
    const int32_t k = std::min(kGatherChunk, a.width - j0);
    for (int32_t t = 0; t < k && !held; ++t) {
      const int32_t j = Forward ? j0 + t : j0 + k - 1 - t;
      std::memcpy(g.pixels + S * t, row + a.columns[j], S);
      if constexpr (Masked) g.mask[t] = mask[a.mask_columns[j]];
    }
    uint8_t* left = Forward ? d + ptrdiff_t{D} * j0 : d - ptrdiff_t{D} * (j0 + k - 1);
    SpanOfGathered<R, Masked>(st, left, g.pixels, g.mask, k);
  }
}

// The bases of a walk's h rows, from base by steps: the last one, and the
// lowest and highest address among them. even: every step but the last
// equals the first, so the bases run evenly and the ends bound them.
struct RowBases {
  const uint8_t* last;
  uintptr_t lo, hi;
  static RowBases Of(const uint8_t* base, const ptrdiff_t* steps, int32_t h, bool even) {
    auto at = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
    RowBases r{base, at(base), at(base)};
    if (even) {
      r.last = base + steps[0] * (h - 1);
      r.lo = std::min(r.lo, at(r.last)), r.hi = std::max(r.hi, at(r.last));
      return r;
    }
    for (int32_t i = 0; i + 1 < h; ++i) {
      r.last += steps[i];
      r.lo = std::min(r.lo, at(r.last)), r.hi = std::max(r.hi, at(r.last));
    }
    return r;
  }
};

// Where a scaled walk whose source and mask rows are read at the offsets
// src_reach and mask_reach from their bases (D destination bytes a pixel,
// stepping by dst_step) starts: the dispatcher lays rows out top-down on
// the screen, which runs backward through memory; when no destination row
// shares a byte with the source and mask bytes any row reads, the rows are
// taken in the opposite order (from_last: from the last row up), forward
// through memory, which streams better and gives the same bytes.
struct RowWalkStart {
  uint8_t* d;
  const uint8_t* s;
  const uint8_t* m;
  bool from_last;
};
inline RowWalkStart ForwardRowStart(const ScaledKernelArgs& a, ColumnReach src_reach, ColumnReach mask_reach,
                                    int D) {
  const ptrdiff_t step = a.dst_step * a.width + a.dst_row_skip;
  const ptrdiff_t left_of = a.dst_step > 0 ? 0 : -ptrdiff_t{D} * (a.width - 1);
  uint8_t* d = a.dst;
  const uint8_t* s = a.src;
  const uint8_t* m = a.mask;
  auto at = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
  if (step < 0 && a.height > 1) {
    const RowBases sb = RowBases::Of(s, a.row_steps, a.height, a.even_rows);
    const RowBases mb = m ? RowBases::Of(m, a.mask_row_steps, a.height, a.even_rows) : RowBases{m, 0, 0};
    uint8_t* d_last = d + step * (a.height - 1);
    const ByteRange out{at(d_last + left_of), at(d + left_of) + uintptr_t(a.width) * uintptr_t(D)};
    const ByteRange in{sb.lo + uintptr_t(src_reach.lo), sb.hi + uintptr_t(src_reach.hi)};
    const ByteRange in_mask{mb.lo + uintptr_t(mask_reach.lo), mb.hi + uintptr_t(mask_reach.hi)};
    if (!out.Meets(in) && (!m || !out.Meets(in_mask))) return {d_last, sb.last, mb.last, true};
  }
  return {d, s, m, false};
}

// Calls f(destination row's first pixel, source row, mask row or null) for
// each row of such a walk, in the order ForwardRowStart gives.
template <class F>
void ForEachRowForward(const ScaledKernelArgs& a, ColumnReach src_reach, ColumnReach mask_reach, int D, F f) {
  const ptrdiff_t step = a.dst_step * a.width + a.dst_row_skip;
  RowWalkStart w = ForwardRowStart(a, src_reach, mask_reach, D);
  if (w.from_last) {
    for (int32_t i = a.height - 1;; --i) {
      f(w.d, w.s, w.m);
      if (i == 0) return;
      w.d -= step;
      w.s -= a.row_steps[i - 1];
      if (w.m) w.m -= a.mask_row_steps[i - 1];
    }
  }
  for (int32_t i = 0; i < a.height; ++i) {
    f(w.d, w.s, w.m);
    w.d += step;
    w.s += a.row_steps[i];
    if (w.m) w.m += a.mask_row_steps[i];
  }
}

// One destination row gathered and drawn; held_row / held_mask: the rows
// the buffer holds, updated.
template <class R, int S, int D, bool Masked>
void GatheredRowOf(const ScaledKernelArgs& a, const typename R::State& st, uint8_t* d, const uint8_t* row,
                   const uint8_t* mask, bool forward, const uint8_t*& held_row, const uint8_t*& held_mask,
                   bool one_chunk) {
  const bool held = held_row == row && held_mask == mask;
  if (forward) GatheredScaledRow<R, S, D, Masked, true>(a, st, d, row, mask, held);
  else GatheredScaledRow<R, S, D, Masked, false>(a, st, d, row, mask, held);
  held_row = one_chunk ? row : nullptr;
  held_mask = mask;
}

// A row that can draw a scaled run itself, reading its n source pixels at
// row + cols[i] with no gathered copy (over_columns_span.h).
template <class R>
concept HasColumnsSpan = requires(const typename R::State& st, uint8_t* d, const uint8_t* s, const int32_t* c) {
  R::ColumnsSpan(st, d, s, c, int32_t{1});
};

// The walk's column offsets in the destination's memory order: as they are
// for a forward walk, reversed (in a per-thread list) for a mirrored one.
inline const int32_t* MemoryOrderColumns(const ScaledKernelArgs& a, bool forward) {
  if (forward) return a.columns;
  thread_local std::vector<int32_t> reversed;
  reversed.assign(a.columns, a.columns + a.width);
  std::reverse(reversed.begin(), reversed.end());
  return reversed.data();
}

// A scaled walk (pixels stepping by +/- D bytes) drawn row by row through
// the span of R; the rows whose destination meets what they read are left
// to pixel_row(d, row, mask). A source row that the next destination row
// reads again (scaled up) is gathered once where one chunk holds it: a row
// drawn through the span has left the bytes it read as they were. Rows
// with a ColumnsSpan read their pixels in place instead.
template <class R, int S, int D, bool Masked, class PixelRow>
void GatheredScaledWalk(const ScaledKernelArgs& a, const typename R::State& st, PixelRow pixel_row) {
  const bool forward = a.dst_step > 0;
  const ColumnReach src_reach = ColumnReach::Of(a.columns, a.width, S);
  ColumnReach mask_reach;
  if constexpr (Masked) mask_reach = ColumnReach::Of(a.mask_columns, a.width, 1);
  const bool one_chunk = a.width <= kGatherChunk;
  const uint8_t *held_row = nullptr, *held_mask = nullptr;
  const int32_t* columns_in_order = nullptr;
  if constexpr (!Masked && HasColumnsSpan<R>) {
    if (ColumnsRowsOn()) columns_in_order = MemoryOrderColumns(a, forward);
  }
  ForEachRowForward(a, src_reach, mask_reach, D, [&](uint8_t* d, const uint8_t* row, const uint8_t* mask) {
    uint8_t* left = forward ? d : d - ptrdiff_t{D} * (a.width - 1);
    const ByteRange out = ByteRange::Of(left, size_t(a.width) * D);
    bool apart = !out.Meets(src_reach.From(row));
    if constexpr (Masked) apart = apart && !out.Meets(mask_reach.From(mask));
    if (!apart) {
      pixel_row(d, row, mask);
      held_row = nullptr;
    } else if constexpr (!Masked && HasColumnsSpan<R>) {
      if (columns_in_order) R::ColumnsSpan(st, left, row, columns_in_order, a.width);
      else GatheredRowOf<R, S, D, Masked>(a, st, d, row, mask, forward, held_row, held_mask, one_chunk);
    } else {
      GatheredRowOf<R, S, D, Masked>(a, st, d, row, mask, forward, held_row, held_mask, one_chunk);
    }
  });
}

// The bytes of plane p that samples inside the clip can read (of a mask,
// the first byte of each pixel).
inline ByteRange ClipReach(const Plane& p, const PlaneRect& clip, bool first_byte_only) {
  uintptr_t lo = UINTPTR_MAX, hi = 0;
  for (int32_t y = clip.top; y < clip.bottom; ++y) {
    const uintptr_t left = reinterpret_cast<uintptr_t>(RawPixelAddress(&p, clip.left, y));
    const uintptr_t last = reinterpret_cast<uintptr_t>(RawPixelAddress(&p, clip.right - 1, y));
    lo = std::min(lo, left);
    hi = std::max(hi, last + (first_byte_only ? 1 : uintptr_t(p.BytesPerPixel())));
  }
  return {lo, hi};
}

// The source clip's reach of a rotated walk, source and mask, for telling
// which destination rows may gather.
struct RotatedReach {
  ByteRange src, mask;
  static RotatedReach Of(const RotatedKernelArgs& a, bool masked) {
    RotatedReach r{ClipReach(*a.src, *a.src_clip, false), {0, 0}};
    if (masked) r.mask = ClipReach(*a.mask, *a.src_clip, true);
    return r;
  }
  bool Apart(const uint8_t* p, int32_t n, int D) const {
    const ByteRange out = ByteRange::Of(p, size_t(n) * size_t(D));
    return !out.Meets(src) && !out.Meets(mask);
  }
};

// The n samples of a rotated row from 16.16 position (u, v), stepping by
// (du, dv), all inside the source clip, drawn onto p chunk by chunk.
template <class R, int S, int D, bool Masked>
void GatheredRotatedRun(const RotatedKernelArgs& a, const typename R::State& st, uint8_t* p, int64_t n, int64_t u,
                        int64_t v) {
  GatherBuffer<S>& g = GatherBuffer<S>::OfThisThread();
  const uint8_t* pixels = a.src->pixels;
  const int32_t* rows = a.src->rows.data();
  for (int64_t j0 = 0; j0 < n; j0 += kGatherChunk) {
    const int32_t k = static_cast<int32_t>(std::min<int64_t>(kGatherChunk, n - j0));
    for (int32_t t = 0; t < k; ++t, u += a.du_dx, v += a.dv_dx) {
      const int32_t x = static_cast<int32_t>(u >> 16), y = static_cast<int32_t>(v >> 16);
      std::memcpy(g.pixels + S * t, pixels + rows[y] + ptrdiff_t{x} * S, S);
      if constexpr (Masked) g.mask[t] = *RawPixelAddress(a.mask, x, y);
    }
    SpanOfGathered<R, Masked>(st, p + D * j0, g.pixels, g.mask, k);
  }
}

}  // namespace qelm::kernels
