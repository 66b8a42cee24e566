// The arithmetic rows on whole runs of bytes with AVX2, built for AVX2 on
// their own and called only where the processor has it (HasAvx2Spans).
#include "graphics/kernels/span_arith.h"

#include "graphics/kernels/span_simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "graphics/kernels/mul_high_avx2.h"

namespace qelm::kernels {

namespace {

#define QELM_AVX2 __attribute__((target("avx2"))) inline

QELM_AVX2 __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

using avx2::Mul16;

// M(s, d) of every byte pair (screen: 255 - M(255 - d, 255 - s)).
template <bool kScreen>
QELM_AVX2 __m256i ProductBytes(__m256i s, __m256i d) {
  const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi32(-1);
  if constexpr (kScreen) {
    s = _mm256_xor_si256(s, ones);
    d = _mm256_xor_si256(d, ones);
  }
  const __m256i p = _mm256_packus_epi16(Mul16(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero)),
                                        Mul16(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero)));
  return kScreen ? _mm256_xor_si256(p, ones) : p;
}

// The operation at full strength on whole bytes.
template <ArithLane kOp>
QELM_AVX2 __m256i Full(__m256i s, __m256i d) {
  if constexpr (kOp == ArithLane::kAdd) return _mm256_adds_epu8(d, s);
  else if constexpr (kOp == ArithLane::kSub) return _mm256_subs_epu8(d, s);
  else if constexpr (kOp == ArithLane::kMultiply) return ProductBytes<false>(s, d);
  else if constexpr (kOp == ArithLane::kAnd) return _mm256_and_si256(s, d);
  else if constexpr (kOp == ArithLane::kOr) return _mm256_or_si256(s, d);
  else if constexpr (kOp == ArithLane::kXor) return _mm256_xor_si256(s, d);
  else if constexpr (kOp == ArithLane::kScreen) return ProductBytes<true>(s, d);
  else if constexpr (kOp == ArithLane::kLighten) return _mm256_max_epu8(s, d);
  else return _mm256_min_epu8(s, d);
}

// The operations whose kept bytes can come from a neutral source byte (the
// byte that leaves the destination as it is) instead of a blend.
template <ArithLane kOp>
constexpr bool kHasNeutral = kOp != ArithLane::kMultiply && kOp != ArithLane::kScreen;
template <ArithLane kOp>
constexpr int kNeutral = kOp == ArithLane::kAnd || kOp == ArithLane::kDarken ? 0xFF : 0;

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

// Alpha 255: the bare operation; kept bytes by the neutral source byte
// where there is one, else by a blend.
template <ArithLane kOp>
struct BareBytes {
  __m256i keep;
  QELM_AVX2 __m256i operator()(__m256i sv, __m256i dv) const {
    if constexpr (!kHasNeutral<kOp>) return _mm256_blendv_epi8(Full<kOp>(sv, dv), dv, keep);
    else if constexpr (kNeutral<kOp> == 0) return Full<kOp>(_mm256_andnot_si256(keep, sv), dv);
    else return Full<kOp>(_mm256_or_si256(keep, sv), dv);
  }
};

// Alpha 1..254: add and subtract saturate d +/- M(a, s) on bytes; the
// others mix the full-strength result with d, M(a, f) + M(255 - a, d).
template <ArithLane kOp>
struct WeightedBytes {
  avx2::HighBytes scale;
  avx2::HighMix mix;
  __m256i keep;
  QELM_AVX2 __m256i operator()(__m256i sv, __m256i dv) const {
    __m256i out;
    if constexpr (kOp == ArithLane::kAdd) out = _mm256_adds_epu8(dv, scale(sv));
    else if constexpr (kOp == ArithLane::kSub) out = _mm256_subs_epu8(dv, scale(sv));
    else out = mix(Full<kOp>(sv, dv), dv);
    return _mm256_blendv_epi8(out, dv, keep);
  }
};

template <ArithLane kOp>
__attribute__((target("avx2"))) int32_t OpRuns(uint8_t* d, const uint8_t* s, int32_t bytes, uint32_t alpha,
                                               bool keep_fourth) {
  const __m256i keep = keep_fourth ? _mm256_set1_epi32(static_cast<int>(0xFF000000u)) : _mm256_setzero_si256();
  if (alpha == 255) return Runs(d, s, bytes, BareBytes<kOp>{keep});
  return Runs(d, s, bytes, WeightedBytes<kOp>{avx2::HighBytes(alpha), avx2::HighMix(alpha), keep});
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
