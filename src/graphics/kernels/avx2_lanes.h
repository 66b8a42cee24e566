// Pieces shared by the spans built for AVX2: the MulTable product on
// 16-bit lanes, 24 bytes (eight BGR24 pixels) moved to and from the low 24
// bytes of a register or widened to 32-bit lanes, one byte of BGRA32
// pixels in 16-bit lanes, and the words and alpha bytes of RGB555A8
// pixels.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstdint>

namespace qelm::kernels {

// M(w, v) = (w x v + 128) / 255 truncated, the MulTable entry, on sixteen
// lanes. The division is done as (w x v + 129) x 257 >> 16, the high half
// of one product, which gives the same value for every w and v in 0..255
// (an exhaustive test holds it).
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i MulLanesAvx2(__m256i w, __m256i v) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(w, v), _mm256_set1_epi16(129));
  return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

// 24 bytes at p in the low 24 bytes of a register (exactly those read), and back.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i Load24BytesAvx2(const uint8_t* p) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}
[[gnu::always_inline]] __attribute__((target("avx2"))) inline void Store24BytesAvx2(uint8_t* p, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(v, 1));
}

// Eight BGR24 pixels (exactly the 24 bytes at p read) as eight 32-bit
// lanes, the fourth byte 0: bytes 0-11 to the low half, 12-23 to the
// high, then three bytes a pixel to four.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i WidenBgrAvx2(const uint8_t* p) {
  const __m256i halves = _mm256_permutevar8x32_epi32(Load24BytesAvx2(p), _mm256_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5));
  constexpr char z = -128;
  return _mm256_shuffle_epi8(halves, _mm256_setr_epi8(0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11, z,  //
                                                      0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11, z));
}

// The byte at `shift` of sixteen BGRA32 pixels (two registers of eight) in
// 16-bit lanes, in the order of the pack: pixels 0-3, 8-11, 4-7, 12-15.
template <int shift>
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i BgraBytesAvx2(__m256i lo, __m256i hi) {
  const __m256i byte = _mm256_set1_epi32(255);
  return _mm256_packus_epi32(_mm256_and_si256(_mm256_srli_epi32(lo, shift), byte),
                             _mm256_and_si256(_mm256_srli_epi32(hi, shift), byte));
}

// The words and alpha bytes (16-bit lanes) of sixteen RGB555A8 pixels
// (48 bytes): pixels 0-7 in the low half, 8-15 in the high. Each half
// shuffles two overlapping 16-byte loads, bytes 0-15 and 8-23 of its
// eight pixels, so that nothing past the sixteenth pixel is read.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline void GatherRgb555A8Avx2(const uint8_t* s, __m256i& words,
                                                                                    __m256i& alphas) {
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  const __m256i first = _mm256_inserti128_si256(_mm256_castsi128_si256(load(s)), load(s + 24), 1);
  const __m256i second = _mm256_inserti128_si256(_mm256_castsi128_si256(load(s + 8)), load(s + 32), 1);
  constexpr char z = -128;  // a shuffle index that gives 0
  const __m256i words_first = _mm256_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, z, z, z, z, z, z, z, z,  //
                                               0, 1, 3, 4, 6, 7, 9, 10, z, z, z, z, z, z, z, z);
  const __m256i words_second = _mm256_setr_epi8(z, z, z, z, z, z, z, z, 4, 5, 7, 8, 10, 11, 13, 14,  //
                                                z, z, z, z, z, z, z, z, 4, 5, 7, 8, 10, 11, 13, 14);
  const __m256i alphas_first = _mm256_setr_epi8(2, z, 5, z, 8, z, 11, z, z, z, z, z, z, z, z, z,  //
                                                2, z, 5, z, 8, z, 11, z, z, z, z, z, z, z, z, z);
  const __m256i alphas_second = _mm256_setr_epi8(z, z, z, z, z, z, z, z, 6, z, 9, z, 12, z, 15, z,  //
                                                 z, z, z, z, z, z, z, z, 6, z, 9, z, 12, z, 15, z);
  words = _mm256_or_si256(_mm256_shuffle_epi8(first, words_first), _mm256_shuffle_epi8(second, words_second));
  alphas = _mm256_or_si256(_mm256_shuffle_epi8(first, alphas_first), _mm256_shuffle_epi8(second, alphas_second));
}

}  // namespace qelm::kernels

#endif
