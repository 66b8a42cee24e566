// Destination alpha from an 8-bit source onto BGRA32, RGB555A8 and P8A8:
// the source drawn under the destination, weighted by M(alpha, destination
// alpha byte). A chunk at a time the source indices are looked up to
// BGRX32 colours; BGRA32 pixels are mixed with them in place by the BGRA32
// span, RGB555A8 words by the word span (top five bits, bit 15 clear),
// P8A8 pixels are widened to BGRA32 (the alpha byte fourth) beside them,
// mixed by the BGRA32 span and put back as indices through the
// InverseColorMap. A pixel whose weight is 255 keeps its bytes (bit 15, or
// an index that is not its colour's entry).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "graphics/kernels/pixel_access.h"
#include "graphics/kernels/rows_common.h"
#include "graphics/kernels/span_alpha_rows.h"
#include "graphics/kernels/span_index_colour_bytes.h"
#include "graphics/lookup_tables.h"

namespace qelm::kernels {

// The P8A8 loops of span_index_dst_alpha_lanes.h straight on the planes:
// AVX-512 with VBMI (HasAvx512IndexDstAlpha, the AVX-512 spans chosen),
// sixteen pixels a step, and AVX2, eight. Each returns the pixels done.
bool HasAvx512IndexDstAlpha();
int32_t IndexUnderP8A8Avx512(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, const uint32_t* src_palette,
                             const uint32_t* dst_palette);
int32_t IndexUnderP8A8Avx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, const uint32_t* src_palette,
                           const uint32_t* dst_palette);

namespace index_dst_alpha {

// Pixels looked up, mixed and put back at once.
constexpr int32_t kChunk = 256;

// The source colours and the widened P8A8 pixels (the alpha byte fourth)
// of a chunk, read in one pass so that the lookups of a pixel are in
// flight together.
inline void LookUpChunk(uint32_t* dst_colours, uint32_t* src_colours, const uint8_t* d, const uint8_t* s, int32_t k,
                        const uint32_t* src_palette, const uint32_t* dst_palette) {
  for (int32_t i = 0; i < k; ++i) {
    src_colours[i] = src_palette[s[i]];
    dst_colours[i] = (dst_palette[d[2 * i]] & 0xFFFFFF) | uint32_t{d[2 * i + 1]} << 24;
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

// The mixed colours' indices put back, except into the pixels whose
// weight keeps them: with alpha 255 those whose alpha byte is 255, else
// none (M(alpha, dA) reaches 255 only for alpha = dA = 255).
inline void PutBackIndices(uint8_t* d, const uint16_t* keys, const uint32_t* dst_colours, int32_t k, bool full_alpha) {
  const uint8_t* const icm = InverseColorMap;
  for (int32_t i = 0; i < k; ++i)
    if (!full_alpha || dst_colours[i] < 0xFF000000u) d[2 * i] = icm[keys[i]];
}

// RGB555A8 pixels from `from` on of a chunk mixed one by one as the
// per-pixel row mixes them.
inline void MixWordsRest(uint8_t* d, const uint32_t* src_colours, int32_t from, int32_t k, const uint8_t* ma) {
  for (int32_t i = from; i < k; ++i) {
    uint8_t* p = d + 3 * i;
    const uint32_t e = ma[p[2]];
    if (e == 255) continue;
    Store16(p, RgbToRgb555(MixColor(e, Rgb555ToRgbTable[Load16(p) & 0x7FFF], src_colours[i] & 0xFFFFFF)));
  }
}

}  // namespace index_dst_alpha

// n pixels of 8-bit source s drawn under BGRA32 destination d by
// M(alpha, dA): a chunk at a time the indices are looked up to four-byte
// colours (the entry's fourth byte as it is, which the mix leaves out) and
// mixed into d in place by the BGRA32 span.
inline void IndexUnderBgra32(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, const uint32_t* src_palette) {
  constexpr int32_t kChunk = index_dst_alpha::kChunk;
  const uint8_t* ma = MulTable + alpha * 256;
  alignas(64) uint32_t src_colours[kChunk];
  for (int32_t j = 0; j < n; j += kChunk) {
    const int32_t k = std::min(kChunk, n - j);
    uint8_t* dj = d + 4 * j;
    for (int32_t i = 0; i < k; ++i) src_colours[i] = src_palette[s[j + i]];
    int32_t i = 0;
#if defined(__SSE2__)
    i = AlphaBytesSpan<4, 4, Weigh::kMulAlpha, KeyAt::kDest, false, Fourth::kKeep>(
        dj, reinterpret_cast<const uint8_t*>(src_colours), nullptr, k, {.alpha = alpha});
#endif
    for (; i < k; ++i) {
      uint8_t* p = dj + 4 * i;
      const uint32_t e = ma[p[3]];
      if (e != 255) Store24(p, MixColor(e, Load24(p), src_colours[i] & 0xFFFFFF));
    }
  }
}

// n pixels of 8-bit source s drawn under destination d (RGB555A8 or P8A8)
// by M(alpha, dA); a P8A8 destination needs its palette. RGB555A8 words
// are mixed in place with the source colours; P8A8 pixels go through
// colour buffers.
template <DstForm F>
inline void IndexUnderDstAlpha(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, const uint32_t* src_palette,
                               const uint32_t* dst_palette) {
  static_assert(F == DstForm::kRgb555A8 || F == DstForm::kP8A8);
  constexpr int D = kDstFormBytes<F>;
  constexpr int32_t kChunk = index_dst_alpha::kChunk;
  const uint8_t* ma = MulTable + alpha * 256;
  alignas(64) uint32_t src_colours[kChunk];
  if constexpr (F == DstForm::kP8A8) {
    int32_t i = 0;
    if (HasAvx512IndexDstAlpha()) i = IndexUnderP8A8Avx512(d, s, n, alpha, src_palette, dst_palette);
    if (HasAvx2Spans()) i += IndexUnderP8A8Avx2(d + 2 * i, s + i, n - i, alpha, src_palette, dst_palette);
    d += 2 * i, s += i, n -= i;
  }
  for (int32_t j = 0; j < n; j += kChunk) {
    const int32_t k = std::min(kChunk, n - j);
    uint8_t* dj = d + D * j;
    int32_t done = 0;
    if constexpr (F == DstForm::kRgb555A8) {
      for (int32_t i = 0; i < k; ++i) src_colours[i] = src_palette[s[j + i]];
#if defined(__SSE2__)
      done = AlphaWordsSpan<4, 3, Weigh::kMulAlpha, KeyAt::kDest, false>(
          dj, reinterpret_cast<const uint8_t*>(src_colours), nullptr, k, {.alpha = alpha});
#endif
      index_dst_alpha::MixWordsRest(dj, src_colours, done, k, ma);
    } else {
      alignas(64) uint32_t dst_colours[kChunk];
      alignas(64) uint16_t keys[kChunk];
      index_dst_alpha::LookUpChunk(dst_colours, src_colours, dj, s + j, k, src_palette, dst_palette);
#if defined(__SSE2__)
      done = AlphaBytesSpan<4, 4, Weigh::kMulAlpha, KeyAt::kDest, false, Fourth::kKeep>(
          reinterpret_cast<uint8_t*>(dst_colours), reinterpret_cast<const uint8_t*>(src_colours), nullptr, k,
          {.alpha = alpha});
#endif
      index_dst_alpha::MixRest(dst_colours, src_colours, done, k, ma);
      Rgb555KeysOf(keys, reinterpret_cast<const uint8_t*>(dst_colours), k);
      index_dst_alpha::PutBackIndices(dj, keys, dst_colours, k, alpha == 255);
    }
  }
}

}  // namespace qelm::kernels
