// The whole-run loop of the colour keys between BGR24 pixels, worked on
// bytes where they lie: three registers of W bytes hold W pixels exactly,
// and the drawn bytes are stored as they were loaded, with no pixel
// narrowed back. Written once over ByteMasks, which the includer defines in
// QELM_LANES_NS:
//   T, kBytes (W), Load, Store;
//   StoreWhere(p, v, bits): the bytes of v whose bits are set stored at p,
//     the others left as they are;
//   kMaskedTail, and where it is true LoadWhere(p, bits): the bytes whose
//     bits are set, with no read of the others (zero there), so the last
//     pixels of a run take the same loop;
//   kPixelLanes: false where each byte is compared with the key byte of its
//     place in its pixel (Equal(a, b), bit i set where byte i of a equals
//     byte i of b; Pattern(key, phase), byte i the key's byte (phase + i) %
//     3) and the three matches of each pixel are combined on bit masks
//     (KeyedBytes), a whole block first screened on its pixel words
//     (WordsEqual(a, b), both bits of each 16-bit word set where the words
//     are equal); true where the registers move each pixel into a 32-bit
//     lane to compare it whole (Key, KeyOf(key), KeyedPixels(key, c), one
//     bit a pixel, and SpreadPixels, those bits over the pixels' bytes;
//     NoneKeyed(key, c) the screen on pixel words).
// span_key_bytes.h compiles it for SSE2, span_key_bytes_avx512.cpp for
// AVX-512 (the AVX2 form, span_key_bytes_avx2.cpp, keeps its masks in
// vector registers and has its own loop).
//
// No include guard: each instruction set includes it once.

namespace qelm::kernels::QELM_LANES_NS {

// The key as the compares of M take it: the key bytes in the places of the
// three registers of a block, or M's own form.
template <class M, bool kPixelLanes = M::kPixelLanes>
struct KeyFor {
  typename M::T place[3];
  QELM_LANES_TARGET explicit KeyFor(uint32_t key)
      : place{M::Pattern(key, 0), M::Pattern(key, M::kBytes % 3), M::Pattern(key, 2 * M::kBytes % 3)} {}
};
template <class M>
struct KeyFor<M, true> {
  typename M::Key k;
  QELM_LANES_TARGET explicit KeyFor(uint32_t key) : k(M::KeyOf(key)) {}
};

// The bytes of a block's pixels that equal the key, of those set in valid
// (pixel lanes: of all, the caller keeping to the valid ones).
template <class M>
QELM_LANES_TARGET inline BlockBits KeyedBytesOfBlock(const KeyFor<M>& key, const typename M::T c[3],
                                                     const BlockBits& valid) {
  if constexpr (M::kPixelLanes) {
    const uint64_t pixels = M::KeyedPixels(key.k, c);
    if (pixels == 0) return {{0, 0, 0}};
    return M::SpreadPixels(pixels);
  } else {
    return KeyedBytes<M::kBytes>({{M::Equal(c[0], key.place[0]) & valid.w[0], M::Equal(c[1], key.place[1]) & valid.w[1],
                                   M::Equal(c[2], key.place[2]) & valid.w[2]}});
  }
}

// True where no pixel of a whole block (registers c) can equal the key:
// none of its pixel words equals the key's bytes there.
template <class M>
QELM_LANES_TARGET inline bool NoneKeyed(const KeyFor<M>& key, const typename M::T c[3]) {
  if constexpr (M::kPixelLanes) {
    return M::NoneKeyed(key.k, c);
  } else {
    constexpr int W = M::kBytes;
    const auto words = [&](int r) { return M::WordsEqual(c[r], key.place[r]) & kPixelWords<W>[r]; };
    return (words(0) | words(1) | words(2)) == 0;
  }
}

// Register r of a block: the whole register, or only the bytes set in
// `valid` (a run's tail).
template <bool kWhole, class M = ByteMasks>
QELM_LANES_TARGET inline typename M::T LoadOfBlock(const uint8_t* p, int r, const BlockBits& valid) {
  if constexpr (kWhole) return M::Load(p + M::kBytes * r);
  else return M::LoadWhere(p + M::kBytes * r, valid.w[r]);
}

// A block that may hold keyed pixels, its compared side read again here:
// kept out of the loop, which so holds only the screen and the copy.
template <bool kDstKey, bool kWhole>
[[gnu::noinline]] QELM_LANES_TARGET void KeyBlockExact(uint8_t* d, const uint8_t* s, const KeyFor<ByteMasks>& key,
                                                       const BlockBits& valid) {
  using V = ByteMasks::T;
  constexpr int W = ByteMasks::kBytes;
  const uint8_t* compared = kDstKey ? d : s;
  const V c[3] = {LoadOfBlock<kWhole>(compared, 0, valid), LoadOfBlock<kWhole>(compared, 1, valid),
                  LoadOfBlock<kWhole>(compared, 2, valid)};
  const BlockBits keyed = KeyedBytesOfBlock<ByteMasks>(key, c, valid);
  const auto drawn_of = [&](int r) { return (kDstKey ? keyed.w[r] : ~keyed.w[r]) & valid.w[r]; };
  const uint64_t drawn[3] = {drawn_of(0), drawn_of(1), drawn_of(2)};
  if ((drawn[0] | drawn[1] | drawn[2]) == 0) return;
  if constexpr (kDstKey) {
    ByteMasks::StoreWhere(d, LoadOfBlock<kWhole>(s, 0, valid), drawn[0]);
    ByteMasks::StoreWhere(d + W, LoadOfBlock<kWhole>(s, 1, valid), drawn[1]);
    ByteMasks::StoreWhere(d + 2 * W, LoadOfBlock<kWhole>(s, 2, valid), drawn[2]);
  } else {
    ByteMasks::StoreWhere(d, c[0], drawn[0]);
    ByteMasks::StoreWhere(d + W, c[1], drawn[1]);
    ByteMasks::StoreWhere(d + 2 * W, c[2], drawn[2]);
  }
}

// One block of W pixels (3W bytes), of which the bytes set in `valid` (all
// where the block is whole, else the first bytes of a run's tail) hold
// pixels. A source key draws the pixels that differ from the key, a
// destination key those whose destination equals it.
template <bool kDstKey, bool kWhole>
QELM_LANES_TARGET inline void KeyBlockBytes(uint8_t* d, const uint8_t* s, const KeyFor<ByteMasks>& key,
                                            const BlockBits& valid) {
  using V = ByteMasks::T;
  constexpr int W = ByteMasks::kBytes;
  const uint8_t* compared = kDstKey ? d : s;
  const V c[3] = {LoadOfBlock<kWhole>(compared, 0, valid), LoadOfBlock<kWhole>(compared, 1, valid),
                  LoadOfBlock<kWhole>(compared, 2, valid)};
  if (kWhole && NoneKeyed<ByteMasks>(key, c)) {
    // A source key draws the block as it is, a destination key nothing.
    if (!kDstKey) ByteMasks::Store(d, c[0]), ByteMasks::Store(d + W, c[1]), ByteMasks::Store(d + 2 * W, c[2]);
    return;
  }
  KeyBlockExact<kDstKey, kWhole>(d, s, key, valid);
}

// n BGR24 source pixels keyed onto BGR24 pixels by the three bytes of key
// (0x00RRGGBB); returns the pixels done: every pixel where the registers
// take a run's tail, else whole blocks of W.
template <bool kDstKey>
QELM_LANES_TARGET inline int32_t KeyRunBgrBytes(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key) {
  constexpr int W = ByteMasks::kBytes;
  const KeyFor<ByteMasks> k(key);
  constexpr uint64_t all = WordBits<W>(W);
  constexpr BlockBits whole{{all, all, all}};
  int32_t i = 0;
  for (; i + W <= n; i += W) KeyBlockBytes<kDstKey, true>(d + 3 * i, s + 3 * i, k, whole);
  if constexpr (ByteMasks::kMaskedTail) {
    if (i < n) {
      const int bytes = 3 * (n - i);
      const BlockBits valid{{WordBits<W>(bytes), WordBits<W>(bytes - W), WordBits<W>(bytes - 2 * W)}};
      KeyBlockBytes<kDstKey, false>(d + 3 * i, s + 3 * i, k, valid);
      i = n;
    }
  }
  return i;
}

}  // namespace qelm::kernels::QELM_LANES_NS
