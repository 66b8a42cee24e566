// A run of 32-byte vectors whose stores go to 32-byte boundaries of the
// destination, for the spans built for AVX2 whose result at each byte (or
// each pixel of B bytes) is a function of the source and destination bytes
// there alone. Planes are laid out on 16-byte boundaries, so without this
// every other 32-byte store of a row would straddle two cache lines.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstdint>

namespace qelm::kernels::avx2 {

[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i LoadRun(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// f(source vector, destination vector) over the run. The first vector may
// be unaligned; the second starts at the destination's next 32-byte
// boundary and may cover part of the first, both computed from the bytes
// as they were, so the bytes they share come out the same. That needs the
// source to lie at least two vectors behind the destination (or anywhere
// ahead of it), and the boundary to fall between pixels of B bytes;
// otherwise the run stays unaligned. Returns the bytes done (a multiple of
// B), 0 when d lies less than one vector ahead of s.
template <int B, class F>
[[gnu::always_inline]] __attribute__((target("avx2"))) inline int32_t AlignedRuns(uint8_t* d, const uint8_t* s,
                                                                                 int32_t bytes, F f) {
  const uintptr_t ahead = reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s);
  if (ahead != 0 && ahead < 32) return 0;
  int32_t i = 0;
  const int32_t head = static_cast<int32_t>((32 - (reinterpret_cast<uintptr_t>(d) & 31)) & 31);
  if ((ahead == 0 || ahead >= 64) && head != 0 && head % B == 0 && bytes >= head + 32) {
    const __m256i first = f(LoadRun(s), LoadRun(d)), second = f(LoadRun(s + head), LoadRun(d + head));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), first);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + head), second);
    i = head + 32;
    for (; i + 32 <= bytes; i += 32) _mm256_store_si256(reinterpret_cast<__m256i*>(d + i), f(LoadRun(s + i), LoadRun(d + i)));
    return i;
  }
  for (; i + 32 <= bytes; i += 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), f(LoadRun(s + i), LoadRun(d + i)));
  return i;
}

}  // namespace qelm::kernels::avx2

#endif
