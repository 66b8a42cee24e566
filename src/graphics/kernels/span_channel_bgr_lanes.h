// The whole-run loops of the coverage, luma and blend-table rows for the
// cells that write three colour bytes: BGR24 destinations, and 32-bit
// destinations of 24-bit sources (their fourth byte kept). The pixels are
// widened to 32-bit lanes, mixed with the loops of span_channel_lanes.h, and
// narrowed back. Included after span_channel_lanes.h, in the same namespace,
// by span_channel_bgr.h (SSE2) and span_channel_bgr_avx2.h (AVX2); the
// includer also defines Bgr::Load and Bgr::Store, which move the pixels of
// one register (four or eight) between BGR24 bytes and 32-bit lanes, and
// Bgr::Words, which widens as many 16-bit pixels to 32-bit lanes.
//
// No include guard: each instruction set includes it once.

namespace qelm::kernels::QELM_LANES_NS {

inline constexpr int kLanePixels = kVectorBytes / 4;

// B-byte pixels moved between memory and lanes: 2, 16-bit lanes; 3, BGR24
// widened to 32-bit lanes with a fourth byte 0; 4, 32-bit lanes.
template <int B>
QELM_LANES_TARGET inline T LoadPixels(const uint8_t* p) {
  if constexpr (B == 3) return Bgr::Load(p);
  else return Lanes::Load(p);
}
template <int B>
QELM_LANES_TARGET inline void StorePixels(uint8_t* p, T v) {
  if constexpr (B == 3) Bgr::Store(p, v);
  else Lanes::Store(p, v);
}

// Colours v stored over the D-byte destination pixels dv loaded from p:
// BGR24 (the fourth lane byte dropped), or 32-bit pixels that keep their
// fourth byte.
template <int D>
QELM_LANES_TARGET inline void StoreColours(uint8_t* p, T v, T dv) {
  if constexpr (D == 3) StorePixels<3>(p, v);
  else Lanes::Store(p, Lanes::Select(Lanes::Set32(0xFF000000u), dv, v));
}

// The 8-bit value of each 5-bit field of RGB555 words held in 32-bit lanes
// (bit 15 and above clear), as 0x00RRGGBB: Field555 on each field.
QELM_LANES_TARGET inline T ColoursOf555(T words) {
  return Lanes::Or(Lanes::Or(Field555<0>(words), Lanes::Slli32<8>(Field555<5>(words))),
                   Lanes::Slli32<16>(Field555<10>(words)));
}

// A source with alpha, one pixel to a 32-bit lane: 4, BGRA32; 3, RGB555A8
// (an RGB555 word, bit 15 ignored, then the alpha byte); 2, P8A8 (an index
// into a colour table, then the alpha byte).
template <int S>
struct AlphaSource {
  QELM_LANES_TARGET static T Load(const uint8_t* p) {
    if constexpr (S == 2) return Bgr::Words(p);
    else return LoadPixels<S>(p);
  }
  // The colour of each pixel (a fourth byte, where left, is never read);
  // the table is the colour table of P8A8 indices.
  QELM_LANES_TARGET static T Colours(T v, const uint32_t* table) {
    if constexpr (S == 2) return Lanes::Gather(table, Lanes::And(v, Lanes::Set32(255)));
    else if constexpr (S == 3) return ColoursOf555(Lanes::And(v, Lanes::Set32(0x7FFF)));
    else return v;
  }
  QELM_LANES_TARGET static T Alphas(T v) { return Lanes::Srli32<8 * (S - 1)>(v); }
};

// x mixed onto destination pixels dv by the weights e (all 255: x itself)
// and stored.
template <int D>
QELM_LANES_TARGET inline void StoreMixedColour(uint8_t* d, T e, T x, T dv) {
  StoreColours<D>(d, AllFull32(e) ? x : MixByWeights32(e, x, dv), dv);
}

// The coverage fill onto BGR24: e = M(alpha, c), each channel
// M(e, fill) + M(255 - e, d); all-zero weights leave the pixels.
QELM_LANES_TARGET inline int32_t CoverageFillBgr(uint8_t* d, const uint8_t* c, int32_t n, uint32_t alpha,
                                                 uint32_t fill) {
  const T a = Lanes::Set16(alpha), x = Lanes::Set32(fill);
  int32_t i = 0;
  for (; i + kLanePixels <= n; i += kLanePixels) {
    const T e = Lanes::Mul(a, Lanes::Bytes32(c + i));
    if (AllZero32(e)) continue;
    StoreMixedColour<3>(d + 3 * i, e, x, LoadPixels<3>(d + 3 * i));
  }
  return i;
}

// L = (R x 19595 + G x 38470 + B x 7471) >> 16 of 32-bit colours (the
// fourth byte ignored); G x 38470 is taken as 2G x 19235 to keep the
// weights signed 16-bit.
QELM_LANES_TARGET inline T LumaOf(T colour) {
  const T rb = Lanes::Madd16(Lanes::And(colour, Lanes::Set32(0x00FF00FF)), Lanes::Set32(19595 << 16 | 7471));
  const T g = Lanes::Madd16(Lanes::And(Lanes::Srli32<7>(colour), Lanes::Set32(0x1FE)), Lanes::Set32(19235));
  return Lanes::Srli32<16>(Lanes::Add32(rb, g));
}

// The luma tint of S-byte sources with alpha onto D-byte destinations:
// e = M(alpha, source alpha), the tinted colour tint + M(255 - n, L) on
// each channel (for P8A8, the index's entry of index_tints), mixed by e.
template <int S, int D, bool kWholeAlpha>
QELM_LANES_TARGET inline int32_t LumaTintBgrOf(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha,
                                               uint32_t rest_amount, uint32_t tint, const uint32_t* index_tints) {
  const T a = Lanes::Set16(alpha), rest = Lanes::Set16(rest_amount), t = Lanes::Set32(tint);
  int32_t i = 0;
  for (; i + kLanePixels <= n; i += kLanePixels) {
    const T sv = AlphaSource<S>::Load(s + S * i);
    const T e = Weighted<kWholeAlpha>(a, AlphaSource<S>::Alphas(sv));
    if (AllZero32(e)) continue;
    T tinted;
    if constexpr (S == 2) tinted = AlphaSource<2>::Colours(sv, index_tints);
    else tinted = Lanes::Add32(t, Lanes::Spread3(Lanes::Mul(rest, LumaOf(AlphaSource<S>::Colours(sv, nullptr)))));
    StoreMixedColour<D>(d + D * i, e, tinted, LoadPixels<D>(d + D * i));
  }
  return i;
}
template <int S, int D>
QELM_LANES_TARGET inline int32_t LumaTintBgr(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha,
                                             uint32_t rest_amount, uint32_t tint, const uint32_t* index_tints) {
  if (alpha == 255) return LumaTintBgrOf<S, D, true>(d, s, n, alpha, rest_amount, tint, index_tints);
  return LumaTintBgrOf<S, D, false>(d, s, n, alpha, rest_amount, tint, index_tints);
}

// LUT(s, d) of the three colour channels of vectors of 32-bit colours
// (fourth bytes ignored), gathered or looked up pixel by pixel.
QELM_LANES_TARGET inline T LutOfColours(const uint8_t* lut, T sv, T dv) {
  if constexpr (Lanes::kGathers) {
    return LutGathered(lut, sv, dv);
  } else {
    alignas(32) uint32_t sp[kLanePixels], dp[kLanePixels], r[kLanePixels];
    Lanes::Store(reinterpret_cast<uint8_t*>(sp), sv);
    Lanes::Store(reinterpret_cast<uint8_t*>(dp), dv);
    for (int k = 0; k < kLanePixels; ++k) r[k] = LutPixel(lut, sp[k], dp[k]);
    return Lanes::Load(reinterpret_cast<const uint8_t*>(r));
  }
}

// The blend table by a constant alpha: M(alpha, LUT(s, d)) + M(255 - alpha,
// d) on each channel; alpha 255 stores the table value.
template <int S, int D>
QELM_LANES_TARGET inline int32_t LutBgr(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* lut,
                                        uint32_t alpha) {
  const T w = Lanes::Set16(alpha), rest = Lanes::Set16(255 - alpha);
  int32_t i = 0;
  for (; i + kLanePixels <= n; i += kLanePixels) {
    const T dv = LoadPixels<D>(d + D * i);
    const T r = LutOfColours(lut, LoadPixels<S>(s + S * i), dv);
    StoreColours<D>(d + D * i, alpha == 255 ? r : MixByWeight(w, rest, r, dv), dv);
  }
  return i;
}

// The blend table by the weights e = M(alpha, source alpha); the palette
// gives the colours of P8A8 indices.
template <int S, int D, bool kWholeAlpha>
QELM_LANES_TARGET inline int32_t LutAlphaBgrOf(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* lut,
                                               uint32_t alpha, const uint32_t* palette) {
  const T a = Lanes::Set16(alpha);
  int32_t i = 0;
  for (; i + kLanePixels <= n; i += kLanePixels) {
    const T sv = AlphaSource<S>::Load(s + S * i);
    const T e = Weighted<kWholeAlpha>(a, AlphaSource<S>::Alphas(sv));
    if (AllZero32(e)) continue;
    const T dv = LoadPixels<D>(d + D * i);
    StoreMixedColour<D>(d + D * i, e, LutOfColours(lut, AlphaSource<S>::Colours(sv, palette), dv), dv);
  }
  return i;
}
template <int S, int D>
QELM_LANES_TARGET inline int32_t LutAlphaBgr(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* lut,
                                             uint32_t alpha, const uint32_t* palette) {
  if (alpha == 255) return LutAlphaBgrOf<S, D, true>(d, s, n, lut, alpha, palette);
  return LutAlphaBgrOf<S, D, false>(d, s, n, lut, alpha, palette);
}

}  // namespace qelm::kernels::QELM_LANES_NS
