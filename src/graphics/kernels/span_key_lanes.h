// The whole-run loops of the colour keys between 24- and 32-bit pixels and
// of mirrored copies and keys at 16, 24 and 32 bits, written once over a
// register type: span_key_runs.h compiles them for SSE2,
// span_channel_bgr_avx2.h for AVX2. Included after span_channel_bgr_lanes.h
// (whose LoadPixels and StorePixels it uses) in the same namespace; the
// includer also defines Order::Reverse16 and Order::Reverse32, which
// reverse the 16- or 32-bit lanes of a register.
//
// No include guard: each instruction set includes it once.

namespace qelm::kernels::QELM_LANES_NS {

template <int B>
inline constexpr int kPixelsPerRegister = B == 2 ? kVectorBytes / 2 : kVectorBytes / 4;

// A value of one B-byte pixel in every pixel's lane.
template <int B>
QELM_LANES_TARGET inline T PixelLanes(uint32_t v) {
  if constexpr (B == 2) return Lanes::Set16(v);
  else return Lanes::Set32(v);
}

template <int B>
QELM_LANES_TARGET inline T Reversed(T v) {
  if constexpr (B == 2) return Order::Reverse16(v);
  else return Order::Reverse32(v);
}

// A mirrored copy of n pixels: d is the first pixel written and the walk
// goes left, so d - i pixels receives s + i pixels.
template <int B>
QELM_LANES_TARGET inline int32_t CopyReversed(uint8_t* d, const uint8_t* s, int32_t n) {
  constexpr int kPixels = kPixelsPerRegister<B>;
  int32_t i = 0;
  for (; i + kPixels <= n; i += kPixels)
    StorePixels<B>(d - B * (i + kPixels - 1), Reversed<B>(LoadPixels<B>(s + B * i)));
  return i;
}

QELM_LANES_TARGET inline bool NoneSet(T m) { return Lanes::AllSet(Lanes::CmpEq32(m, Lanes::Zero())); }

// SB-byte source pixels keyed onto DB-byte destination pixels by `rule`:
// the pixels that differ from the key drawn (kDstKey: those whose
// destination equals it); kReversed walks the destination left from d.
// A register's worth with no pixel drawn is not written; one drawn whole
// is written without reading the destination where the rule takes nothing
// from it.
template <int SB, int DB, bool kDstKey, bool kReversed>
QELM_LANES_TARGET inline int32_t KeyRun(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key, KeyRule rule) {
  static_assert(SB == DB || (SB >= 3 && DB >= 3), "pixels of 2 bytes key onto their own depth only");
  constexpr int kPixels = kPixelsPerRegister<DB>;
  const T k = PixelLanes<DB>(key), compared = PixelLanes<DB>(rule.compared),
          from_source = PixelLanes<DB>(rule.from_source), from_destination = PixelLanes<DB>(rule.from_destination),
          forced = PixelLanes<DB>(rule.forced);
  const bool source_alone = rule.from_destination == 0;
  // Drawn 24-bit pixels that are their source's three bytes are copied as
  // bytes, without the narrowing.
  const bool bytes_copied = SB == 3 && DB == 3 && !kReversed && source_alone &&
                            (rule.from_source & 0xFFFFFF) == 0xFFFFFF && (rule.forced & 0xFFFFFF) == 0;
  int32_t i = 0;
  for (; i + kPixels <= n; i += kPixels) {
    uint8_t* dp = kReversed ? d - DB * (i + kPixels - 1) : d + DB * i;
    T sv = LoadPixels<SB>(s + SB * i);
    if constexpr (kReversed) sv = Reversed<SB>(sv);
    T dv = Lanes::Zero();
    if constexpr (kDstKey) dv = LoadPixels<DB>(dp);
    const T c = Lanes::And(kDstKey ? dv : sv, compared);
    const T equal = DB == 2 ? Lanes::CmpEq16(c, k) : Lanes::CmpEq32(c, k);
    if (kDstKey ? NoneSet(equal) : Lanes::AllSet(equal)) continue;
    const T from_s = Lanes::Or(Lanes::And(sv, from_source), forced);
    if (source_alone && (kDstKey ? Lanes::AllSet(equal) : NoneSet(equal))) {
      if (bytes_copied) Bgr::Copy(dp, s + SB * i);
      else StorePixels<DB>(dp, from_s);
      continue;
    }
    if constexpr (!kDstKey) dv = LoadPixels<DB>(dp);
    const T drawn = Lanes::Or(from_s, Lanes::And(dv, from_destination));
    StorePixels<DB>(dp, kDstKey ? Lanes::Select(equal, drawn, dv) : Lanes::Select(equal, dv, drawn));
  }
  return i;
}

}  // namespace qelm::kernels::QELM_LANES_NS
