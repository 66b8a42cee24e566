// The BGR24 key loop of span_key_bytes_lanes.h with AVX2, 32 pixels (three
// registers) a block. Built for AVX2 function by function; called only
// where the processor has it.
#include "graphics/kernels/span_key_bytes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "graphics/kernels/lane_basics.h"

#define QELM_AVX2 __attribute__((target("avx2")))

namespace qelm::kernels::avx2_lanes {

struct ByteMasks : BasicLanes256 {
  static constexpr int kBytes = 32;
  static constexpr bool kMaskedTail = false, kPixelLanes = false;
  QELM_AVX2 static uint64_t Equal(T a, T b) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)));
  }
  QELM_AVX2 static T Pattern(uint32_t key, int phase) {
    return _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(key)), Load(kKeyPhaseIndex.bytes[phase]));
  }
  // All ones in the bytes whose bits are set: each of the four bit bytes
  // spread over eight bytes, each of which keeps its own bit.
  QELM_AVX2 static T BytesOf(uint64_t bits) {
    const T x = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)),
                                    _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2,
                                                     2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
    const T own = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
    return _mm256_cmpeq_epi8(_mm256_and_si256(x, own), own);
  }
  QELM_AVX2 static void StoreWhere(uint8_t* p, T v, uint64_t bits) {
    if (bits == 0xFFFFFFFFu) Store(p, v);
    else if (bits != 0) Store(p, _mm256_blendv_epi8(Load(p), v, BytesOf(bits)));
  }
};

}  // namespace qelm::kernels::avx2_lanes

#define QELM_LANES_NS avx2_lanes
#define QELM_LANES_TARGET QELM_AVX2
#include "graphics/kernels/span_key_bytes_lanes.h"

namespace qelm::kernels {

template <bool kDstKey>
int32_t KeyRunBgrBytesAvx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key) {
  return avx2_lanes::KeyRunBgrBytes<kDstKey>(d, s, n, key);
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
template <bool kDstKey>
int32_t KeyRunBgrBytesAvx2(uint8_t*, const uint8_t*, int32_t, uint32_t) { return 0; }
}  // namespace qelm::kernels

#endif

namespace qelm::kernels {
template int32_t KeyRunBgrBytesAvx2<false>(uint8_t*, const uint8_t*, int32_t, uint32_t);
template int32_t KeyRunBgrBytesAvx2<true>(uint8_t*, const uint8_t*, int32_t, uint32_t);
}  // namespace qelm::kernels
