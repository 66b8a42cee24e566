// The widening of span_mask_bgr_depths.h eight pixels at a time with AVX2.
// Built for AVX2 function by function; called only where the processor
// has it.
#include "graphics/kernels/span_mask_bgr_depths.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "graphics/kernels/avx2_lanes.h"

namespace qelm::kernels {

__attribute__((target("avx2"))) int32_t WidenBgrRunAvx2(uint8_t* out, const uint8_t* s, int32_t n) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), WidenBgrAvx2(s + 3 * i));
  return i;
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
int32_t WidenBgrRunAvx2(uint8_t*, const uint8_t*, int32_t) { return 0; }
}  // namespace qelm::kernels

#endif
