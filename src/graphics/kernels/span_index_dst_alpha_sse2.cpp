// The keys loop of span_index_dst_alpha_lanes.h with SSE2, four pixels a
// step, over colours looked up beforehand: without a gather the
// InverseColorMap entries are read one by one afterwards.
#include "graphics/kernels/span_index_dst_alpha.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include "graphics/kernels/lane_basics.h"

#define QELM_SSE2_TARGET

namespace qelm::kernels::sse2_index_dst_alpha {

// The colour channels of four pixels in 32-bit lanes: B | R << 16, and G.
struct Channels {
  __m128i br, g;
};

struct Lanes : BasicLanes128 {
  static constexpr int32_t kLanes = 4;
  static T WordsIn(const uint8_t* p) {
    return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  }
  static Channels ChannelsOf(T colour) {
    return {_mm_and_si128(colour, _mm_set1_epi32(0xFF00FF)),
            _mm_and_si128(_mm_srli_epi32(colour, 8), _mm_set1_epi32(255))};
  }
  // Each lane's low half times m's low half plus its high half times m's.
  static T MaddPairs(T v, T m) { return _mm_madd_epi16(v, m); }
  // The four keys (each below 32768) as four words.
  static void StoreKeys(uint16_t* p, T keys) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(keys, keys));
  }
};

}  // namespace qelm::kernels::sse2_index_dst_alpha

#define QELM_LANES_NS sse2_index_dst_alpha
#define QELM_LANES_TARGET QELM_SSE2_TARGET
#include "graphics/kernels/span_index_dst_alpha_lanes.h"
#undef QELM_LANES_TARGET
#undef QELM_LANES_NS

namespace qelm::kernels {

int32_t P8A8KeysSse2(uint16_t* keys, const uint8_t* d, const uint32_t* src_colours, const uint32_t* dst_colours,
                     int32_t n, uint32_t alpha) {
  return sse2_index_dst_alpha::P8A8KeysLoop<sse2_index_dst_alpha::Lanes>(keys, d, src_colours, dst_colours, n,
                                                                          alpha);
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
int32_t P8A8KeysSse2(uint16_t*, const uint8_t*, const uint32_t*, const uint32_t*, int32_t, uint32_t) { return 0; }
}  // namespace qelm::kernels

#endif
