// The BGR24 keys with AVX2, 32 pixels (three registers, 96 bytes) a block,
// on vector masks throughout: byte shuffles move four pixels a lane into
// 32-bit lanes (the fourth byte zero) to be compared whole, the 32 pixel
// matches are packed to one byte a pixel, and only a block that mixes drawn
// and kept pixels spreads them back over its bytes to blend. A block of
// drawn pixels only is copied, one of kept pixels only is left alone. Built
// for AVX2 function by function; called only where the processor has it.
#include "graphics/kernels/span_key_bytes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "graphics/kernels/lane_basics.h"

#define QELM_AVX2 __attribute__((target("avx2")))

namespace qelm::kernels::avx2_key_bytes {

using L = BasicLanes256;
using V = __m256i;

// Block layout: pixel p is bytes 3p..3p+2. Quad q (0..3) holds pixels
// 4q..4q+3 in its low lane and 16+4q..16+4q+3 in its high lane, each read
// as 16 bytes from the quad's first pixel; quad 3 reads from 4 bytes
// earlier, so that no read passes the block's end.
constexpr int kQuadRead[4] = {0, 12, 24, 32};

struct Indices {
  alignas(32) uint8_t to_pixels[2][32];  // bytes of a quad's read into pixel lanes: from 0, from 4
  alignas(32) uint8_t spread[3][32];     // pixel bytes onto register r's bytes
};
inline constexpr Indices kIndices = [] {
  Indices t{};
  for (int shifted = 0; shifted < 2; ++shifted)
    for (int i = 0; i < 32; ++i) {
      const int b = i % 16;
      t.to_pixels[shifted][i] = b % 4 == 3 ? 0x80 : static_cast<uint8_t>(4 * shifted + 3 * (b / 4) + b % 4);
    }
  // Register r's byte i belongs to pixel (32 r + i) / 3, read from the lane
  // of pixel bytes its shuffle sees: low pixels 0-15, high 16-31 (register
  // 1); low pixels in both lanes (register 0); high in both (register 2).
  constexpr int kLaneFirstPixel[3][2] = {{0, 0}, {0, 16}, {16, 16}};
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 32; ++i) t.spread[r][i] = static_cast<uint8_t>((32 * r + i) / 3 - kLaneFirstPixel[r][i / 16]);
  return t;
}();

struct Key {
  V colour, to_pixels[2], spread[3];
};

QELM_AVX2 inline Key KeyOf(uint32_t key) {
  return {_mm256_set1_epi32(static_cast<int>(key & 0xFFFFFF)),
          {L::Load(kIndices.to_pixels[0]), L::Load(kIndices.to_pixels[1])},
          {L::Load(kIndices.spread[0]), L::Load(kIndices.spread[1]), L::Load(kIndices.spread[2])}};
}

// All ones in the 32-bit lane of each pixel of quad q that equals the key.
QELM_AVX2 inline V KeyedQuad(const Key& k, const uint8_t* p, int q) {
  const uint8_t* at = p + kQuadRead[q];
  const V both = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 48)), 1);
  return _mm256_cmpeq_epi32(_mm256_shuffle_epi8(both, k.to_pixels[q == 3]), k.colour);
}

// Byte p all ones where pixel p of the block at p equals the key.
QELM_AVX2 inline V KeyedPixels(const Key& k, const uint8_t* p) {
  const V low = _mm256_packs_epi32(KeyedQuad(k, p, 0), KeyedQuad(k, p, 1));
  const V high = _mm256_packs_epi32(KeyedQuad(k, p, 2), KeyedQuad(k, p, 3));
  return _mm256_packs_epi16(low, high);
}

// The three registers of a block: from a where the pixel's byte of `pixels`
// is clear, from b where it is set.
QELM_AVX2 inline void StoreBlend(uint8_t* d, const uint8_t* a, const uint8_t* b, const Key& k, V pixels) {
  const V lanes[3] = {_mm256_permute4x64_epi64(pixels, 0x44), pixels, _mm256_permute4x64_epi64(pixels, 0xEE)};
  for (int r = 0; r < 3; ++r) {
    const V m = _mm256_shuffle_epi8(lanes[r], k.spread[r]);
    L::Store(d + 32 * r, _mm256_blendv_epi8(L::Load(a + 32 * r), L::Load(b + 32 * r), m));
  }
}

QELM_AVX2 inline void CopyBlock(uint8_t* d, const uint8_t* s) {
  const V v0 = L::Load(s), v1 = L::Load(s + 32), v2 = L::Load(s + 64);
  L::Store(d, v0), L::Store(d + 32, v1), L::Store(d + 64, v2);
}

// One block: a source key draws the pixels that differ from the key, a
// destination key those whose destination equals it.
template <bool kDstKey>
QELM_AVX2 inline void KeyBlock(uint8_t* d, const uint8_t* s, const Key& k) {
  const V keyed = KeyedPixels(k, kDstKey ? d : s);
  const uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(keyed));
  const uint32_t drawn = kDstKey ? bits : ~bits;
  if (drawn == 0) return;
  if (drawn == 0xFFFFFFFFu) return CopyBlock(d, s);
  if constexpr (kDstKey) StoreBlend(d, d, s, k, keyed);
  else StoreBlend(d, s, d, k, keyed);
}

template <bool kDstKey>
QELM_AVX2 int32_t KeyRun(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key) {
  const Key k = KeyOf(key);
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) KeyBlock<kDstKey>(d + 3 * i, s + 3 * i, k);
  return i;
}

}  // namespace qelm::kernels::avx2_key_bytes

namespace qelm::kernels {

template <bool kDstKey>
int32_t KeyRunBgrBytesAvx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key) {
  return avx2_key_bytes::KeyRun<kDstKey>(d, s, n, key);
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
template <bool kDstKey>
int32_t KeyRunBgrBytesAvx2(uint8_t*, const uint8_t*, int32_t, uint32_t) { return 0; }
}  // namespace qelm::kernels

#endif

namespace qelm::kernels {
template int32_t KeyRunBgrBytesAvx2<false>(uint8_t*, const uint8_t*, int32_t, uint32_t);
template int32_t KeyRunBgrBytesAvx2<true>(uint8_t*, const uint8_t*, int32_t, uint32_t);
}  // namespace qelm::kernels
