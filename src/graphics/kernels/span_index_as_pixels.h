// An 8-bit (palette) source drawn by a row's form for a wider source: where
// a row reads its source only as a colour (or as one byte), a pixel from an
// 8-bit source gives the same bytes as a wider pixel made from its index
// (a BGR24 pixel holding the index's colour, say), so the indices are laid
// out a chunk at a time as such pixels and drawn by that form's whole-run
// span.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "graphics/kernels/span_index_source.h"

namespace qelm::kernels {

// Calls draw(first pixel, laid-out pixels, pixels) for each chunk of a run,
// lay_out(out, indices, k) laying out each chunk's k indices as B-byte
// pixels (with eight bytes past them to spare).
template <int B, class LayOut, class Draw>
inline void IndexChunks(const uint8_t* s, int32_t n, LayOut lay_out, Draw draw) {
  constexpr int32_t kChunk = 64;
  uint8_t laid[kChunk * B + 8];
  for (int32_t j = 0; j < n; j += kChunk) {
    const int32_t k = std::min(kChunk, n - j);
    lay_out(laid, s + j, k);
    draw(j, laid, k);
  }
}

// ... each index laid out as the B-byte pixel pixel_of(index).
template <int B, class PixelOf, class Draw>
inline void IndexAsPixels(const uint8_t* s, int32_t n, PixelOf pixel_of, Draw draw) {
  IndexChunks<B>(
      s, n,
      [&](uint8_t* out, const uint8_t* indices, int32_t k) {
        for (int32_t i = 0; i < k; ++i) {
          const uint32_t v = pixel_of(indices[i]);
          std::memcpy(out + B * i, &v, 4);  // each entry stored as four bytes
        }
      },
      draw);
}

// ... each index laid out as a BGR24 pixel of its colour: with AVX2 eight
// at a time in one store, which the spans' loads that follow can take
// straight from the store (four-byte stores a pixel would hold them up).
template <class Draw>
inline void IndexColoursAsBgr(const uint8_t* s, int32_t n, const uint32_t* palette, Draw draw) {
  IndexChunks<3>(
      s, n,
      [&](uint8_t* out, const uint8_t* indices, int32_t k) {
        for (int32_t i = HasAvx2Spans() ? LayOutBgrAvx2(out, indices, k, palette) : 0; i < k; ++i)
          std::memcpy(out + 3 * i, &palette[indices[i]], 4);
      },
      draw);
}

}  // namespace qelm::kernels
