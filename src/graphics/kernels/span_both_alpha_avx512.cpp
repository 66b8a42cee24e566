// The both-alpha spans with AVX-512: the destination keeps weight
// AlphaOverTable[dA][255 - sA] of each pixel, found by arithmetic
// (both_alpha_weight.h) sixteen pixels to a register, and the colour becomes
// M(that, D) + M(255 - that, S) channel by channel. Built for AVX-512 (F, BW
// and VBMI) function by function; called only where the processor has it.
#include "graphics/kernels/both_alpha_weight.h"

#include "graphics/kernels/avx512_intrinsics.h"
#include "graphics/kernels/lane_basics.h"
#include "graphics/kernels/span_simd.h"

#if defined(__x86_64__) || defined(__i386__)

#include <array>

namespace qelm::kernels {

namespace {

#define QELM_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// The rows' exception bytes (BothAlphaExceptions) in four registers.
struct ExceptionLanes {
  __m512i quarter[4];
};

QELM_AVX512 inline ExceptionLanes LanesOf(const BothAlphaExceptions& x) {
  ExceptionLanes l;
  for (int q = 0; q < 4; ++q) l.quarter[q] = _mm512_loadu_si512(x.e_of_row + 64 * q);
  return l;
}

// The table's cells of sixteen pixels from their alpha bytes in 32-bit
// lanes: with e = 255 - sA the quotient of 65025 e and 65025 - sA (255 - dA)
// (which is 255 dA + e (255 - dA)), both formed exactly by fused
// multiply-adds, truncated; less one where e is the exception of row dA.
// At dA = 0 the quotient is 255, or 0 / 0 where sA = 255 too, which the
// minimum turns into its second operand, 255.
[[gnu::always_inline]] QELM_AVX512 inline __m512i TableCells(__m512i sa, __m512i da, const ExceptionLanes& x) {
  const __m512 s = _mm512_cvtepi32_ps(sa), d = _mm512_cvtepi32_ps(da);
  const __m512 num = _mm512_fnmadd_ps(s, _mm512_set1_ps(65025.0f), _mm512_set1_ps(16581375.0f));
  const __m512 den = _mm512_fnmadd_ps(s, _mm512_sub_ps(_mm512_set1_ps(255.0f), d), _mm512_set1_ps(65025.0f));
  const __m512i q = _mm512_cvttps_epi32(_mm512_min_ps(_mm512_div_ps(num, den), _mm512_set1_ps(255.0f)));
  // Row dA's exception byte: dA's low seven bits pick it from one half of
  // the 256 bytes, bit 7 the half; the lane's other bytes pick byte 0, 0.
  const __m512i low = _mm512_permutex2var_epi8(x.quarter[0], da, x.quarter[1]);
  const __m512i high = _mm512_permutex2var_epi8(x.quarter[2], da, x.quarter[3]);
  const __m512i row_e = _mm512_mask_blend_epi8(_mm512_movepi8_mask(da), low, high);
  const __m512i e = _mm512_sub_epi32(_mm512_set1_epi32(255), sa);
  const __mmask16 off = _mm512_mask_cmpeq_epi32_mask(_mm512_test_epi32_mask(e, e), row_e, e);
  return _mm512_mask_sub_epi32(q, off, q, _mm512_set1_epi32(1));
}

// M(w, v) on 16-bit lanes as MulByMultiplyShift.
[[gnu::always_inline]] QELM_AVX512 inline __m512i Mul(__m512i w, __m512i v) {
  const __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(w, v), _mm512_set1_epi16(129));
  return _mm512_mulhi_epu16(t, _mm512_set1_epi16(257));
}

QELM_AVX512 int32_t BytesLoop(uint8_t* d, const uint8_t* s, int32_t n, const ExceptionLanes& exceptions) {
  const ExceptionLanes x = exceptions;  // a copy that the stores cannot touch: it stays in registers
  const __m512i even = _mm512_set1_epi32(0x00FF00FF), full = _mm512_set1_epi16(255);
  const __mmask64 alpha_bytes = 0x8888888888888888ull;
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    PrefetchAhead(s + 4 * i);
    PrefetchAhead<true>(d + 4 * i);
    const __m512i sv = _mm512_loadu_si512(s + 4 * i), dv = _mm512_loadu_si512(d + 4 * i);
    const __m512i kept = TableCells(_mm512_srli_epi32(sv, 24), _mm512_srli_epi32(dv, 24), x);
    if (_mm512_cmpeq_epi32_mask(kept, _mm512_set1_epi32(255)) == 0xFFFF) continue;  // every pixel left
    __m512i out = sv;  // every pixel's weight 0: the source colour
    if (_mm512_test_epi32_mask(kept, kept) != 0) {
      // Blue and red in the 16-bit halves of each lane, then green and alpha.
      const __m512i wd = _mm512_or_si512(kept, _mm512_slli_epi32(kept, 16)), ws = _mm512_sub_epi16(full, wd);
      const __m512i br = _mm512_add_epi16(Mul(wd, _mm512_and_si512(dv, even)), Mul(ws, _mm512_and_si512(sv, even)));
      const __m512i ga = _mm512_add_epi16(Mul(wd, _mm512_srli_epi16(dv, 8)), Mul(ws, _mm512_srli_epi16(sv, 8)));
      out = _mm512_or_si512(br, _mm512_slli_epi16(ga, 8));
    }
    _mm512_storeu_si512(d + 4 * i, _mm512_mask_blend_epi8(alpha_bytes, out, dv));
  }
  return i;
}

// Byte permutes between thirty-two RGB555A8 pixels (96 bytes: two
// registers, the second half full) and their words in 16-bit lanes, their
// alpha bytes in 32-bit lanes (pixels 0-15, then 16-31).
struct PixelPermutes {
  __m512i words, alphas_low, alphas_high, out_first, out_second;
};

constexpr std::array<uint8_t, 64> ByteIndices(int what) {
  std::array<uint8_t, 64> v{};
  for (int j = 0; j < 64; ++j) {
    if (what == 0) v[j] = uint8_t(3 * (j / 2) + j % 2);                    // word bytes
    else if (what <= 2) v[j] = uint8_t(3 * (j / 4 + 16 * (what - 1)) + 2);  // alpha bytes
    else {
      const int at = j + 64 * (what - 3);  // output byte; its pixel's word bytes
      v[j] = uint8_t(at % 3 == 2 ? 0 : 2 * (at / 3) + at % 3);
    }
  }
  return v;
}
constexpr std::array<uint8_t, 64> kWordBytes = ByteIndices(0), kAlphaLow = ByteIndices(1), kAlphaHigh = ByteIndices(2),
                                  kOutFirst = ByteIndices(3), kOutSecond = ByteIndices(4);
// The output bytes that hold words (the others are alpha bytes, kept), of
// output bytes first .. first + 63.
constexpr __mmask64 WordBytesFrom(int first) {
  __mmask64 m = 0;
  for (int j = 0; j < 64; ++j) m |= __mmask64((first + j) % 3 != 2) << j;
  return m;
}
constexpr __mmask64 kFirstWordBytes = WordBytesFrom(0), kSecondWordBytes = WordBytesFrom(64);
constexpr __mmask64 kAlphaOnly = 0x1111111111111111ull;               // byte 0 of each 32-bit lane

// 16-bit lanes 0-15 from the low words of the first register's 32-bit
// lanes, 16-31 from the second's.
constexpr std::array<uint16_t, 32> InOrder() {
  std::array<uint16_t, 32> v{};
  for (int k = 0; k < 32; ++k) v[size_t(k)] = uint16_t(k < 16 ? 2 * k : 32 + 2 * (k - 16));
  return v;
}
constexpr std::array<uint16_t, 32> kInOrder = InOrder();

QELM_AVX512 inline PixelPermutes LoadPermutes() {
  return {_mm512_loadu_si512(kWordBytes.data()), _mm512_loadu_si512(kAlphaLow.data()),
          _mm512_loadu_si512(kAlphaHigh.data()), _mm512_loadu_si512(kOutFirst.data()),
          _mm512_loadu_si512(kOutSecond.data())};
}

// The 8-bit value of the 5-bit field at shift of thirty-two words (as
// Rgb555ToRgbTable), or the field itself where Fields5.
template <int kShift, bool Fields5>
[[gnu::always_inline]] QELM_AVX512 inline __m512i FieldOf(__m512i words) {
  const __m512i c = _mm512_and_si512(_mm512_srli_epi16(words, kShift), _mm512_set1_epi16(31));
  if constexpr (Fields5) return c;
  return _mm512_srli_epi16(_mm512_mullo_epi16(c, _mm512_set1_epi16(1053)), 7);
}

template <int kShift, bool Fields5>
[[gnu::always_inline]] QELM_AVX512 inline __m512i MixedField(__m512i sw, __m512i dw, __m512i ws, __m512i wd) {
  const __m512i v = _mm512_add_epi16(Mul(ws, FieldOf<kShift, Fields5>(sw)), Mul(wd, FieldOf<kShift, Fields5>(dw)));
  return _mm512_slli_epi16(Fields5 ? v : _mm512_srli_epi16(v, 3), kShift);
}

template <bool Fields5>
QELM_AVX512 int32_t WordsLoop(uint8_t* d, const uint8_t* s, int32_t n, const ExceptionLanes& exceptions) {
  const ExceptionLanes x = exceptions;  // a copy that the stores cannot touch: it stays in registers
  const PixelPermutes p = LoadPermutes();
  const __m512i full = _mm512_set1_epi16(255);
  const __m512i in_order = _mm512_loadu_si512(kInOrder.data());
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const uint8_t* sp = s + 3 * i;
    uint8_t* dp = d + 3 * i;
    const __m512i s0 = _mm512_loadu_si512(sp), d0 = _mm512_loadu_si512(dp);
    const __m512i s1 = _mm512_zextsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp + 64)));
    const __m512i d1 = _mm512_zextsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp + 64)));
    auto alphas = [&](__m512i v0, __m512i v1, __m512i at) QELM_AVX512 {
      return _mm512_maskz_permutex2var_epi8(kAlphaOnly, v0, at, v1);
    };
    const __m512i kept0 = TableCells(alphas(s0, s1, p.alphas_low), alphas(d0, d1, p.alphas_low), x);
    const __m512i kept1 = TableCells(alphas(s0, s1, p.alphas_high), alphas(d0, d1, p.alphas_high), x);
    const __m512i wd = _mm512_permutex2var_epi16(kept0, in_order, kept1);
    const __mmask32 left = _mm512_cmpeq_epi16_mask(wd, full);
    if (left == 0xFFFFFFFFu) continue;
    const __m512i sw = _mm512_permutex2var_epi8(s0, p.words, s1), dw = _mm512_permutex2var_epi8(d0, p.words, d1);
    // Weight 0 gives the source word as stored, weight 255 the destination's.
    const __mmask32 copied = _mm512_testn_epi16_mask(wd, wd);
    __m512i out = sw;
    if (copied != 0xFFFFFFFFu) {
      const __m512i ws = _mm512_sub_epi16(full, wd);
      out = _mm512_or_si512(MixedField<0, Fields5>(sw, dw, ws, wd), MixedField<5, Fields5>(sw, dw, ws, wd));
      out = _mm512_or_si512(out, MixedField<10, Fields5>(sw, dw, ws, wd));
      out = _mm512_mask_mov_epi16(_mm512_mask_mov_epi16(out, copied, sw), left, dw);
    }
    _mm512_storeu_si512(dp, _mm512_mask_permutexvar_epi8(d0, kFirstWordBytes, p.out_first, out));
    const __m512i second = _mm512_mask_permutexvar_epi8(d1, kSecondWordBytes, p.out_second, out);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + 64), _mm512_castsi512_si256(second));
  }
  return i;
}

const bool kProcessorHasAvx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                 __builtin_cpu_supports("avx512vbmi");
bool avx512_both_alpha = kProcessorHasAvx512;

}  // namespace

bool HasAvx512BothAlpha() { return avx512_both_alpha && HasAvx2Spans() && BothAlphaExceptionsOfTable().usable; }
void UseAvx512BothAlpha(bool on) { avx512_both_alpha = on && kProcessorHasAvx512; }

int32_t BothAlphaBytesAvx512(uint8_t* d, const uint8_t* s, int32_t n) {
  return BytesLoop(d, s, n, LanesOf(BothAlphaExceptionsOfTable()));
}
template <bool Fields5>
int32_t BothAlphaWordsAvx512(uint8_t* d, const uint8_t* s, int32_t n) {
  return WordsLoop<Fields5>(d, s, n, LanesOf(BothAlphaExceptionsOfTable()));
}
template int32_t BothAlphaWordsAvx512<false>(uint8_t*, const uint8_t*, int32_t);
template int32_t BothAlphaWordsAvx512<true>(uint8_t*, const uint8_t*, int32_t);

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
bool HasAvx512BothAlpha() { return false; }
void UseAvx512BothAlpha(bool) {}
int32_t BothAlphaBytesAvx512(uint8_t*, const uint8_t*, int32_t) { return 0; }
template <bool Fields5>
int32_t BothAlphaWordsAvx512(uint8_t*, const uint8_t*, int32_t) {
  return 0;
}
template int32_t BothAlphaWordsAvx512<false>(uint8_t*, const uint8_t*, int32_t);
template int32_t BothAlphaWordsAvx512<true>(uint8_t*, const uint8_t*, int32_t);
}  // namespace qelm::kernels

#endif
