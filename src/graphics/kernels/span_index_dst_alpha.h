// Destination alpha from an 8-bit source onto BGRA32, RGB555A8 and P8A8:
// the source drawn under the destination, weighted by M(alpha, destination
// alpha byte). A chunk at a time the source indices are looked up to
// BGRX32 colours; BGRA32 pixels are mixed with them in place by the BGRA32
// span, RGB555A8 words by the word span (top five bits, bit 15 clear).
// P8A8 pixels are mixed straight into InverseColorMap keys beside their
// own colours (span_index_dst_alpha_lanes.h; with AVX2 or AVX-512 on the
// planes, table reads and all) and put back as indices. A pixel whose
// weight is 255 keeps its bytes (bit 15, or an index that is not its
// colour's entry).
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
// Its keys with SSE2, four pixels a step, from colours looked up
// beforehand (src_colours, dst_colours: n each, BGRX32) into keys; 0
// without SSE2. Returns the pixels done.
int32_t P8A8KeysSse2(uint16_t* keys, const uint8_t* d, const uint32_t* src_colours, const uint32_t* dst_colours,
                     int32_t n, uint32_t alpha);

namespace index_dst_alpha {

// Pixels looked up, mixed and put back at once.
constexpr int32_t kChunk = 256;

// The source colours and the destination's colours of a chunk of P8A8
// pixels, read in one pass so that the lookups of a pixel are in flight
// together.
inline void LookUpChunk(uint32_t* dst_colours, uint32_t* src_colours, const uint8_t* d, const uint8_t* s, int32_t k,
                        const uint32_t* src_palette, const uint32_t* dst_palette) {
  for (int32_t i = 0; i < k; ++i) {
    src_colours[i] = src_palette[s[i]];
    dst_colours[i] = dst_palette[d[2 * i]];
  }
}

// The keys of the pixels from `from` on of the chunk, mixed one by one as
// the per-pixel row mixes them: M(e, D) + M(255 - e, S) with e =
// M(alpha, dA).
inline void KeysRest(uint16_t* keys, const uint8_t* d, const uint32_t* src_colours, const uint32_t* dst_colours,
                     int32_t from, int32_t k, const uint8_t* ma) {
  for (int32_t i = from; i < k; ++i)
    keys[i] = uint16_t(Rgb555KeyOf(MixColor(ma[d[2 * i + 1]], dst_colours[i] & 0xFFFFFF, src_colours[i] & 0xFFFFFF)));
}

// The mixed colours' indices put back, except into the pixels whose
// weight keeps them: with alpha 255 those whose alpha byte is 255, else
// none (M(alpha, dA) reaches 255 only for alpha = dA = 255). The entries
// are read into a buffer of their own first, so that the table reads
// never wait on the stores into the plane.
inline void PutBackIndices(uint8_t* d, const uint16_t* keys, int32_t k, bool full_alpha) {
  const uint8_t* const icm = InverseColorMap;
  alignas(16) uint8_t indices[kChunk];
  for (int32_t i = 0; i < k; ++i) indices[i] = icm[keys[i]];
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i alpha_bytes = _mm_set1_epi16(static_cast<short>(0xFF00));
  // The alpha bits of the words that keep their index: 0xFF00 under alpha
  // 255, else none (no masked word matches 0x00FF).
  const __m128i kept_alpha = _mm_set1_epi16(full_alpha ? static_cast<short>(0xFF00) : short{0xFF});
  for (; i + 8 <= k; i += 8) {
    __m128i* p = reinterpret_cast<__m128i*>(d + 2 * i);
    const __m128i words = _mm_loadu_si128(p);
    const __m128i alpha = _mm_and_si128(words, alpha_bytes);
    const __m128i mixed = _mm_or_si128(alpha, _mm_unpacklo_epi8(_mm_loadl_epi64(
                                                                    reinterpret_cast<const __m128i*>(indices + i)),
                                                                _mm_setzero_si128()));
    const __m128i keep = _mm_cmpeq_epi16(alpha, kept_alpha);
    _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(keep, words), _mm_andnot_si128(keep, mixed)));
  }
#endif
  for (; i < k; ++i)
    if (!full_alpha || d[2 * i + 1] != 255) d[2 * i] = indices[i];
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
// colour and key buffers where the vector loops leave them.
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
      done = P8A8KeysSse2(keys, dj, src_colours, dst_colours, k, alpha);
      index_dst_alpha::KeysRest(keys, dj, src_colours, dst_colours, done, k, ma);
      index_dst_alpha::PutBackIndices(dj, keys, k, alpha == 255);
    }
  }
}

}  // namespace qelm::kernels
