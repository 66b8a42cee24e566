// Whole runs of an 8-bit (palette) source onto 16-, 24- and 32-bit planes
// for the copy and source-key rows: each index is looked up in the call's
// translation table (RGB555 words or colours) and stored, an index equal
// to the key skipped where the row is keyed; a 32-bit pixel keeps its
// fourth byte. The portable loop takes a pixel at a time; AVX2 (chosen at
// start-up) gathers eight table entries at a time first.
#pragma once

#include <cstdint>

#include "graphics/kernels/pixel_access.h"
#include "graphics/kernels/span_simd.h"

namespace qelm::kernels {

// The AVX2 loop onto D bytes (2, 3 or 4); keyed: indices equal to key are
// skipped. Returns the pixels done, a multiple of 8.
int32_t IndexSourceAvx2(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* table, int bytes, bool keyed,
                        uint32_t key);

template <int D, bool Keyed>
inline void IndexSourceSpan(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* table, uint32_t key) {
  static_assert(D >= 2 && D <= 4);
  int32_t i = HasAvx2Spans() ? IndexSourceAvx2(d, s, n, table, D, Keyed, key) : 0;
  for (; i < n; ++i) {
    if (Keyed && s[i] == key) continue;
    const uint32_t v = table[s[i]];
    if constexpr (D == 2) Store16(d + 2 * i, v);
    else if constexpr (D == 3) Store24(d + 3 * i, v);
    else Store32(d + 4 * i, (v & 0xFFFFFF) | (Load32(d + 4 * i) & 0xFF000000u));
  }
}

}  // namespace qelm::kernels
