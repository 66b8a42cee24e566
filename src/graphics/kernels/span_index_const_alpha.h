// Whole runs of constant alpha (rows 3 and 4) from an 8-bit (palette)
// source onto 16-, 24- and 32-bit planes, with the bytes of the rows: each
// colour channel M(a, s) + M(255 - a, d), a keyed pixel left as it is, a
// 32-bit pixel's fourth byte kept, an RGB555 result the top five bits with
// bit 15 clear. Onto 24 and 32 bits AVX2 (chosen at start-up) mixes the
// gathered colours in place. Otherwise, and onto 16 bits, a run is taken a
// chunk at a time as BGRA32 pixels, each index's colour with alpha 255 (0
// for an index equal to the key where the row is keyed), which the BGRA32
// source-alpha spans draw with the constant alpha as theirs.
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

// Returns the pixels done, the row finishing the rest. Alpha 0 is left to
// the row: its RGB555 pixels are written back with bit 15 clear, which the
// word span would keep.
template <int D, bool Keyed>
inline int32_t IndexConstAlphaSpan(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* palette, uint32_t alpha,
                                   uint32_t key) {
#if defined(__SSE2__)
  static_assert(D >= 2 && D <= 4);
  if (alpha == 0) return 0;
  constexpr int32_t kChunk = 64;
  alignas(32) uint32_t bgra[kChunk];
  const uint8_t* chunk = reinterpret_cast<const uint8_t*>(bgra);
  int32_t i = D >= 3 && HasAvx2Spans() ? IndexConstAlphaAvx2(d, s, n, palette, D, alpha, Keyed, key) : 0;
  for (;;) {
    const int32_t k = std::min(kChunk, (n - i) & ~7);
    if (k <= 0) break;
    for (int32_t j = 0; j < k; ++j) {
      const uint32_t index = s[i + j];
      bgra[j] = (palette[index] & 0xFFFFFF) | (Keyed && index == key ? 0 : 0xFF000000u);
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
  (void)d, (void)s, (void)n, (void)palette, (void)alpha, (void)key;
  return 0;
#endif
}

}  // namespace qelm::kernels
