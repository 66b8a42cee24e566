// The loops of span_channel_bgr_lanes.h and span_key_lanes.h with AVX2,
// eight 32-bit or sixteen 16-bit pixels to a register. Included once, at the end of span_channel_avx2.cpp, whose AVX2
// lanes (QELM_LANES_NS, QELM_LANES_TARGET) it builds on; it defines the
// AVX2 entry points that span_channel_bgr.h and span_key_runs.h declare.
#pragma once

#include "graphics/kernels/span_key_runs.h"

#if defined(__x86_64__) || defined(__i386__)
#include "graphics/kernels/avx2_lanes.h"

namespace qelm::kernels::QELM_LANES_NS {

// Eight BGR24 pixels (24 bytes, exactly those read and written) and eight
// 32-bit lanes, the fourth byte 0: the 24 bytes as six words, words 3 to 5
// moved to the upper half, then each half's twelve bytes spread (or
// gathered) by one byte shuffle.
struct Bgr {
  QELM_LANES_TARGET static T Load(const uint8_t* p) {
    // The byte shuffle that follows cannot cross the middle of the register, so pixels 4 to 7,
    // which begin at byte 12 (word 3), are first moved to the start of the upper half. The 0 in
    // slots 3 and 7 is filler that the shuffle does not pick.
    const T words = _mm256_permutevar8x32_epi32(Load24BytesAvx2(p), _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0));
    // An index of -1 gives a zero byte, which clears the fourth byte of each lane. Pixel 5, for
    // example, is bytes 15 to 17 in memory, so bytes 3 to 5 of the upper half, and lands in lane
    // 5.
    return _mm256_shuffle_epi8(words, _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2,
                                                       -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
  }
  QELM_LANES_TARGET static void Store(uint8_t* p, T v) {
    // Bytes 3, 7, 11 and 15 of each half are left out, so the fourth byte of a lane may hold
    // anything on entry. Each half ends with four zero bytes.
    const T packed = _mm256_shuffle_epi8(v, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                                             1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    // Words 3 and 7 are those zero bytes; taking 0, 1, 2, 4, 5, 6 closes the gap between the
    // halves, so the 24 colour bytes lie together at the bottom.
    Store24BytesAvx2(p, _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7)));
  }
  // The 24 bytes of eight BGR24 pixels copied as they are.
  QELM_LANES_TARGET static void Copy(uint8_t* d, const uint8_t* s) {
    // Sixteen and eight bytes make up exactly 24, so nothing past the eighth pixel is touched. The
    // last eight are loaded after the first sixteen are stored: a d that starts 1 to 23 bytes
    // above s would copy bytes already overwritten.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 16)));
  }
  // Eight 16-bit pixels (sixteen bytes) in 32-bit lanes.
  QELM_LANES_TARGET static T Words(const uint8_t* p) {
    // The widening must fill with zeros, not the sign: AlphaSource<2> takes the alpha as the lane
    // shifted right by 8, so 0x80FF has to give 0x80 with nothing above it.
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
};

// Mirrors the order of the pixels in one register; the bytes inside each pixel keep their order.
struct Order {
  QELM_LANES_TARGET static T Reverse32(T v) {
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
  }
  // The words of each half reversed, then the halves swapped.
  QELM_LANES_TARGET static T Reverse16(T v) {
    // The indices go in pairs, low byte first, so that words change places without having their
    // own bytes swapped.
    const T halves = _mm256_shuffle_epi8(v, _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1, 14,
                                                             15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1));
    // 0x4E picks quadwords 2, 3, 0, 1. Word 0 has moved to place 7 of the lower half and now
    // arrives at place 15.
    return _mm256_permute4x64_epi64(halves, 0x4E);
  }
};

}  // namespace qelm::kernels::QELM_LANES_NS

#include "graphics/kernels/span_channel_bgr_lanes.h"
#include "graphics/kernels/span_key_lanes.h"

namespace qelm::kernels {

// The result is the number of pixels done, a multiple of eight: n = 21 returns 16 and leaves five
// to the caller, and n below 8 returns 0. Groups skipped for zero weights count as done.
int32_t CoverageFillBgrAvx2(uint8_t* d, const uint8_t* c, int32_t n, uint32_t alpha, uint32_t fill) {
  return QELM_LANES_NS::CoverageFillBgr(d, c, n, alpha, fill);
}
// With S 2 the colours are read ready tinted from index_tints, and tint and rest_amount have no
// effect on them; with S 3 or 4 index_tints is not read.
template <int S, int D>
int32_t LumaTintBgrAvx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, uint32_t rest_amount,
                        uint32_t tint, const uint32_t* index_tints) {
  return QELM_LANES_NS::LumaTintBgr<S, D>(d, s, n, alpha, rest_amount, tint, index_tints);
}
// One table serves all three channels, indexed by source byte x 256 + destination byte, so it
// needs 65536 entries: source 2 on destination 5 reads entry 517.
template <int S, int D>
int32_t LutBgrAvx2(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* lut, uint32_t alpha) {
  return QELM_LANES_NS::LutBgr<S, D>(d, s, n, lut, alpha);
}
// The palette is read for S 2 only, by an index of 0 to 255. A group whose weights are all zero is
// skipped before its destination is loaded.
template <int S, int D>
int32_t LutAlphaBgrAvx2(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* lut, uint32_t alpha,
                        const uint32_t* palette) {
  return QELM_LANES_NS::LutAlphaBgr<S, D>(d, s, n, lut, alpha, palette);
}

template <int B>
int32_t CopyReversedAvx2(uint8_t* d, const uint8_t* s, int32_t n) {
  return QELM_LANES_NS::CopyReversed<B>(d, s, n);
}
// The pixel sizes and both flags are fixed at compile time, so each combination is a function of
// its own; the key and the rule are passed at run time.
template <int SB, int DB, bool kDstKey, bool kReversed>
int32_t KeyRunAvx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key, KeyRule rule) {
  return QELM_LANES_NS::KeyRun<SB, DB, kDstKey, kReversed>(d, s, n, key, rule);
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
// Returning 0 keeps the meaning of the result, no pixels done, so a caller that finishes the rest
// pixel by pixel does the whole run.
int32_t CoverageFillBgrAvx2(uint8_t*, const uint8_t*, int32_t, uint32_t, uint32_t) { return 0; }
template <int S, int D>
int32_t LumaTintBgrAvx2(uint8_t*, const uint8_t*, int32_t, uint32_t, uint32_t, uint32_t, const uint32_t*) {
  return 0;
}
template <int S, int D>
int32_t LutBgrAvx2(uint8_t*, const uint8_t*, int32_t, const uint8_t*, uint32_t) { return 0; }
template <int S, int D>
int32_t LutAlphaBgrAvx2(uint8_t*, const uint8_t*, int32_t, const uint8_t*, uint32_t, const uint32_t*) {
  return 0;
}
template <int B>
int32_t CopyReversedAvx2(uint8_t*, const uint8_t*, int32_t) { return 0; }
// The templates are defined in this branch too because the instantiations below are shared by both
// branches.
template <int SB, int DB, bool kDstKey, bool kReversed>
int32_t KeyRunAvx2(uint8_t*, const uint8_t*, int32_t, uint32_t, KeyRule) { return 0; }
}  // namespace qelm::kernels

#endif

namespace qelm::kernels {

// The cells the rows use.
template int32_t LumaTintBgrAvx2<4, 3>(uint8_t*, const uint8_t*, int32_t, uint32_t, uint32_t, uint32_t, const uint32_t*);
// The bodies are visible only where this header is included, while other units see just
// declarations, so a pair of sizes used elsewhere must be listed here or it will not link.
template int32_t LumaTintBgrAvx2<3, 3>(uint8_t*, const uint8_t*, int32_t, uint32_t, uint32_t, uint32_t, const uint32_t*);
template int32_t LumaTintBgrAvx2<3, 4>(uint8_t*, const uint8_t*, int32_t, uint32_t, uint32_t, uint32_t, const uint32_t*);
template int32_t LumaTintBgrAvx2<2, 3>(uint8_t*, const uint8_t*, int32_t, uint32_t, uint32_t, uint32_t, const uint32_t*);
template int32_t LumaTintBgrAvx2<2, 4>(uint8_t*, const uint8_t*, int32_t, uint32_t, uint32_t, uint32_t, const uint32_t*);
// S 2 has no place here: LutBgr loads its source with LoadPixels, which for two-byte pixels gives
// 16-bit lanes, not one colour to each 32-bit lane.
template int32_t LutBgrAvx2<3, 3>(uint8_t*, const uint8_t*, int32_t, const uint8_t*, uint32_t);
template int32_t LutBgrAvx2<4, 3>(uint8_t*, const uint8_t*, int32_t, const uint8_t*, uint32_t);
template int32_t LutBgrAvx2<3, 4>(uint8_t*, const uint8_t*, int32_t, const uint8_t*, uint32_t);
template int32_t LutAlphaBgrAvx2<4, 3>(uint8_t*, const uint8_t*, int32_t, const uint8_t*, uint32_t, const uint32_t*);
template int32_t LutAlphaBgrAvx2<3, 3>(uint8_t*, const uint8_t*, int32_t, const uint8_t*, uint32_t, const uint32_t*);
template int32_t LutAlphaBgrAvx2<3, 4>(uint8_t*, const uint8_t*, int32_t, const uint8_t*, uint32_t, const uint32_t*);
template int32_t LutAlphaBgrAvx2<2, 3>(uint8_t*, const uint8_t*, int32_t, const uint8_t*, uint32_t, const uint32_t*);
template int32_t LutAlphaBgrAvx2<2, 4>(uint8_t*, const uint8_t*, int32_t, const uint8_t*, uint32_t, const uint32_t*);
template int32_t CopyReversedAvx2<2>(uint8_t*, const uint8_t*, int32_t);
template int32_t CopyReversedAvx2<3>(uint8_t*, const uint8_t*, int32_t);
template int32_t CopyReversedAvx2<4>(uint8_t*, const uint8_t*, int32_t);
// The forward runs listed have three-byte pixels on at least one side, each pair with and without
// kDstKey.
template int32_t KeyRunAvx2<3, 3, false, false>(uint8_t*, const uint8_t*, int32_t, uint32_t, KeyRule);
template int32_t KeyRunAvx2<3, 3, true, false>(uint8_t*, const uint8_t*, int32_t, uint32_t, KeyRule);
template int32_t KeyRunAvx2<3, 4, false, false>(uint8_t*, const uint8_t*, int32_t, uint32_t, KeyRule);
template int32_t KeyRunAvx2<3, 4, true, false>(uint8_t*, const uint8_t*, int32_t, uint32_t, KeyRule);
template int32_t KeyRunAvx2<4, 3, false, false>(uint8_t*, const uint8_t*, int32_t, uint32_t, KeyRule);
template int32_t KeyRunAvx2<4, 3, true, false>(uint8_t*, const uint8_t*, int32_t, uint32_t, KeyRule);
// The reversed runs are listed only for equal source and destination sizes, again with both values
// of kDstKey.
template int32_t KeyRunAvx2<2, 2, false, true>(uint8_t*, const uint8_t*, int32_t, uint32_t, KeyRule);
template int32_t KeyRunAvx2<2, 2, true, true>(uint8_t*, const uint8_t*, int32_t, uint32_t, KeyRule);
template int32_t KeyRunAvx2<3, 3, false, true>(uint8_t*, const uint8_t*, int32_t, uint32_t, KeyRule);
template int32_t KeyRunAvx2<3, 3, true, true>(uint8_t*, const uint8_t*, int32_t, uint32_t, KeyRule);
template int32_t KeyRunAvx2<4, 4, false, true>(uint8_t*, const uint8_t*, int32_t, uint32_t, KeyRule);
template int32_t KeyRunAvx2<4, 4, true, true>(uint8_t*, const uint8_t*, int32_t, uint32_t, KeyRule);

}  // namespace qelm::kernels
