// Whole runs of an 8-bit (palette) source onto 16-, 24- and 32-bit planes
// for the copy, the two key rows and the tint rows: each index is looked
// up in the call's table (RGB555 words, or colours below 2^24; for the
// tint, the tinted colour table) and stored. The source key skips an index
// equal to the key; the destination key writes only pixels that equal it
// (a 16-bit one as its whole word, the others on their three colour
// bytes). A 32-bit pixel keeps its fourth byte.
//
// The table entries are read one by one into vector registers, which on
// the processor measured is faster than a gather instruction. SSE2 takes
// four or eight pixels a step onto 16 and 32 bits, AVX2 (chosen at
// start-up) eight onto every depth; the portable loop takes the rest.
#pragma once

#include <cstdint>

#include "graphics/kernels/pixel_access.h"
#include "graphics/kernels/span_simd.h"

namespace qelm::kernels {

// The AVX2 loops onto D bytes (2, 3 or 4): the copy and source key
// (keyed: indices equal to key are skipped), and the destination key onto
// 3 or 4 bytes. Each returns the pixels done, a multiple of 8.
int32_t IndexSourceAvx2(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* table, int bytes, bool keyed,
                        uint32_t key);
int32_t IndexDstKeyAvx2(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* table, int bytes, uint32_t key);
// The colours of k indices laid out as BGR24 pixels at out, eight at a
// time, each eight in one 32-byte store (eight bytes past them written).
// Returns the pixels done, a multiple of 8.
int32_t LayOutBgrAvx2(uint8_t* out, const uint8_t* s, int32_t k, const uint32_t* palette);

#if defined(__SSE2__)

// The table entries of the four index bytes of w, lowest byte first, in
// the four 32-bit lanes.
[[gnu::always_inline]] inline __m128i LookUp4(const uint32_t* table, uint32_t w) {
  auto entry = [&](int shift) { return _mm_cvtsi32_si128(static_cast<int>(table[w >> shift & 255])); };
  return _mm_unpacklo_epi64(_mm_unpacklo_epi32(entry(0), entry(8)), _mm_unpacklo_epi32(entry(16), entry(24)));
}

// a where select is clear, b where it is set.
[[gnu::always_inline]] inline __m128i SelectBits(__m128i select, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_andnot_si128(select, a), _mm_and_si128(select, b));
}

// The copy or source key onto 16 bits (eight pixels a step) or 32 bits
// (four); returns the pixels done.
template <int D, bool Keyed>
inline int32_t IndexSourceSse2(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* table, uint32_t key) {
  static_assert(D == 2 || D == 4);
  const __m128i k = _mm_set1_epi8(static_cast<char>(key));
  int32_t i = 0;
  if constexpr (D == 2) {
    for (; i + 8 <= n; i += 8) {
      __m128i* p = reinterpret_cast<__m128i*>(d + 2 * i);
      // The words are below 32768: the signed pack keeps them.
      __m128i out = _mm_packs_epi32(LookUp4(table, Load32(s + i)), LookUp4(table, Load32(s + i + 4)));
      if constexpr (Keyed) {
        const __m128i hit = _mm_cmpeq_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i)), k);
        out = SelectBits(_mm_unpacklo_epi8(hit, hit), out, _mm_loadu_si128(p));
      }
      _mm_storeu_si128(p, out);
    }
  } else {
    const __m128i colour = _mm_set1_epi32(0xFFFFFF);
    for (; i + 4 <= n; i += 4) {
      __m128i* p = reinterpret_cast<__m128i*>(d + 4 * i);
      const uint32_t w = Load32(s + i);
      __m128i taken = colour;
      if constexpr (Keyed) {
        __m128i hit = _mm_cmpeq_epi8(_mm_cvtsi32_si128(static_cast<int>(w)), k);
        hit = _mm_unpacklo_epi8(hit, hit);
        taken = _mm_andnot_si128(_mm_unpacklo_epi16(hit, hit), colour);
      }
      _mm_storeu_si128(p, SelectBits(taken, _mm_loadu_si128(p), LookUp4(table, w)));
    }
  }
  return i;
}

// The destination key onto 16 bits (eight pixels a step) or 32 bits
// (four); a step with no pixel equal to the key reads no table entry.
template <int D>
inline int32_t IndexDstKeySse2(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* table, uint32_t key) {
  static_assert(D == 2 || D == 4);
  int32_t i = 0;
  if constexpr (D == 2) {
    const __m128i k = _mm_set1_epi16(static_cast<short>(key));
    for (; i + 8 <= n; i += 8) {
      __m128i* p = reinterpret_cast<__m128i*>(d + 2 * i);
      const __m128i old = _mm_loadu_si128(p);
      const __m128i hit = _mm_cmpeq_epi16(old, k);
      if (_mm_movemask_epi8(hit) == 0) continue;
      const __m128i words = _mm_packs_epi32(LookUp4(table, Load32(s + i)), LookUp4(table, Load32(s + i + 4)));
      _mm_storeu_si128(p, SelectBits(hit, old, words));
    }
  } else {
    const __m128i colour = _mm_set1_epi32(0xFFFFFF), k = _mm_set1_epi32(static_cast<int>(key));
    for (; i + 4 <= n; i += 4) {
      __m128i* p = reinterpret_cast<__m128i*>(d + 4 * i);
      const __m128i old = _mm_loadu_si128(p);
      const __m128i hit = _mm_cmpeq_epi32(_mm_and_si128(old, colour), k);
      if (_mm_movemask_epi8(hit) == 0) continue;
      _mm_storeu_si128(p, SelectBits(_mm_and_si128(hit, colour), old, LookUp4(table, Load32(s + i))));
    }
  }
  return i;
}

#endif

// The copy (Keyed false) and the source key.
template <int D, bool Keyed>
inline void IndexSourceSpan(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* table, uint32_t key) {
  static_assert(D >= 2 && D <= 4);
  int32_t i = HasAvx2Spans() ? IndexSourceAvx2(d, s, n, table, D, Keyed, key) : 0;
#if defined(__SSE2__)
  if constexpr (D != 3) i += IndexSourceSse2<D, Keyed>(d + D * i, s + i, n - i, table, key);
#endif
  for (; i < n; ++i) {
    if (Keyed && s[i] == key) continue;
    const uint32_t v = table[s[i]];
    if constexpr (D == 2) Store16(d + 2 * i, v);
    else if constexpr (D == 3) Store24(d + 3 * i, v);
    else Store32(d + 4 * i, (v & 0xFFFFFF) | (Load32(d + 4 * i) & 0xFF000000u));
  }
}

// The destination key: key is an RGB555 word onto 16 bits, else a colour.
template <int D>
inline void IndexDstKeySpan(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* table, uint32_t key) {
  static_assert(D >= 2 && D <= 4);
  int32_t i = D >= 3 && HasAvx2Spans() ? IndexDstKeyAvx2(d, s, n, table, D, key) : 0;
#if defined(__SSE2__)
  if constexpr (D != 3) i += IndexDstKeySse2<D>(d + D * i, s + i, n - i, table, key);
#endif
  for (; i < n; ++i) {
    uint8_t* p = d + D * i;
    if constexpr (D == 2) {
      if (Load16(p) == key) Store16(p, table[s[i]]);
    } else if (Load24(p) == key) {
      Store24(p, table[s[i]]);
    }
  }
}

}  // namespace qelm::kernels
