// The spans of span_alpha_across_depths.h sixteen pixels at a time with
// AVX2. Words onto BGRX32 are mixed in place as 8-bit channels in 16-bit
// lanes. Onto BGR24 and RGB555 a run is taken a chunk at a time: its
// source pixels and weight bytes become BGRA32 pixels in a buffer, the
// weight byte as the alpha byte, and the BGRA32 source-alpha spans draw the
// chunk (their lanes give the bytes of the rows, and skip groups of weight
// 0 or copy groups of weight 255). Built for AVX2 function by function;
// called only where the processor has it.
#include "graphics/kernels/span_alpha_across_depths.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <algorithm>

#include "graphics/kernels/avx2_lanes.h"
#include "graphics/lookup_tables.h"

namespace qelm::kernels {

namespace {

#define QELM_AVX2 __attribute__((target("avx2")))

constexpr int32_t kChunk = 64;  // pixels converted, then drawn

// The 5-bit field at `shift` of sixteen words widened to 8 bits:
// (c x 1053) >> 7, as Channel555.
template <int shift>
[[gnu::always_inline]] QELM_AVX2 inline __m256i Widened(__m256i words) {
  const __m256i c = _mm256_and_si256(_mm256_srli_epi16(words, shift), _mm256_set1_epi16(31));
  return _mm256_srli_epi16(_mm256_mullo_epi16(c, _mm256_set1_epi16(1053)), 7);
}

QELM_AVX2 inline void Store32Bytes(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Sixteen source pixels' RGB555 words and weight bytes in 16-bit lanes.
template <int SB>
[[gnu::always_inline]] QELM_AVX2 inline void WordsAndKeys(const uint8_t* p, const uint8_t* m, __m256i& words,
                                                          __m256i& keys) {
  if constexpr (SB == 3) {
    GatherRgb555A8Avx2(p, words, keys);
  } else {
    words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    keys = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m)));
  }
}

// Sixteen RGB555 words and their weight bytes (16-bit lanes) as sixteen
// BGRA32 pixels at out.
[[gnu::always_inline]] QELM_AVX2 inline void WordsAsBgra(uint8_t* out, __m256i words, __m256i keys) {
  const __m256i bg = _mm256_or_si256(Widened<0>(words), _mm256_slli_epi16(Widened<5>(words), 8));
  const __m256i ra = _mm256_or_si256(Widened<10>(words), _mm256_slli_epi16(keys, 8));
  // Pixels 0-3 and 8-11, then 4-7 and 12-15.
  const __m256i lo = _mm256_unpacklo_epi16(bg, ra), hi = _mm256_unpackhi_epi16(bg, ra);
  Store32Bytes(out, _mm256_permute2x128_si256(lo, hi, 0x20));
  Store32Bytes(out + 32, _mm256_permute2x128_si256(lo, hi, 0x31));
}

// Eight BGR24 or BGRX32 pixels (SB = 3 or 4) and their eight mask bytes
// (the low bytes of m8) as eight BGRA32 pixels at out. Exactly 8 x SB
// source bytes are read.
template <int SB>
[[gnu::always_inline]] QELM_AVX2 inline void BgrAsBgra(uint8_t* out, const uint8_t* s, __m128i m8) {
  const __m256i c = SB == 4 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)) : WidenBgrAvx2(s);
  const __m256i alpha = _mm256_slli_epi32(_mm256_cvtepu8_epi32(m8), 24);
  Store32Bytes(out, _mm256_or_si256(_mm256_and_si256(c, _mm256_set1_epi32(0xFFFFFF)), alpha));
}

// Sixteen source pixels from p as BGRA32 pixels at out (m: their mask bytes).
template <int SB, int DB>
[[gnu::always_inline]] QELM_AVX2 inline void SixteenAsBgra(uint8_t* out, const uint8_t* p, const uint8_t* m) {
  if constexpr (DB >= 3) {
    __m256i words, keys;
    WordsAndKeys<SB>(p, m, words, keys);
    WordsAsBgra(out, words, keys);
  } else {
    const __m128i mv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m));
    BgrAsBgra<SB>(out, p, mv);
    BgrAsBgra<SB>(out + 32, p + 8 * SB, _mm_srli_si128(mv, 8));
  }
}

// The BGRA32 span of the destination depth over k buffered pixels.
template <int DB>
QELM_AVX2 inline int32_t DrawBgra(uint8_t* d, const uint8_t* bgra, int32_t k, uint32_t alpha) {
  if constexpr (DB == 2) return SrcAlphaBgraTo555Avx2(d, bgra, k, alpha);
  else return SrcAlphaBgrAvx2(d, bgra, k, MulTable + alpha * 256);
}

// Words onto BGRX32: the destination's colour bytes and the source's
// widened fields as channels in 16-bit lanes (both in the order of the
// pack), each M(e, s) + M(255 - e, d), unpacked back into pixels beside the
// fourth bytes as they were.
template <int SB>
QELM_AVX2 int32_t WordsOntoBgrx(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t alpha) {
  const __m256i a = _mm256_set1_epi16(static_cast<short>(alpha)), full = _mm256_set1_epi16(255);
  const __m256i zero = _mm256_setzero_si256(), fourth = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i words, keys;
    WordsAndKeys<SB>(s + SB * i, SB == 2 ? m + i : m, words, keys);
    __m256i e = alpha == 255 ? keys : MulLanesAvx2(a, keys);  // M(255, v) = v
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi16(e, zero)) == -1) continue;
    uint8_t* p = d + 4 * i;
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    words = _mm256_permute4x64_epi64(words, 0xD8);  // the order of the pack
    e = _mm256_permute4x64_epi64(e, 0xD8);
    __m256i b = Widened<0>(words), g = Widened<5>(words), r = Widened<10>(words);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi16(e, full)) != -1) {
      const __m256i rest = _mm256_sub_epi16(full, e);
      b = _mm256_add_epi16(MulLanesAvx2(e, b), MulLanesAvx2(rest, BgraBytesAvx2<0>(lo, hi)));
      g = _mm256_add_epi16(MulLanesAvx2(e, g), MulLanesAvx2(rest, BgraBytesAvx2<8>(lo, hi)));
      r = _mm256_add_epi16(MulLanesAvx2(e, r), MulLanesAvx2(rest, BgraBytesAvx2<16>(lo, hi)));
    }
    const __m256i bg = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
    Store32Bytes(p, _mm256_or_si256(_mm256_unpacklo_epi16(bg, r), _mm256_and_si256(lo, fourth)));
    Store32Bytes(p + 32, _mm256_or_si256(_mm256_unpackhi_epi16(bg, r), _mm256_and_si256(hi, fourth)));
  }
  return i;
}

template <int SB, int DB>
QELM_AVX2 int32_t Runs(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t alpha) {
  alignas(32) uint8_t bgra[4 * kChunk];
  constexpr bool kMasked = kMaskAcrossDepths<SB, DB>;
  int32_t i = 0;
  for (;;) {
    const int32_t k = std::min(kChunk, (n - i) & ~15);
    if (k <= 0) break;
    for (int32_t j = 0; j < k; j += 16) SixteenAsBgra<SB, DB>(bgra + 4 * j, s + SB * (i + j), kMasked ? m + i + j : m);
    const int32_t done = DrawBgra<DB>(d + DB * i, bgra, k, alpha);
    i += done;
    if (done < k) break;
  }
  return i;
}

}  // namespace

int32_t AcrossDepthsAvx2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t alpha, int sb, int db) {
  // A chunk's source is read before its destination is written.
  if (AheadWithin(d, s, uintptr_t(kChunk) * uintptr_t(sb))) return 0;
  switch (4 * sb + db) {
    case 4 * 2 + 3: return Runs<2, 3>(d, s, m, n, alpha);
    case 4 * 2 + 4: return WordsOntoBgrx<2>(d, s, m, n, alpha);
    case 4 * 3 + 3: return Runs<3, 3>(d, s, m, n, alpha);
    case 4 * 3 + 4: return WordsOntoBgrx<3>(d, s, m, n, alpha);
    case 4 * 3 + 2: return Runs<3, 2>(d, s, m, n, alpha);
    case 4 * 4 + 2: return Runs<4, 2>(d, s, m, n, alpha);
    default: return 0;
  }
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
int32_t AcrossDepthsAvx2(uint8_t*, const uint8_t*, const uint8_t*, int32_t, uint32_t, int, int) { return 0; }
}  // namespace qelm::kernels

#endif
