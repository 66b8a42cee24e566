// The constant-alpha, tint and arithmetic rows on RGB555 runs with AVX2,
// sixteen pixels at a time: each 5-bit field widened to its 8-bit channel,
// the row's function on the channels, the result packed back by
// truncation with bit 15 clear (keyed rows keep the destination where the
// source word is the key). Built for AVX2 on its own and run only where
// the processor has it.
#include "graphics/kernels/span_rgb555.h"

#include "graphics/kernels/span_simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "graphics/kernels/mul_high_avx2.h"

namespace qelm::kernels {

namespace {

#define QELM_AVX2 __attribute__((target("avx2"))) inline

using avx2::Mul16;

// M(a, x) of channels in 16-bit lanes by the high-half pair of a: the lane
// x + 256 c times k, less the offset.
struct LaneMul {
  __m256i c, k, offset;
  QELM_AVX2 explicit LaneMul(uint32_t a)
      : c(_mm256_set1_epi16(static_cast<short>(kMulHigh[a].c << 8))),
        k(_mm256_set1_epi16(static_cast<short>(kMulHigh[a].k))),
        offset(_mm256_set1_epi16(static_cast<short>(MulHighOffset(a)))) {}
  QELM_AVX2 __m256i operator()(__m256i x) const { return _mm256_sub_epi16(_mm256_mulhi_epu16(_mm256_or_si256(x, c), k), offset); }
};

// M(a, x) + M(255 - a, y).
struct LaneMix {
  LaneMul mine, theirs;
  QELM_AVX2 explicit LaneMix(uint32_t a) : mine(a), theirs(255 - a) {}
  QELM_AVX2 __m256i operator()(__m256i x, __m256i y) const { return _mm256_add_epi16(mine(x), theirs(y)); }
};

// The 8-bit channel of the 5-bit field at `shift`: c x 255 / 31 truncated,
// (c x 1053) >> 7.
template <int kShift>
QELM_AVX2 __m256i Channel(__m256i words) {
  const __m256i c = _mm256_and_si256(_mm256_srli_epi16(words, kShift), _mm256_set1_epi16(31));
  return _mm256_srli_epi16(_mm256_mullo_epi16(c, _mm256_set1_epi16(1053)), 7);
}

// f(source channel, destination channel, shift) packed back into words.
template <class F>
QELM_AVX2 __m256i Fields(__m256i sv, __m256i dv, const F& f) {
  const __m256i full = _mm256_set1_epi16(255);
  const __m256i r = _mm256_min_epi16(f(Channel<10>(sv), Channel<10>(dv), 2), full);
  const __m256i g = _mm256_min_epi16(f(Channel<5>(sv), Channel<5>(dv), 1), full);
  const __m256i b = _mm256_min_epi16(f(Channel<0>(sv), Channel<0>(dv), 0), full);
  return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(_mm256_srli_epi16(r, 3), 10),
                                         _mm256_slli_epi16(_mm256_srli_epi16(g, 3), 5)),
                         _mm256_srli_epi16(b, 3));
}

template <ArithLane kOp>
struct OpChannels {
  LaneMul scale;
  LaneMix mix;
  QELM_AVX2 __m256i operator()(__m256i s, __m256i d, int) const {
    const __m256i full = _mm256_set1_epi16(255);
    if constexpr (kOp == ArithLane::kAdd) return _mm256_add_epi16(d, scale(s));
    else if constexpr (kOp == ArithLane::kSub) return _mm256_subs_epu16(d, scale(s));
    else if constexpr (kOp == ArithLane::kMultiply) return mix(Mul16(s, d), d);
    else if constexpr (kOp == ArithLane::kAnd) return mix(_mm256_and_si256(s, d), d);
    else if constexpr (kOp == ArithLane::kOr) return mix(_mm256_or_si256(s, d), d);
    else if constexpr (kOp == ArithLane::kXor) return mix(_mm256_xor_si256(s, d), d);
    else if constexpr (kOp == ArithLane::kScreen)
      return mix(_mm256_sub_epi16(full, Mul16(_mm256_sub_epi16(full, d), _mm256_sub_epi16(full, s))), d);
    else if constexpr (kOp == ArithLane::kLighten) return mix(_mm256_max_epi16(s, d), d);
    else return mix(_mm256_min_epi16(s, d), d);
  }
};

struct ConstChannels {
  LaneMix mix;
  QELM_AVX2 __m256i operator()(__m256i s, __m256i d, int) const { return mix(s, d); }
};

struct TintChannels {
  LaneMul rest;
  __m256i tint[3];  // M(a, colour channel): blue, green, red
  QELM_AVX2 __m256i operator()(__m256i s, __m256i, int channel) const { return _mm256_add_epi16(tint[channel], rest(s)); }
};

// f over sixteen words at a time; keyed: the destination kept where the
// source word equals the key.
template <class F>
__attribute__((target("avx2"))) int32_t Runs(uint8_t* d, const uint8_t* s, int32_t n, const F& f, bool keyed,
                                             uint32_t key) {
  const __m256i k = _mm256_set1_epi16(static_cast<short>(key));
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * i));
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 2 * i));
    __m256i out = Fields(sv, dv, f);
    if (keyed) out = _mm256_blendv_epi8(out, dv, _mm256_cmpeq_epi16(sv, k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * i), out);
  }
  return i;
}

template <ArithLane kOp>
__attribute__((target("avx2"))) int32_t OpRuns(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha) {
  return Runs(d, s, n, OpChannels<kOp>{LaneMul(alpha), LaneMix(alpha)}, false, 0);
}

__attribute__((target("avx2"))) int32_t ConstRuns(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, bool keyed,
                                                  uint32_t key) {
  return Runs(d, s, n, ConstChannels{LaneMix(alpha)}, keyed, key);
}

__attribute__((target("avx2"))) int32_t TintRuns(uint8_t* d, const uint8_t* s, int32_t n, uint32_t tint,
                                                 uint32_t rest_alpha, bool keyed, uint32_t key) {
  TintChannels f{LaneMul(rest_alpha), {}};
  for (int c = 0; c < 3; ++c) f.tint[c] = _mm256_set1_epi16(static_cast<short>(tint >> (8 * c) & 255));
  return Runs(d, s, n, f, keyed, key);
}

#undef QELM_AVX2

}  // namespace

int32_t Rgb555OpAvx2(uint8_t* d, const uint8_t* s, int32_t n, ArithLane op, uint32_t alpha) {
  if (!HasAvx2Spans() || JustAhead(d, s)) return 0;
  switch (op) {
    case ArithLane::kAdd: return OpRuns<ArithLane::kAdd>(d, s, n, alpha);
    case ArithLane::kSub: return OpRuns<ArithLane::kSub>(d, s, n, alpha);
    case ArithLane::kMultiply: return OpRuns<ArithLane::kMultiply>(d, s, n, alpha);
    case ArithLane::kAnd: return OpRuns<ArithLane::kAnd>(d, s, n, alpha);
    case ArithLane::kOr: return OpRuns<ArithLane::kOr>(d, s, n, alpha);
    case ArithLane::kXor: return OpRuns<ArithLane::kXor>(d, s, n, alpha);
    case ArithLane::kScreen: return OpRuns<ArithLane::kScreen>(d, s, n, alpha);
    case ArithLane::kLighten: return OpRuns<ArithLane::kLighten>(d, s, n, alpha);
    default: return OpRuns<ArithLane::kDarken>(d, s, n, alpha);
  }
}

int32_t Rgb555ConstMixAvx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, bool keyed, uint32_t key) {
  if (!HasAvx2Spans() || JustAhead(d, s)) return 0;
  return ConstRuns(d, s, n, alpha, keyed, key);
}

int32_t Rgb555TintAvx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t tint, uint32_t rest_alpha, bool keyed,
                       uint32_t key) {
  if (!HasAvx2Spans() || JustAhead(d, s)) return 0;
  return TintRuns(d, s, n, tint, rest_alpha, keyed, key);
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
int32_t Rgb555OpAvx2(uint8_t*, const uint8_t*, int32_t, ArithLane, uint32_t) { return 0; }
int32_t Rgb555ConstMixAvx2(uint8_t*, const uint8_t*, int32_t, uint32_t, bool, uint32_t) { return 0; }
int32_t Rgb555TintAvx2(uint8_t*, const uint8_t*, int32_t, uint32_t, uint32_t, bool, uint32_t) { return 0; }
}  // namespace qelm::kernels

#endif
