// Destination alpha from an 8-bit source onto RGB555A8 and P8A8: the
// source drawn under the destination, weighted by M(alpha, destination
// alpha byte). A chunk at a time the source indices are looked up to
// BGRX32 colours and the destination widened to BGRA32 (its alpha byte
// fourth) in two small buffers, the BGRA32 span mixes them, and the mixed
// colours go back as RGB555 words (top five bits, bit 15 clear) or as
// indices through the InverseColorMap. A pixel whose weight is 255 keeps
// its bytes (bit 15, or an index that is not its colour's entry).
#pragma once

#include <cstdint>
#include <cstring>

#include "graphics/kernels/pixel_access.h"
#include "graphics/kernels/rows_common.h"
#include "graphics/kernels/span_alpha_rows.h"
#include "graphics/kernels/span_index_colour_bytes.h"
#include "graphics/lookup_tables.h"

namespace qelm::kernels {

namespace index_dst_alpha {

// The source colours and the widened destination pixels of a chunk, read
// in one pass so that both lookups of a pixel are in flight together.
template <DstForm F>
inline void LookUpChunk(uint32_t* dst_colours, uint32_t* src_colours, const uint8_t* d, const uint8_t* s, int32_t k,
                        const uint32_t* src_palette, const uint32_t* dst_palette) {
  if constexpr (F == DstForm::kRgb555A8) {
    WidenPixels<F, 4>(reinterpret_cast<uint8_t*>(dst_colours), d, k, dst_palette);
    for (int32_t i = 0; i < k; ++i) src_colours[i] = src_palette[s[i]];
  } else {
    for (int32_t i = 0; i < k; ++i) {
      src_colours[i] = src_palette[s[i]];
      dst_colours[i] = (dst_palette[d[2 * i]] & 0xFFFFFF) | uint32_t{d[2 * i + 1]} << 24;
    }
  }
}

// Pixels from `from` on of the chunk mixed one by one as the per-pixel
// row mixes them: M(e, D) + M(255 - e, S) with e = M(alpha, dA), the alpha
// byte kept.
inline void MixRest(uint32_t* dst_colours, const uint32_t* src_colours, int32_t from, int32_t k, const uint8_t* ma) {
  for (int32_t i = from; i < k; ++i) {
    const uint32_t dc = dst_colours[i];
    dst_colours[i] = MixColor(ma[dc >> 24], dc & 0xFFFFFF, src_colours[i] & 0xFFFFFF) | (dc & 0xFF000000u);
  }
}

// The mixed colours' keys put back, except into the pixels whose weight
// keeps them: with alpha 255 those whose alpha byte is 255, else none
// (M(alpha, dA) reaches 255 only for alpha = dA = 255).
template <DstForm F>
inline void PutBackKeys(uint8_t* d, const uint16_t* keys, const uint32_t* dst_colours, int32_t k, bool full_alpha) {
  constexpr int D = kDstFormBytes<F>;
  const uint8_t* const icm = InverseColorMap;
  for (int32_t i = 0; i < k; ++i) {
    uint8_t* p = d + D * i;
    if (full_alpha && dst_colours[i] >= 0xFF000000u) continue;
    if constexpr (F == DstForm::kRgb555A8) Store16(p, keys[i]);
    else p[0] = icm[keys[i]];
  }
}

}  // namespace index_dst_alpha

// n pixels of 8-bit source s drawn under destination d (RGB555A8 or P8A8)
// by M(alpha, dA); a P8A8 destination needs its palette.
template <DstForm F>
inline void IndexUnderDstAlpha(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, const uint32_t* src_palette,
                               const uint32_t* dst_palette) {
  static_assert(F == DstForm::kRgb555A8 || F == DstForm::kP8A8);
  constexpr int D = kDstFormBytes<F>;
  const uint8_t* ma = MulTable + alpha * 256;
  alignas(64) uint32_t dst_colours[kColourBytesChunk + kColourBytesSlack / 4];
  alignas(64) uint32_t src_colours[kColourBytesChunk + kColourBytesSlack / 4];
  alignas(64) uint16_t keys[kColourBytesChunk + 8];
  for (int32_t j = 0; j < n; j += kColourBytesChunk) {
    const int32_t k = std::min(kColourBytesChunk, n - j);
    uint8_t* dj = d + D * j;
    index_dst_alpha::LookUpChunk<F>(dst_colours, src_colours, dj, s + j, k, src_palette, dst_palette);
    int32_t done = 0;
#if defined(__SSE2__)
    done = AlphaBytesSpan<4, 4, Weigh::kMulAlpha, KeyAt::kDest, false, Fourth::kKeep>(
        reinterpret_cast<uint8_t*>(dst_colours), reinterpret_cast<const uint8_t*>(src_colours), nullptr, k,
        {.alpha = alpha});
#endif
    index_dst_alpha::MixRest(dst_colours, src_colours, done, k, ma);
    Rgb555KeysOf(keys, reinterpret_cast<const uint8_t*>(dst_colours), k);
    index_dst_alpha::PutBackKeys<F>(dj, keys, dst_colours, k, alpha == 255);
  }
}

}  // namespace qelm::kernels
