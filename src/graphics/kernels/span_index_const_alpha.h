// Whole runs of constant alpha (rows 3 and 4) and of mask row 7 from an
// 8-bit (palette) source onto 16-, 24- and 32-bit planes, with the bytes of
// the rows: each colour channel M(e, s) + M(255 - e, d) for the pixel's
// weight e, a keyed pixel or a weight of 0 left as it is, a 32-bit pixel's
// fourth byte kept, an RGB555 result the top five bits with bit 15 clear.
// For constant alpha onto 24 and 32 bits AVX2 (chosen at start-up) mixes
// the gathered colours in place. Otherwise a run is taken a chunk at a
// time as BGRA32 pixels, each index's colour with its weight as the alpha
// byte, which the BGRA32 source-alpha spans draw.
#pragma once

#include <algorithm>
#include <cstdint>

#include "graphics/kernels/span_alpha_rows.h"
#include "graphics/kernels/span_simd.h"
#include "graphics/kernels/span_src_alpha_555.h"
#include "graphics/lookup_tables.h"

namespace qelm::kernels {

// The AVX2 loop onto 24 or 32 bits, eight pixels at a time, the colours
// gathered from the palette and mixed in place; returns the pixels done.
int32_t IndexConstAlphaAvx2(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* palette, int bytes,
                            uint32_t alpha, bool keyed, uint32_t key);

// A run's indices laid out a chunk at a time as BGRA32 pixels, each
// index's colour with the alpha byte weight(i, index) of pixel i, drawn by
// the BGRA32 source-alpha spans with `alpha` as theirs: each pixel gets
// M(M(alpha, weight), colour) + M(255 - that, destination), a weight of 0
// leaving it as it is. Returns the pixels done, the row finishing the rest.
template <int D, class Weight>
inline int32_t IndexWeightedRun(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* palette, uint32_t alpha,
                                Weight weight) {
#if defined(__SSE2__)
  static_assert(D >= 2 && D <= 4);
  constexpr int32_t kChunk = 64;
  alignas(32) uint32_t bgra[kChunk];
  const uint8_t* chunk = reinterpret_cast<const uint8_t*>(bgra);
  int32_t i = 0;
  for (;;) {
    const int32_t k = std::min(kChunk, (n - i) & ~7);
    if (k <= 0) break;
    for (int32_t j = 0; j < k; ++j) {
      const uint32_t index = s[i + j];
      bgra[j] = (palette[index] & 0xFFFFFF) | uint32_t(weight(i + j, index)) << 24;
    }
    int32_t done;
    if constexpr (D == 2) {
      done = SrcAlphaBgraTo555Span(d + 2 * i, chunk, k, alpha);
    } else if constexpr (D == 3) {
      done = SrcAlphaBgrSpan(d + 3 * i, chunk, k, MulTable + alpha * 256);
    } else {
      done = AlphaBytesSpan<4, 4, Weigh::kMulAlpha, KeyAt::kSource, false, Fourth::kKeep>(d + 4 * i, chunk, nullptr, k,
                                                                                         {.alpha = alpha});
    }
    i += done;
    if (done < k) break;
  }
  return i;
#else
  (void)d, (void)s, (void)n, (void)palette, (void)alpha, (void)weight;
  return 0;
#endif
}

// Constant alpha: every weight 255, 0 for an index equal to the key where
// the row is keyed. Returns the pixels done, the row finishing the rest.
// Alpha 0 is left to the row: its RGB555 pixels are written back with bit
// 15 clear, which the word span would keep.
template <int D, bool Keyed>
inline int32_t IndexConstAlphaSpan(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* palette, uint32_t alpha,
                                   uint32_t key) {
  if (alpha == 0) return 0;
  int32_t i = 0;
#if defined(__SSE2__)
  if (D >= 3 && HasAvx2Spans()) i = IndexConstAlphaAvx2(d, s, n, palette, D, alpha, Keyed, key);
#endif
  return i + IndexWeightedRun<D>(d + D * i, s + i, n - i, palette, alpha,
                                 [&](int32_t, uint32_t index) { return Keyed && index == key ? 0 : 255; });
}

}  // namespace qelm::kernels
