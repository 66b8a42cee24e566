// The plain register moves that every lane-operations struct of the spans
// starts from (load, store, zero, broadcast, or, and, and-not) and the
// integer lane arithmetic they share (adds, subtracts, 16-bit products,
// shifts by a constant), one struct per register width: the structs of the loops derive from them and add their
// own operations. The 256-bit one is built for AVX2 function by function, so
// this header may be included anywhere; its functions run only where a span
// chosen for AVX2 calls them. The 512-bit one is in avx512_intrinsics.h.
#pragma once

#include <cstdint>

namespace qelm::kernels {

// Asks for the cache line 1 KB past p, for writing or for reading: a loop
// that streams through planes larger than the caches then finds its next
// lines on the way (the processor's own prefetch keeps less far ahead). A
// prefetch never faults, so the line may lie past the run or the plane.
template <bool kForWrite = false>
inline void PrefetchAhead(const uint8_t* p) {
  constexpr uintptr_t kAhead = 1024;
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + kAhead), kForWrite ? 1 : 0);
}

}  // namespace qelm::kernels

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace qelm::kernels {

struct BasicLanes128 {
  using T = __m128i;
  static T Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint8_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static T Zero() { return _mm_setzero_si128(); }
  static T Set16(uint32_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static T Set32(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  static T Or(T a, T b) { return _mm_or_si128(a, b); }
  static T And(T a, T b) { return _mm_and_si128(a, b); }
  static T AndNot(T m, T v) { return _mm_andnot_si128(m, v); }  // v where m is clear
  static T Add16(T a, T b) { return _mm_add_epi16(a, b); }
  static T Sub16(T a, T b) { return _mm_sub_epi16(a, b); }
  static T Add32(T a, T b) { return _mm_add_epi32(a, b); }
  static T Sub32(T a, T b) { return _mm_sub_epi32(a, b); }
  static T Mullo16(T a, T b) { return _mm_mullo_epi16(a, b); }
  static T MulHi16(T a, T b) { return _mm_mulhi_epu16(a, b); }  // unsigned
  template <int n>
  static T Slli16(T v) { return _mm_slli_epi16(v, n); }
  template <int n>
  static T Srli16(T v) { return _mm_srli_epi16(v, n); }
  template <int n>
  static T Slli32(T v) { return _mm_slli_epi32(v, n); }
  template <int n>
  static T Srli32(T v) { return _mm_srli_epi32(v, n); }
};

#define QELM_BASIC_AVX2 __attribute__((target("avx2")))
struct BasicLanes256 {
  using T = __m256i;
  QELM_BASIC_AVX2 static T Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  QELM_BASIC_AVX2 static void Store(uint8_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  QELM_BASIC_AVX2 static T Zero() { return _mm256_setzero_si256(); }
  QELM_BASIC_AVX2 static T Set16(uint32_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  QELM_BASIC_AVX2 static T Set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  QELM_BASIC_AVX2 static T Or(T a, T b) { return _mm256_or_si256(a, b); }
  QELM_BASIC_AVX2 static T And(T a, T b) { return _mm256_and_si256(a, b); }
  QELM_BASIC_AVX2 static T AndNot(T m, T v) { return _mm256_andnot_si256(m, v); }
  QELM_BASIC_AVX2 static T Add16(T a, T b) { return _mm256_add_epi16(a, b); }
  QELM_BASIC_AVX2 static T Sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
  QELM_BASIC_AVX2 static T Add32(T a, T b) { return _mm256_add_epi32(a, b); }
  QELM_BASIC_AVX2 static T Sub32(T a, T b) { return _mm256_sub_epi32(a, b); }
  QELM_BASIC_AVX2 static T Mullo16(T a, T b) { return _mm256_mullo_epi16(a, b); }
  QELM_BASIC_AVX2 static T MulHi16(T a, T b) { return _mm256_mulhi_epu16(a, b); }
  template <int n>
  QELM_BASIC_AVX2 static T Slli16(T v) { return _mm256_slli_epi16(v, n); }
  template <int n>
  QELM_BASIC_AVX2 static T Srli16(T v) { return _mm256_srli_epi16(v, n); }
  template <int n>
  QELM_BASIC_AVX2 static T Slli32(T v) { return _mm256_slli_epi32(v, n); }
  template <int n>
  QELM_BASIC_AVX2 static T Srli32(T v) { return _mm256_srli_epi32(v, n); }
};
#undef QELM_BASIC_AVX2

}  // namespace qelm::kernels
#endif
