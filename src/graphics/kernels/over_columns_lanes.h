// The over composite of a scaled row (the arithmetic of over_span.h) whose
// source pixels are read straight from the source row at byte offsets
// cols[0..n), one offset per destination pixel: a register of source
// pixels is loaded from its offsets (L::Columns) and composited onto a
// register of destination pixels, with no gathered copy of the row in
// between. Written once over a register type like over_span_lanes.h, and
// included after it by each instruction set (QELM_LANES_NS and
// QELM_LANES_TARGET as there). No include guard: each instruction set
// includes it once.

namespace qelm::kernels::QELM_LANES_NS {

// Weights from the source alpha bytes, Scaled: M(alpha, .) of each. (Not
// storing registers whose source pixels are all clear and whose destination
// keeps its bytes measured no faster on sprites, so every register is
// stored.)
template <class L, bool Scaled>
QELM_LANES_TARGET int32_t OverColumnsLoop(uint8_t* d, const uint8_t* row, const int32_t* cols, int32_t n,
                                          const uint8_t* ma) {
  using T = typename L::T;
  constexpr int32_t k = L::kPixels;
  const T av = L::Set16(uint32_t(MulRowAlpha(ma)));
  int32_t i = 0;
  for (; i + k <= n; i += k) {
    PrefetchAhead<true>(d + 4 * i);
    const T sv = L::Columns(row, cols + i), dv = L::Load(d + 4 * i);
    T e = L::AlphaOf(sv);
    if constexpr (Scaled) e = L::MulBytes(av, e);
    L::Store(d + 4 * i, OverComposite<L>(dv, sv, e));
  }
  return i;
}

// The composite of n source pixels of 4 bytes at row + cols[i] onto n
// BGRA32 pixels from d, each weighing ma[its alpha] (ma: the MulTable row
// of the alpha), a register at a time. Returns the pixels done.
template <class L>
QELM_LANES_TARGET inline int32_t OverColumnsSpan(uint8_t* d, const uint8_t* row, const int32_t* cols, int32_t n,
                                                 const uint8_t* ma) {
  if (MulRowAlpha(ma) == 255) return OverColumnsLoop<L, false>(d, row, cols, n, ma);
  return OverColumnsLoop<L, true>(d, row, cols, n, ma);
}

}  // namespace qelm::kernels::QELM_LANES_NS
