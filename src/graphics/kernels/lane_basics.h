// The plain register moves that every lane-operations struct of the spans
// starts from (load, store, zero, broadcast, or, and), one struct per
// register width: the structs of the loops derive from them and add their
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
};
#undef QELM_BASIC_AVX2

}  // namespace qelm::kernels
#endif
