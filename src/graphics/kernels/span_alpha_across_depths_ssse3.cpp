// RGB555 words onto BGRX32 (span_alpha_across_depths.h) eight pixels at a
// time with SSSE3, for processors that have it but not AVX2: the loop of
// span_alpha_across_depths_lanes.h with the words and weight bytes of
// packed RGB555A8 pixels, the mask bytes and the destination's colour
// bytes moved into 16-bit lanes by byte shuffles. Built for SSSE3 function
// by function; called only where the processor has it.
#include "graphics/kernels/span_alpha_across_depths.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace qelm::kernels::ssse3_across_depths {

#define QELM_SSSE3 __attribute__((target("ssse3")))

struct Lanes {
  static constexpr char z = -1;  // a pshufb index that clears its byte

  // The words and weight bytes (16-bit lanes) of eight source pixels: of
  // RGB555A8 pixels exactly their 24 bytes are read, as sixteen and eight,
  // pixels 0-2 taken from the first sixteen bytes and 3-7 from bytes 8-23.
  template <int SB>
  [[gnu::always_inline]] QELM_SSSE3 static void WordsAndKeys(const uint8_t* p, const uint8_t* m, __m128i& words,
                                                             __m128i& keys) {
    if constexpr (SB == 3) {
      const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i last = _mm_alignr_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16)), first, 8);
      words = _mm_or_si128(_mm_shuffle_epi8(first, _mm_setr_epi8(0, 1, 3, 4, 6, 7, z, z, z, z, z, z, z, z, z, z)),
                           _mm_shuffle_epi8(last, _mm_setr_epi8(z, z, z, z, z, z, 1, 2, 4, 5, 7, 8, 10, 11, 13, 14)));
      keys = _mm_or_si128(_mm_shuffle_epi8(first, _mm_setr_epi8(2, z, 5, z, 8, z, z, z, z, z, z, z, z, z, z, z)),
                          _mm_shuffle_epi8(last, _mm_setr_epi8(z, z, z, z, z, z, 3, z, 6, z, 9, z, 12, z, 15, z)));
    } else {
      words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      keys = _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m)),
                              _mm_setr_epi8(0, z, 1, z, 2, z, 3, z, 4, z, 5, z, 6, z, 7, z));
    }
  }

  // Byte c of each of eight BGRX32 pixels (four in lo, four in hi) in 16-bit lanes.
  template <int c>
  [[gnu::always_inline]] QELM_SSSE3 static __m128i BgraBytes(__m128i lo, __m128i hi) {
    return _mm_or_si128(
        _mm_shuffle_epi8(lo, _mm_setr_epi8(c, z, c + 4, z, c + 8, z, c + 12, z, z, z, z, z, z, z, z, z)),
        _mm_shuffle_epi8(hi, _mm_setr_epi8(z, z, z, z, z, z, z, z, c, z, c + 4, z, c + 8, z, c + 12, z)));
  }
};

}  // namespace qelm::kernels::ssse3_across_depths

#define QELM_LANES_NS ssse3_across_depths
#define QELM_LANES_TARGET QELM_SSSE3
#include "graphics/kernels/span_alpha_across_depths_lanes.h"
#undef QELM_LANES_TARGET
#undef QELM_LANES_NS

namespace qelm::kernels {

QELM_SSSE3 int32_t AcrossDepthsSsse3(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t alpha,
                                     int sb) {
  using ssse3_across_depths::Lanes;
  if (sb == 3) return ssse3_across_depths::WordsOntoBgrxLoop<Lanes, 3>(d, s, m, n, alpha);
  return ssse3_across_depths::WordsOntoBgrxLoop<Lanes, 2>(d, s, m, n, alpha);
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
int32_t AcrossDepthsSsse3(uint8_t*, const uint8_t*, const uint8_t*, int32_t, uint32_t, int) { return 0; }
}  // namespace qelm::kernels

#endif
