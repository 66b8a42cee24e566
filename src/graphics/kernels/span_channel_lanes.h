// The whole-run loops of the channel, coverage, luma and blend-table rows,
// written once over a register type: span_channel.h compiles them for SSE2,
// span_channel_avx2.cpp for AVX2. The includer defines QELM_LANES_NS (the
// namespace of its instruction set, holding a struct Lanes of operations on
// Lanes::T) and QELM_LANES_TARGET (the function attribute that selects the
// instruction set). No include guard: each instruction set includes it once.
//
// Every loop returns the pixels it did; the caller finishes the rest pixel
// by pixel. Pixels are 32-bit BGRX / BGRA words unless said otherwise.

namespace qelm::kernels::QELM_LANES_NS {

using T = Lanes::T;
inline constexpr int kVectorBytes = Lanes::kBytes;

// M(e, x) + M(255 - e, y) on every byte of the 32-bit pixels x and y, e
// being each pixel's weight in its 32-bit lane (0..255).
QELM_LANES_TARGET inline T MixByWeights32(T e, T x, T y) {
  const T wlo = Lanes::WeightsLo(e), whi = Lanes::WeightsHi(e);
  const T full = Lanes::Set16(255);
  const T lo = Lanes::Add16(Lanes::Mul(wlo, Lanes::Lo8(x)), Lanes::Mul(Lanes::Sub16(full, wlo), Lanes::Lo8(y)));
  const T hi = Lanes::Add16(Lanes::Mul(whi, Lanes::Hi8(x)), Lanes::Mul(Lanes::Sub16(full, whi), Lanes::Hi8(y)));
  return Lanes::Pack16(lo, hi);
}

// The same with one weight w for every byte (rest = 255 - w, in 16-bit lanes).
QELM_LANES_TARGET inline T MixByWeight(T w, T rest, T x, T y) {
  const T lo = Lanes::Add16(Lanes::Mul(w, Lanes::Lo8(x)), Lanes::Mul(rest, Lanes::Lo8(y)));
  const T hi = Lanes::Add16(Lanes::Mul(w, Lanes::Hi8(x)), Lanes::Mul(rest, Lanes::Hi8(y)));
  return Lanes::Pack16(lo, hi);
}

QELM_LANES_TARGET inline bool AllZero32(T v) { return Lanes::AllZero(v); }
QELM_LANES_TARGET inline bool AllFull32(T v) { return Lanes::AllEqual32(v, Lanes::Set32(255)); }

// x mixed onto the pixels at d by the weights e as MixByWeights32; where
// every weight is 255 x is stored as it is (which the mix would give).
QELM_LANES_TARGET inline void StoreMixed32(uint8_t* d, T e, T x) {
  Lanes::Store(d, AllFull32(e) ? x : MixByWeights32(e, x, Lanes::Load(d)));
}

// e = M(alpha, w) of weights w in 32-bit lanes; alpha 255 gives w itself.
template <bool kWholeAlpha>
QELM_LANES_TARGET inline T Weighted(T a, T w) {
  if constexpr (kWholeAlpha) return w;
  else return Lanes::Mul(a, w);
}

// The bits of d replaced by those of s where `pattern` has them set. The pattern
// repeats every 3 x kVectorBytes bytes (which any pixel size of 1 to 4
// bytes divides); the loop starts at byte `first`, a multiple of the vector
// size. Returns the bytes done.
QELM_LANES_TARGET inline int32_t SelectBytes(uint8_t* d, const uint8_t* s, int32_t bytes, const uint8_t* pattern,
                                             int32_t first) {
  int32_t i = first;
  int32_t at = first % (3 * kVectorBytes);
  for (; i + kVectorBytes <= bytes; i += kVectorBytes) {
    const T m = Lanes::Load(pattern + at);
    Lanes::Store(d + i, Lanes::Select(m, Lanes::Load(s + i), Lanes::Load(d + i)));
    at = at + kVectorBytes == 3 * kVectorBytes ? 0 : at + kVectorBytes;
  }
  return i;
}

// The coverage fill onto 32-bit pixels: e = M(alpha, c), each byte
// M(e, fill) + M(255 - e, d), the fill's fourth byte being 255 (which gives
// the alpha d + M(255 - d, e)). All-zero weights leave the pixels, all-255
// ones store the fill.
QELM_LANES_TARGET inline int32_t CoverageFill32(uint8_t* d, const uint8_t* c, int32_t n, uint32_t alpha,
                                                uint32_t fill) {
  constexpr int kPixels = kVectorBytes / 4;
  const T a = Lanes::Set16(alpha), x = Lanes::Set32(fill | 0xFF000000u);
  int32_t i = 0;
  for (; i + kPixels <= n; i += kPixels) {
    const T e = Lanes::Mul(a, Lanes::Bytes32(c + i));
    if (!AllZero32(e)) StoreMixed32(d + 4 * i, e, x);
  }
  return i;
}

// The 8-bit value of the 5-bit field at `shift` of RGB555 words:
// c x 255 / 31 truncated, which is (c x 1053) >> 7 for every c in 0..31.
template <int shift>
QELM_LANES_TARGET inline T Field555(T words) {
  const T c = Lanes::And(Lanes::Srli16<shift>(words), Lanes::Set16(31));
  return Lanes::Srli16<7>(Lanes::Mullo16(c, Lanes::Set16(1053)));
}

// One field of a mixed RGB555 word: M(e, x) + M(rest, field of y), back to
// five bits at `shift`.
template <int shift>
QELM_LANES_TARGET inline T MixedField555(T e, T rest, T x, T y) {
  const T v = Lanes::Add16(Lanes::Mul(e, x), Lanes::Mul(rest, Field555<shift>(y)));
  return Lanes::Slli16<shift>(Lanes::Srli16<3>(v));
}

// RGB555 words y mixed with colours x given as 8-bit channels in 16-bit
// lanes by the weights e: each field M(e, x) + M(255 - e, field of y),
// packed with bit 15 clear (e = 255 giving x's own packing); e = 0 keeps
// the word as it is.
QELM_LANES_TARGET inline T MixWeights555(T e, T xb, T xg, T xr, T y) {
  const T rest = Lanes::Sub16(Lanes::Set16(255), e);
  const T out = Lanes::Or(Lanes::Or(MixedField555<10>(e, rest, xr, y), MixedField555<5>(e, rest, xg, y)),
                          MixedField555<0>(e, rest, xb, y));
  return Lanes::Select(Lanes::CmpEq16(e, Lanes::Zero()), y, out);
}

QELM_LANES_TARGET inline bool AllZero16(T v) { return Lanes::AllSet(Lanes::CmpEq16(v, Lanes::Zero())); }

// The coverage fill onto RGB555 words: e = M(alpha, c), mixed as
// MixWeights555.
QELM_LANES_TARGET inline int32_t CoverageFill16(uint8_t* d, const uint8_t* c, int32_t n, uint32_t alpha,
                                                uint32_t fill) {
  constexpr int kPixels = kVectorBytes / 2;
  const T a = Lanes::Set16(alpha);
  const T kb = Lanes::Set16(fill & 255), kg = Lanes::Set16(fill >> 8 & 255), kr = Lanes::Set16(fill >> 16 & 255);
  int32_t i = 0;
  for (; i + kPixels <= n; i += kPixels) {
    const T e = Lanes::Mul(a, Lanes::Bytes16(c + i));
    if (AllZero16(e)) continue;
    Lanes::Store(d + 2 * i, MixWeights555(e, kb, kg, kr, Lanes::Load(d + 2 * i)));
  }
  return i;
}

// The channels of two vectors of 0x00RRGGBB colours, in 16-bit lanes.
QELM_LANES_TARGET inline void ChannelLanes16(T lo, T hi, T& b, T& g, T& r) {
  const T byte = Lanes::Set32(255);
  b = Lanes::Pack32(Lanes::And(lo, byte), Lanes::And(hi, byte));
  g = Lanes::Pack32(Lanes::And(Lanes::Srli32<8>(lo), byte), Lanes::And(Lanes::Srli32<8>(hi), byte));
  r = Lanes::Pack32(Lanes::Srli32<16>(lo), Lanes::Srli32<16>(hi));
}

// RGB555 destinations mixed with colours that `colours` finds
// (colours(s, d, lo, hi) gives those of a vector's worth of pixels from s
// and d as two vectors of 32-bit colours), by the constant alpha or,
// kSourceAlpha, by M(alpha, byte 1 of each 16-bit source pixel).
template <bool kSourceAlpha, bool kWholeAlpha, class Colours>
QELM_LANES_TARGET inline int32_t Mix555Run(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha,
                                           const Colours& colours) {
  constexpr int kPixels = kVectorBytes / 2;
  const T a = Lanes::Set16(alpha);
  int32_t i = 0;
  for (; i + kPixels <= n; i += kPixels) {
    T e = a;
    if constexpr (kSourceAlpha) {
      e = Weighted<kWholeAlpha>(a, Lanes::Srli16<8>(Lanes::Load(s + 2 * i)));
      if (AllZero16(e)) continue;
    }
    T lo, hi, xb, xg, xr;
    colours(s + 2 * i, d + 2 * i, lo, hi);
    ChannelLanes16(lo, hi, xb, xg, xr);
    Lanes::Store(d + 2 * i, MixWeights555(e, xb, xg, xr, Lanes::Load(d + 2 * i)));
  }
  return i;
}
template <bool kSourceAlpha, class Colours>
QELM_LANES_TARGET inline int32_t Mix555(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha,
                                        const Colours& colours) {
  if (alpha == 255) return Mix555Run<kSourceAlpha, true>(d, s, n, alpha, colours);
  return Mix555Run<kSourceAlpha, false>(d, s, n, alpha, colours);
}

// M(a, x) of values x (0..255) in the low 16 bits of 32-bit lanes, the
// high 16 bits 0, for one weight a, by its pair of mul_high.h: one high-half
// multiply of x + 256 c by k, less the pair's offset.
struct ConstMul {
  T c, k, offset;
  QELM_LANES_TARGET explicit ConstMul(uint32_t a)
      : c(Lanes::Set32(uint32_t{kMulHigh[a].c} << 8)),
        k(Lanes::Set16(kMulHigh[a].k)),
        offset(Lanes::Set32(MulHighOffset(a))) {}
  // Without the offset, which the caller takes off with a later sum.
  QELM_LANES_TARGET T Raised(T x) const { return Lanes::MulHi16(Lanes::Or(x, c), k); }
  QELM_LANES_TARGET T operator()(T x) const { return Lanes::Sub16(Raised(x), offset); }
};

// The luma tint of 32-bit BGRA sources onto 32-bit pixels: e = M(alpha,
// source alpha); L = (R x 19595 + G x 38470 + B x 7471) >> 16; the tinted
// colour tint + M(255 - n, L) on each channel, mixed as CoverageFill32.
// The mix takes the pixels as two vectors of 16-bit lanes, their even
// bytes (blue, red) and their odd bytes (green, alpha), so that a value of
// a pixel's 32-bit lane (its weight, its grey level) reaches both of its
// 16-bit lanes with one shift and no byte shuffle. The loop asks for the
// lines of both runs ahead of it: on planes larger than the caches it waits
// on memory otherwise.
template <bool kWholeAlpha>
QELM_LANES_TARGET inline int32_t LumaTint32Of(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha,
                                              uint32_t rest_amount, uint32_t tint) {
  constexpr int kPixels = kVectorBytes / 4;
  const ConstMul by_alpha(alpha), by_rest(rest_amount);
  // The tint channels less the offset of the grey level's multiply, which
  // each sum brings back (lanes wrap modulo 2^16; every sum is 0..255); the
  // odd high lane is the alpha byte 255 of the tinted colour.
  const uint32_t off = MulHighOffset(rest_amount);
  const auto lane = [off](uint32_t channel) { return (channel - off) & 0xFFFF; };
  const T tint_even = Lanes::Set32(lane(tint & 255) | lane(tint >> 16 & 255) << 16);
  const T tint_odd = Lanes::Set32(lane(tint >> 8 & 255) | 255u << 16);
  // G x 38470 is taken as 2G x 19235 to keep the weights signed 16-bit.
  const T red_blue = Lanes::Set32(0x00FF00FF), weights_rb = Lanes::Set32(19595 << 16 | 7471),
          twice_green = Lanes::Set32(0x1FE), weight_g = Lanes::Set32(19235);
  const T low_bytes = Lanes::Set16(255);
  // M's constants, hidden from the compiler: known, they are built again
  // inside the loop (three instructions each) when registers run short,
  // where a spilled register is read by the product itself.
  T k129 = Lanes::Set16(129), k257 = Lanes::Set16(257);
  asm("" : "+x"(k129), "+x"(k257));
  const auto mul = [&](T w, T v) QELM_LANES_TARGET {
    return Lanes::MulHi16(Lanes::Add16(Lanes::Mullo16(w, v), k129), k257);
  };
  int32_t i = 0;
  for (; i + kPixels <= n; i += kPixels) {
    PrefetchAhead(s + 4 * i);
    PrefetchAhead<true>(d + 4 * i);
    const T sv = Lanes::Load(s + 4 * i);
    T e = Lanes::Srli32<24>(sv);
    if constexpr (!kWholeAlpha) e = by_alpha(e);
    if (AllZero32(e)) continue;
    const T rb = Lanes::Madd16(Lanes::And(sv, red_blue), weights_rb);
    const T g = Lanes::Madd16(Lanes::And(Lanes::Srli32<7>(sv), twice_green), weight_g);
    const T grey = by_rest.Raised(Lanes::Srli32<16>(Lanes::Add32(rb, g)));
    const T x_even = Lanes::Add16(tint_even, Lanes::Or(grey, Lanes::Slli32<16>(grey)));
    const T x_odd = Lanes::Add16(tint_odd, grey);
    if (AllFull32(e)) {
      Lanes::Store(d + 4 * i, Lanes::Or(x_even, Lanes::Slli16<8>(x_odd)));
      continue;
    }
    const T w = Lanes::Or(e, Lanes::Slli32<16>(e)), rest = Lanes::Sub16(low_bytes, w);
    const T y = Lanes::Load(d + 4 * i);
    const T even = Lanes::Add16(mul(w, x_even), mul(rest, Lanes::And(y, low_bytes)));
    const T odd = Lanes::Add16(mul(w, x_odd), mul(rest, Lanes::Srli16<8>(y)));
    Lanes::Store(d + 4 * i, Lanes::Or(even, Lanes::Slli16<8>(odd)));
  }
  return i;
}
QELM_LANES_TARGET inline int32_t LumaTint32(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha,
                                            uint32_t rest_amount, uint32_t tint) {
  if (alpha == 255) return LumaTint32Of<true>(d, s, n, alpha, rest_amount, tint);
  return LumaTint32Of<false>(d, s, n, alpha, rest_amount, tint);
}

// LUT(s, d) of the three colour channels of one pixel pair (fourth byte 0).
inline uint32_t LutPixel(const uint8_t* lut, uint32_t sp, uint32_t dp) {
  return uint32_t{lut[(sp & 255) << 8 | (dp & 255)]} | uint32_t{lut[(sp & 0xFF00) | (dp >> 8 & 255)]} << 8 |
         uint32_t{lut[(sp >> 8 & 0xFF00) | (dp >> 16 & 255)]} << 16;
}

// LUT(s, d) of the three colour channels of vectors of 32-bit colours s
// and d (fourth bytes ignored; the result's fourth byte 0), with gathers.
QELM_LANES_TARGET inline T LutGathered(const uint8_t* lut, T sv, T dv) {
  const T byte = Lanes::Set32(255), high = Lanes::Set32(0xFF00);
  const T b = Lanes::GatherBytes(lut, Lanes::Or(Lanes::Slli32<8>(Lanes::And(sv, byte)), Lanes::And(dv, byte)));
  const T g = Lanes::GatherBytes(lut, Lanes::Or(Lanes::And(sv, high), Lanes::And(Lanes::Srli32<8>(dv), byte)));
  const T r = Lanes::GatherBytes(lut, Lanes::Or(Lanes::And(Lanes::Srli32<8>(sv), high),
                                                Lanes::And(Lanes::Srli32<16>(dv), byte)));
  return Lanes::Or(b, Lanes::Or(Lanes::Slli32<8>(g), Lanes::Slli32<16>(r)));
}

// The colours that `colour`(k) gives for the pixels of a vector of 16-bit
// pixels, one by one, as two vectors of 32-bit colours.
template <class F>
QELM_LANES_TARGET inline void ColoursOneByOne(F colour, T& lo, T& hi) {
  alignas(32) uint32_t c[kVectorBytes / 2];
  for (int k = 0; k < kVectorBytes / 2; ++k) c[k] = colour(k);
  lo = Lanes::Load(reinterpret_cast<const uint8_t*>(c));
  hi = Lanes::Load(reinterpret_cast<const uint8_t*>(c + kVectorBytes / 4));
}

// The 32-bit lanes of table[index] for the low or high half of a vector of
// 16-bit indices.
template <bool kHigh>
QELM_LANES_TARGET inline T GatherHalf(const uint32_t* table, T words, T index_mask) {
  return Lanes::Gather(table, Lanes::And(kHigh ? Lanes::WordsHi(words) : Lanes::WordsLo(words), index_mask));
}

// The colours of 16-bit sources: the tinted colour of each P8A8 index; the
// table results of the P8A8 index's colour or of the RGB555 source against
// the RGB555 destination.
struct IndexTints {
  const uint32_t* tints;
  QELM_LANES_TARGET void operator()(const uint8_t* s, const uint8_t*, T& lo, T& hi) const {
    if constexpr (Lanes::kGathers) {
      const T sv = Lanes::Load(s), index = Lanes::Set32(255);
      lo = GatherHalf<false>(tints, sv, index), hi = GatherHalf<true>(tints, sv, index);
    } else {
      ColoursOneByOne([&](int k) { return tints[s[2 * k]]; }, lo, hi);
    }
  }
};
struct IndexLut {
  const uint8_t* lut;
  const uint32_t* palette;
  QELM_LANES_TARGET void operator()(const uint8_t* s, const uint8_t* d, T& lo, T& hi) const {
    if constexpr (Lanes::kGathers) {
      const T sv = Lanes::Load(s), dv = Lanes::Load(d), index = Lanes::Set32(255), key = Lanes::Set32(0x7FFF);
      lo = LutGathered(lut, GatherHalf<false>(palette, sv, index), GatherHalf<false>(Rgb555ToRgbTable, dv, key));
      hi = LutGathered(lut, GatherHalf<true>(palette, sv, index), GatherHalf<true>(Rgb555ToRgbTable, dv, key));
    } else {
      ColoursOneByOne(
          [&](int k) { return LutPixel(lut, palette[s[2 * k]], Rgb555ToRgbTable[Load16(d + 2 * k) & 0x7FFF]); }, lo,
          hi);
    }
  }
};
struct Rgb555Lut {
  const uint8_t* lut;
  QELM_LANES_TARGET void operator()(const uint8_t* s, const uint8_t* d, T& lo, T& hi) const {
    if constexpr (Lanes::kGathers) {
      const T sv = Lanes::Load(s), dv = Lanes::Load(d), key = Lanes::Set32(0x7FFF);
      lo = LutGathered(lut, GatherHalf<false>(Rgb555ToRgbTable, sv, key), GatherHalf<false>(Rgb555ToRgbTable, dv, key));
      hi = LutGathered(lut, GatherHalf<true>(Rgb555ToRgbTable, sv, key), GatherHalf<true>(Rgb555ToRgbTable, dv, key));
    } else {
      ColoursOneByOne(
          [&](int k) {
            return LutPixel(lut, Rgb555ToRgbTable[Load16(s + 2 * k) & 0x7FFF],
                            Rgb555ToRgbTable[Load16(d + 2 * k) & 0x7FFF]);
          },
          lo, hi);
    }
  }
};

QELM_LANES_TARGET inline int32_t LumaTint16(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha,
                                            const uint32_t* tints) {
  return Mix555<true>(d, s, n, alpha, IndexTints{tints});
}
QELM_LANES_TARGET inline int32_t Lut16(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* lut, uint32_t alpha) {
  return Mix555<false>(d, s, n, alpha, Rgb555Lut{lut});
}
QELM_LANES_TARGET inline int32_t LutAlpha16(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* lut,
                                            uint32_t alpha, const uint32_t* palette) {
  return Mix555<true>(d, s, n, alpha, IndexLut{lut, palette});
}

// The table results of a vector of 32-bit pixel pairs, looked up one by one.
QELM_LANES_TARGET inline T LutLanes(const uint8_t* lut, const uint8_t* s, const uint8_t* d) {
  if constexpr (Lanes::kGathers) return LutGathered(lut, Lanes::Load(s), Lanes::Load(d));
  alignas(32) uint32_t r[kVectorBytes / 4];
  for (int k = 0; k < kVectorBytes / 4; ++k) r[k] = LutPixel(lut, Load32(s + 4 * k), Load32(d + 4 * k));
  return Lanes::Load(reinterpret_cast<const uint8_t*>(r));
}

// The blend table by a constant alpha on 32-bit pixels (three bytes; the
// fourth kept): M(alpha, LUT(s, d)) + M(255 - alpha, d); alpha 255 stores
// the table value.
QELM_LANES_TARGET inline int32_t Lut32(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* lut, uint32_t alpha) {
  constexpr int kPixels = kVectorBytes / 4;
  const T w = Lanes::Set16(alpha), rest = Lanes::Set16(255 - alpha), fourth = Lanes::Set32(0xFF000000u);
  int32_t i = 0;
  for (; i + kPixels <= n; i += kPixels) {
    const T r = LutLanes(lut, s + 4 * i, d + 4 * i);
    const T dv = Lanes::Load(d + 4 * i);
    const T out = alpha == 255 ? r : MixByWeight(w, rest, r, dv);
    Lanes::Store(d + 4 * i, Lanes::Select(fourth, dv, out));
  }
  return i;
}

// The blend table by the weights e = M(alpha, source alpha) on 32-bit BGRA
// sources and destinations, mixed as CoverageFill32 (the fourth byte
// becoming d + M(255 - d, e)).
template <bool kWholeAlpha>
QELM_LANES_TARGET inline int32_t LutAlpha32Of(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* lut,
                                              uint32_t alpha) {
  constexpr int kPixels = kVectorBytes / 4;
  const T a = Lanes::Set16(alpha), fourth = Lanes::Set32(0xFF000000u);
  int32_t i = 0;
  for (; i + kPixels <= n; i += kPixels) {
    const T e = Weighted<kWholeAlpha>(a, Lanes::Srli32<24>(Lanes::Load(s + 4 * i)));
    if (AllZero32(e)) continue;
    StoreMixed32(d + 4 * i, e, Lanes::Or(LutLanes(lut, s + 4 * i, d + 4 * i), fourth));
  }
  return i;
}
QELM_LANES_TARGET inline int32_t LutAlpha32(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* lut,
                                            uint32_t alpha) {
  if (alpha == 255) return LutAlpha32Of<true>(d, s, n, lut, alpha);
  return LutAlpha32Of<false>(d, s, n, lut, alpha);
}

}  // namespace qelm::kernels::QELM_LANES_NS
