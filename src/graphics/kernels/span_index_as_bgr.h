// An 8-bit (palette) source drawn by a row's BGR24 form: where a row reads
// its source only as a colour, a pixel from an 8-bit source gives the same
// bytes as one from a BGR24 pixel holding the index's colour, so the
// indices' colours are laid out a chunk at a time as BGR24 pixels and
// drawn by that form's whole-run span.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qelm::kernels {

// Calls draw(first pixel, BGR24 colours, pixels) for each chunk of a run.
template <class Draw>
inline void IndexColoursAsBgr(const uint8_t* s, int32_t n, const uint32_t* palette, Draw draw) {
  constexpr int32_t kChunk = 64;
  uint8_t colours[kChunk * 3 + 1];  // each entry stored as four bytes
  for (int32_t j = 0; j < n; j += kChunk) {
    const int32_t k = std::min(kChunk, n - j);
    for (int32_t i = 0; i < k; ++i) std::memcpy(colours + 3 * i, &palette[s[j + i]], 4);
    draw(j, colours, k);
  }
}

}  // namespace qelm::kernels
