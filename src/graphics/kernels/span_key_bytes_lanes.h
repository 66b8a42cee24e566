// The whole-run loop of the colour keys between BGR24 pixels, worked on
// bytes where they lie: three registers of W bytes hold W pixels exactly,
// and the drawn bytes are stored as they were loaded, with no pixel
// narrowed back. Each byte is compared with the key byte of its place in
// its pixel and the three matches of each pixel are combined on bit masks
// (KeyedBytes), two blocks first screened together on their pixel words,
// in registers, with one test. Written
// once over ByteMasks, which the includer defines in QELM_LANES_NS:
//   T, kBytes (W), Load, Store;
//   StoreWhere(p, v, bits): the bytes of v whose bits are set stored at p,
//     the others left as they are;
//   Equal(a, b): bit i set where byte i of a equals byte i of b;
//   WordsMatch(a, b): all ones in each 16-bit word where the words are
//     equal; And, Or; Any(v): true where some byte of v is set;
//   BytesOf(bits): all ones in the bytes whose bits are set;
//   Pattern(key, phase): byte i the key's byte (phase + i) % 3.
// span_key_bytes.h compiles it for SSE2 (the AVX2 form,
// span_key_bytes_avx2.cpp, keeps its masks in vector registers and has its
// own loop).
//
// No include guard: each instruction set includes it once.

namespace qelm::kernels::QELM_LANES_NS {

// The key bytes in the places of the three registers of a block, and all
// ones on each register's pixel words.
struct KeyFor {
  ByteMasks::T place[3], pixel_words[3];
  QELM_LANES_TARGET explicit KeyFor(uint32_t key)
      : place{ByteMasks::Pattern(key, 0), ByteMasks::Pattern(key, ByteMasks::kBytes % 3),
              ByteMasks::Pattern(key, 2 * ByteMasks::kBytes % 3)},
        pixel_words{ByteMasks::Load(kPixelWordBytes[0]), ByteMasks::Load(kPixelWordBytes[1]),
                    ByteMasks::Load(kPixelWordBytes[2])} {}

 private:
  // All ones on the pixel words of each register, as bytes to load.
  struct WordBytes {
    alignas(ByteMasks::kBytes) uint8_t b[3][ByteMasks::kBytes];
  };
  static constexpr WordBytes kPixelWordTable = [] {
    WordBytes t{};
    for (int r = 0; r < 3; ++r)
      for (int i = 0; i < ByteMasks::kBytes; ++i) t.b[r][i] = kPixelWords<ByteMasks::kBytes>[r] >> i & 1 ? 0xFF : 0;
    return t;
  }();
  static constexpr const uint8_t (&kPixelWordBytes)[3][ByteMasks::kBytes] = kPixelWordTable.b;
};

// The bytes of a block's pixels that equal the key.
QELM_LANES_TARGET inline BlockBits KeyedBytesOfBlock(const KeyFor& key, const ByteMasks::T c[3]) {
  return KeyedBytes<ByteMasks::kBytes>(
      {{ByteMasks::Equal(c[0], key.place[0]), ByteMasks::Equal(c[1], key.place[1]),
        ByteMasks::Equal(c[2], key.place[2])}});
}

// True where no pixel of the kBlocks blocks in registers c (three a block)
// can equal the key: none of their pixel words equals the key's bytes
// there. The words matching at each of the three places of a block are
// gathered over the blocks, kept on the pixel words, and tested once.
template <int kBlocks>
QELM_LANES_TARGET inline bool NoneKeyed(const KeyFor& key, const ByteMasks::T c[3 * kBlocks]) {
  const auto at_place = [&](int r) {
    ByteMasks::T m = ByteMasks::WordsMatch(c[r], key.place[r]);
    for (int b = 1; b < kBlocks; ++b) m = ByteMasks::Or(m, ByteMasks::WordsMatch(c[3 * b + r], key.place[r]));
    return ByteMasks::And(m, key.pixel_words[r]);
  };
  return !ByteMasks::Any(ByteMasks::Or(ByteMasks::Or(at_place(0), at_place(1)), at_place(2)));
}

// The registers of the `blocks` blocks at p.
template <int kBlocks>
QELM_LANES_TARGET inline void LoadBlocks(const uint8_t* p, ByteMasks::T c[3 * kBlocks]) {
  for (int i = 0; i < 3 * kBlocks; ++i) c[i] = ByteMasks::Load(p + ByteMasks::kBytes * i);
}
template <int kBlocks>
QELM_LANES_TARGET inline void StoreBlocks(uint8_t* p, const ByteMasks::T c[3 * kBlocks]) {
  for (int i = 0; i < 3 * kBlocks; ++i) ByteMasks::Store(p + ByteMasks::kBytes * i, c[i]);
}

// A block that may hold keyed pixels, its compared side read again here:
// kept out of the loop, which so holds only the screen and the copy.
template <bool kDstKey>
[[gnu::noinline]] QELM_LANES_TARGET void KeyBlockExact(uint8_t* d, const uint8_t* s, const KeyFor& key) {
  using V = ByteMasks::T;
  constexpr int W = ByteMasks::kBytes;
  constexpr uint64_t all = WordBits<W>(W);
  V c[3];
  LoadBlocks<1>(kDstKey ? d : s, c);
  const BlockBits keyed = KeyedBytesOfBlock(key, c);
  const auto drawn_of = [&](int r) { return (kDstKey ? keyed.w[r] : ~keyed.w[r]) & all; };
  const uint64_t drawn[3] = {drawn_of(0), drawn_of(1), drawn_of(2)};
  if ((drawn[0] | drawn[1] | drawn[2]) == 0) return;
  const auto drawn_bytes = [&](int r) { return kDstKey ? ByteMasks::Load(s + W * r) : c[r]; };
  for (int r = 0; r < 3; ++r) ByteMasks::StoreWhere(d + W * r, drawn_bytes(r), drawn[r]);
}

// kBlocks blocks of W pixels (3W bytes each) one after the other. A source
// key draws the pixels that differ from the key, a destination key those
// whose destination equals it. Where none of them may be keyed, a source
// key copies them as loaded and a destination key leaves them; else each
// block is drawn exactly.
template <bool kDstKey, int kBlocks>
QELM_LANES_TARGET inline void KeyBlocksBytes(uint8_t* d, const uint8_t* s, const KeyFor& key) {
  constexpr int W = ByteMasks::kBytes;
  ByteMasks::T c[3 * kBlocks];
  LoadBlocks<kBlocks>(kDstKey ? d : s, c);
  if (NoneKeyed<kBlocks>(key, c)) {
    if (!kDstKey) StoreBlocks<kBlocks>(d, c);
    return;
  }
  for (int b = 0; b < kBlocks; ++b) KeyBlockExact<kDstKey>(d + 3 * W * b, s + 3 * W * b, key);
}

// The bytes one step of KeyRunBgrBytes reads before it writes: two blocks.
inline constexpr int kKeyRunReach = 6 * ByteMasks::kBytes;

// The whole blocks of n pixels, two a step; returns the pixels done.
template <bool kDstKey>
QELM_LANES_TARGET inline int32_t KeyWholeBlocks(uint8_t* d, const uint8_t* s, int32_t n, const KeyFor& k) {
  constexpr int W = ByteMasks::kBytes;
  int32_t i = 0;
  for (; i + 2 * W <= n; i += 2 * W) KeyBlocksBytes<kDstKey, 2>(d + 3 * i, s + 3 * i, k);
  if (i + W <= n) KeyBlocksBytes<kDstKey, 1>(d + 3 * i, s + 3 * i, k), i += W;
  return i;
}

// n BGR24 source pixels keyed onto BGR24 pixels by the three bytes of key
// (0x00RRGGBB); returns the pixels done, whole blocks of W. The
// destination must not lie ahead of the source by less than kKeyRunReach
// bytes.
template <bool kDstKey>
QELM_LANES_TARGET inline int32_t KeyRunBgrBytes(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key) {
  return KeyWholeBlocks<kDstKey>(d, s, n, KeyFor(key));
}

// Rows of w >= W pixels (row y at d + y dp and s + y sp) whose destination
// and source bytes do not meet, each by whole blocks and a last block
// ending on its last pixel. That block overlaps the one before it, whose
// pixels it draws again with the same bytes: their source has not changed,
// and a drawn pixel is its source's.
template <bool kDstKey>
QELM_LANES_TARGET inline void KeyRectBgrBytes(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int32_t w,
                                              int32_t h, uint32_t key) {
  constexpr int W = ByteMasks::kBytes;
  const KeyFor k(key);
  const ptrdiff_t last = 3 * ptrdiff_t{w - W};
  for (int32_t y = 0; y < h; ++y, d += dp, s += sp)
    if (KeyWholeBlocks<kDstKey>(d, s, w, k) != w) KeyBlocksBytes<kDstKey, 1>(d + last, s + last, k);
}

}  // namespace qelm::kernels::QELM_LANES_NS
