// Whole runs from an 8-bit (palette) source onto an 8-bit destination for
// the rows that mix the two (constant alpha, the arithmetic rows). With
// color_mapping off the rows mix the indices themselves as numbers, which
// the byte loops of the 32-bit spans take as they are; with it on, both
// indices' colours are laid out a chunk at a time as four-byte pixels,
// mixed by the same byte loops, and taken back to indices through the
// InverseColorMap. The tinted and keyed forms that depend on the source
// index alone are a translation through a 256-entry table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "graphics/kernels/span_index_colour_bytes.h"
#include "graphics/kernels/span_simd.h"
#include "graphics/lookup_tables.h"

namespace qelm::kernels {

// Pixels a chunked run reads ahead of what it writes.
constexpr int32_t kIndexPageChunk = 64;

// Mixes a run: Combine(d, s, bytes) mixes every byte of s into d (in place,
// pixel order, finishing the tail itself); Keeps(s, d) is true for the
// pixels that keep their destination index (a keyed source, or an index
// that does not win). Returns the pixels done: 0 when the destination lies
// just ahead of the source on one plane or a colour table is missing, which
// leaves the run to the pixel walk.
template <bool kKeeps, class Combine, class Keeps>
inline int32_t IndexPageRun(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* src_palette,
                            const uint32_t* dst_palette, bool mapped, Combine combine, Keeps keeps) {
  if (!mapped && !kKeeps) {
    combine(d, s, n);
    return n;
  }
  if (AheadWithin(d, s, kIndexPageChunk) || (mapped && (!src_palette || !dst_palette))) return 0;
  alignas(32) uint32_t src_colours[kIndexPageChunk];
  alignas(32) uint32_t dst_colours[kIndexPageChunk];
  uint8_t out[kIndexPageChunk];
  for (int32_t j = 0; j < n; j += kIndexPageChunk) {
    const int32_t k = std::min(kIndexPageChunk, n - j);
    uint8_t* dj = d + j;
    const uint8_t* sj = s + j;
    if (mapped) {
      for (int32_t i = 0; i < k; ++i) src_colours[i] = src_palette[sj[i]], dst_colours[i] = dst_palette[dj[i]];
      combine(reinterpret_cast<uint8_t*>(dst_colours), reinterpret_cast<const uint8_t*>(src_colours), 4 * k);
      uint16_t keys[kIndexPageChunk];
      Rgb555KeysOf(keys, reinterpret_cast<const uint8_t*>(dst_colours), k);
      for (int32_t i = 0; i < k; ++i) out[i] = InverseColorMap[keys[i]];
    } else {
      std::memcpy(out, dj, size_t(k));
      combine(out, sj, k);
    }
    if constexpr (kKeeps) {
      for (int32_t i = 0; i < k; ++i)
        if (!keeps(sj[i], dj[i])) dj[i] = out[i];
    } else {
      std::memcpy(dj, out, size_t(k));
    }
  }
  return n;
}

// Each source index through `table`, a keyed index (with kKeyed) leaving
// its destination as it is.
template <bool kKeyed>
inline void IndexTableRun(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* table, uint32_t key) {
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t index = s[i];
    if (!kKeyed || index != key) d[i] = table[index];
  }
}

}  // namespace qelm::kernels
