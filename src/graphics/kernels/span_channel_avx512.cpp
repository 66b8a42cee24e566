// The luma tint loops of span_channel_lanes.h with AVX-512 (F and BW),
// thirty-two 16-bit or sixteen 32-bit lanes to a register: its multiplies
// fill the vector ports, and twice the lanes per instruction halve them.
// Built for AVX-512 function by function; called only where the processor
// has it.
#include "graphics/kernels/span_channel.h"

#include "graphics/kernels/avx512_intrinsics.h"

#if defined(__x86_64__) || defined(__i386__)

#define QELM_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace qelm::kernels::avx512_lanes {

// The operations of sse2_lanes::Lanes on 512-bit registers. As with AVX2,
// unpacking, packing and byte shuffles work within each 128-bit quarter,
// which keeps every byte in its place through a widen, compute, pack round;
// comparisons give masks, widened back to lanes of all ones.
struct Lanes : BasicLanes512 {
  using T = __m512i;
  static constexpr int kBytes = 64;
  static constexpr bool kGathers = true;
  QELM_AVX512 static T Gather(const uint32_t* table, T index) {
    return _mm512_i32gather_epi32(index, reinterpret_cast<const int*>(table), 4);
  }
  // Each byte gathered as the aligned word that holds it (so no read leaves
  // the table) and shifted down.
  QELM_AVX512 static T GatherBytes(const uint8_t* table, T index) {
    const T word = _mm512_i32gather_epi32(_mm512_srli_epi32(index, 2), reinterpret_cast<const int*>(table), 4);
    const T shift = _mm512_slli_epi32(_mm512_and_si512(index, _mm512_set1_epi32(3)), 3);
    return _mm512_and_si512(_mm512_srlv_epi32(word, shift), _mm512_set1_epi32(255));
  }
  // m ? a : b, bit for bit.
  QELM_AVX512 static T Select(T m, T a, T b) { return _mm512_ternarylogic_epi32(m, a, b, 0xCA); }
  // M(w, v) as sse2_lanes::Lanes::Mul.
  QELM_AVX512 static T Mul(T w, T v) {
    return _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(w, v), _mm512_set1_epi16(129)),
                              _mm512_set1_epi16(257));
  }
  QELM_AVX512 static T Madd16(T a, T b) { return _mm512_madd_epi16(a, b); }
  QELM_AVX512 static T Lo8(T v) { return _mm512_unpacklo_epi8(v, _mm512_setzero_si512()); }
  QELM_AVX512 static T Hi8(T v) { return _mm512_unpackhi_epi8(v, _mm512_setzero_si512()); }
  QELM_AVX512 static T WordsLo(T v) { return _mm512_cvtepu16_epi32(_mm512_castsi512_si256(v)); }
  QELM_AVX512 static T WordsHi(T v) { return _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(v, 1)); }
  QELM_AVX512 static T Pack16(T lo, T hi) { return _mm512_packus_epi16(lo, hi); }
  // The pack works within quarters; the permute puts the lanes back in order.
  QELM_AVX512 static T Pack32(T lo, T hi) {
    return _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), _mm512_packs_epi32(lo, hi));
  }
  // Byte shuffles where SSE2 shifts and unpacks, the same in each quarter.
  QELM_AVX512 static T ShuffleQuarters(T v, __m128i pattern) {
    return _mm512_shuffle_epi8(v, _mm512_broadcast_i32x4(pattern));
  }
  QELM_AVX512 static T WeightsLo(T e) {
    return ShuffleQuarters(e, _mm_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1));
  }
  QELM_AVX512 static T WeightsHi(T e) {
    return ShuffleQuarters(e, _mm_setr_epi8(8, -1, 8, -1, 8, -1, 8, -1, 12, -1, 12, -1, 12, -1, 12, -1));
  }
  QELM_AVX512 static T Spread3(T v) {
    return ShuffleQuarters(v, _mm_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1));
  }
  QELM_AVX512 static T CmpEq16(T a, T b) { return _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a, b)); }
  QELM_AVX512 static T CmpEq32(T a, T b) { return _mm512_maskz_set1_epi32(_mm512_cmpeq_epi32_mask(a, b), -1); }
  QELM_AVX512 static bool AllSet(T m) { return _mm512_movepi8_mask(m) == ~__mmask64{0}; }
  QELM_AVX512 static bool AllEqual32(T a, T b) { return _mm512_cmpneq_epi32_mask(a, b) == 0; }
  QELM_AVX512 static bool AllZero(T v) { return _mm512_test_epi32_mask(v, v) == 0; }
  QELM_AVX512 static T Bytes32(const uint8_t* p) {
    return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  QELM_AVX512 static T Bytes16(const uint8_t* p) {
    return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  }
};

}  // namespace qelm::kernels::avx512_lanes

#define QELM_LANES_NS avx512_lanes
#define QELM_LANES_TARGET QELM_AVX512
#include "graphics/kernels/span_channel_lanes.h"

namespace qelm::kernels {

namespace {
const bool kProcessorHasAvx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
bool avx512_channel_spans = kProcessorHasAvx512;
}  // namespace

bool HasAvx512ChannelSpans() { return avx512_channel_spans && HasAvx2Spans(); }
void UseAvx512ChannelSpans(bool on) { avx512_channel_spans = on && kProcessorHasAvx512; }

namespace {
// A destination less than one vector (64 bytes) ahead of its source is
// left to the narrower forms.
bool WithinOneVector(const uint8_t* d, const uint8_t* s) {
  const uintptr_t ahead = reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s);
  return ahead != 0 && ahead < 64;
}
}  // namespace

int32_t LumaTint32Avx512(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, uint32_t rest_amount,
                         uint32_t tint) {
  return WithinOneVector(d, s) ? 0 : avx512_lanes::LumaTint32(d, s, n, alpha, rest_amount, tint);
}
int32_t LumaTint16Avx512(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, const uint32_t* tints) {
  return WithinOneVector(d, s) ? 0 : avx512_lanes::LumaTint16(d, s, n, alpha, tints);
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
bool HasAvx512ChannelSpans() { return false; }
void UseAvx512ChannelSpans(bool) {}
int32_t LumaTint32Avx512(uint8_t*, const uint8_t*, int32_t, uint32_t, uint32_t, uint32_t) { return 0; }
int32_t LumaTint16Avx512(uint8_t*, const uint8_t*, int32_t, uint32_t, const uint32_t*) { return 0; }
}  // namespace qelm::kernels

#endif
