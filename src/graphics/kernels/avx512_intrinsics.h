// The AVX-512 intrinsics, for the translation units that build functions
// for AVX-512 by target attribute.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
// g++ 12 takes the undefined pass-through operand of the unmasked AVX-512
// intrinsics for an uninitialised read once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <cstdint>

namespace qelm::kernels {

// The plain register moves and shared lane arithmetic of lane_basics.h on
// 512-bit registers.
#define QELM_BASIC_AVX512 __attribute__((target("avx512f,avx512bw")))
struct BasicLanes512 {
  using T = __m512i;
  QELM_BASIC_AVX512 static T Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
  QELM_BASIC_AVX512 static void Store(uint8_t* p, T v) { _mm512_storeu_si512(p, v); }
  QELM_BASIC_AVX512 static T Zero() { return _mm512_setzero_si512(); }
  QELM_BASIC_AVX512 static T Set16(uint32_t v) { return _mm512_set1_epi16(static_cast<short>(v)); }
  QELM_BASIC_AVX512 static T Set32(uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
  QELM_BASIC_AVX512 static T Or(T a, T b) { return _mm512_or_si512(a, b); }
  QELM_BASIC_AVX512 static T And(T a, T b) { return _mm512_and_si512(a, b); }
  QELM_BASIC_AVX512 static T AndNot(T m, T v) { return _mm512_andnot_si512(m, v); }
  QELM_BASIC_AVX512 static T Add16(T a, T b) { return _mm512_add_epi16(a, b); }
  QELM_BASIC_AVX512 static T Sub16(T a, T b) { return _mm512_sub_epi16(a, b); }
  QELM_BASIC_AVX512 static T Add32(T a, T b) { return _mm512_add_epi32(a, b); }
  QELM_BASIC_AVX512 static T Sub32(T a, T b) { return _mm512_sub_epi32(a, b); }
  QELM_BASIC_AVX512 static T Mullo16(T a, T b) { return _mm512_mullo_epi16(a, b); }
  QELM_BASIC_AVX512 static T MulHi16(T a, T b) { return _mm512_mulhi_epu16(a, b); }
  template <int n>
  QELM_BASIC_AVX512 static T Slli16(T v) { return _mm512_slli_epi16(v, n); }
  template <int n>
  QELM_BASIC_AVX512 static T Srli16(T v) { return _mm512_srli_epi16(v, n); }
  template <int n>
  QELM_BASIC_AVX512 static T Slli32(T v) { return _mm512_slli_epi32(v, n); }
  template <int n>
  QELM_BASIC_AVX512 static T Srli32(T v) { return _mm512_srli_epi32(v, n); }
};
#undef QELM_BASIC_AVX512

}  // namespace qelm::kernels
#endif
