// Mirrored runs from an 8-bit source (the destination walking left) drawn
// by a row's forward span: the indices are reversed a chunk at a time, so
// that the chunk's leftmost destination pixel takes the first of them.
// Every row's pixel depends on its own destination and source pixel
// alone, so drawing a chunk forward gives the bytes of the walk where the
// run's destination does not meet its source.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/kernels/span_key_runs.h"

namespace qelm::kernels {

inline constexpr int32_t kReversedChunk = 2048;

// out[t] = in[k - 1 - t] for t < k.
inline void ReverseBytes(uint8_t* out, const uint8_t* in, int32_t k) {
  int32_t t = 0;
#if defined(__SSE2__)
  for (; t + 16 <= k; t += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k - 16 - t));
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));  // the bytes of each word
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B);    // the words of each half
    v = _mm_shuffle_epi32(v, 0x4E);                                  // the halves
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + t), v);
  }
#endif
  for (; t < k; ++t) out[t] = in[k - 1 - t];
}

// n pixels mirrored from s: destination pixel d - D x i receives s[i].
// draw(leftmost destination pixel, indices, k) draws each chunk forward.
template <int D, class Draw>
inline void ReversedIndexRun(uint8_t* d, const uint8_t* s, int32_t n, Draw draw) {
  alignas(64) uint8_t reversed[kReversedChunk + 64];  // slack for the spans' whole-register reads
  for (int32_t j = 0; j < n; j += kReversedChunk) {
    const int32_t k = std::min(kReversedChunk, n - j);
    ReverseBytes(reversed, s + j, k);
    draw(d - ptrdiff_t{D} * (j + k - 1), reversed, k);
  }
}

}  // namespace qelm::kernels
