// The over composite onto BGRA32 pixels (the arithmetic of over_span.h)
// written once over a register type: over_span.h compiles it for SSE2
// (four pixels to a register), over_span_avx2.cpp for AVX2 (eight) and
// over_span_avx512.cpp for AVX-512 (sixteen). Every function is a template
// over a struct L of operations on the integer register L::T, the float
// register L::F and the lane masks that L::Eq32 gives. The includer defines
// QELM_LANES_NS (the namespace of its instruction set, which keeps the
// three compilations apart) and QELM_LANES_TARGET (the function attribute
// that selects the instruction set). No include guard: each instruction set
// includes it once.

namespace qelm::kernels::QELM_LANES_NS {

// Weights 0 and 255 only: the source made opaque, or the pixel kept (all
// zero where its alpha is 0).
template <class L, class T = typename L::T>
[[gnu::always_inline]] QELM_LANES_TARGET inline T OverShortcuts(T d, T s, T e) {
  const T kept = L::ClearWhere(L::Eq32(L::AlphaOf(d), L::Zero()), d);
  return L::Select(L::Eq32(e, L::Set32(255)), L::Or(s, L::Set32(0xFF000000u)), kept);
}

// One colour channel c of the composite: (D x wd + S x ws) / f truncated.
template <class L, int c, class T = typename L::T>
[[gnu::always_inline]] QELM_LANES_TARGET inline T OverChannel(T d, T s, T wd, T ws, typename L::F ff) {
  const T dc = L::template Channel<c>(d), sc = L::template Channel<c>(s);
  return L::Truncate(L::Div(L::Numerator(dc, sc, wd, ws), ff));
}

// The composites of one register of pixels: d and s the pixels (the colour
// in s's low three bytes), e the weights in 32-bit lanes.
template <class L, class T = typename L::T>
[[gnu::always_inline]] QELM_LANES_TARGET inline T OverComposite(T d, T s, T e) {
  const T e1 = L::Add32(e, L::Set32(1));
  if (L::NoneSet(e1, L::Set32(0xFE))) return OverShortcuts<L>(d, s, e);
  const T da = L::AlphaOf(d);
  // dA times a weight of at most 256 is below 2^16, the upper 16 bits of
  // both 0: 16-bit products suffice.
  T wd, ws;
  if constexpr (L::kSaturatingPack) {
    // Weight 255 is taken as w = 256 ((e + 1) / 256 is 1 there, else 0):
    // then wd = 0, n / f = S exactly and the alpha f / 256 = 256, which Pack
    // saturates to 255. wd = 256 x dA - w x dA needs no further constant.
    const T w = L::Add32(e, L::Over256(e1));
    wd = L::Sub32(L::Times256(da), L::Mullo16(w, da));
    ws = L::Times256(w);
  } else {
    // Weight 255 takes wd as 0.
    wd = L::ClearWhere(L::Eq32(e, L::Set32(255)), L::Mullo16(L::Sub32(L::Set32(256), e), da));
    ws = L::Times256(e);
  }
  const T f = L::Add32(wd, ws);
  const typename L::F ff = L::Divisor(f);
  return L::Pack(OverChannel<L, 0>(d, s, wd, ws, ff), OverChannel<L, 1>(d, s, wd, ws, ff),
                 OverChannel<L, 2>(d, s, wd, ws, ff), L::Over256(f));
}

// The weights of one register of pixels; Scaled: M(alpha, b) of each byte b
// (av: alpha in every 16-bit lane), in 16-bit lanes as MulLanes, the upper
// 16 bits of each 32-bit lane staying 0.
template <class L, OverWeights kind, bool Scaled, class T = typename L::T>
[[gnu::always_inline]] QELM_LANES_TARGET inline T OverWeightLanes(T sv, const uint8_t* w, int stride, const uint8_t* ma,
                                                                   T av) {
  T e;
  if constexpr (kind == OverWeights::kLookedUp) return L::LookUp(ma, w, stride);
  else if constexpr (kind == OverWeights::kSourceAlpha) e = L::AlphaOf(sv);
  else e = L::Bytes(w);
  if constexpr (Scaled) return L::MulBytes(av, e);
  else return e;
}

// The source pixels of an unscaled run: registers loaded from s on.
template <class L>
struct RunPixels {
  const uint8_t* s;
  [[gnu::always_inline]] QELM_LANES_TARGET typename L::T At(int32_t i) const {
    PrefetchAhead(s + 4 * i);
    return L::Load(s + 4 * i);
  }
};

// The composite a register at a time, the source pixels from src.At(i).
template <class L, OverWeights kind, bool Scaled, class Pixels>
QELM_LANES_TARGET int32_t OverLoop(uint8_t* d, Pixels src, const uint8_t* weight_bytes, int stride, int32_t n,
                                   const uint8_t* ma) {
  using T = typename L::T;
  constexpr int32_t k = L::kPixels;
  const T av = L::Set16(uint32_t(MulRowAlpha(ma)));
  int32_t i = 0;
  for (; i + k <= n; i += k) {
    const T sv = src.At(i);
    PrefetchAhead<true>(d + 4 * i);
    const T dv = L::Load(d + 4 * i);
    const T e = OverWeightLanes<L, kind, Scaled>(sv, weight_bytes + i * stride, stride, ma, av);
    L::Store(d + 4 * i, OverComposite<L>(dv, sv, e));
  }
  return i;
}

template <class L, OverWeights kind, class Pixels>
QELM_LANES_TARGET int32_t OverLoopOf(uint8_t* d, Pixels src, const uint8_t* weight_bytes, int stride, int32_t n,
                                     const uint8_t* ma) {
  if (MulRowAlpha(ma) == 255) return OverLoop<L, kind, false>(d, src, weight_bytes, stride, n, ma);
  return OverLoop<L, kind, true>(d, src, weight_bytes, stride, n, ma);
}

// The composite of n source pixels of 4 bytes onto n BGRA32 pixels, the
// weight of pixel i being ma[weight_bytes[i x stride]] (ma: the MulTable row
// of the alpha, or any table of bytes where the Lanes look bytes up), a
// register of pixels at a time. Returns the pixels done.
// Lanes without LookUp leave looked-up weights to a narrower form.
template <class L>
QELM_LANES_TARGET inline int32_t OverSpan(uint8_t* d, const uint8_t* s, const uint8_t* weight_bytes, int stride,
                                          int32_t n, const uint8_t* ma) {
  const RunPixels<L> src{s};
  switch (OverWeightsOf(s, weight_bytes, stride, ma)) {
    case OverWeights::kSourceAlpha: return OverLoopOf<L, OverWeights::kSourceAlpha>(d, src, weight_bytes, stride, n, ma);
    case OverWeights::kPlane: return OverLoopOf<L, OverWeights::kPlane>(d, src, weight_bytes, stride, n, ma);
    default:
      if constexpr (L::kLooksUp) return OverLoop<L, OverWeights::kLookedUp, false>(d, src, weight_bytes, stride, n, ma);
      else return 0;
  }
}

}  // namespace qelm::kernels::QELM_LANES_NS
