// The whole-run loop of the colour keys between BGR24 pixels, worked on
// bytes where they lie: three registers of W bytes hold W pixels exactly,
// and the drawn bytes are stored as they were loaded, with no pixel
// narrowed back. Each byte is compared with the key byte of its place in
// its pixel and the three matches of each pixel are combined on bit masks
// (KeyedBytes), a whole block first screened on its pixel words. Written
// once over ByteMasks, which the includer defines in QELM_LANES_NS:
//   T, kBytes (W), Load, Store;
//   StoreWhere(p, v, bits): the bytes of v whose bits are set stored at p,
//     the others left as they are;
//   Equal(a, b): bit i set where byte i of a equals byte i of b;
//   WordsEqual(a, b): both bits of each 16-bit word set where the words
//     are equal;
//   Pattern(key, phase): byte i the key's byte (phase + i) % 3.
// span_key_bytes.h compiles it for SSE2 (the AVX2 form,
// span_key_bytes_avx2.cpp, keeps its masks in vector registers and has its
// own loop).
//
// No include guard: each instruction set includes it once.

namespace qelm::kernels::QELM_LANES_NS {

// The key bytes in the places of the three registers of a block.
struct KeyFor {
  ByteMasks::T place[3];
  QELM_LANES_TARGET explicit KeyFor(uint32_t key)
      : place{ByteMasks::Pattern(key, 0), ByteMasks::Pattern(key, ByteMasks::kBytes % 3),
              ByteMasks::Pattern(key, 2 * ByteMasks::kBytes % 3)} {}
};

// The bytes of a block's pixels that equal the key.
QELM_LANES_TARGET inline BlockBits KeyedBytesOfBlock(const KeyFor& key, const ByteMasks::T c[3]) {
  return KeyedBytes<ByteMasks::kBytes>(
      {{ByteMasks::Equal(c[0], key.place[0]), ByteMasks::Equal(c[1], key.place[1]),
        ByteMasks::Equal(c[2], key.place[2])}});
}

// True where no pixel of a block (registers c) can equal the key: none of
// its pixel words equals the key's bytes there.
QELM_LANES_TARGET inline bool NoneKeyed(const KeyFor& key, const ByteMasks::T c[3]) {
  constexpr int W = ByteMasks::kBytes;
  const auto words = [&](int r) { return ByteMasks::WordsEqual(c[r], key.place[r]) & kPixelWords<W>[r]; };
  return (words(0) | words(1) | words(2)) == 0;
}

// The three registers of the block at p.
QELM_LANES_TARGET inline void LoadBlock(const uint8_t* p, ByteMasks::T c[3]) {
  constexpr int W = ByteMasks::kBytes;
  c[0] = ByteMasks::Load(p), c[1] = ByteMasks::Load(p + W), c[2] = ByteMasks::Load(p + 2 * W);
}

// A block that may hold keyed pixels, its compared side read again here:
// kept out of the loop, which so holds only the screen and the copy.
template <bool kDstKey>
[[gnu::noinline]] QELM_LANES_TARGET void KeyBlockExact(uint8_t* d, const uint8_t* s, const KeyFor& key) {
  using V = ByteMasks::T;
  constexpr int W = ByteMasks::kBytes;
  constexpr uint64_t all = WordBits<W>(W);
  V c[3];
  LoadBlock(kDstKey ? d : s, c);
  const BlockBits keyed = KeyedBytesOfBlock(key, c);
  const auto drawn_of = [&](int r) { return (kDstKey ? keyed.w[r] : ~keyed.w[r]) & all; };
  const uint64_t drawn[3] = {drawn_of(0), drawn_of(1), drawn_of(2)};
  if ((drawn[0] | drawn[1] | drawn[2]) == 0) return;
  const auto drawn_bytes = [&](int r) { return kDstKey ? ByteMasks::Load(s + W * r) : c[r]; };
  for (int r = 0; r < 3; ++r) ByteMasks::StoreWhere(d + W * r, drawn_bytes(r), drawn[r]);
}

// One block of W pixels (3W bytes). A source key draws the pixels that
// differ from the key, a destination key those whose destination equals
// it.
template <bool kDstKey>
QELM_LANES_TARGET inline void KeyBlockBytes(uint8_t* d, const uint8_t* s, const KeyFor& key) {
  using V = ByteMasks::T;
  constexpr int W = ByteMasks::kBytes;
  V c[3];
  LoadBlock(kDstKey ? d : s, c);
  if (NoneKeyed(key, c)) {
    // A source key draws the block as it is, a destination key nothing.
    if (!kDstKey) ByteMasks::Store(d, c[0]), ByteMasks::Store(d + W, c[1]), ByteMasks::Store(d + 2 * W, c[2]);
    return;
  }
  KeyBlockExact<kDstKey>(d, s, key);
}

// n BGR24 source pixels keyed onto BGR24 pixels by the three bytes of key
// (0x00RRGGBB); returns the pixels done, whole blocks of W.
template <bool kDstKey>
QELM_LANES_TARGET inline int32_t KeyRunBgrBytes(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key) {
  constexpr int W = ByteMasks::kBytes;
  const KeyFor k(key);
  int32_t i = 0;
  for (; i + W <= n; i += W) KeyBlockBytes<kDstKey>(d + 3 * i, s + 3 * i, k);
  return i;
}

}  // namespace qelm::kernels::QELM_LANES_NS
