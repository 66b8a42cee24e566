// The BGR24 destination-key loop of span_key_bytes_lanes.h with AVX-512
// (F, BW and VBMI), 64 pixels (three registers) a block: byte permutes move
// each pixel into a 32-bit lane (the fourth byte zero) to be compared
// whole, and the drawn bytes are stored under a mask, so a run's last
// pixels take the same loop by masked loads. (The source key keeps to the
// AVX2 form, which copies its unkeyed blocks faster; at present so does
// the destination key, the AVX2 form screening its blocks faster: see
// span_key_bytes.h.)
// Built for AVX-512 function by function; called only where the processor
// has it.
#include "graphics/kernels/span_key_bytes.h"

#include "graphics/kernels/avx512_intrinsics.h"

#if defined(__x86_64__) || defined(__i386__)

#define QELM_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,bmi2")))

namespace qelm::kernels::avx512_lanes {

// The byte indices that move pixels 16 q to 16 q + 15 of a block into 32-bit
// lanes: from register 0 (q 0), registers 0 and 1 (q 1), 1 and 2 (q 2) and
// register 2 (q 3), counted from the first register the permute reads.
struct PixelLaneIndex {
  alignas(64) uint8_t bytes[4][64];
};
inline constexpr PixelLaneIndex kPixelLaneIndex = [] {
  PixelLaneIndex t{};
  constexpr int kFirstRead[4] = {0, 0, 64, 128};
  for (int q = 0; q < 4; ++q)
    for (int j = 0; j < 16; ++j)
      for (int b = 0; b < 4; ++b)
        t.bytes[q][4 * j + b] = static_cast<uint8_t>(b == 3 ? 0 : 3 * (16 * q + j) + b - kFirstRead[q]);
  return t;
}();

// The key's byte at each byte of register r of a block, and the words of
// register r (bit w: the word at byte 2 w) that hold two bytes of a pixel.
struct KeyPlaceIndex {
  alignas(64) uint8_t bytes[3][64];
};
inline constexpr KeyPlaceIndex kKeyPlaceIndex = [] {
  KeyPlaceIndex t{};
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 64; ++i) t.bytes[r][i] = static_cast<uint8_t>((64 * r + i) % 3);
  return t;
}();
constexpr uint32_t PixelWordsOfRegister(int r) {
  uint32_t bits = 0;
  for (int w = 0; w < 32; ++w)
    if (kPixelWords<64>[r] >> 2 * w & 1) bits |= uint32_t{1} << w;
  return bits;
}

struct ByteMasks : BasicLanes512 {
  static constexpr int kBytes = 64;
  static constexpr bool kMaskedTail = true, kPixelLanes = true;
  struct Key {
    T colour, index[4], place[3];
  };
  QELM_AVX512 static T KeyInPlace(uint32_t key, int r) {
    return _mm512_shuffle_epi8(_mm512_set1_epi32(static_cast<int>(key)), Load(kKeyPlaceIndex.bytes[r]));
  }
  QELM_AVX512 static Key KeyOf(uint32_t key) {
    return {_mm512_set1_epi32(static_cast<int>(key)),
            {Load(kPixelLaneIndex.bytes[0]), Load(kPixelLaneIndex.bytes[1]), Load(kPixelLaneIndex.bytes[2]),
             Load(kPixelLaneIndex.bytes[3])},
            {KeyInPlace(key, 0), KeyInPlace(key, 1), KeyInPlace(key, 2)}};
  }
  // True where no pixel word of the block equals the key's bytes there, so
  // that no pixel is keyed.
  QELM_AVX512 static bool NoneKeyed(const Key& k, const T c[3]) {
    return (_mm512_mask_cmpeq_epi16_mask(PixelWordsOfRegister(0), c[0], k.place[0]) |
            _mm512_mask_cmpeq_epi16_mask(PixelWordsOfRegister(1), c[1], k.place[1]) |
            _mm512_mask_cmpeq_epi16_mask(PixelWordsOfRegister(2), c[2], k.place[2])) == 0;
  }
  // Bit p set where pixel p of the block equals the key.
  QELM_AVX512 static uint64_t KeyedPixels(const Key& k, const T c[3]) {
    constexpr __mmask64 kColourBytes = 0x7777777777777777ull;
    const T q0 = _mm512_maskz_permutexvar_epi8(kColourBytes, k.index[0], c[0]);
    const T q1 = _mm512_maskz_permutex2var_epi8(kColourBytes, c[0], k.index[1], c[1]);
    const T q2 = _mm512_maskz_permutex2var_epi8(kColourBytes, c[1], k.index[2], c[2]);
    const T q3 = _mm512_maskz_permutexvar_epi8(kColourBytes, k.index[3], c[2]);
    return uint64_t{_mm512_cmpeq_epi32_mask(q0, k.colour)} | uint64_t{_mm512_cmpeq_epi32_mask(q1, k.colour)} << 16 |
           uint64_t{_mm512_cmpeq_epi32_mask(q2, k.colour)} << 32 | uint64_t{_mm512_cmpeq_epi32_mask(q3, k.colour)} << 48;
  }
  // Pixel bits over the pixels' three bytes: each bit deposited on its
  // pixel's first byte and times 7 (first bytes are three apart, so no
  // carries meet), the pixels that cross into the next word finished there.
  QELM_AVX512 static BlockBits SpreadPixels(uint64_t p) {
    constexpr uint64_t kFirst0 = kFirstBytes<64>[0], kFirst1 = kFirstBytes<64>[1], kFirst2 = kFirstBytes<64>[2];
    return {{_pdep_u64(p, kFirst0) * 7, _pdep_u64(p >> 22, kFirst1) * 7 | (p >> 21 & 1) * 3,
             _pdep_u64(p >> 43, kFirst2) * 7 | (p >> 42 & 1)}};
  }
  QELM_AVX512 static void StoreWhere(uint8_t* p, T v, uint64_t bits) {
    if (bits == ~uint64_t{0}) Store(p, v);
    else if (bits != 0) _mm512_mask_storeu_epi8(p, bits, v);
  }
  QELM_AVX512 static T LoadWhere(const uint8_t* p, uint64_t bits) { return _mm512_maskz_loadu_epi8(bits, p); }
};

}  // namespace qelm::kernels::avx512_lanes

#define QELM_LANES_NS avx512_lanes
#define QELM_LANES_TARGET QELM_AVX512
#include "graphics/kernels/span_key_bytes_lanes.h"

namespace qelm::kernels {

namespace {
const bool kProcessorHasAvx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                 __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi2");
bool avx512_key_spans = kProcessorHasAvx512;
}  // namespace

bool HasAvx512KeySpans() { return avx512_key_spans && HasAvx2Spans(); }
void UseAvx512KeySpans(bool on) { avx512_key_spans = on && kProcessorHasAvx512; }

template <bool kDstKey>
int32_t KeyRunBgrBytesAvx512(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key) {
  return avx512_lanes::KeyRunBgrBytes<kDstKey>(d, s, n, key);
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
bool HasAvx512KeySpans() { return false; }
void UseAvx512KeySpans(bool) {}
template <bool kDstKey>
int32_t KeyRunBgrBytesAvx512(uint8_t*, const uint8_t*, int32_t, uint32_t) { return 0; }
}  // namespace qelm::kernels

#endif

namespace qelm::kernels {
template int32_t KeyRunBgrBytesAvx512<true>(uint8_t*, const uint8_t*, int32_t, uint32_t);
}  // namespace qelm::kernels
