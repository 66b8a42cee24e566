// The arithmetic rows on whole runs of bytes with AVX2, built for AVX2 on
// their own and called only where the processor has it (HasAvx2Spans).
#include "graphics/kernels/span_arith.h"

#include "graphics/kernels/span_simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <type_traits>

#include "graphics/kernels/aligned_runs_avx2.h"
#include "graphics/kernels/avx2_lanes.h"
#include "graphics/kernels/mul_high_avx2.h"
#include "graphics/kernels/span_index_source_lanes.h"

namespace qelm::kernels {

namespace {

#define QELM_AVX2 __attribute__((target("avx2"))) inline
#define QELM_AVX2_LAMBDA __attribute__((target("avx2")))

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

// The functor of the operation at the alpha, bytes selected by keep left
// as they are.
template <ArithLane kOp, class F>
QELM_AVX2 int32_t WithBytes(uint32_t alpha, __m256i keep, F f) {
  if (alpha == 255) return f(BareBytes<kOp>{keep});
  return f(WeightedBytes<kOp>{avx2::HighBytes(alpha), avx2::HighMix(alpha), keep});
}

template <ArithLane kOp>
__attribute__((target("avx2"))) int32_t OpRuns(uint8_t* d, const uint8_t* s, int32_t bytes, uint32_t alpha,
                                               bool keep_fourth) {
  const __m256i keep = keep_fourth ? _mm256_set1_epi32(static_cast<int>(0xFF000000u)) : _mm256_setzero_si256();
  return WithBytes<kOp>(alpha, keep, [&](const auto& op) QELM_AVX2_LAMBDA { return avx2::AlignedRuns<1>(d, s, bytes, op); });
}

// The operation between each index's palette colour and a BGR24 or BGRX32
// destination pixel (its fourth byte kept), eight pixels a step.
template <ArithLane kOp, int D>
__attribute__((target("avx2"))) int32_t IndexOpRuns(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* palette,
                                                    uint32_t alpha) {
  const __m256i keep = D == 4 ? _mm256_set1_epi32(static_cast<int>(0xFF000000u)) : _mm256_setzero_si256();
  return WithBytes<kOp>(alpha, keep, [&](const auto& op) QELM_AVX2_LAMBDA {
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
      const __m256i colour = avx2::LookUp8(palette, s + i);
      uint8_t* p = d + D * i;
      if constexpr (D == 4) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), op(colour, avx2::LoadRun(p)));
      } else {
        Store24BytesAvx2(p, op(avx2::PackThree(colour), Load24BytesAvx2(p)));
      }
    }
    return i;
  });
}

// f(std::integral_constant<ArithLane, op>) for the operation op.
template <class F>
int32_t ForLane(ArithLane op, F f) {
  switch (op) {
    case ArithLane::kAdd: return f(std::integral_constant<ArithLane, ArithLane::kAdd>{});
    case ArithLane::kSub: return f(std::integral_constant<ArithLane, ArithLane::kSub>{});
    case ArithLane::kMultiply: return f(std::integral_constant<ArithLane, ArithLane::kMultiply>{});
    case ArithLane::kAnd: return f(std::integral_constant<ArithLane, ArithLane::kAnd>{});
    case ArithLane::kOr: return f(std::integral_constant<ArithLane, ArithLane::kOr>{});
    case ArithLane::kXor: return f(std::integral_constant<ArithLane, ArithLane::kXor>{});
    case ArithLane::kScreen: return f(std::integral_constant<ArithLane, ArithLane::kScreen>{});
    case ArithLane::kLighten: return f(std::integral_constant<ArithLane, ArithLane::kLighten>{});
    default: return f(std::integral_constant<ArithLane, ArithLane::kDarken>{});
  }
}

#undef QELM_AVX2
#undef QELM_AVX2_LAMBDA

}  // namespace

int32_t ArithBytesAvx2(uint8_t* d, const uint8_t* s, int32_t bytes, ArithLane op, uint32_t alpha, bool keep_fourth) {
  if (!HasAvx2Spans()) return 0;
  return ForLane(op, [&](auto lane) { return OpRuns<decltype(lane)::value>(d, s, bytes, alpha, keep_fourth); });
}

int32_t ArithIndexAvx2(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* palette, int bytes, ArithLane op,
                       uint32_t alpha) {
  if (!HasAvx2Spans() || (bytes != 3 && bytes != 4)) return 0;
  return ForLane(op, [&](auto lane) {
    return bytes == 4 ? IndexOpRuns<decltype(lane)::value, 4>(d, s, n, palette, alpha) : IndexOpRuns<decltype(lane)::value, 3>(d, s, n, palette, alpha);
  });
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
int32_t ArithBytesAvx2(uint8_t*, const uint8_t*, int32_t, ArithLane, uint32_t, bool) { return 0; }
int32_t ArithIndexAvx2(uint8_t*, const uint8_t*, int32_t, const uint32_t*, int, ArithLane, uint32_t) { return 0; }
}  // namespace qelm::kernels

#endif
