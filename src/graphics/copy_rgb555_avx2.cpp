// The RGB555 loops of the constant-alpha, tint and arithmetic copies with
// AVX2, sixteen pixels at a time, for processors that have it: the same
// words as Toward555 and Arith555 (copy_const_alpha.cpp), with each 5-bit
// field in 16-bit lanes of its own.
#include "graphics/copy_rgb555.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace qelm::copy {

namespace {

#define QELM_AVX2 __attribute__((target("avx2"))) inline

QELM_AVX2 __m256i Field(__m256i v, int shift) {
  return _mm256_and_si256(_mm256_srl_epi16(v, _mm_cvtsi32_si128(shift)), _mm256_set1_epi16(31));
}

// from + floor(f x (to - from) / 32) in each field, as (to x f + from x (32 - f)) >> 5.
QELM_AVX2 __m256i Toward(__m256i from, __m256i to, __m256i f, __m256i rest) {
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(to, f), _mm256_mullo_epi16(from, rest)), 5);
}

// Arith555 of whole words: at full strength the bare operation, else
// weighted in 32nds by k; the product floor(s x d / 31) of two fields is
// (s x d x 2115) >> 16.
template <ArithOp555 kOp, bool kFull>
QELM_AVX2 __m256i ArithWords(__m256i s, __m256i d, __m256i k) {
  const __m256i k31 = _mm256_set1_epi16(31), k32 = _mm256_set1_epi16(32), top = _mm256_set1_epi16(short(0x8000));
  if constexpr (kFull && kOp == ArithOp555::kAnd) return _mm256_and_si256(d, s);
  else if constexpr (kFull && kOp == ArithOp555::kOr) return _mm256_or_si256(d, s);
  else if constexpr (kFull && kOp == ArithOp555::kXor) return _mm256_xor_si256(d, s);
  const __m256i rest = _mm256_sub_epi16(k32, k);
  __m256i out = _mm256_setzero_si256();
  for (int shift = 0; shift <= 10; shift += 5) {
    const __m256i sf = Field(s, shift), df = Field(d, shift);
    __m256i r;
    if constexpr (kOp == ArithOp555::kAdd || kOp == ArithOp555::kSub) {
      const __m256i t = kFull ? sf : _mm256_srli_epi16(_mm256_mullo_epi16(sf, k), 5);
      r = kOp == ArithOp555::kAdd ? _mm256_min_epi16(_mm256_add_epi16(df, t), k31) : _mm256_subs_epu16(df, t);
    } else if constexpr (kOp == ArithOp555::kMul) {
      const __m256i p = _mm256_mulhi_epu16(_mm256_mullo_epi16(sf, df), _mm256_set1_epi16(2115));
      r = kFull ? p : Toward(df, p, k, rest);
    } else {
      const __m256i o = kOp == ArithOp555::kAnd ? _mm256_and_si256(df, sf)
                        : kOp == ArithOp555::kOr ? _mm256_or_si256(df, sf)
                                                 : _mm256_xor_si256(df, sf);
      r = Toward(df, o, k, rest);
    }
    out = _mm256_or_si256(out, _mm256_sll_epi16(r, _mm_cvtsi32_si128(shift)));
  }
  if constexpr (kOp == ArithOp555::kAdd) out = _mm256_or_si256(out, _mm256_and_si256(kFull ? _mm256_xor_si256(d, s) : d, top));
  return out;
}

template <ArithOp555 kOp, bool kFull>
__attribute__((target("avx2"))) int32_t ArithRuns(uint8_t* d, const uint8_t* s, int32_t n, uint32_t k) {
  const __m256i kv = _mm256_set1_epi16(short(k));
  int32_t j = 0;
  for (; j + 16 <= n; j += 16) {
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * j));
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 2 * j));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * j), ArithWords<kOp, kFull>(sv, dv, kv));
  }
  return j;
}

template <ArithOp555 kOp>
int32_t ArithRunsOf(uint8_t* d, const uint8_t* s, int32_t n, bool full, uint32_t k) {
  return full ? ArithRuns<kOp, true>(d, s, n, k) : ArithRuns<kOp, false>(d, s, n, k);
}

// Toward555 field by field with each field kept near its place, so that no
// field is shifted down and back: with a field's bits at 0-4, 5-9 or (moved
// down by 5) 5-9, a product by f or 32 - f stays below 2^15, and the sum
// to x f + from x (32 - f) of a field (at most 31 x 32) lands its value
// floor(sum / 32) at the field's own bits, kept by a mask. `to_term` is
// the to x f part of each field (for a constant colour, computed once).
struct TowardFields {
  __m256i f, rest;
  QELM_AVX2 static __m256i Blue(__m256i v) { return _mm256_and_si256(v, _mm256_set1_epi16(0x1F)); }
  QELM_AVX2 static __m256i Green(__m256i v) { return _mm256_and_si256(v, _mm256_set1_epi16(0x3E0)); }
  QELM_AVX2 static __m256i Red(__m256i v) { return _mm256_and_si256(_mm256_srli_epi16(v, 5), _mm256_set1_epi16(0x3E0)); }
  QELM_AVX2 __m256i Weighted(__m256i fields_to, __m256i fields_from) const {
    return _mm256_add_epi16(_mm256_mullo_epi16(fields_to, f), _mm256_mullo_epi16(fields_from, rest));
  }
  // The three fields from their sums, bit 15 clear.
  QELM_AVX2 static __m256i Packed(__m256i blue, __m256i green, __m256i red) {
    const __m256i b = _mm256_srli_epi16(blue, 5);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi16(green, 5), _mm256_set1_epi16(0x3E0));
    const __m256i r = _mm256_and_si256(red, _mm256_set1_epi16(0x7C00));
    return _mm256_or_si256(_mm256_or_si256(b, g), r);
  }
  // Constant alpha: from the destination toward the source.
  QELM_AVX2 __m256i Mix(__m256i from, __m256i to) const {
    return Packed(Weighted(Blue(to), Blue(from)), Weighted(Green(to), Green(from)), Weighted(Red(to), Red(from)));
  }
};

// Tint: from the source toward one colour, whose terms are constants.
struct TowardColour {
  TowardFields fields;
  __m256i blue, green, red;  // the colour's fields x f
  QELM_AVX2 TowardColour(uint32_t f, uint32_t c555)
      : fields{_mm256_set1_epi16(short(f)), _mm256_set1_epi16(short(32 - f))},
        blue(_mm256_set1_epi16(short((c555 & 0x1F) * f))),
        green(_mm256_set1_epi16(short((c555 & 0x3E0) * f))),
        red(_mm256_set1_epi16(short((c555 >> 5 & 0x3E0) * f))) {}
  QELM_AVX2 __m256i operator()(__m256i from) const {
    const __m256i rest = fields.rest;
    return TowardFields::Packed(_mm256_add_epi16(blue, _mm256_mullo_epi16(TowardFields::Blue(from), rest)),
                                _mm256_add_epi16(green, _mm256_mullo_epi16(TowardFields::Green(from), rest)),
                                _mm256_add_epi16(red, _mm256_mullo_epi16(TowardFields::Red(from), rest)));
  }
};

template <bool kTint, bool kKeyed>
__attribute__((target("avx2"))) int32_t TowardRuns(uint8_t* d, const uint8_t* s, int32_t n, uint32_t f, uint32_t c555,
                                                   uint32_t key) {
  const TowardColour colour(f, c555);
  const __m256i low15 = _mm256_set1_epi16(0x7FFF), k = _mm256_set1_epi16(short(key));
  int32_t j = 0;
  for (; j + 16 <= n; j += 16) {
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * j));
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 2 * j));
    __m256i out = kTint ? colour(sv) : colour.fields.Mix(dv, sv);
    if constexpr (kKeyed) out = _mm256_blendv_epi8(out, dv, _mm256_cmpeq_epi16(_mm256_and_si256(sv, low15), k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * j), out);
  }
  return j;
}

template <bool kTint>
int32_t TowardRunsOf(uint8_t* d, const uint8_t* s, int32_t n, uint32_t f, uint32_t c555, bool keyed, uint32_t key) {
  return keyed ? TowardRuns<kTint, true>(d, s, n, f, c555, key) : TowardRuns<kTint, false>(d, s, n, f, c555, key);
}

#undef QELM_AVX2

}  // namespace

int32_t Arith555Avx2(uint8_t* d, const uint8_t* s, int32_t n, ArithOp555 op, bool full, uint32_t k) {
  switch (op) {
    case ArithOp555::kAdd: return ArithRunsOf<ArithOp555::kAdd>(d, s, n, full, k);
    case ArithOp555::kSub: return ArithRunsOf<ArithOp555::kSub>(d, s, n, full, k);
    case ArithOp555::kMul: return ArithRunsOf<ArithOp555::kMul>(d, s, n, full, k);
    case ArithOp555::kAnd: return ArithRunsOf<ArithOp555::kAnd>(d, s, n, full, k);
    case ArithOp555::kOr: return ArithRunsOf<ArithOp555::kOr>(d, s, n, full, k);
    default: return ArithRunsOf<ArithOp555::kXor>(d, s, n, full, k);
  }
}

int32_t Toward555Avx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t f, bool tint, uint32_t c555, bool keyed,
                      uint32_t key) {
  return tint ? TowardRunsOf<true>(d, s, n, f, c555, keyed, key) : TowardRunsOf<false>(d, s, n, f, c555, keyed, key);
}

}  // namespace qelm::copy

#else

namespace qelm::copy {
int32_t Arith555Avx2(uint8_t*, const uint8_t*, int32_t, ArithOp555, bool, uint32_t) { return 0; }
int32_t Toward555Avx2(uint8_t*, const uint8_t*, int32_t, uint32_t, bool, uint32_t, bool, uint32_t) { return 0; }
}  // namespace qelm::copy

#endif
