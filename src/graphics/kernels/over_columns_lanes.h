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

// The source pixels of a scaled row: registers loaded from row at the
// offsets cols[i..].
template <class L>
struct ColumnPixels {
  const uint8_t* row;
  const int32_t* cols;
  [[gnu::always_inline]] QELM_LANES_TARGET typename L::T At(int32_t i) const { return L::Columns(row, cols + i); }
};

// The composite of n source pixels of 4 bytes at row + cols[i] onto n
// BGRA32 pixels from d, each weighing ma[its alpha] (ma: the MulTable row
// of the alpha), a register at a time. Returns the pixels done. (Not
// storing registers whose source pixels are all clear and whose destination
// keeps its bytes measured no faster on sprites, so every register is
// stored.)
template <class L>
QELM_LANES_TARGET inline int32_t OverColumnsSpan(uint8_t* d, const uint8_t* row, const int32_t* cols, int32_t n,
                                                 const uint8_t* ma) {
  // The weights are the source pixels' alpha bytes, as loaded: the weight
  // bytes the loop is given (those of d) are not read.
  return OverLoopOf<L, OverWeights::kSourceAlpha>(d, ColumnPixels<L>{row, cols}, d + 3, 4, n, ma);
}

}  // namespace qelm::kernels::QELM_LANES_NS
