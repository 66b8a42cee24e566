// Whole-run forms of the coverage-fill, luma-tint and blend-table rows for
// the cells that write three colour bytes (BGR24 destinations, and 32-bit
// destinations of 24-bit sources): the same bytes as the per-pixel
// operations, with SSE2, and with AVX2 where the processor has it
// (span_channel_bgr_avx2.h). The loops are span_channel_bgr_lanes.h.
#pragma once

#include <cstdint>

#include "graphics/kernels/span_channel.h"

namespace qelm::kernels {

// The AVX2 forms (0 pixels done where the build has no AVX2). S and D are
// the source and destination bytes per pixel: S 3 is RGB555A8 for the luma
// tint and the alpha table, BGR24 for the plain table; S 2 is P8A8.
int32_t CoverageFillBgrAvx2(uint8_t* d, const uint8_t* c, int32_t n, uint32_t alpha, uint32_t fill);
template <int S, int D>
int32_t LumaTintBgrAvx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, uint32_t rest_amount,
                        uint32_t tint, const uint32_t* index_tints);
template <int S, int D>
int32_t LutBgrAvx2(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* lut, uint32_t alpha);
template <int S, int D>
int32_t LutAlphaBgrAvx2(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* lut, uint32_t alpha,
                        const uint32_t* palette);

}  // namespace qelm::kernels

#if defined(__SSE2__)
namespace qelm::kernels::sse2_lanes {

// Four BGR24 pixels (twelve bytes, exactly those read and written) and
// four 32-bit lanes, the fourth byte 0; four 16-bit pixels widened.
struct Bgr {
  static T Load(const uint8_t* p) {
    uint64_t q;
    std::memcpy(&q, p, 8);
    const uint32_t r = Load32(p + 8);
    const uint64_t lo = (q & 0xFFFFFF) | (q >> 24 & 0xFFFFFF) << 32;
    const uint64_t hi = (q >> 48 | uint64_t{r & 255} << 16) | uint64_t{r >> 8} << 32;
    return _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
  }
  static void Store(uint8_t* p, T v) {
    const T packed = PackBgr(v);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packed);
    Store32(p + 8, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8))));
  }
  // The twelve bytes of four BGR24 pixels copied as they are.
  static void Copy(uint8_t* d, const uint8_t* s) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)));
    Store32(d + 8, Load32(s + 8));
  }
  // Four 16-bit pixels (eight bytes) in 32-bit lanes.
  static T Words(const uint8_t* p) {
    return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  }
};

}  // namespace qelm::kernels::sse2_lanes

#define QELM_LANES_NS sse2_lanes
#define QELM_LANES_TARGET
#include "graphics/kernels/span_channel_bgr_lanes.h"
#undef QELM_LANES_TARGET
#undef QELM_LANES_NS
#endif
