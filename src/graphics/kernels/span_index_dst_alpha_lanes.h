// The gathered loop of destination alpha from an 8-bit source onto P8A8
// (span_index_dst_alpha.h), written once over a register type:
// span_index_dst_alpha_avx2.cpp compiles it for AVX2, eight pixels a step,
// and span_index_dst_alpha_avx512.cpp for AVX-512, sixteen. Each pixel
// sits in a 32-bit lane: the source index and the destination's index and
// alpha byte are widened from the planes, both colours and the mixed
// colour's InverseColorMap entry are gathered, and the index goes back
// beside the alpha byte as one 16-bit word per pixel. L (QELM_LANES_NS's
// Lanes) gives the loads, gathers and stores; the includer defines
// QELM_LANES_NS and QELM_LANES_TARGET. No include guard: each
// instruction set includes it once.

namespace qelm::kernels::QELM_LANES_NS {

// M(w, v) of values 0..255 in 32-bit lanes, as MulByMultiplyShift on the
// low 16 bits (the high halves, 0, stay 0).
template <class L, class T = typename L::T>
[[gnu::always_inline]] QELM_LANES_TARGET inline T MulLow(T w, T v) {
  return L::MulHi16(L::Add16(L::Mullo16(w, v), L::Set32(129)), L::Set32(257));
}

// One channel's five bits, at 5 x c of the key: (M(e, S) + M(rest, D)) >> 3.
template <class L, int c, class T = typename L::T>
[[gnu::always_inline]] QELM_LANES_TARGET inline T KeyField(T sc, T dc, T e, T rest) {
  const T byte = L::Set32(255);
  const T x = L::And(L::template Srli32<8 * c>(sc), byte), y = L::And(L::template Srli32<8 * c>(dc), byte);
  return L::template Slli32<5 * c>(L::template Srli32<3>(L::Add32(MulLow<L>(e, x), MulLow<L>(rest, y))));
}

// n P8A8 pixels at d under 8-bit source pixels s, L::kLanes a step;
// returns the pixels done, the caller finishing the rest.
template <class L>
QELM_LANES_TARGET inline int32_t IndexUnderP8A8Loop(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha,
                                                    const uint32_t* src_palette, const uint32_t* dst_palette) {
  using T = typename L::T;
  constexpr int32_t k = L::kLanes;
  const T byte = L::Set32(255), a = L::Set32(alpha);
  const uint8_t* const icm = InverseColorMap;
  int32_t i = 0;
  for (; i + k <= n; i += k) {
    const T dw = L::WordsIn(d + 2 * i);  // index | alpha << 8
    const T da = L::template Srli32<8>(dw);
    const T sc = L::Gather4(src_palette, L::BytesIn(s + i));
    const T dc = L::Gather4(dst_palette, L::And(dw, byte));
    const T rest = MulLow<L>(a, da);  // the destination's weight
    const T e = L::Sub32(byte, rest);
    const T key = L::Or(L::Or(KeyField<L, 2>(sc, dc, e, rest), KeyField<L, 1>(sc, dc, e, rest)),
                        KeyField<L, 0>(sc, dc, e, rest));
    // The four bytes of the table around each entry (never past its end),
    // shifted to the entry's byte.
    const T around = L::Gather1(icm, L::AndNot(L::Set32(3), key));
    const T index = L::And(L::Srlv(around, L::template Slli32<3>(L::And(key, L::Set32(3)))), byte);
    const T out = L::Or(index, L::template Slli32<8>(da));
    L::StoreWords(d + 2 * i, L::SelectEq32(rest, byte, dw, out));
  }
  return i;
}

}  // namespace qelm::kernels::QELM_LANES_NS
