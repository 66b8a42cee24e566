// The vector loop of KeySelectSpan (span_key_select.h) written once over a
// register type: span_key_select.h compiles it for SSE2, span_avx2.cpp for
// AVX2. L is the width's lane basics (lane_basics.h) with Eq<B>, the
// compare of B-byte lanes, and Select, m ? a : b bit for bit. The includer
// defines QELM_LANES_NS (the namespace of its instruction set) and
// QELM_LANES_TARGET (the function attribute that selects it). No include
// guard: each instruction set includes it once.

namespace qelm::kernels::QELM_LANES_NS {

// Whole pixels of B bytes (1, 2 or 4) copied from the source where the
// compared pixel differs from the key (DstKey: where the destination equals
// it), a register at a time; a 4-byte pixel is compared on its three colour
// bytes. Returns the pixels done.
template <class L, int B, bool DstKey>
QELM_LANES_TARGET inline int32_t KeySelectLoop(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key) {
  using T = typename L::T;
  constexpr uint32_t kCompared = B == 4 ? 0xFFFFFFu : B == 2 ? 0xFFFFu : 0xFFu;
  constexpr uint32_t kRepeat = B == 1 ? 0x01010101u : B == 2 ? 0x10001u : 1u;
  constexpr int32_t k = int32_t(sizeof(T)) / B;
  const T compared = L::Set32(kCompared * kRepeat), keys = L::Set32(key * kRepeat);
  int32_t i = 0;
  for (; i + k <= n; i += k) {
    const T sv = L::Load(s + B * i), dv = L::Load(d + B * i);
    const T hit = L::template Eq<B>(L::And(DstKey ? dv : sv, compared), keys);
    // DstKey: the source where the destination is the key; else where the source is not.
    L::Store(d + B * i, DstKey ? L::Select(hit, sv, dv) : L::Select(hit, dv, sv));
  }
  return i;
}

}  // namespace qelm::kernels::QELM_LANES_NS
