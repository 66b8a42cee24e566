// SSE2 row loops of the MMX blitter: constant and masked alpha blends, keyed
// blends, fades, mask colour fills and key copies. Each gives
// exactly the per-pixel results of GenericOps<MmxWeights, F>; the pixels left
// over at the end of a row go through that scalar code.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>

#include "graphics/blitter_formats.h"
#include "graphics/kernels/span_simd.h"

namespace qelm::blt::sse2 {

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// ((256 - w) x a + w x b) >> 8 on 16-bit lanes (a, b <= 255, w <= 256; the
// sum never exceeds 255 x 256, so nothing wraps).
inline __m128i Mix16(__m128i a, __m128i b, __m128i w, __m128i inv) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, inv), _mm_mullo_epi16(b, w)), 8);
}

// Sixteen bytes of a mixed with sixteen bytes of b, each by its own weight
// (weights as two vectors of eight 16-bit lanes, low bytes first).
inline __m128i MixBytes(__m128i a, __m128i b, __m128i w_lo, __m128i w_hi) {
  const __m128i zero = _mm_setzero_si128(), k256 = _mm_set1_epi16(256);
  __m128i lo = Mix16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), w_lo, _mm_sub_epi16(k256, w_lo));
  __m128i hi = Mix16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), w_hi, _mm_sub_epi16(k256, w_hi));
  return _mm_packus_epi16(lo, hi);
}

// The AVX2 form of MixRowConst's loop, 32 bytes at a time; returns the bytes
// done.
int32_t MixRowConstAvx2(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t n, int w);

// True when d lies less than 32 bytes ahead of s: the 16-byte loops read
// such rows in their own order, which the wider loop would not keep.
inline bool WithinAvx2Reach(const uint8_t* d, const uint8_t* s) {
  const uintptr_t ahead = reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s);
  return ahead != 0 && ahead < 32;
}

// Every byte mix(a, b, w) over n bytes; returns how many bytes were done
// (a multiple of 16).
inline int32_t MixRowConst(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t n, int w) {
  __m128i wv = _mm_set1_epi16(int16_t(w));
  int32_t i = 0;
  if (kernels::HasAvx2Spans() && !WithinAvx2Reach(d, a) && !WithinAvx2Reach(d, b)) i = MixRowConstAvx2(d, a, b, n, w);
  for (; i + 16 <= n; i += 16) Store(d + i, MixBytes(Load(a + i), Load(b + i), wv, wv));
  return i;
}

// The AVX2 form of MixRowPattern for BGRX32 (the colour as one pixel), 32
// bytes at a time; returns the bytes done.
int32_t FadeRow32Avx2(uint8_t* d, const uint8_t* s, int32_t n, int w, uint32_t color);

// Every byte mix(a, colour pattern, w); the pattern repeats every `period`
// bytes (4 or 3) and is given as 48 bytes from the row start.
inline int32_t MixRowPattern(uint8_t* d, const uint8_t* a, const uint8_t* pattern48, int32_t n, int w) {
  __m128i wv = _mm_set1_epi16(int16_t(w));
  __m128i p[3] = {Load(pattern48), Load(pattern48 + 16), Load(pattern48 + 32)};
  int32_t i = 0;
  for (int k = 0; i + 16 <= n; i += 16, k = k == 2 ? 0 : k + 1) Store(d + i, MixBytes(Load(a + i), p[k], wv, wv));
  return i;
}

// The AVX2 form of KeyedRow32's loop, eight pixels at a time; returns the
// pixels done.
int32_t KeyedRow32Avx2(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t pixels, int w, uint32_t key);

// Four BGRX32 pixels of a and b mixed by w, keeping a where b's colour
// bytes equal the key.
inline int32_t KeyedRow32(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t pixels, int w, uint32_t key) {
  __m128i wv = _mm_set1_epi16(int16_t(w));
  __m128i mask = _mm_set1_epi32(0x00FFFFFF), kv = _mm_set1_epi32(int32_t(key & 0xFFFFFFu));
  int32_t x = 0;
  if (kernels::HasAvx2Spans() && !WithinAvx2Reach(d, a) && !WithinAvx2Reach(d, b)) x = KeyedRow32Avx2(d, a, b, pixels, w, key);
  for (; x + 4 <= pixels; x += 4) {
    __m128i va = Load(a + 4 * x), vb = Load(b + 4 * x);
    __m128i keyed = _mm_cmpeq_epi32(_mm_and_si128(vb, mask), kv);
    __m128i mixed = MixBytes(va, vb, wv, wv);
    Store(d + 4 * x, _mm_or_si128(_mm_and_si128(keyed, va), _mm_andnot_si128(keyed, mixed)));
  }
  return x;
}

// The AVX2 form of the BGR24 mask blend, eight pixels at a time over a
// row; returns the pixels done.
int32_t MaskRow24Avx2(uint8_t* d, const uint8_t* a, const uint8_t* b, const uint8_t* m, int32_t pixels);

// Per-byte weights of `pixels` BGR24 pixels from their mask bytes, then the
// mix: the caller passes at most 16 pixels (48 bytes) at a time.
inline void MaskRow24(uint8_t* d, const uint8_t* a, const uint8_t* b, const uint8_t* m) {
  alignas(16) int16_t w[48];
  for (int i = 0; i < 16; ++i) {
    int16_t v = int16_t(m[i] + (m[i] >> 7));
    w[3 * i] = w[3 * i + 1] = w[3 * i + 2] = v;
  }
  for (int k = 0; k < 3; ++k) {
    __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(w + 16 * k));
    __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(w + 16 * k + 8));
    Store(d + 16 * k, MixBytes(Load(a + 16 * k), Load(b + 16 * k), lo, hi));
  }
}

// Four BGRX32 pixels of a mixed by the weights of their mask bytes with b,
// or (b null) with the colour.
inline int32_t MaskRow32(uint8_t* d, const uint8_t* a, const uint8_t* b, const uint8_t* m, int32_t pixels,
                         uint32_t color = 0) {
  const __m128i c = _mm_set1_epi32(int32_t(color));
  int32_t x = 0;
  for (; x + 4 <= pixels; x += 4) {
    int16_t w[4];
    for (int i = 0; i < 4; ++i) w[i] = int16_t(m[x + i] + (m[x + i] >> 7));
    __m128i lo = _mm_set_epi16(w[1], w[1], w[1], w[1], w[0], w[0], w[0], w[0]);
    __m128i hi = _mm_set_epi16(w[3], w[3], w[3], w[3], w[2], w[2], w[2], w[2]);
    Store(d + 4 * x, MixBytes(Load(a + 4 * x), b ? Load(b + 4 * x) : c, lo, hi));
  }
  return x;
}

// Four BGRX32 pixels: the source where its colour bytes differ from the
// key, else the destination's pixel.
inline int32_t KeyCopyRow32(uint8_t* d, const uint8_t* s, int32_t pixels, uint32_t key) {
  const __m128i mask = _mm_set1_epi32(0x00FFFFFF), kv = _mm_set1_epi32(int32_t(key & 0xFFFFFFu));
  int32_t x = 0;
  for (; x + 4 <= pixels; x += 4) {
    __m128i vs = Load(s + 4 * x), vd = Load(d + 4 * x);
    __m128i keyed = _mm_cmpeq_epi32(_mm_and_si128(vs, mask), kv);
    Store(d + 4 * x, _mm_or_si128(_mm_and_si128(keyed, vd), _mm_andnot_si128(keyed, vs)));
  }
  return x;
}

// 16-bit lanes of RGB555 (k565 false) or RGB565 pixels: the three fields
// widened to 8 bits by bit replication.
struct Fields16 {
  __m128i b, g, r;
};
inline __m128i Widen5(__m128i c) { return _mm_or_si128(_mm_slli_epi16(c, 3), _mm_srli_epi16(c, 2)); }
inline __m128i Widen6(__m128i c) { return _mm_or_si128(_mm_slli_epi16(c, 2), _mm_srli_epi16(c, 4)); }
template <bool k565>
Fields16 Widen16(__m128i p) {
  const __m128i k31 = _mm_set1_epi16(31);
  if constexpr (k565) {
    return {Widen5(_mm_and_si128(p, k31)), Widen6(_mm_and_si128(_mm_srli_epi16(p, 5), _mm_set1_epi16(63))),
            Widen5(_mm_and_si128(_mm_srli_epi16(p, 11), k31))};
  } else {
    // (c << 3) | (c >> 2) = floor(8.25 c): each field c in place as c x 2^k
    // times 540672 / 2^k, high half (540672 c is 8.25 c x 2^16).
    return {_mm_mulhi_epu16(_mm_slli_epi16(p, 11), _mm_set1_epi16(264)),
            _mm_mulhi_epu16(_mm_and_si128(p, _mm_set1_epi16(0x3E0)), _mm_set1_epi16(int16_t(540672 >> 5))),
            _mm_mulhi_epu16(_mm_and_si128(p, _mm_set1_epi16(0x7C00)), _mm_set1_epi16(int16_t(540672 >> 10)))};
  }
}
// Narrowed by truncation and packed (RGB555 with bit 15 clear).
template <bool k565>
__m128i Pack16(const Fields16& f) {
  constexpr int kGreenDrop = k565 ? 2 : 3, kRedShift = k565 ? 11 : 10;
  return _mm_or_si128(_mm_or_si128(_mm_srli_epi16(f.b, 3), _mm_slli_epi16(_mm_srli_epi16(f.g, kGreenDrop), 5)),
                      _mm_slli_epi16(_mm_srli_epi16(f.r, 3), kRedShift));
}
template <bool k565>
__m128i Mix16Pixels(__m128i a, __m128i b, __m128i w) {
  const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(256), w);
  Fields16 fa = Widen16<k565>(a), fb = Widen16<k565>(b);
  return Pack16<k565>({Mix16(fa.b, fb.b, w, inv), Mix16(fa.g, fb.g, w, inv), Mix16(fa.r, fb.r, w, inv)});
}

enum class Blend16 { kAlpha, kKeyed, kMask };

// The AVX2 forms of BlendRow16 (constant alpha, keyed or not) and FadeRow16
// for RGB555, sixteen pixels at a time; return the pixels done.
int32_t BlendRow555Avx2(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t pixels, int w, bool keyed, uint32_t key);
int32_t FadeRow555Avx2(uint8_t* d, const uint8_t* s, int32_t pixels, int w, uint32_t color);
// The AVX-512 forms of BlendRow16 (constant alpha, keyed or not) and
// FadeRow16 for RGB555, the whole row (the last pixels under a mask);
// return the pixels done. HasAvx512BlitterRows is true where the processor
// has AVX-512 (F and BW) and the AVX2 spans run; UseAvx512BlitterRows(false)
// keeps to the AVX2 forms (tests run each).
int32_t BlendRow555Avx512(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t pixels, int w, bool keyed, uint32_t key);
int32_t FadeRow555Avx512(uint8_t* d, const uint8_t* s, int32_t pixels, int w, uint32_t color);
bool HasAvx512BlitterRows();
void UseAvx512BlitterRows(bool on);
// True when d lies less than 64 bytes ahead of s: the narrower loops read
// such rows in their own order, which the AVX-512 loop would not keep.
inline bool WithinAvx512Reach(const uint8_t* d, const uint8_t* s) {
  const uintptr_t ahead = reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s);
  return ahead != 0 && ahead < 64;
}
// The AVX2 form of BlendRow16's mask loop, sixteen pixels at a time;
// returns the pixels done.
int32_t MaskRow16Avx2(uint8_t* d, const uint8_t* a, const uint8_t* b, const uint8_t* m, int32_t pixels, bool k565);

// Eight 16-bit pixels at a time; the keyed form keeps a where b equals the
// key (RGB555 compares the low 15 bits). Returns the pixels done.
template <bool k565, Blend16 kKind>
int32_t BlendRow16(uint8_t* d, const uint8_t* a, const uint8_t* b, const uint8_t* m, int32_t pixels, int w,
                   uint32_t key) {
  __m128i wv = _mm_set1_epi16(int16_t(w));
  const __m128i cmp = _mm_set1_epi16(int16_t(k565 ? 0xFFFF : 0x7FFF));
  const __m128i kv = _mm_and_si128(_mm_set1_epi16(int16_t(key)), cmp);
  int32_t x = 0;
  if constexpr (kKind == Blend16::kMask) {
    if (kernels::HasAvx2Spans() && !WithinAvx2Reach(d, a) && !WithinAvx2Reach(d, b)) x = MaskRow16Avx2(d, a, b, m, pixels, k565);
  } else if constexpr (!k565) {
    if (HasAvx512BlitterRows() && !WithinAvx512Reach(d, a) && !WithinAvx512Reach(d, b)) {
      return BlendRow555Avx512(d, a, b, pixels, w, kKind == Blend16::kKeyed, key);
    }
    if (kernels::HasAvx2Spans() && !WithinAvx2Reach(d, a) && !WithinAvx2Reach(d, b)) {
      x = BlendRow555Avx2(d, a, b, pixels, w, kKind == Blend16::kKeyed, key);
    }
  }
  for (; x + 8 <= pixels; x += 8) {
    __m128i va = Load(a + 2 * x), vb = Load(b + 2 * x);
    if constexpr (kKind == Blend16::kMask) {
      __m128i mv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + x)), _mm_setzero_si128());
      wv = _mm_add_epi16(mv, _mm_srli_epi16(mv, 7));
    }
    __m128i mixed = Mix16Pixels<k565>(va, vb, wv);
    if constexpr (kKind == Blend16::kKeyed) {
      __m128i keyed = _mm_cmpeq_epi16(_mm_and_si128(vb, cmp), kv);
      mixed = _mm_or_si128(_mm_and_si128(keyed, va), _mm_andnot_si128(keyed, mixed));
    }
    Store(d + 2 * x, mixed);
  }
  return x;
}

// Eight 16-bit pixels faded toward the colour's 8-bit channels.
template <bool k565>
int32_t FadeRow16(uint8_t* d, const uint8_t* s, int32_t pixels, int w, uint32_t color) {
  const __m128i wv = _mm_set1_epi16(int16_t(w)), inv = _mm_sub_epi16(_mm_set1_epi16(256), wv);
  const __m128i cb = _mm_set1_epi16(int16_t(color & 255)), cg = _mm_set1_epi16(int16_t(color >> 8 & 255)),
                cr = _mm_set1_epi16(int16_t(color >> 16 & 255));
  int32_t x = 0;
  if constexpr (!k565) {
    if (HasAvx512BlitterRows() && !WithinAvx512Reach(d, s)) return FadeRow555Avx512(d, s, pixels, w, color);
    if (kernels::HasAvx2Spans() && !WithinAvx2Reach(d, s)) x = FadeRow555Avx2(d, s, pixels, w, color);
  }
  for (; x + 8 <= pixels; x += 8) {
    Fields16 f = Widen16<k565>(Load(s + 2 * x));
    Store(d + 2 * x, Pack16<k565>({Mix16(f.b, cb, wv, inv), Mix16(f.g, cg, wv, inv), Mix16(f.r, cr, wv, inv)}));
  }
  return x;
}

// Eight 16-bit pixels mixed toward the colour's 8-bit channels by their
// mask bytes.
template <bool k565>
int32_t MaskColorRow16(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t pixels, uint32_t color) {
  const __m128i cb = _mm_set1_epi16(int16_t(color & 255)), cg = _mm_set1_epi16(int16_t(color >> 8 & 255)),
                cr = _mm_set1_epi16(int16_t(color >> 16 & 255));
  int32_t x = 0;
  for (; x + 8 <= pixels; x += 8) {
    __m128i mv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + x)), _mm_setzero_si128());
    __m128i wv = _mm_add_epi16(mv, _mm_srli_epi16(mv, 7)), inv = _mm_sub_epi16(_mm_set1_epi16(256), wv);
    Fields16 f = Widen16<k565>(Load(s + 2 * x));
    Store(d + 2 * x, Pack16<k565>({Mix16(f.b, cb, wv, inv), Mix16(f.g, cg, wv, inv), Mix16(f.r, cr, wv, inv)}));
  }
  return x;
}

// Eight 16-bit pixels: the source where it differs from the key, else the
// destination's pixel; RGB555 compares the low 15 bits and writes both with
// bit 15 clear.
template <bool k565>
int32_t KeyCopyRow16(uint8_t* d, const uint8_t* s, int32_t pixels, uint32_t key) {
  const __m128i cmp = _mm_set1_epi16(int16_t(k565 ? 0xFFFF : 0x7FFF));
  const __m128i kv = _mm_and_si128(_mm_set1_epi16(int16_t(key)), cmp);
  int32_t x = 0;
  for (; x + 8 <= pixels; x += 8) {
    __m128i vs = _mm_and_si128(Load(s + 2 * x), cmp), vd = _mm_and_si128(Load(d + 2 * x), cmp);
    __m128i keyed = _mm_cmpeq_epi16(vs, kv);
    Store(d + 2 * x, _mm_or_si128(_mm_and_si128(keyed, vd), _mm_andnot_si128(keyed, vs)));
  }
  return x;
}

}  // namespace qelm::blt::sse2

#endif
