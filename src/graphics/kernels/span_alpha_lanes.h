// The loops of the alpha-row spans (span_alpha_rows.h) written once over a
// register type: span_alpha_rows.h compiles them for SSE2,
// span_alpha_rows_avx2.cpp for AVX2 and span_alpha_rows_avx512.cpp for
// AVX-512. Every function is a template over a
// struct L of operations on the register L::T. What differs with the
// register width lives in L: how many pixels a step takes, how the pixels
// are held (L::Pixels), the colour-byte mix, the both-alpha weights and
// the loads and stores of packed pixels, and whether the loops ask for the
// lines 1 KB ahead (L::kPrefetches; the both-alpha loops always do). The includer defines
// QELM_LANES_NS (the namespace of its instruction set, which keeps the
// compilations apart) and QELM_LANES_TARGET (the function attribute that
// selects the instruction set). No include guard: each instruction set
// includes it once.

namespace qelm::kernels::QELM_LANES_NS {

// v in every 16-bit or every 32-bit lane.
template <class L, bool Lanes16, class T = typename L::T>
[[gnu::always_inline]] QELM_LANES_TARGET inline T SameInLanes(uint32_t v) {
  if constexpr (Lanes16) return L::Set16(v);
  else return L::Set32(v);
}

// From keys in lanes (32-bit or 16-bit lanes of 0..255): the source's
// weights for kMulAlpha, kRamp and kWindow, in lanes of the same width.
template <class L, Weigh W, KeyAt K, bool Lanes16, class T = typename L::T>
[[gnu::always_inline]] QELM_LANES_TARGET inline T WeightsFromKeys(const AlphaSpanArgs& a, T key) {
  constexpr auto same = SameInLanes<L, Lanes16>;
  T w;
  if constexpr (W == Weigh::kMulAlpha) {
    // M(255, v) = v; a 32-bit lane's high half gives M(0, 0) = 0.
    w = a.alpha == 255 ? key : L::Mul(same(a.alpha), key);
  } else if constexpr (W == Weigh::kRamp) {
    // x x high + ((x x low) >> 16); the high half of a 32-bit lane stays 0
    // where x >= 0, and lanes with x < 0 are below the threshold.
    const T x = Lanes16 ? L::Sub16(key, same(a.low)) : L::Sub32(key, same(a.low));
    const T q = L::Add16(L::Mullo16(x, same(a.ramp_high)), L::MulHi16(x, same(a.ramp_low)));
    const T below = L::template Greater<Lanes16>(same(a.low), key);
    const T beyond = L::template Greater<Lanes16>(x, same(a.width - 1));
    const T full = same(255);
    w = L::Or(L::And(below, full), L::AndNot(L::Or(below, beyond), L::Sub16(full, q)));
  } else {
    const T below = same(a.low - 1), above = same(a.low + a.width + 1);  // within -1 .. 511
    const T in = L::And(L::template Greater<Lanes16>(key, below), L::template Greater<Lanes16>(above, key));
    w = L::And(in, same(255));
  }
  if constexpr (WeighsDestination(W, K)) w = L::Sub16(same(255), w);
  return w;
}

// Whether a loop asks for lines 1 KB ahead: where L does, and for both
// alphas, whose weights are looked up one by one: a sprite over a
// 1920 x 1080 destination of noise measured a quarter faster with SSSE3.
template <class L>
constexpr bool PrefetchesAhead(Weigh w) {
  return L::kPrefetches || w == Weigh::kBothAlpha;
}

// The source's weights of one step of pixels (L::Pixels, as loaded from sp
// and dp, mask bytes at mp), in the lanes that L's mix takes.
template <class L, int SB, int DB, Weigh W, KeyAt K, class P, class T = typename L::T>
[[gnu::always_inline]] QELM_LANES_TARGET inline T PixelWeights(const AlphaSpanArgs& a, const P& sv, const P& dv,
                                                                const uint8_t* sp, const uint8_t* dp,
                                                                const uint8_t* mp) {
  if constexpr (WeighInLanes(W)) {
    return WeightsFromKeys<L, W, K, L::kPixelWeights16>(a, L::template PixelKeys<K>(sv, dv, mp));
  } else {
    return L::template BothAlphaOfPixels<SB, DB>(sv, dv, sp, dp);
  }
}

// Whether L blends 16-bit lanes by a constant pattern: L::HighHalvesOf(a,
// b) takes a's low and b's high halves of the 32-bit lanes.
template <class L>
inline constexpr bool kBlends16 = requires(typename L::T v) { L::HighHalvesOf(v, v); };

// The fill colour's terms of a tinted span for pixels split into their
// even bytes (blue, red) and odd bytes (green, fourth) in 16-bit lanes: a
// source channel s becomes M(n, P) + M(255 - n, s), the product by the
// multiply-high pair of 255 - n (mul_high.h), one high product of s with
// the pair's byte above it; the pair's offset is taken off the fill
// colour's terms beforehand (the lanes wrap modulo 2^16 and every sum is
// 0..255). The fourth byte's lane is multiplied by 0 and becomes 255, the
// tinted colour's alpha.
template <class L>
struct SplitTint {
  using T = typename L::T;
  T raise, k_even, k_odd, even, odd;
  QELM_LANES_TARGET explicit SplitTint(const AlphaSpanArgs& a) {
    const MulHighPair pair = kMulHigh[a.tint_rest & 255];
    const uint32_t off = MulHighOffset(a.tint_rest & 255);
    const auto term = [&](int shift) { return ((a.tint_terms >> shift & 255) - off) & 0xFFFF; };
    raise = L::Set16(uint32_t{pair.c} << 8);
    k_even = L::Set16(pair.k);
    k_odd = L::Set32(pair.k);
    even = L::Set32(term(0) | term(16) << 16);
    odd = L::Set32(term(8) | 255u << 16);
  }
  template <bool kOdd>
  [[gnu::always_inline]] QELM_LANES_TARGET T Of(T v) const {
    return L::Add16(kOdd ? odd : even, L::MulHi16(L::Or(v, raise), kOdd ? k_odd : k_even));
  }
};

// One register of pixels in 32-bit lanes mixed byte by byte, M(w, x) +
// M(255 - w, y), x tinted first where Tint. The bytes are split into even
// (blue, red) and odd (green, fourth) 16-bit lanes, so that each product
// covers two channels of every pixel and no byte moves between lanes; we
// holds each pixel's weight in both 16-bit halves of its lane, wo the
// weights of the odd lanes. The fourth byte: kUnion mixes a fourth byte of
// 255 (the tinted colour's, or set), which gives the alpha union, since
// w + M(255 - w, dA) = dA + M(255 - dA, w) for every pair (a test checks
// them all); Keep keeps the destination's, by a blend of 16-bit lanes
// where L has one (L::HighHalvesOf), else by a weight of 0 (wo has 0 in
// the high halves); kWhole mixes it as a colour byte.
template <class L, bool Tint, Fourth F, bool Keep, class T = typename L::T>
[[gnu::always_inline]] QELM_LANES_TARGET inline T MixSplit(T x, T y, T we, T wo, const SplitTint<L>& t) {
  const T low = L::Set16(255);
  T xe = L::And(x, low), xo = L::template Srli16<8>(x);
  if constexpr (Tint) {
    xe = t.template Of<false>(xe), xo = t.template Of<true>(xo);
  } else if constexpr (F == Fourth::kUnion) {
    xo = L::Or(xo, L::Set32(0xFF0000));
  }
  const T even = L::Add16(L::Mul(we, xe), L::Mul(L::Sub16(low, we), L::And(y, low)));
  const T yo = L::template Srli16<8>(y);
  T odd = L::Add16(L::Mul(wo, xo), L::Mul(L::Sub16(low, wo), yo));
  if constexpr (Keep && kBlends16<L>) odd = L::HighHalvesOf(odd, yo);
  return L::Or(even, L::template Slli16<8>(odd));
}

// Both registers of a step of pixels mixed as MixSplit; w the weights in
// 16-bit lanes as the loop holds them, Fourth the destination's fourth
// byte (DB 4) or none.
template <class L, bool Tint, Fourth F, bool kFourth, class P, class T = typename L::T>
[[gnu::always_inline]] QELM_LANES_TARGET inline P MixPixelGroups(const P& x, const P& y, T w, const SplitTint<L>& t) {
  constexpr bool keep = kFourth && F == Fourth::kKeep, by_weight = keep && !kBlends16<L>;
  const T we0 = L::template GroupWeights<0, true>(w), we1 = L::template GroupWeights<1, true>(w);
  const T wo0 = by_weight ? L::template GroupWeights<0, false>(w) : we0;
  const T wo1 = by_weight ? L::template GroupWeights<1, false>(w) : we1;
  return P{MixSplit<L, Tint, F, keep>(x.lo, y.lo, we0, wo0, t), MixSplit<L, Tint, F, keep>(x.hi, y.hi, we1, wo1, t)};
}

// Whether L mixes the three colour bytes alone in a form of its own
// (L::MixColourBytes, with its tint terms L::ColourTint), which the loop
// takes for destinations without a fourth byte; the tint it takes.
template <class L>
inline constexpr bool kMixesColourBytes = requires { typename L::ColourTint; };
template <class L>
struct ColourTintOf {
  using type = SplitTint<L>;
};
template <class L>
  requires kMixesColourBytes<L>
struct ColourTintOf<L> {
  using type = typename L::ColourTint;
};

// Pixels of SB bytes onto pixels of DB bytes (3: BGR24 / packed colour
// bytes, 4: BGRA32 or BGRX32), L::kPixels at a time; m the mask bytes
// where the key is the mask. Returns the pixels done, the caller finishing
// the rest.
template <class L, int SB, int DB, Weigh W, KeyAt K, bool Tint, Fourth F>
QELM_LANES_TARGET inline int32_t AlphaBytesLoop(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n,
                                         const AlphaSpanArgs& args) {
  using T = typename L::T;
  using P = typename L::Pixels;
  const AlphaSpanArgs a = args;  // a copy that the stores cannot touch: its lanes stay in registers
  const SplitTint<L> tint(a);
  [[maybe_unused]] const typename ColourTintOf<L>::type colour_tint(a);
  constexpr int32_t k = L::kPixels;
  int32_t i = 0;
  for (; i + k <= n; i += k) {
    const uint8_t* sp = s + SB * i;
    uint8_t* dp = d + DB * i;
    const uint8_t* mp = K == KeyAt::kMask ? m + i : nullptr;
    if constexpr (PrefetchesAhead<L>(W)) {  // a line 1 KB ahead for each line of the step (at most two)
      PrefetchAhead(sp);
      PrefetchAhead<true>(dp);
      if constexpr (SB * k > 64) PrefetchAhead(sp + 64);
      if constexpr (DB * k > 64) PrefetchAhead<true>(dp + 64);
    }
    const P sv = L::template LoadPixels<SB>(sp), dv = L::template LoadPixels<DB>(dp);
    // Qualified: L::Pixels may come from another instruction set's namespace.
    const T w = QELM_LANES_NS::PixelWeights<L, SB, DB, W, K>(a, sv, dv, sp, dp, mp);
    if (L::AllZero(w)) continue;
    const auto chosen = L::FullPixelWeights(w);  // a register or a lane mask
    P out;
    if (W == Weigh::kWindow || (!Tint && L::AllSet(chosen))) {
      out = W == Weigh::kWindow ? L::Choose(chosen, sv, dv) : sv;
      if constexpr (DB == 4) out = L::template WithFourthOf<F>(out, dv, w);
    } else if constexpr (DB == 3 && kMixesColourBytes<L>) {
      out = L::template MixColourBytes<Tint>(sv, dv, w, colour_tint);
    } else {
      out = MixPixelGroups<L, Tint, F, DB == 4>(sv, dv, w, tint);
    }
    L::template StorePixels<DB>(dp, out);
  }
  return i;
}

// One field of mixed RGB555 words: the 8-bit channels mixed by the source
// weights e (16-bit lanes), the source tinted first where Tint, and put
// back as 5 bits; Fields5: the 5-bit fields mixed as numbers.
template <class L, int kShift, bool Tint, bool Fields5, class T = typename L::T>
[[gnu::always_inline]] QELM_LANES_TARGET inline T MixField(T sv, T dv, T e, T rest, const AlphaSpanArgs& a) {
  if constexpr (Fields5) {
    const T sf = L::And(L::template Srli16<kShift>(sv), L::Set16(31));
    const T df = L::And(L::template Srli16<kShift>(dv), L::Set16(31));
    return L::template Slli16<kShift>(L::Add16(L::Mul(e, sf), L::Mul(rest, df)));
  } else {
    T x = L::template Channel<kShift>(sv);
    if constexpr (Tint) {
      const uint32_t term = a.tint_terms >> (kShift == 10 ? 16 : kShift == 5 ? 8 : 0) & 255;
      x = L::Add16(L::Set16(term), L::Mul(L::Set16(a.tint_rest), x));
    }
    const T v = L::template Srli16<3>(L::Add16(L::Mul(e, x), L::Mul(rest, L::template Channel<kShift>(dv))));
    return L::template Slli16<kShift>(v);
  }
}

// RGB555 words mixed by the source weights e, field by field, with bit 15
// clear; weight 0 keeps the destination word and, untinted, weight 255 the
// source word as stored.
template <class L, bool Tint, bool Fields5, class T = typename L::T>
[[gnu::always_inline]] QELM_LANES_TARGET inline T MixWords(T sv, T dv, T e, const AlphaSpanArgs& a) {
  const T full = L::Set16(255), rest = L::Sub16(full, e);
  T out = L::Or(MixField<L, 10, Tint, Fields5>(sv, dv, e, rest, a), MixField<L, 5, Tint, Fields5>(sv, dv, e, rest, a));
  out = L::Or(out, MixField<L, 0, Tint, Fields5>(sv, dv, e, rest, a));
  if constexpr (!Tint) out = L::Select(L::Eq16(e, full), sv, out);
  return L::Select(L::Eq16(e, L::Zero()), dv, out);
}

// One field of RGB555 words dv mixed with 8-bit source channel x by the
// source weights e (rest: 255 - e), put back as 5 bits.
template <class L, int kShift, class T = typename L::T>
[[gnu::always_inline]] QELM_LANES_TARGET inline T MixChannelIntoField(T x, T dv, T e, T rest) {
  const T v = L::Add16(L::Mul(e, x), L::Mul(rest, L::template Channel<kShift>(dv)));
  return L::template Slli16<kShift>(L::template Srli16<3>(v));
}

// BGRX32 colours (L::kWords of them at s0 and s1, the fourth byte unread)
// mixed into RGB555 words dv by the source weights e: M(e, S) + M(255 - e,
// D) of each 8-bit channel put back as 5 bits with bit 15 clear, or the
// destination word as it was where e = 0.
template <class L, class T = typename L::T>
[[gnu::always_inline]] QELM_LANES_TARGET inline T MixColoursIntoWords(T s0, T s1, T dv, T e) {
  const T byte = L::Set16(255), rest = L::Sub16(byte, e);
  const T bg = L::Low16Of(s0, s1);
  T r;
  if constexpr (requires { L::ThirdBytesOf(s0, s1); }) r = L::ThirdBytesOf(s0, s1);
  else r = L::And(L::Low16Of(L::template Srli32<16>(s0), L::template Srli32<16>(s1)), byte);
  const T out = L::Or(L::Or(MixChannelIntoField<L, 10>(r, dv, e, rest),
                            MixChannelIntoField<L, 5>(L::template Srli16<8>(bg), dv, e, rest)),
                      MixChannelIntoField<L, 0>(L::And(bg, byte), dv, e, rest));
  return L::Select(L::Eq16(e, L::Zero()), dv, out);
}

// RGB555 words onto RGB555 words, L::kWords at a time, each side plain (2
// bytes) or RGB555A8 (3 bytes: the word, then the alpha byte, which stays
// as it is); a source of 4 bytes is BGRX32 colours (looked up from an
// 8-bit plane), untinted, mixed by MixColoursIntoWords. Weight 255 gives
// the source word as stored, 0 the destination word, any other weight the
// 8-bit channels mixed and stored with bit 15 clear; a tinted span gives the tinted colour at 255, also stored with
// bit 15 clear. Fields5: the 5-bit fields are mixed as numbers instead
// (M(w, s) + M(255 - w, d) of each field, as gcopy's routines do).
template <class L, int SB, int DB, Weigh W, KeyAt K, bool Tint, bool Fields5>
QELM_LANES_TARGET inline int32_t AlphaWordsLoop(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n,
                                         const AlphaSpanArgs& args) {
  using T = typename L::T;
  const AlphaSpanArgs a = args;  // a copy that the stores cannot touch: its lanes stay in registers
  constexpr int32_t k = L::kWords, half = 3 * k / 2;  // the bytes of half a step of RGB555A8 pixels
  const T zero = L::Zero(), full = L::Set16(255);
  int32_t i = 0;
  for (; i + k <= n; i += k) {
    const uint8_t* sp = s + SB * i;
    uint8_t* dp = d + DB * i;
    const uint8_t* mp = K == KeyAt::kMask ? m + i : nullptr;
    if constexpr (PrefetchesAhead<L>(W)) {  // a line 1 KB ahead for each line of the step (at most two)
      PrefetchAhead(sp);
      PrefetchAhead<true>(dp);
      if constexpr (SB * k > 64) PrefetchAhead(sp + 64);
      if constexpr (DB * k > 64) PrefetchAhead<true>(dp + 64);
    }
    T sv, dv, sa = zero, da = zero, d0 = zero, d1 = zero;
    if constexpr (SB == 4) {
      sv = L::Load(sp);  // the first half of the colours; the second is read by the mix
    } else if constexpr (SB == 3) {
      const T s0 = L::template LoadPacked<3>(sp), s1 = L::template LoadPacked<3>(sp + half);
      sv = L::WordsOf(s0, s1), sa = L::AlphasOf(s0, s1);
    } else {
      sv = L::Load(sp);
    }
    if constexpr (DB == 3) {
      d0 = L::template LoadPacked<3>(dp), d1 = L::template LoadPacked<3>(dp + half);
      dv = L::WordsOf(d0, d1), da = L::AlphasOf(d0, d1);
    } else {
      dv = L::Load(dp);
    }
    T w;
    if constexpr (WeighInLanes(W)) {
      w = WeightsFromKeys<L, W, K, true>(a, K == KeyAt::kSource ? sa : K == KeyAt::kDest ? da : L::MaskWords(mp));
    } else {
      w = L::template BothAlphaOfWords<SB, DB>(sa, da, sp, dp);
    }
    if (L::AllZero(w)) continue;
    T out;
    if constexpr (SB == 4) out = MixColoursIntoWords<L>(sv, L::Load(sp + 2 * k), dv, w);
    else if constexpr (W == Weigh::kWindow && !Tint) out = L::Select(L::Eq16(w, full), sv, dv);
    else out = MixWords<L, Tint, Fields5>(sv, dv, w, a);
    if constexpr (DB == 3) {
      L::template StorePacked<3>(dp, L::LowWordsWith(out, d0));
      L::template StorePacked<3>(dp + half, L::HighWordsWith(out, d1));
    } else {
      L::Store(dp, out);
    }
  }
  return i;
}

}  // namespace qelm::kernels::QELM_LANES_NS
