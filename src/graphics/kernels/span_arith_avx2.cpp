// The arithmetic rows on whole runs of bytes with AVX2, built for AVX2 on
// their own and called only where the processor has it (HasAvx2Spans).
#include "graphics/kernels/span_arith.h"

#include "graphics/kernels/span_simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace qelm::kernels {

namespace {

#define QELM_AVX2 __attribute__((target("avx2"))) inline

QELM_AVX2 __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// M(w, v) on sixteen 16-bit lanes: (w x v + 128) / 255 as (t x 0x8081) >> 23.
QELM_AVX2 __m256i Mul16(__m256i w, __m256i v) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(w, v), _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_mulhi_epu16(t, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

// M(a, x) + M(255 - a, d).
QELM_AVX2 __m256i Mix16(__m256i w, __m256i rest, __m256i x, __m256i d) {
  return _mm256_add_epi16(Mul16(w, x), Mul16(rest, d));
}

// f(s, d) on channels widened to 16-bit lanes; w and rest are a and 255 - a.
template <ArithLane kOp>
QELM_AVX2 __m256i Weighted(__m256i w, __m256i rest, __m256i s, __m256i d) {
  const __m256i full = _mm256_set1_epi16(255);
  if constexpr (kOp == ArithLane::kAdd) return _mm256_add_epi16(d, Mul16(w, s));
  else if constexpr (kOp == ArithLane::kSub) return _mm256_subs_epu16(d, Mul16(w, s));
  else if constexpr (kOp == ArithLane::kMultiply) return Mix16(w, rest, Mul16(s, d), d);
  else if constexpr (kOp == ArithLane::kAnd) return Mix16(w, rest, _mm256_and_si256(s, d), d);
  else if constexpr (kOp == ArithLane::kOr) return Mix16(w, rest, _mm256_or_si256(s, d), d);
  else if constexpr (kOp == ArithLane::kXor) return Mix16(w, rest, _mm256_xor_si256(s, d), d);
  else if constexpr (kOp == ArithLane::kScreen)
    return Mix16(w, rest, _mm256_sub_epi16(full, Mul16(_mm256_sub_epi16(full, d), _mm256_sub_epi16(full, s))), d);
  else if constexpr (kOp == ArithLane::kLighten) return Mix16(w, rest, _mm256_max_epi16(s, d), d);
  else return Mix16(w, rest, _mm256_min_epi16(s, d), d);
}

// The operations whose alpha-255 form works on whole bytes, and the source
// byte that leaves the destination byte as it is.
template <ArithLane kOp>
constexpr bool kHasBare = kOp != ArithLane::kMultiply && kOp != ArithLane::kScreen;
template <ArithLane kOp>
constexpr int kNeutral = kOp == ArithLane::kAnd || kOp == ArithLane::kDarken ? 0xFF : 0;

template <ArithLane kOp>
QELM_AVX2 __m256i Bare(__m256i s, __m256i d) {
  if constexpr (kOp == ArithLane::kAdd) return _mm256_adds_epu8(d, s);
  else if constexpr (kOp == ArithLane::kSub) return _mm256_subs_epu8(d, s);
  else if constexpr (kOp == ArithLane::kAnd) return _mm256_and_si256(s, d);
  else if constexpr (kOp == ArithLane::kOr) return _mm256_or_si256(s, d);
  else if constexpr (kOp == ArithLane::kXor) return _mm256_xor_si256(s, d);
  else if constexpr (kOp == ArithLane::kLighten) return _mm256_max_epu8(s, d);
  else return _mm256_min_epu8(s, d);
}

// f(source vector, destination vector) over the run. The first vector may
// be unaligned; the second starts at the destination's next 32-byte
// boundary and may cover part of the first, both computed from the bytes
// as they were, so the bytes they share come out the same. That needs the
// source to lie at least two vectors behind the destination (or anywhere
// ahead of it); otherwise the run stays unaligned.
template <class F>
QELM_AVX2 int32_t Runs(uint8_t* d, const uint8_t* s, int32_t bytes, F f) {
  const uintptr_t ahead = reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s);
  if (ahead != 0 && ahead < 32) return 0;
  int32_t i = 0;
  const int32_t head = static_cast<int32_t>((32 - (reinterpret_cast<uintptr_t>(d) & 31)) & 31);
  if ((ahead == 0 || ahead >= 64) && head != 0 && bytes >= head + 32) {
    const __m256i first = f(Load(s), Load(d)), second = f(Load(s + head), Load(d + head));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), first);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + head), second);
    i = head + 32;
    for (; i + 32 <= bytes; i += 32) _mm256_store_si256(reinterpret_cast<__m256i*>(d + i), f(Load(s + i), Load(d + i)));
    return i;
  }
  for (; i + 32 <= bytes; i += 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), f(Load(s + i), Load(d + i)));
  return i;
}

// The alpha-255 form on whole bytes; the kept bytes get the neutral source
// byte instead of a blend.
template <ArithLane kOp>
struct BareBytes {
  __m256i keep;
  QELM_AVX2 __m256i operator()(__m256i sv, __m256i dv) const {
    if constexpr (kNeutral<kOp> == 0) return Bare<kOp>(_mm256_andnot_si256(keep, sv), dv);
    else return Bare<kOp>(_mm256_or_si256(keep, sv), dv);
  }
};

// The weighted form on bytes widened to 16-bit lanes.
template <ArithLane kOp>
struct WeightedBytes {
  __m256i w, rest, keep;
  QELM_AVX2 __m256i operator()(__m256i sv, __m256i dv) const {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = Weighted<kOp>(w, rest, _mm256_unpacklo_epi8(sv, zero), _mm256_unpacklo_epi8(dv, zero));
    const __m256i hi = Weighted<kOp>(w, rest, _mm256_unpackhi_epi8(sv, zero), _mm256_unpackhi_epi8(dv, zero));
    return _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), dv, keep);
  }
};

template <ArithLane kOp>
__attribute__((target("avx2"))) int32_t OpRuns(uint8_t* d, const uint8_t* s, int32_t bytes, uint32_t alpha,
                                               bool keep_fourth) {
  const __m256i keep = keep_fourth ? _mm256_set1_epi32(static_cast<int>(0xFF000000u)) : _mm256_setzero_si256();
  if constexpr (kHasBare<kOp>) {
    if (alpha == 255) return Runs(d, s, bytes, BareBytes<kOp>{keep});
  }
  const __m256i w = _mm256_set1_epi16(static_cast<short>(alpha)), rest = _mm256_set1_epi16(static_cast<short>(255 - alpha));
  return Runs(d, s, bytes, WeightedBytes<kOp>{w, rest, keep});
}

#undef QELM_AVX2

}  // namespace

int32_t ArithBytesAvx2(uint8_t* d, const uint8_t* s, int32_t bytes, ArithLane op, uint32_t alpha, bool keep_fourth) {
  if (!HasAvx2Spans()) return 0;
  switch (op) {
    case ArithLane::kAdd: return OpRuns<ArithLane::kAdd>(d, s, bytes, alpha, keep_fourth);
    case ArithLane::kSub: return OpRuns<ArithLane::kSub>(d, s, bytes, alpha, keep_fourth);
    case ArithLane::kMultiply: return OpRuns<ArithLane::kMultiply>(d, s, bytes, alpha, keep_fourth);
    case ArithLane::kAnd: return OpRuns<ArithLane::kAnd>(d, s, bytes, alpha, keep_fourth);
    case ArithLane::kOr: return OpRuns<ArithLane::kOr>(d, s, bytes, alpha, keep_fourth);
    case ArithLane::kXor: return OpRuns<ArithLane::kXor>(d, s, bytes, alpha, keep_fourth);
    case ArithLane::kScreen: return OpRuns<ArithLane::kScreen>(d, s, bytes, alpha, keep_fourth);
    case ArithLane::kLighten: return OpRuns<ArithLane::kLighten>(d, s, bytes, alpha, keep_fourth);
    default: return OpRuns<ArithLane::kDarken>(d, s, bytes, alpha, keep_fourth);
  }
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
int32_t ArithBytesAvx2(uint8_t*, const uint8_t*, int32_t, ArithLane, uint32_t, bool) { return 0; }
}  // namespace qelm::kernels

#endif
