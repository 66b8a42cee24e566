// Whole-run forms of the colour keys between BGR24 pixels that draw the
// source's three bytes as they are: the same bytes as the pixel walk, worked
// on bytes in place (span_key_bytes_lanes.h) with SSE2, and on vector masks
// with AVX2 (span_key_bytes_avx2.cpp, where the processor has it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/kernels/span_simd.h"

namespace qelm::kernels {

// The low `count` bits of a W-bit word: none for count <= 0, all W for
// count >= W.
template <int W>
constexpr uint64_t WordBits(int count) {
  if (count <= 0) return 0;
  if (count >= W) return W == 64 ? ~uint64_t{0} : (uint64_t{1} << W) - 1;
  return (uint64_t{1} << count) - 1;
}

// The bits of the three W-bit words of a block (which starts on a pixel)
// that fall on a pixel's first byte.
template <int W>
constexpr uint64_t FirstBytesOfWord(int r) {
  uint64_t bits = 0;
  for (int i = 0; i < W; ++i)
    if ((r * W + i) % 3 == 0) bits |= uint64_t{1} << i;
  return bits;
}
template <int W>
inline constexpr uint64_t kFirstBytes[3] = {FirstBytesOfWord<W>(0), FirstBytesOfWord<W>(1), FirstBytesOfWord<W>(2)};

// The bits of the three W-bit words of a block on the 16-bit words (at
// even places) that hold two bytes of one pixel: its first two where it
// starts at an even place, its last two where at an odd one. A pixel equal
// to the key so has a word equal to the key's bytes there.
template <int W>
constexpr uint64_t PixelWordsOfWord(int r) {
  uint64_t bits = 0;
  for (int i = 0; i < W; ++i)
    if ((r * W + i - i % 2) % 3 != 2) bits |= uint64_t{1} << i;
  return bits;
}
template <int W>
inline constexpr uint64_t kPixelWords[3] = {PixelWordsOfWord<W>(0), PixelWordsOfWord<W>(1), PixelWordsOfWord<W>(2)};

// Three words of W bits (a mask of 3W bytes, bit i of word r byte W r + i).
struct BlockBits {
  uint64_t w[3];
};

// The bytes of the pixels all three of whose bytes are set in e, over a
// block of W pixels (3W bytes, in one 64-bit word) that starts on a pixel.
// A pixel's mark sits on its first byte and is spread over its three
// (first bytes are three apart, so the spreads never meet).
template <int W>
inline BlockBits KeyedBytes(BlockBits e) {
  static_assert(3 * W <= 64, "the block's bytes are worked in one 64-bit word");
  constexpr uint64_t all = WordBits<W>(W);
  const uint64_t b = e.w[0] | e.w[1] << W | e.w[2] << 2 * W;
  const uint64_t t = b & b >> 1 & b >> 2 & kFirstBytes<3 * W>[0];
  const uint64_t u = t | t << 1 | t << 2;
  return {{u & all, u >> W & all, u >> 2 * W & all}};
}

// True where the n BGR24 pixels' destination and source bytes do not meet:
// a run's pixels may then be drawn in any order, and again.
inline bool RunsApart(const uint8_t* d, const uint8_t* s, int32_t n) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(d), b = reinterpret_cast<uintptr_t>(s), bytes = 3 * uintptr_t(n);
  return a + bytes <= b || b + bytes <= a;
}

// True where no byte of h rows of `bytes` bytes from d (row y at d + y dp)
// is one of the same rows' from s.
inline bool RectsApart(const uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, ptrdiff_t bytes, int32_t h) {
  const auto range = [&](const uint8_t* p, ptrdiff_t pitch, uintptr_t& lo, uintptr_t& hi) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(p), last = first + uintptr_t(pitch) * uintptr_t(h - 1);
    lo = first < last ? first : last, hi = (first < last ? last : first) + uintptr_t(bytes);
  };
  uintptr_t d_lo, d_hi, s_lo, s_hi;
  range(d, dp, d_lo, d_hi), range(s, sp, s_lo, s_hi);
  return d_hi <= s_lo || s_hi <= d_lo;
}

// The AVX2 forms (0 pixels done where the build lacks them; the rectangle
// form draws nothing there).
template <bool kDstKey>
int32_t KeyRunBgrBytesAvx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key);
template <bool kDstKey>
void KeyRectBgrBytesAvx2(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t w, int32_t h,
                         uint32_t key);

}  // namespace qelm::kernels

#if defined(__SSE2__)
#include <emmintrin.h>

namespace qelm::kernels::sse2_lanes {

// The byte operations of span_key_bytes_lanes.h on 16-byte registers.
struct ByteMasks {
  using T = __m128i;
  static constexpr int kBytes = 16;
  static T Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint8_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static uint64_t Equal(T a, T b) { return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))); }
  static T WordsMatch(T a, T b) { return _mm_cmpeq_epi16(a, b); }
  static T And(T a, T b) { return _mm_and_si128(a, b); }
  static T Or(T a, T b) { return _mm_or_si128(a, b); }
  static bool Any(T v) { return _mm_movemask_epi8(v) != 0; }
  // Eight bytes of the key from its byte `phase` on: the three bytes turned
  // to start there, repeated.
  static uint64_t KeyRun(uint32_t key, int phase) {
    const uint32_t k = key & 0xFFFFFF, turned = (k >> 8 * phase | k << (24 - 8 * phase)) & 0xFFFFFF;
    return turned * 0x0001000001000001ull;
  }
  static T Pattern(uint32_t key, int phase) {
    return _mm_set_epi64x(static_cast<long long>(KeyRun(key, (phase + 2) % 3)),
                          static_cast<long long>(KeyRun(key, phase)));
  }
  // All ones in the bytes whose bits are set: each of the two bit bytes
  // spread over eight bytes, each of which keeps its own bit.
  static T BytesOf(uint64_t bits) {
    T x = _mm_cvtsi32_si128(static_cast<int>(bits));
    x = _mm_unpacklo_epi8(x, x);
    x = _mm_shuffle_epi32(_mm_unpacklo_epi16(x, x), 0x50);
    const T own = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
    return _mm_cmpeq_epi8(_mm_and_si128(x, own), own);
  }
  static void StoreWhere(uint8_t* p, T v, uint64_t bits) {
    if (bits == 0xFFFF) {
      Store(p, v);
    } else if (bits != 0) {
      const T m = BytesOf(bits);
      Store(p, _mm_or_si128(_mm_and_si128(m, v), _mm_andnot_si128(m, Load(p))));
    }
  }
};

}  // namespace qelm::kernels::sse2_lanes

#define QELM_LANES_NS sse2_lanes
#define QELM_LANES_TARGET
#include "graphics/kernels/span_key_bytes_lanes.h"
#undef QELM_LANES_TARGET
#undef QELM_LANES_NS

namespace qelm::kernels {

// n BGR24 source pixels keyed onto BGR24 pixels by key (0x00RRGGBB): AVX2
// where it runs, then SSE2; returns the pixels done. A form is left out
// where the destination lies ahead of the source by less than the bytes
// one of its steps reads before it writes. Both keys keep to AVX2
// where the processor has AVX-512: the 32-byte form copies (source key) and
// screens (destination key) the unkeyed blocks faster than 64-byte masked
// compares.
template <bool kDstKey>
inline int32_t KeyRunBgrBytesSpan(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key) {
  int32_t i = 0;
  if (HasAvx2Spans() && !AheadWithin(d, s, 3 * 32)) i = KeyRunBgrBytesAvx2<kDstKey>(d, s, n, key);
  if (i == n || AheadWithin(d, s, sse2_lanes::kKeyRunReach)) return i;
  return i + sse2_lanes::KeyRunBgrBytes<kDstKey>(d + 3 * i, s + 3 * i, n - i, key);
}

}  // namespace qelm::kernels
#endif

namespace qelm::kernels {

// A rectangle of h rows of w BGR24 pixels keyed as by KeyRunBgrBytesSpan
// row by row, the rows taken in order (row y at d + y dp and s + y sp): in
// one call of the AVX2 form where the processor has it, else of the SSE2
// one, where the rows are at least the form's block wide and no
// destination row meets any source row. Returns false, having drawn
// nothing, where it leaves the rows to the row walk (always on builds
// without the vector forms).
template <bool kDstKey>
inline bool KeyRectBgrBytesSpan(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t w, int32_t h,
                                uint32_t key) {
#if defined(__SSE2__)
  const bool avx2 = HasAvx2Spans();
  if (w < (avx2 ? 32 : sse2_lanes::ByteMasks::kBytes) || h <= 0 || key > 0xFFFFFF ||
      !RectsApart(d, dp, s, sp, 3 * ptrdiff_t{w}, h))
    return false;
  if (avx2) KeyRectBgrBytesAvx2<kDstKey>(d, dp, s, sp, w, h, key);
  else sse2_lanes::KeyRectBgrBytes<kDstKey>(d, dp, s, sp, w, h, key);
  return true;
#else
  (void)d, (void)dp, (void)s, (void)sp, (void)w, (void)h, (void)key;
  return false;
#endif
}

}  // namespace qelm::kernels
