// Whole-run forms of mask alpha between BGR24 and 32-bit pixels, with the
// bytes of the per-pixel rows. BGRA32 / BGRX32 colour onto BGR24 mixes
// each colour byte as M(e, s) + M(255 - e, d), e = M(alpha, mask byte):
// the loops of the BGRA32-onto-BGR24 source alpha span (SrcAlphaBgrSpan,
// and src_alpha_bgr_avx2.cpp with AVX2) with the weights from the mask.
// BGR24 onto BGRA32 is the over composite (it writes the alpha byte): the
// run is taken a chunk at a time, its source pixels widened to four bytes
// in a buffer, and the over span draws the chunk with the mask bytes as
// its weights, so that every register width of the over span (SSE2, AVX2,
// AVX-512) serves it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "graphics/kernels/over_span.h"
#include "graphics/kernels/span_alpha_rows.h"
#include "graphics/kernels/span_simd.h"

namespace qelm::kernels {

// The cells: source bytes SB onto destination bytes DB.
template <int SB, int DB>
inline constexpr bool kMaskBetweenBgr = (SB == 4 && DB == 3) || (SB == 3 && DB == 4);

// Eight BGR24 pixels at a time widened to BGRX32 pixels (fourth byte 0)
// with AVX2; returns the pixels done. Exactly 3 x n source bytes are read.
int32_t WidenBgrRunAvx2(uint8_t* out, const uint8_t* s, int32_t n);

// BGRA32 / BGRX32 onto BGR24 weighted by the mask, sixteen pixels at a
// time with AVX2; returns the pixels done.
int32_t MaskAlphaBgrAvx2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t alpha);

#if defined(__SSE2__)
namespace mask_bgr {

constexpr int32_t kChunk = 64;  // pixels widened, then drawn

// n BGR24 pixels widened to BGRX32 at out, n a multiple of 4.
inline void Widen(uint8_t* out, const uint8_t* s, int32_t n) {
  int32_t i = HasAvx2Spans() ? WidenBgrRunAvx2(out, s, n) : 0;
  for (; i < n; i += 4) alpha_span::StoreQuad<4>(out + 4 * i, alpha_span::LoadQuad<3>(s + 3 * i));
}

// True where the n destination pixels of DB bytes share bytes with the n
// source pixels of SB bytes.
inline bool Overlap(const uint8_t* d, const uint8_t* s, int32_t n, int sb, int db) {
  const uintptr_t da = reinterpret_cast<uintptr_t>(d), sa = reinterpret_cast<uintptr_t>(s);
  return da < sa + uintptr_t(sb) * uintptr_t(n) && sa < da + uintptr_t(db) * uintptr_t(n);
}

// BGRA32 / BGRX32 onto BGR24 weighted by the mask, eight at a time.
inline int32_t BgraOntoBgr(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t alpha) {
  const __m128i av = _mm_set1_epi16(static_cast<short>(alpha)), zero = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i keys = MaskLanes8(m + i);
    const __m128i e = alpha == 255 ? keys : MulLanes(av, keys);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(e, zero)) == 0xFFFF) continue;
    MixEightOntoBgr(d + 3 * i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i)),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i + 16)), e);
  }
  return i;
}

// BGR24 onto BGRA32 by the over composite, a chunk at a time; the pixels
// done are a multiple of 4.
inline int32_t BgrOverBgra(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const uint8_t* ma) {
  if (Overlap(d, s, n, 3, 4)) return 0;
  alignas(64) uint8_t wide[4 * kChunk];
  int32_t i = 0;
  for (;;) {
    const int32_t k = std::min(kChunk, (n - i) & ~3);
    if (k <= 0) break;
    Widen(wide, s + 3 * i, k);
    const int32_t done = OverSpan32(d + 4 * i, wide, m + i, 1, k, ma);
    i += done;
    if (done < k) break;
  }
  return i;
}

}  // namespace mask_bgr

// A whole run of a cell (ma: the MulTable row of the alpha); returns the
// pixels done, the row finishing the rest.
template <int SB, int DB>
inline int32_t MaskBetweenBgrSpan(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const uint8_t* ma) {
  static_assert(kMaskBetweenBgr<SB, DB>);
  if constexpr (SB == 3) {
    return mask_bgr::BgrOverBgra(d, s, m, n, ma);
  } else {
    if (mask_bgr::Overlap(d, s, n, 4, 3)) return 0;
    const uint32_t alpha = WeightOfRow(ma);
    const int32_t i = HasAvx2Spans() ? MaskAlphaBgrAvx2(d, s, m, n, alpha) : 0;
    return i + mask_bgr::BgraOntoBgr(d + 3 * i, s + 4 * i, m + i, n - i, alpha);
  }
}
#endif

}  // namespace qelm::kernels
