// Whole-run forms of the colour keys between 24- and 32-bit pixels and of
// mirrored copies and keys at 16, 24 and 32 bits: the same bytes as the
// pixel-by-pixel walks, with SSE2, and with AVX2 where the processor has it
// (span_channel_bgr_avx2.h). The loops are span_key_lanes.h.
#pragma once

#include <cstdint>

#include "graphics/kernels/span_channel_bgr.h"
#include "graphics/kernels/span_key_bytes.h"

namespace qelm::kernels {

// The masks of a key rule, each given for one pixel (16 bits for 2-byte
// pixels, else 32): the compared pixel (the source's, or for a destination
// key the destination's) is ANDed with `compared` and tested against the
// key; a drawn pixel is (source AND from_source) OR (destination AND
// from_destination) OR forced. 24-bit pixels are read with a fourth byte 0.
struct KeyRule {
  uint32_t compared, from_source, from_destination, forced;
};

// The AVX2 forms (0 pixels done where the build has no AVX2).
template <int B>
int32_t CopyReversedAvx2(uint8_t* d, const uint8_t* s, int32_t n);
template <int SB, int DB, bool kDstKey, bool kReversed>
int32_t KeyRunAvx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key, KeyRule rule);

}  // namespace qelm::kernels

#if defined(__SSE2__)
namespace qelm::kernels::sse2_lanes {

struct Order {
  static T Reverse32(T v) { return _mm_shuffle_epi32(v, 0x1B); }
  static T Reverse16(T v) { return _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B), 0x4E); }
};

}  // namespace qelm::kernels::sse2_lanes

#define QELM_LANES_NS sse2_lanes
#define QELM_LANES_TARGET
#include "graphics/kernels/span_key_lanes.h"
#undef QELM_LANES_TARGET
#undef QELM_LANES_NS
#endif

namespace qelm::kernels {

// True when a mirrored run (destination d walking left over n pixels of DB
// bytes, source s walking right over SB-byte pixels) shares a byte with
// its source: such runs are left to the pixel walk, whose order lets each
// pixel see the ones written before it.
inline bool ReversedRunOverlaps(const uint8_t* d, const uint8_t* s, int32_t n, int SB, int DB) {
  const uintptr_t d_lo = reinterpret_cast<uintptr_t>(d) - uintptr_t(DB) * uintptr_t(n - 1);
  const uintptr_t d_hi = reinterpret_cast<uintptr_t>(d) + uintptr_t(DB);
  const uintptr_t s_lo = reinterpret_cast<uintptr_t>(s), s_hi = s_lo + uintptr_t(SB) * uintptr_t(n);
  return d_lo < s_hi && s_lo < d_hi;
}

#if defined(__SSE2__)
// A mirrored copy of n pixels of B bytes (d the first pixel written, the
// walk going left); returns the pixels done.
template <int B>
inline int32_t CopyReversedSpan(uint8_t* d, const uint8_t* s, int32_t n) {
  if (ReversedRunOverlaps(d, s, n, B, B)) return 0;
  const int32_t i = HasAvx2Spans() ? CopyReversedAvx2<B>(d, s, n) : 0;
  return i + sse2_lanes::CopyReversed<B>(d - B * i, s + B * i, n - i);
}

// n source pixels of SB bytes keyed onto DB-byte pixels by `rule` (the
// drawn pixels those that differ from the key, or with kDstKey those whose
// destination equals it); kReversed walks the destination left from d.
// Returns the pixels done.
template <int SB, int DB, bool kDstKey, bool kReversed>
inline int32_t KeyRunSpan(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key, KeyRule rule) {
  int32_t i = 0;
  if constexpr (SB == 3 && DB == 3 && !kReversed) {
    // Drawn pixels that are their source's three bytes: compared and copied
    // as bytes, the lanes below taking what is left.
    if (key <= 0xFFFFFF && (rule.compared & 0xFFFFFF) == 0xFFFFFF && (rule.from_source & 0xFFFFFF) == 0xFFFFFF &&
        ((rule.from_destination | rule.forced) & 0xFFFFFF) == 0) {
      i = KeyRunBgrBytesSpan<kDstKey>(d, s, n, key);
      d += 3 * i, s += 3 * i, n -= i;
      if (n == 0) return i;
    }
  }
  if (kReversed ? ReversedRunOverlaps(d, s, n, SB, DB) : SB == DB && JustAhead(d, s)) return i;
  const int32_t j = HasAvx2Spans() ? KeyRunAvx2<SB, DB, kDstKey, kReversed>(d, s, n, key, rule) : 0;
  return i + j +
         sse2_lanes::KeyRun<SB, DB, kDstKey, kReversed>(d + (kReversed ? -DB : DB) * j, s + SB * j, n - j, key, rule);
}
#endif

}  // namespace qelm::kernels
