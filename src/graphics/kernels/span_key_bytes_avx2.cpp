// The BGR24 keys with AVX2, 32 pixels (three registers, 96 bytes) a block,
// on vector masks throughout. A block is first screened on its bytes as
// they lie: every pixel has one 16-bit word of two of its bytes at an even
// place, so a block none of whose such words equals the key's bytes there
// has no keyed pixel, and is copied (source key) or left alone (destination
// key) with no shuffle. Other blocks are compared exactly: byte shuffles
// move four pixels a lane into 32-bit lanes (the fourth byte zero) to be
// compared whole; blocks that draw all their pixels or none are told apart
// on those lanes, and only a block that mixes them packs its matches to one
// byte a pixel and spreads them back over its bytes to blend. Built for AVX2
// function by function; called only where the processor has it.
#include "graphics/kernels/span_key_bytes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "graphics/kernels/lane_basics.h"

#define QELM_AVX2 __attribute__((target("avx2")))

namespace qelm::kernels::avx2_key_bytes {

using L = BasicLanes256;
using V = __m256i;

// Block layout: pixel p is bytes 3p..3p+2, and quad q the pixels 4q..4q+3.
// Eight pixels 8k..8k+7 (quads 2k and 2k+1, 24 bytes) are read so that
// each 128-bit lane holds one quad whole: the middle two eights as 32 bytes
// from 4 bytes before them (lane 0 from its byte 4, lane 1 from its byte
// 0), the first and last, which have no bytes of the block on one side, as
// two 16-byte halves from their first and their ninth byte (lane 0 from its
// byte 0, lane 1 from its byte 4), so that no read leaves the block.
struct Indices {
  alignas(32) uint8_t to_pixels[2][32];  // bytes of eight pixels' read into pixel lanes: halves, 4 bytes back
  alignas(32) uint32_t in_order[3][8];   // pixel-byte dwords for register r's shuffle
  alignas(32) uint8_t spread[3][32];     // pixel bytes onto register r's bytes
  alignas(32) uint8_t key_byte[3][32];   // which key byte lies at each byte of register r
  alignas(32) uint8_t pixel_word[3][32]; // all ones on the words of register r within a pixel
};
inline constexpr Indices kIndices = [] {
  Indices t{};
  for (int back = 0; back < 2; ++back)
    for (int i = 0; i < 32; ++i) {
      const int b = i % 16, lead = (i < 16) == (back == 1) ? 4 : 0;
      t.to_pixels[back][i] = b % 4 == 3 ? 0x80 : static_cast<uint8_t>(lead + 3 * (b / 4) + b % 4);
    }
  // The packs leave quad q's four pixel bytes in dword q / 2 + 4 (q % 2);
  // register r's shuffle sees quads 0-3 in its low lane and 0-3 (register
  // 0), 4-7 (1) or 4-7 (2) in its high one; its byte i belongs to pixel
  // (32 r + i) / 3.
  constexpr int kLaneFirstQuad[3][2] = {{0, 0}, {0, 4}, {4, 4}};
  for (int r = 0; r < 3; ++r)
    for (int lane = 0; lane < 2; ++lane)
      for (int j = 0; j < 4; ++j) {
        const int q = kLaneFirstQuad[r][lane] + j;
        t.in_order[r][4 * lane + j] = static_cast<uint32_t>(q / 2 + 4 * (q % 2));
      }
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 32; ++i)
      t.spread[r][i] = static_cast<uint8_t>((32 * r + i) / 3 - 4 * kLaneFirstQuad[r][i / 16]);
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 32; ++i) {
      t.key_byte[r][i] = static_cast<uint8_t>((32 * r + i) % 3);
      t.pixel_word[r][i] = kPixelWords<32>[r] >> i & 1 ? 0xFF : 0;
    }
  return t;
}();

// The key's own registers; the index registers are read from kIndices
// where they are used, so that a run's start builds only these.
struct Key {
  V colour, in_place[3];
};

QELM_AVX2 inline V DwordsAt(const uint32_t* p) { return L::Load(reinterpret_cast<const uint8_t*>(p)); }

// The key's bytes at each byte of register r of a block.
QELM_AVX2 inline V BytesInPlace(uint32_t key, int r) {
  return _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(key)), L::Load(kIndices.key_byte[r]));
}

QELM_AVX2 inline Key KeyOf(uint32_t key) {
  return {_mm256_set1_epi32(static_cast<int>(key & 0xFFFFFF)),
          {BytesInPlace(key, 0), BytesInPlace(key, 1), BytesInPlace(key, 2)}};
}

QELM_AVX2 inline V PixelWordsMatching(const Key& k, const V c[3], int r) {
  return _mm256_and_si256(_mm256_cmpeq_epi16(c[r], k.in_place[r]), L::Load(kIndices.pixel_word[r]));
}
// False where no pixel of the three registers c of a block can equal the
// key: none of its pixel words equals the key's bytes in its place.
QELM_AVX2 inline bool MayBeKeyed(const Key& k, const V c[3]) {
  const V any = _mm256_or_si256(_mm256_or_si256(PixelWordsMatching(k, c, 0), PixelWordsMatching(k, c, 1)),
                                PixelWordsMatching(k, c, 2));
  return _mm256_movemask_epi8(any) != 0;
}

// All ones in the 32-bit lane of each of pixels 8k..8k+7 of the block at p
// that equals the key (lane 0 quad 2k, lane 1 quad 2k + 1).
QELM_AVX2 inline V KeyedEight(const Key& k, const uint8_t* p, int k8) {
  const uint8_t* at = p + 24 * k8;
  V eight;
  if (k8 == 0 || k8 == 3) {
    eight = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 8)), 1);
    eight = _mm256_shuffle_epi8(eight, L::Load(kIndices.to_pixels[0]));
  } else {
    eight = _mm256_shuffle_epi8(L::Load(at - 4), L::Load(kIndices.to_pixels[1]));
  }
  return _mm256_cmpeq_epi32(eight, k.colour);
}

// The block's pixel lanes: eights[k] the key matches of pixels 8k..8k+7.
struct BlockMatches {
  V eights[4];
};

QELM_AVX2 inline BlockMatches KeyedLanes(const Key& k, const uint8_t* p) {
  return {{KeyedEight(k, p, 0), KeyedEight(k, p, 1), KeyedEight(k, p, 2), KeyedEight(k, p, 3)}};
}

// True where some pixel of the block matches, or where all do.
QELM_AVX2 inline bool AnyKeyed(const BlockMatches& m) {
  const V any = _mm256_or_si256(_mm256_or_si256(m.eights[0], m.eights[1]), _mm256_or_si256(m.eights[2], m.eights[3]));
  return _mm256_movemask_epi8(any) != 0;
}
QELM_AVX2 inline bool AllKeyed(const BlockMatches& m) {
  const V all =
      _mm256_and_si256(_mm256_and_si256(m.eights[0], m.eights[1]), _mm256_and_si256(m.eights[2], m.eights[3]));
  return _mm256_movemask_epi8(all) == -1;
}

// One byte a pixel, all ones where the pixel matches: quad q's four in
// dword q / 2 + 4 (q % 2).
QELM_AVX2 inline V KeyedPixels(const BlockMatches& m) {
  const V low = _mm256_packs_epi32(m.eights[0], m.eights[1]);
  const V high = _mm256_packs_epi32(m.eights[2], m.eights[3]);
  return _mm256_packs_epi16(low, high);
}

// Register r of a block: from a where its pixel's byte of `pixels` is
// clear, from b where it is set.
QELM_AVX2 inline void StoreBlendOf(int r, uint8_t* d, const uint8_t* a, const uint8_t* b, V pixels) {
  const V m = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(pixels, DwordsAt(kIndices.in_order[r])),
                                     L::Load(kIndices.spread[r]));
  L::Store(d + 32 * r, _mm256_blendv_epi8(L::Load(a + 32 * r), L::Load(b + 32 * r), m));
}

QELM_AVX2 inline void CopyBlock(uint8_t* d, const uint8_t* s) {
  const V v0 = L::Load(s), v1 = L::Load(s + 32), v2 = L::Load(s + 64);
  L::Store(d, v0), L::Store(d + 32, v1), L::Store(d + 64, v2);
}

// A block that may have keyed pixels, drawn by its matches m: a source key
// draws the pixels that differ from the key, a destination key those whose
// destination equals it.
template <bool kDstKey>
QELM_AVX2 inline void DrawBlock(uint8_t* d, const uint8_t* s, const BlockMatches& m) {
  if (!AnyKeyed(m)) {
    if (!kDstKey) CopyBlock(d, s);
    return;
  }
  if (AllKeyed(m)) {
    if (kDstKey) CopyBlock(d, s);
    return;
  }
  const V keyed = KeyedPixels(m);
  const uint8_t* kept = kDstKey ? d : s;
  const uint8_t* keyed_side = kDstKey ? s : d;
  for (int r = 0; r < 3; ++r) StoreBlendOf(r, d, kept, keyed_side, keyed);
}

template <bool kDstKey>
QELM_AVX2 inline void KeyBlock(uint8_t* d, const uint8_t* s, const Key& k) {
  const uint8_t* compared = kDstKey ? d : s;
  const V c[3] = {L::Load(compared), L::Load(compared + 32), L::Load(compared + 64)};
  if (MayBeKeyed(k, c)) return DrawBlock<kDstKey>(d, s, KeyedLanes(k, compared));
  if (!kDstKey) L::Store(d, c[0]), L::Store(d + 32, c[1]), L::Store(d + 64, c[2]);
}

// Two blocks one after the other, screened together: both are copied (or
// left) on one test where neither may be keyed.
template <bool kDstKey>
QELM_AVX2 inline void KeyTwoBlocks(uint8_t* d, const uint8_t* s, const Key& k) {
  const uint8_t* compared = kDstKey ? d : s;
  const V c[3] = {L::Load(compared), L::Load(compared + 32), L::Load(compared + 64)};
  const V e[3] = {L::Load(compared + 96), L::Load(compared + 128), L::Load(compared + 160)};
  const V any = _mm256_or_si256(
      _mm256_or_si256(_mm256_or_si256(PixelWordsMatching(k, c, 0), PixelWordsMatching(k, c, 1)),
                      _mm256_or_si256(PixelWordsMatching(k, c, 2), PixelWordsMatching(k, e, 0))),
      _mm256_or_si256(PixelWordsMatching(k, e, 1), PixelWordsMatching(k, e, 2)));
  if (_mm256_movemask_epi8(any) != 0) {
    KeyBlock<kDstKey>(d, s, k);
    KeyBlock<kDstKey>(d + 96, s + 96, k);
    return;
  }
  if (!kDstKey) {
    L::Store(d, c[0]), L::Store(d + 32, c[1]), L::Store(d + 64, c[2]);
    L::Store(d + 96, e[0]), L::Store(d + 128, e[1]), L::Store(d + 160, e[2]);
  }
}

// Whole blocks; where the run's destination and source do not meet, a last
// block ending on the run's last pixel finishes it. That block overlaps the
// one before it, whose pixels it draws again with the same bytes: their
// source has not changed, and a drawn pixel is its source's.
template <bool kDstKey>
QELM_AVX2 int32_t KeyRun(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key) {
  const Key k = KeyOf(key);
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) KeyBlock<kDstKey>(d + 3 * i, s + 3 * i, k);
  if (i == n || i == 0 || !RunsApart(d, s, n)) return i;
  KeyBlock<kDstKey>(d + 3 * (n - 32), s + 3 * (n - 32), k);
  return n;
}

// Rows of w >= 32 pixels whose destination and source bytes do not meet,
// each by whole blocks and a last block ending on its last pixel.
template <bool kDstKey>
QELM_AVX2 void KeyRect(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t w, int32_t h,
                       uint32_t key) {
  const Key k = KeyOf(key);
  const int32_t whole = w & ~31, last = 3 * (w - 32);
  for (int32_t y = 0; y < h; ++y, d += dp, s += sp) {
    int32_t i = 0;
    for (; i + 192 <= 3 * whole; i += 192) KeyTwoBlocks<kDstKey>(d + i, s + i, k);
    if (i < 3 * whole) KeyBlock<kDstKey>(d + i, s + i, k);
    if (whole != w) KeyBlock<kDstKey>(d + last, s + last, k);
  }
}

}  // namespace qelm::kernels::avx2_key_bytes

namespace qelm::kernels {

template <bool kDstKey>
int32_t KeyRunBgrBytesAvx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key) {
  return avx2_key_bytes::KeyRun<kDstKey>(d, s, n, key);
}

template <bool kDstKey>
void KeyRectBgrBytesAvx2(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t w, int32_t h,
                         uint32_t key) {
  avx2_key_bytes::KeyRect<kDstKey>(d, dp, s, sp, w, h, key);
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
template <bool kDstKey>
int32_t KeyRunBgrBytesAvx2(uint8_t*, const uint8_t*, int32_t, uint32_t) { return 0; }
template <bool kDstKey>
void KeyRectBgrBytesAvx2(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int32_t, int32_t, uint32_t) {}
}  // namespace qelm::kernels

#endif

namespace qelm::kernels {
template int32_t KeyRunBgrBytesAvx2<false>(uint8_t*, const uint8_t*, int32_t, uint32_t);
template int32_t KeyRunBgrBytesAvx2<true>(uint8_t*, const uint8_t*, int32_t, uint32_t);
template void KeyRectBgrBytesAvx2<false>(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int32_t, int32_t, uint32_t);
template void KeyRectBgrBytesAvx2<true>(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int32_t, int32_t, uint32_t);
}  // namespace qelm::kernels
