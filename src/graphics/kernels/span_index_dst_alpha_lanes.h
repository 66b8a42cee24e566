// The gathered loop of destination alpha from an 8-bit source onto P8A8
// (span_index_dst_alpha.h), written once over a register type:
// span_index_dst_alpha_avx2.cpp compiles it for AVX2, eight pixels a step,
// and span_index_dst_alpha_avx512.cpp for AVX-512, sixteen. Each pixel
// sits in a 32-bit lane: the source index and the destination's index and
// alpha byte are widened from the planes, both colours are looked up
// (L::Palette) as B | R << 16 and G, so that one multiply mixes two
// channels, the mixed colour's InverseColorMap entry is gathered, and the index goes back beside the alpha byte as one
// 16-bit word per pixel. L (QELM_LANES_NS's Lanes) gives the loads,
// lookups, gathers and stores; the includer defines
// QELM_LANES_NS, QELM_LANES_TARGET and QELM_INDEX_DST_ALPHA_FN (the name
// of its entry point, declared in span_index_dst_alpha.h). No include
// guard: each instruction set includes it once.

namespace qelm::kernels::QELM_LANES_NS {

// M(w, v) of values 0..255 in each 16-bit half of the lanes, as
// MulByMultiplyShift (a half with v = 0 stays 0).
template <class L, class T = typename L::T>
[[gnu::always_inline]] QELM_LANES_TARGET inline T MulHalves(T w, T v) {
  return L::MulHi16(L::Add16(L::Mullo16(w, v), L::Set16(129)), L::Set16(257));
}

// The key's fields from a pixel's mixed channels: B and R in the low and
// high halves of br, G in the low half of g, each 0..255; the top five
// bits of each put at 0, 10 and 5.
template <class L, class T = typename L::T>
[[gnu::always_inline]] QELM_LANES_TARGET inline T KeyOfChannels(T br, T g) {
  const T fields = L::MaddPairs(L::template Srli16<3>(br), L::Set32(1u | 1u << 26));
  return L::Or(fields, L::template Slli32<5>(L::template Srli16<3>(g)));
}

// The InverseColorMap keys of L::kLanes P8A8 pixels (dw: index | alpha
// << 8 in each lane) under the source colours sc, the destination's
// colours dc; rest gets the destination's weight M(alpha, dA) in both
// halves (a2: alpha in both halves).
template <class L, class C, class T = typename L::T>
[[gnu::always_inline]] QELM_LANES_TARGET inline T KeysOfPixels(T dw, const C& sc, const C& dc, T a2, T& rest) {
  const T da = L::template Srli32<8>(dw);
  rest = MulHalves<L>(a2, L::Or(da, L::template Slli32<16>(da)));
  const T e = L::Sub32(L::Set32(0xFF00FF), rest);
  return KeyOfChannels<L>(L::Add16(MulHalves<L>(e, sc.br), MulHalves<L>(rest, dc.br)),
                          L::Add16(MulHalves<L>(e, sc.g), MulHalves<L>(rest, dc.g)));
}

// n P8A8 pixels at d under 8-bit source pixels s, L::kLanes a step;
// returns the pixels done, the caller finishing the rest.
template <class L>
QELM_LANES_TARGET inline int32_t IndexUnderP8A8Loop(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha,
                                                    const uint32_t* src_palette, const uint32_t* dst_palette) {
  using T = typename L::T;
  constexpr int32_t k = L::kLanes;
  if (n < k) return 0;  // the tables are not read for a run shorter than a step
  const T byte = L::Set32(255), pair_byte = L::Set32(0xFF00FF), a2 = L::Set32(alpha * 0x10001);
  const uint8_t* const icm = InverseColorMap;
  const typename L::Palette src(src_palette), dst(dst_palette);
  int32_t i = 0;
  for (; i + k <= n; i += k) {
    const T dw = L::WordsIn(d + 2 * i);  // index | alpha << 8
    T rest;
    const T key = KeysOfPixels<L>(dw, src.Of(L::BytesIn(s + i)), dst.Of(L::And(dw, byte)), a2, rest);
    // The four bytes of the table around each entry (never past its end),
    // shifted to the entry's byte.
    const T around = L::Gather1(icm, L::AndNot(L::Set32(3), key));
    const T index = L::And(L::Srlv(around, L::template Slli32<3>(L::And(key, L::Set32(3)))), byte);
    const T out = L::Or(index, L::And(dw, L::Set32(0xFF00)));
    L::StoreWords(d + 2 * i, L::SelectEq32(rest, pair_byte, dw, out));
  }
  return i;
}

// The keys of n P8A8 pixels at d under the looked-up source colours
// src_colours and destination colours dst_colours (BGRX32), L::kLanes a
// step, into keys; returns the pixels done, the caller finishing the rest.
template <class L>
QELM_LANES_TARGET inline int32_t P8A8KeysLoop(uint16_t* keys, const uint8_t* d, const uint32_t* src_colours,
                                              const uint32_t* dst_colours, int32_t n, uint32_t alpha) {
  using T = typename L::T;
  constexpr int32_t k = L::kLanes;
  const T a2 = L::Set32(alpha * 0x10001);
  int32_t i = 0;
  for (; i + k <= n; i += k) {
    const auto sc = L::ChannelsOf(L::Load(reinterpret_cast<const uint8_t*>(src_colours + i)));
    const auto dc = L::ChannelsOf(L::Load(reinterpret_cast<const uint8_t*>(dst_colours + i)));
    T rest;
    L::StoreKeys(keys + i, KeysOfPixels<L>(L::WordsIn(d + 2 * i), sc, dc, a2, rest));
  }
  return i;
}

}  // namespace qelm::kernels::QELM_LANES_NS

#if defined(QELM_INDEX_DST_ALPHA_FN)
namespace qelm::kernels {

QELM_LANES_TARGET int32_t QELM_INDEX_DST_ALPHA_FN(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha,
                                                  const uint32_t* src_palette, const uint32_t* dst_palette) {
  return QELM_LANES_NS::IndexUnderP8A8Loop<QELM_LANES_NS::Lanes>(d, s, n, alpha, src_palette, dst_palette);
}

}  // namespace qelm::kernels
#endif
