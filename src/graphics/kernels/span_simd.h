// Whole-run forms of the copy, key and 32-bit blend rows for unscaled,
// unmirrored rows of equal depth: the same bytes as the per-pixel
// operations, several pixels at a time with SSE2 where the processor has it.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/kernels/pixel_access.h"

namespace qelm::kernels {

// True when d lies ahead of s by less than `reach` bytes, the source bytes
// that one step of a loop reads before it writes.
inline bool AheadWithin(const uint8_t* d, const uint8_t* s, uintptr_t reach) {
  const uintptr_t ahead = reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s);
  return ahead != 0 && ahead < reach;
}

// A destination just ahead of its source in the same plane (closer than one
// vector) is left to the pixel-by-pixel walk, whose order lets each pixel
// see the ones written before it.
inline bool JustAhead(uint8_t* d, const uint8_t* s) { return AheadWithin(d, s, 32); }

// True when the AVX2 spans run: from the processor's feature bits, read once
// at start-up. UseAvx2Spans(false) keeps to the SSE2 spans (tests run both).
bool HasAvx2Spans();
void UseAvx2Spans(bool on);
// True when the SSSE3 forms of the alpha-row and over spans run (for
// processors without AVX2, and for the AVX2 spans' last pixels): from the
// processor's feature bits, read once at start-up. UseSsse3Spans(false)
// keeps to the SSE2 forms (tests run both).
bool HasSsse3Spans();
void UseSsse3Spans(bool on);

inline void CopySpan(uint8_t* d, const uint8_t* s, int32_t n, int bytes) {
  std::memmove(d, s, size_t(n) * size_t(bytes));
}

// 32-bit source key: pixels whose colour differs from the key get the
// source colour and keep their fourth byte.
inline void SrcKeySpan32(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key) {
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i colour = _mm_set1_epi32(0xFFFFFF), k = _mm_set1_epi32(static_cast<int>(key));
  for (; i + 4 <= n; i += 4) {
    __m128i sv = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i)), colour);
    __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
    __m128i keep = _mm_cmpeq_epi32(sv, k);
    __m128i drawn = _mm_or_si128(sv, _mm_andnot_si128(colour, dv));
    __m128i out = _mm_or_si128(_mm_and_si128(keep, dv), _mm_andnot_si128(keep, drawn));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), out);
  }
#endif
  for (; i < n; ++i) {
    uint32_t sp = Load32(s + 4 * i) & 0xFFFFFF;
    if (sp != key) Store32(d + 4 * i, sp | (Load32(d + 4 * i) & 0xFF000000u));
  }
}

// 32-bit destination key: pixels whose colour equals the key get the source
// colour and keep their fourth byte.
inline void DstKeySpan32(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key) {
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i colour = _mm_set1_epi32(0xFFFFFF), k = _mm_set1_epi32(static_cast<int>(key));
  for (; i + 4 <= n; i += 4) {
    __m128i sv = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i)), colour);
    __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
    __m128i hit = _mm_cmpeq_epi32(_mm_and_si128(dv, colour), k);
    __m128i drawn = _mm_or_si128(sv, _mm_andnot_si128(colour, dv));
    __m128i out = _mm_or_si128(_mm_and_si128(hit, drawn), _mm_andnot_si128(hit, dv));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), out);
  }
#endif
  for (; i < n; ++i) {
    uint32_t dp = Load32(d + 4 * i);
    if ((dp & 0xFFFFFF) == key) Store32(d + 4 * i, (Load32(s + 4 * i) & 0xFFFFFF) | (dp & 0xFF000000u));
  }
}

// 16-bit source key: words whose low 15 bits differ from the key are
// written with bit 15 cleared.
inline void SrcKeySpan16(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key) {
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i low15 = _mm_set1_epi16(0x7FFF), k = _mm_set1_epi16(static_cast<short>(key));
  for (; i + 8 <= n; i += 8) {
    __m128i sv = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i)), low15);
    __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2 * i));
    __m128i keep = _mm_cmpeq_epi16(sv, k);
    __m128i out = _mm_or_si128(_mm_and_si128(keep, dv), _mm_andnot_si128(keep, sv));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), out);
  }
#endif
  for (; i < n; ++i) {
    uint32_t sp = Load16(s + 2 * i) & 0x7FFF;
    if (sp != key) Store16(d + 2 * i, sp);
  }
}

// 16-bit destination key: whole words equal to the key get the whole
// source word.
inline void DstKeySpan16(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key) {
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i k = _mm_set1_epi16(static_cast<short>(key));
  for (; i + 8 <= n; i += 8) {
    __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i));
    __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2 * i));
    __m128i hit = _mm_cmpeq_epi16(dv, k);
    __m128i out = _mm_or_si128(_mm_and_si128(hit, sv), _mm_andnot_si128(hit, dv));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), out);
  }
#endif
  for (; i < n; ++i) {
    if (Load16(d + 2 * i) == key) Store16(d + 2 * i, Load16(s + 2 * i));
  }
}

#if defined(__SSE2__)
// M(w, v) on eight 16-bit lanes: (w x v + 128) / 255, the division done
// exactly as (t x 0x8081) >> 23, which holds for every 16-bit t.
inline __m128i MulLanes(__m128i w, __m128i v) {
  const __m128i t = _mm_add_epi16(_mm_mullo_epi16(w, v), _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_mulhi_epu16(t, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// The weight pair of a constant alpha a in lanes: a and 255 - a.
struct LaneWeight {
  __m128i w, rest;
  explicit LaneWeight(uint32_t a)
      : w(_mm_set1_epi16(static_cast<short>(a))), rest(_mm_set1_epi16(static_cast<short>(255 - a))) {}
  // M(a, x) + M(255 - a, y)
  __m128i Mix(__m128i x, __m128i y) const { return _mm_add_epi16(MulLanes(w, x), MulLanes(rest, y)); }
};


// f over n bytes, sixteen at a time, widened to 16-bit lanes (source
// lanes, destination lanes); results above 255 saturate. The bytes that
// `keep` selects in each sixteen keep the destination's value. Returns the
// bytes done (a multiple of 16), 0 when d is just ahead of s.
template <class F>
inline int32_t ByteLanes(uint8_t* d, const uint8_t* s, int32_t bytes, F f, __m128i keep) {
  if (JustAhead(d, s)) return 0;
  const __m128i zero = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i lo = f(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero));
    const __m128i hi = f(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero));
    const __m128i out = _mm_packus_epi16(lo, hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(_mm_andnot_si128(keep, out), _mm_and_si128(keep, dv)));
  }
  return i;
}

// f over whole bytes (no widening), sixteen at a time, with `keep` as for
// ByteLanes.
template <class F>
inline int32_t WholeByteLanes(uint8_t* d, const uint8_t* s, int32_t bytes, F f, __m128i keep) {
  if (JustAhead(d, s)) return 0;
  int32_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i out = f(sv, dv);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(_mm_andnot_si128(keep, out), _mm_and_si128(keep, dv)));
  }
  return i;
}

// The fourth byte of every 32-bit pixel.
inline __m128i FourthBytes() { return _mm_set1_epi32(static_cast<int>(0xFF000000u)); }

// f over the bytes of four 32-bit pixels at a time (all four bytes);
// returns the pixels done, the caller finishing the rest one by one.
template <class F>
inline int32_t ByteLanes32(uint8_t* d, const uint8_t* s, int32_t n, F f) {
  return ByteLanes(d, s, 4 * n, f, _mm_setzero_si128()) / 4;
}

// The 8-bit value of the 5-bit field at `shift` of eight RGB555 words:
// c x 255 / 31 truncated, which is (c x 1053) >> 7 for every c in 0..31.
inline __m128i Channel555(__m128i words, int shift) {
  const __m128i c = _mm_and_si128(_mm_srl_epi16(words, _mm_cvtsi32_si128(shift)), _mm_set1_epi16(31));
  return _mm_srli_epi16(_mm_mullo_epi16(c, _mm_set1_epi16(1053)), 7);
}

// f over the colour channels of eight RGB555 pixels at a time (8-bit values
// in 16-bit lanes: source, destination); results above 255 saturate and are
// packed back by truncation with bit 15 clear. Returns the pixels done, as
// ByteLanes32.
template <class F>
inline int32_t Rgb555Lanes16(uint8_t* d, const uint8_t* s, int32_t n, F f) {
  if (JustAhead(d, s)) return 0;
  const __m128i full = _mm_set1_epi16(255);
  auto field = [&](__m128i x, __m128i y, int shift) {
    __m128i v = _mm_srli_epi16(_mm_min_epi16(f(Channel555(x, shift), Channel555(y, shift)), full), 3);
    return _mm_slli_epi16(v, shift);
  };
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2 * i));
    const __m128i out = _mm_or_si128(_mm_or_si128(field(sv, dv, 10), field(sv, dv, 5)), field(sv, dv, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), out);
  }
  return i;
}

// Eight mask bytes widened to 16-bit lanes.
inline __m128i MaskLanes8(const uint8_t* m) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m)), _mm_setzero_si128());
}

// Eight RGB555 words mixed by the weights e (16-bit lanes): e = 255 gives
// the source word as stored, e = 0 the destination word, any other weight
// the 8-bit channels M(e, s) + M(255 - e, d) stored with bit 15 clear.
inline __m128i Mix555Lanes(__m128i sv, __m128i dv, __m128i e) {
  const __m128i full = _mm_set1_epi16(255), rest = _mm_sub_epi16(full, e);
  auto field = [&](int shift) {
    const __m128i v = _mm_add_epi16(MulLanes(e, Channel555(sv, shift)), MulLanes(rest, Channel555(dv, shift)));
    return _mm_slli_epi16(_mm_srli_epi16(v, 3), shift);
  };
  __m128i out = _mm_or_si128(_mm_or_si128(field(10), field(5)), field(0));
  const __m128i whole = _mm_cmpeq_epi16(e, full), none = _mm_cmpeq_epi16(e, _mm_setzero_si128());
  out = _mm_or_si128(_mm_and_si128(whole, sv), _mm_andnot_si128(whole, out));
  return _mm_or_si128(_mm_and_si128(none, dv), _mm_andnot_si128(none, out));
}

// Four BGR24 pixels (twelve bytes at d and the low twelve bytes of sv) mixed
// byte by byte by their weights: M(e, s) + M(255 - e, d), which gives the
// source at e = 255 and the destination at e = 0. The sixteen bytes read
// and written at d include four of the next pixel, written back as they
// were.
inline void MixBgrQuad(uint8_t* d, __m128i sv, short e0, short e1, short e2, short e3) {
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
  const __m128i wlo = _mm_setr_epi16(e0, e0, e0, e1, e1, e1, e2, e2);
  const __m128i whi = _mm_setr_epi16(e2, e3, e3, e3, 0, 0, 0, 0);
  const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
  const __m128i lo = _mm_add_epi16(MulLanes(wlo, _mm_unpacklo_epi8(sv, zero)),
                                   MulLanes(_mm_sub_epi16(full, wlo), _mm_unpacklo_epi8(dv, zero)));
  const __m128i hi = _mm_add_epi16(MulLanes(whi, _mm_unpackhi_epi8(sv, zero)),
                                   MulLanes(_mm_sub_epi16(full, whi), _mm_unpackhi_epi8(dv, zero)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(lo, hi));
}

// The AVX2 form of the loop below, eight pixels at a time (alpha: the
// alpha byte whose MulTable row is ma); returns the pixels done.
int32_t MaskMix24Avx2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t alpha);

// The mask row's weight on BGR24 pixels, four at a time (ma: the MulTable
// row of the alpha). Returns the pixels done.
inline int32_t MaskMix24Span(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, const uint8_t* ma) {
  if (JustAhead(d, s)) return 0;
  int32_t i = HasAvx2Spans() ? MaskMix24Avx2(d, s, m, n, uint32_t(ma - MulTable) / 256) : 0;
  for (; 3 * i + 16 <= 3 * n; i += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i));
    MixBgrQuad(d + 3 * i, sv, ma[m[i]], ma[m[i + 1]], ma[m[i + 2]], ma[m[i + 3]]);
  }
  return i;
}

// The AVX2 form of SrcAlphaBgrSpan's loop, sixteen at a time, for ma a
// MulTable row; returns the pixels done.
int32_t SrcAlphaBgrAvx2(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* ma);

// The colour bytes of four BGRA32 pixels packed to twelve (the top four
// bytes clear): the two pixels of each half joined, then the halves.
inline __m128i PackBgr(__m128i sv) {
  const __m128i low3 = _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF);
  const __m128i joined = _mm_or_si128(_mm_and_si128(sv, low3), _mm_and_si128(_mm_srli_epi64(sv, 8), _mm_slli_epi64(low3, 24)));
  return _mm_or_si128(_mm_move_epi64(joined), _mm_slli_si128(_mm_unpackhi_epi64(joined, _mm_setzero_si128()), 6));
}

// The eight BGR24 pixels at out mixed with the colour bytes of eight
// BGRA32 pixels (s0, s1) by their weights e (16-bit lanes): the colour
// bytes packed to three per pixel, the 24 destination bytes read and
// written as 16 and 8.
inline void MixEightOntoBgr(uint8_t* out, __m128i s0, __m128i s1, __m128i e) {
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
  auto mix = [&](__m128i w, __m128i sv, __m128i dv) {
    return _mm_add_epi16(MulLanes(w, sv), MulLanes(_mm_sub_epi16(full, w), dv));
  };
  const __m128i a = PackBgr(s0), b = PackBgr(s1);
  const __m128i c0 = _mm_or_si128(a, _mm_slli_si128(b, 12)), c1 = _mm_srli_si128(b, 4);
  const __m128i low = _mm_unpacklo_epi64(e, e), high = _mm_unpackhi_epi64(e, e);
  const __m128i w0 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(low, 0x40), 0xA5);   // e0 e0 e0 e1 e1 e1 e2 e2
  const __m128i w1 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(e, 0xFE), 0x40);     // e2 e3 e3 e3 e4 e4 e4 e5
  const __m128i w2 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(high, 0xA5), 0xFE);  // e5 e5 e6 e6 e6 e7 e7 e7
  const __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
  const __m128i d1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(out + 16));
  const __m128i lo = mix(w0, _mm_unpacklo_epi8(c0, zero), _mm_unpacklo_epi8(d0, zero));
  const __m128i hi = mix(w1, _mm_unpackhi_epi8(c0, zero), _mm_unpackhi_epi8(d0, zero));
  const __m128i last = mix(w2, _mm_unpacklo_epi8(c1, zero), _mm_unpacklo_epi8(d1, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(lo, hi));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm_packus_epi16(last, last));
}

// Source alpha from BGRA32 onto BGR24, eight at a time, each pixel
// weighted by ma[its alpha byte].
inline int32_t SrcAlphaBgrSpan(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* ma) {
  if (JustAhead(d, s)) return 0;
  int32_t i = HasAvx2Spans() ? SrcAlphaBgrAvx2(d, s, n, ma) : 0;
  const uint32_t alpha = ma[255];
  const bool scaled = ma != MulTable + 255 * 256, looked_up = ma != MulTable + alpha * 256;
  const __m128i av = _mm_set1_epi16(static_cast<short>(alpha));
  for (; i + 8 <= n; i += 8) {
    const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
    const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i + 16));
    __m128i e;  // the eight weights in 16-bit lanes
    if (looked_up) {
      const uint8_t* p = s + 4 * i + 3;
      e = _mm_setr_epi16(ma[p[0]], ma[p[4]], ma[p[8]], ma[p[12]], ma[p[16]], ma[p[20]], ma[p[24]], ma[p[28]]);
    } else {
      e = _mm_packs_epi32(_mm_srli_epi32(s0, 24), _mm_srli_epi32(s1, 24));
      if (scaled) e = MulLanes(av, e);
    }
    MixEightOntoBgr(d + 3 * i, s0, s1, e);
  }
  return i;
}

// The tint row on whole runs of RGB555: every 8-bit channel becomes
// tint + M(255 - a, source), the tint being M(a, colour channel), packed
// with bit 15 clear. Returns the pixels done.
inline int32_t TintSpan555(uint8_t* d, const uint8_t* s, int32_t n, uint32_t tint, uint32_t rest_alpha) {
  if (JustAhead(d, s)) return 0;
  const __m128i rest = _mm_set1_epi16(static_cast<short>(rest_alpha));
  const __m128i tb = _mm_set1_epi16(static_cast<short>(tint & 255)), tg = _mm_set1_epi16(static_cast<short>(tint >> 8 & 255)),
                tr = _mm_set1_epi16(static_cast<short>(tint >> 16 & 255));
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i));
    auto field = [&](__m128i t, int shift) {
      const __m128i v = _mm_add_epi16(t, MulLanes(rest, Channel555(sv, shift)));
      return _mm_slli_epi16(_mm_srli_epi16(v, 3), shift);
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i),
                     _mm_or_si128(_mm_or_si128(field(tr, 10), field(tg, 5)), field(tb, 0)));
  }
  return i;
}
#endif

}  // namespace qelm::kernels
