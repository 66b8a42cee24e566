// The over composite four pixels at a time with SSSE3, for processors that
// have it but not AVX2: the SSE2 loops of over_span.h with each colour
// channel picked and the results packed by byte shuffles instead of
// shifts and masks. Built for SSSE3 function by function; called only
// where the processor has it.
#include "graphics/kernels/over_span.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define QELM_SSSE3 __attribute__((target("ssse3")))

namespace qelm::kernels::ssse3_over {

struct Lanes : sse2_over::Lanes {
  // Colour channel c of each pixel: its byte moved to the bottom of the
  // 32-bit lane, the rest cleared.
  template <int c>
  [[gnu::always_inline]] QELM_SSSE3 static T Channel(T v) {
    if constexpr (c == 0) return _mm_and_si128(v, _mm_set1_epi32(255));
    constexpr char z = -128;  // a pshufb index that clears its byte
    return _mm_shuffle_epi8(v, _mm_setr_epi8(c, z, z, z, c + 4, z, z, z, c + 8, z, z, z, c + 12, z, z, z));
  }
  // Blue, green, red and alpha values (0..255) of 32-bit lanes as pixels:
  // packed to bytes, then the four pixels transposed.
  [[gnu::always_inline]] QELM_SSSE3 static T Pack(T b, T g, T r, T a) {
    const T bytes = _mm_packus_epi16(_mm_packs_epi32(b, g), _mm_packs_epi32(r, a));
    return _mm_shuffle_epi8(bytes, _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
  }
};

}  // namespace qelm::kernels::ssse3_over

#define QELM_LANES_NS ssse3_over
#define QELM_LANES_TARGET QELM_SSSE3
#include "graphics/kernels/over_span_lanes.h"
#undef QELM_LANES_TARGET
#undef QELM_LANES_NS

namespace qelm::kernels {

QELM_SSSE3 int32_t OverSpan32Ssse3(uint8_t* d, const uint8_t* s, const uint8_t* weight_bytes, int stride, int32_t n,
                                   const uint8_t* ma) {
  if (JustAhead(d, s)) return 0;
  return ssse3_over::OverSpan<ssse3_over::Lanes>(d, s, weight_bytes, stride, n, ma);
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
int32_t OverSpan32Ssse3(uint8_t*, const uint8_t*, const uint8_t*, int, int32_t, const uint8_t*) { return 0; }
}  // namespace qelm::kernels

#endif
