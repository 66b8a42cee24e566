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

namespace qelm::kernels {

// Calls draw(first pixel, laid-out pixels, pixels) for each chunk of a run,
// each index laid out as the B-byte pixel pixel_of(index).
template <int B, class PixelOf, class Draw>
inline void IndexAsPixels(const uint8_t* s, int32_t n, PixelOf pixel_of, Draw draw) {
  constexpr int32_t kChunk = 64;
  uint8_t laid[kChunk * B + 4];  // each entry stored as four bytes
  for (int32_t j = 0; j < n; j += kChunk) {
    const int32_t k = std::min(kChunk, n - j);
    for (int32_t i = 0; i < k; ++i) {
      const uint32_t v = pixel_of(s[j + i]);
      std::memcpy(laid + B * i, &v, 4);
    }
    draw(j, laid, k);
  }
}

// ... each index laid out as a BGR24 pixel of its colour.
template <class Draw>
inline void IndexColoursAsBgr(const uint8_t* s, int32_t n, const uint32_t* palette, Draw draw) {
  IndexAsPixels<3>(s, n, [&](uint32_t index) { return palette[index]; }, draw);
}

}  // namespace qelm::kernels
