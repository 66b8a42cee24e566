// The key copies of whole pixels of 1, 2 or 4 bytes between planes of one
// depth: the source where the compared pixel differs from the key, or where
// the destination equals it. SSE2 a register at a time; AVX2 (chosen at
// start-up) first, twice that.
#pragma once

#include <cstdint>
#include <cstring>

#include "graphics/kernels/lane_basics.h"
#include "graphics/kernels/pixel_access.h"
#include "graphics/kernels/span_simd.h"

namespace qelm::kernels {

// The AVX2 form of KeySelectSpan's vector loop (B = 1, 2 or 4); returns the
// pixels done, the caller finishing the rest.
int32_t KeySelectAvx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key, int bytes, bool dst_key);

}  // namespace qelm::kernels

#if defined(__SSE2__)
namespace qelm::kernels::sse2_key_select {

struct Lanes : BasicLanes128 {
  template <int B>
  static T Eq(T a, T b) {
    if constexpr (B == 4) return _mm_cmpeq_epi32(a, b);
    else if constexpr (B == 2) return _mm_cmpeq_epi16(a, b);
    else return _mm_cmpeq_epi8(a, b);
  }
  static T Select(T m, T a, T b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
};

}  // namespace qelm::kernels::sse2_key_select

#define QELM_LANES_NS sse2_key_select
#define QELM_LANES_TARGET
#include "graphics/kernels/key_select_lanes.h"
#undef QELM_LANES_TARGET
#undef QELM_LANES_NS
#endif

namespace qelm::kernels {

// Whole pixels of B bytes (1, 2 or 4) copied from the source where the
// compared pixel differs from the key (DstKey: where the destination equals
// it); a 4-byte pixel is compared on its three colour bytes, the others
// whole. A destination just ahead of its source is done pixel by pixel.
template <int B, bool DstKey>
inline void KeySelectSpan(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key) {
  constexpr uint32_t kCompared = B == 4 ? 0xFFFFFFu : B == 2 ? 0xFFFFu : 0xFFu;
  auto load = [](const uint8_t* p) {
    if constexpr (B == 4) return Load32(p);
    else if constexpr (B == 2) return Load16(p);
    else return uint32_t{*p};
  };
  int32_t i = 0;
#if defined(__SSE2__)
  if (!JustAhead(d, s)) {
    if (HasAvx2Spans()) i = KeySelectAvx2(d, s, n, key, B, DstKey);
    i += sse2_key_select::KeySelectLoop<sse2_key_select::Lanes, B, DstKey>(d + B * i, s + B * i, n - i, key);
  }
#endif
  for (; i < n; ++i) {
    const bool hit = ((DstKey ? load(d + B * i) : load(s + B * i)) & kCompared) == key;
    if (hit == DstKey) std::memcpy(d + B * i, s + B * i, B);
  }
}

}  // namespace qelm::kernels
