// The spans of span_alpha_rows.h with SSSE3, for processors that have it
// but not AVX2: the SSE2 loops, eight pixels (eight RGB555 words) a step,
// with the three-byte pixels (BGR24, RGB555A8) moved between memory and
// lanes, and the green bytes and weights of the colour mix moved within
// registers, by byte shuffles instead of shifts and masks. Built for SSSE3
// function by function; called only where the processor has it.
#include "graphics/kernels/span_alpha_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "graphics/kernels/span_alpha_forms.h"

namespace qelm::kernels::ssse3_alpha_span {

#define QELM_SSSE3 __attribute__((target("ssse3")))

// Exactly the twelve bytes at p in the low twelve bytes of a register, and back.
QELM_SSSE3 inline __m128i Load12(const uint8_t* p) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                            _mm_cvtsi32_si128(static_cast<int>(Load32(p + 8))));
}
QELM_SSSE3 inline void Store12(uint8_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  Store32(p + 8, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8))));
}

// Four packed 3-byte pixels (the low twelve bytes) spread to 32-bit lanes
// with a fourth byte of 0, and packed back.
QELM_SSSE3 inline __m128i Spread(__m128i v) {
  return _mm_shuffle_epi8(v, _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
}
QELM_SSSE3 inline __m128i Pack(__m128i v) {
  return _mm_shuffle_epi8(v, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
}

// The operations of the SSE2 loops, with the 3-byte pixels shuffled. The
// word loop's RGB555A8 pixels stay packed between load and store: WordsOf
// and AlphasOf take the words and alpha bytes of two groups of four packed
// pixels, and LowWordsWith / HighWordsWith put words back into packed
// pixels beside their alpha bytes.
struct Lanes : alpha_span::Lanes {
  template <int B>
  [[gnu::always_inline]] QELM_SSSE3 static Pixels LoadPixels(const uint8_t* p) {
    if constexpr (B == 4) {
      return alpha_span::Lanes::LoadPixels<4>(p);
    } else {
      // Bytes 0-15, and 12-23 from the sixteen at 12 read as 16 and 8.
      const __m128i first = Load(p), last = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16));
      return {Spread(first), Spread(_mm_alignr_epi8(last, first, 12))};
    }
  }
  template <int B>
  [[gnu::always_inline]] QELM_SSSE3 static void StorePixels(uint8_t* p, const Pixels& v) {
    if constexpr (B == 4) {
      alpha_span::Lanes::StorePixels<4>(p, v);
    } else {
      const __m128i lo = Pack(v.lo), hi = Pack(v.hi);
      Store(p, _mm_or_si128(lo, _mm_slli_si128(hi, 12)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm_srli_si128(hi, 4));
    }
  }

  // The alpha bytes of both groups of four in the 16-bit lanes of one
  // register, as the loop holds weights.
  [[gnu::always_inline]] QELM_SSSE3 static T AlphasInLanes(const Pixels& p) {
    constexpr char z = -1;
    return Or(_mm_shuffle_epi8(p.lo, _mm_setr_epi8(3, z, z, z, 7, z, z, z, 11, z, z, z, 15, z, z, z)),
              _mm_shuffle_epi8(p.hi, _mm_setr_epi8(z, z, 3, z, z, z, 7, z, z, z, 11, z, z, z, 15, z)));
  }
  template <KeyAt K>
  [[gnu::always_inline]] QELM_SSSE3 static T PixelKeys(const Pixels& sv, const Pixels& dv, const uint8_t* mp) {
    constexpr char z = -1;
    if constexpr (K == KeyAt::kSource) return AlphasInLanes(sv);
    else if constexpr (K == KeyAt::kDest) return AlphasInLanes(dv);
    // Mask bytes 0-7 to the 16-bit lanes in the order 0, 4, 1, 5, 2, 6, 3, 7.
    else return _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mp)),
                                 _mm_setr_epi8(0, z, 4, z, 1, z, 5, z, 2, z, 6, z, 3, z, 7, z));
  }
  template <Fourth F>
  [[gnu::always_inline]] QELM_SSSE3 static Pixels WithFourthOf(const Pixels& out, const Pixels& dv, T w) {
    if constexpr (F == Fourth::kUnion) {
      // The alpha union of both groups in 16-bit lanes, as the SSE2 form.
      constexpr char z = -1;
      const T colour = Set32(0xFFFFFF), da = AlphasInLanes(dv);
      const T grown = _mm_add_epi16(da, alpha_span::MulShift(_mm_sub_epi16(Set16(255), da), w));
      return {Or(And(out.lo, colour), _mm_slli_epi32(grown, 24)),
              Or(And(out.hi, colour),
                 _mm_shuffle_epi8(grown, _mm_setr_epi8(z, z, z, 2, z, z, z, 6, z, z, z, 10, z, z, z, 14)))};
    } else {
      return alpha_span::Lanes::WithFourthOf<F>(out, dv, w);
    }
  }
  template <int kGroup, bool kBoth>
  [[gnu::always_inline]] QELM_SSSE3 static T GroupWeights(T w) {
    return _mm_shuffle_epi8(w, alpha_span::GroupWeightOrder<kGroup, kBoth>());
  }

  template <int B>
  [[gnu::always_inline]] QELM_SSSE3 static T LoadPacked(const uint8_t* p) {
    static_assert(B == 3);
    return Load12(p);
  }
  template <int B>
  [[gnu::always_inline]] QELM_SSSE3 static void StorePacked(uint8_t* p, T v) {
    static_assert(B == 3);
    Store12(p, v);
  }
  // Four 16-bit lanes from each of two registers, in order, the bytes of
  // each chosen by the shuffle `pick` (its upper eight bytes unused).
  [[gnu::always_inline]] QELM_SSSE3 static T PickedWords(T lo, T hi, T pick) {
    return _mm_unpacklo_epi64(_mm_shuffle_epi8(lo, pick), _mm_shuffle_epi8(hi, pick));
  }
  [[gnu::always_inline]] QELM_SSSE3 static T WordsOf(T lo, T hi) {
    return PickedWords(lo, hi, _mm_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, -1, -1, -1, -1, -1, -1, -1, -1));
  }
  [[gnu::always_inline]] QELM_SSSE3 static T AlphasOf(T lo, T hi) {
    return PickedWords(lo, hi, _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1));
  }
  // Bytes 0-1 (Low16Of) or byte 2 (ThirdBytesOf) of the 32-bit lanes of
  // two registers as 16-bit lanes in order.
  [[gnu::always_inline]] QELM_SSSE3 static T Low16Of(T lo, T hi) {
    return PickedWords(lo, hi, _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1));
  }
  [[gnu::always_inline]] QELM_SSSE3 static T ThirdBytesOf(T lo, T hi) {
    return PickedWords(lo, hi, _mm_setr_epi8(2, -1, 6, -1, 10, -1, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1));
  }
  // Words 0-3 (Low) or 4-7 (High) into four packed pixels whose alpha bytes stay those of `pixels`.
  template <int first>
  [[gnu::always_inline]] QELM_SSSE3 static T WordsWith(T words, T pixels) {
    constexpr char a = 2 * first, z = -1;
    const T place = _mm_setr_epi8(a, a + 1, z, a + 2, a + 3, z, a + 4, a + 5, z, a + 6, a + 7, z, z, z, z, z);
    const T alpha_bytes = _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0);
    return _mm_or_si128(_mm_shuffle_epi8(words, place), _mm_and_si128(pixels, alpha_bytes));
  }
  [[gnu::always_inline]] QELM_SSSE3 static T LowWordsWith(T words, T pixels) { return WordsWith<0>(words, pixels); }
  [[gnu::always_inline]] QELM_SSSE3 static T HighWordsWith(T words, T pixels) { return WordsWith<4>(words, pixels); }
};

}  // namespace qelm::kernels::ssse3_alpha_span

#define QELM_LANES_NS ssse3_alpha_span
#define QELM_LANES_TARGET QELM_SSSE3
#include "graphics/kernels/span_alpha_lanes.h"
#undef QELM_LANES_TARGET
#undef QELM_LANES_NS

namespace qelm::kernels {

namespace {

const bool kProcessorHasSsse3 = __builtin_cpu_supports("ssse3");
bool ssse3_chosen = kProcessorHasSsse3;

}  // namespace

bool HasSsse3Spans() { return ssse3_chosen; }
void UseSsse3Spans(bool on) { ssse3_chosen = on && kProcessorHasSsse3; }

// The loops for the forms the rows and the copy routines use.
#define QELM_ALPHA_BYTES_FN AlphaBytesSsse3
#define QELM_ALPHA_WORDS_FN AlphaWordsSsse3
QELM_ALPHA_SPAN_ENTRIES(ssse3_alpha_span, QELM_ALPHA_BYTES_FORM, QELM_ALPHA_WORDS_FORM)
#undef QELM_ALPHA_BYTES_FN
#undef QELM_ALPHA_WORDS_FN

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
bool HasSsse3Spans() { return false; }
void UseSsse3Spans(bool) {}
}  // namespace qelm::kernels

#endif
