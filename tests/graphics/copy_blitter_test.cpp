// The two blitter classes on random pixels: CDxBltMMX against a model of its
// per-pixel rules, CDxBltASM against the same rules with its own weights,
// the operations' slot order, and rows of every width (the SSE2 loops and
// the scalar remainders) also when the first source is the destination.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <typeinfo>
#include <vector>

#include "graphics/blitter_objects.h"
#include "graphics/blitter_sse2.h"
#include "graphics/kernels/span_simd.h"

namespace qelm {
namespace {

// Runs the blitter operations over small images and compares each resulting pixel with a scalar
// integer model. The model splits a pixel into channels with Fields or Widen, mixes them, and
// packs them again with FromFields or Narrow; its `plain` flag selects the arithmetic of
// CDxBltASM. Image supplies bottom-up storage, and kFormats supplies member pointers so that one
// loop can serve all four formats. The vector width is a setting outside the fixture, so the tests
// that change it turn the widest loops back on when they finish.
enum Fmt { k32, k24, k565, k555 };
constexpr int kBytes[4] = {4, 3, 2, 2};

// ---- the model -------------------------------------------------------------

struct Ch {
  int c[4];  // blue, green, red, fourth byte
};
// RGB565 and RGB555 differ just in the width of green, which also moves red up by one bit; the
// helpers below take both facts from here and from RedShift.
int GreenBits(Fmt f) { return f == k565 ? 6 : 5; }
int RedShift(Fmt f) { return f == k565 ? 11 : 10; }
// Repeats the top bits of a field in the low bits of the byte, so that zero stays 0 and a full
// field becomes 255. A five-bit 16 becomes 128 | 4 = 132, and a six-bit 63 becomes 252 | 3 = 255.
int Expand(int c, int bits) { return bits == 5 ? (c << 3 | c >> 2) : (c << 2 | c >> 4); }

// Leaves the fields at their own width. Bit 15 of an RGB555 word is dropped here, which is why
// blended RGB555 results are expected with that bit clear.
Ch Fields(Fmt f, uint32_t p) {
  return {{int(p & 31), int(p >> 5) & ((1 << GreenBits(f)) - 1), int(p >> RedShift(f) & 31), 0}};
}
// Does no masking: a field above its maximum would spill into its neighbour, so callers must pass
// values already in range.
uint32_t FromFields(Fmt f, const Ch& c) {
  return uint32_t(c.c[0]) | uint32_t(c.c[1]) << 5 | uint32_t(c.c[2]) << RedShift(f);
}
// Brings a pixel of any format to eight-bit channels. Only k32 carries a real fourth byte; the
// others report 0.
Ch Widen(Fmt f, uint32_t p) {
  if (f == k32 || f == k24) {
    return {{int(p & 255), int(p >> 8 & 255), int(p >> 16 & 255), f == k32 ? int(p >> 24) : 0}};
  }
  Ch c = Fields(f, p);
  return {{Expand(c.c[0], 5), Expand(c.c[1], GreenBits(f)), Expand(c.c[2], 5), 0}};
}
// Packs by truncation, not rounding. For 16-bit formats this exactly undoes Expand, since the
// repeated low bits are the ones shifted out: 132 >> 3 is 16 again.
uint32_t Narrow(Fmt f, const Ch& c) {
  if (f == k32) return uint32_t(c.c[0]) | uint32_t(c.c[1]) << 8 | uint32_t(c.c[2]) << 16 | uint32_t(c.c[3]) << 24;
  if (f == k24) return uint32_t(c.c[0]) | uint32_t(c.c[1]) << 8 | uint32_t(c.c[2]) << 16;
  return FromFields(f, {{c.c[0] >> 3, c.c[1] >> (8 - GreenBits(f)), c.c[2] >> 3, 0}});
}
int Channels(Fmt f) { return f == k32 ? 4 : 3; }
// The result is 63 for RGB565 green and 31 for the other 16-bit fields; it is meaningless for the
// byte formats.
int FieldMax(Fmt f, int i) { return i == 1 ? (1 << GreenBits(f)) - 1 : 31; }
// Compares colour bits only. The fourth byte of a 32-bit pixel and bit 15 of an RGB555 word may
// differ and the pixel still counts as the key; RGB565 compares all its 16 bits.
bool IsKey(Fmt f, uint32_t p, uint32_t key) {
  uint32_t mask = f == k565 ? 0xFFFF : f == k555 ? 0x7FFF : 0xFFFFFF;
  return ((p ^ key) & mask) == 0;
}
// The two weights add up to 256, so w = 0 returns a and w = 256 returns b exactly; between them
// the result is rounded down. For a = 100, b = 200, w = 64 the sum is 32000, which gives 125.
int Mix256(int a, int b, int w) { return ((256 - w) * a + w * b) >> 8; }
// The same mix in 32nds, for fields that have not been widened; k runs from 0 to 32.
int Mix32(int a, int b, int k) { return ((32 - k) * a + k * b) >> 5; }
Ch ColorCh(uint32_t c) { return {{int(c & 255), int(c >> 8 & 255), int(c >> 16 & 255), int(c >> 24)}}; }

enum class Op { kAlpha, kKeyed, kMask, kMaskColor, kFade };

// The blend operations of either class.
uint32_t BlendModel(bool plain, Fmt f, Op op, uint32_t first, uint32_t second, uint32_t color, uint32_t v) {
  bool sixteen = f == k565 || f == k555;
  bool with_color = op == Op::kMaskColor || op == Op::kFade;
  // On 16-bit formats the plain class mixes the raw fields in 32nds. The remaining cases widen to
  // bytes, mix in 256ths and narrow again, so the two classes can differ in the low bit of a
  // field.
  if (plain && sixteen) {
    Ch a = Fields(f, first), b = with_color ? ColorCh(color) : Fields(f, second);
    for (int i = 0; i < 3; ++i) {
      // The colour has eight-bit channels, so it is cut down to the width of the field it is mixed
      // with; a second pixel is already in fields.
      int bv = with_color ? b.c[i] >> (i == 1 ? 8 - GreenBits(f) : 3) : b.c[i];
      if (op == Op::kFade) {
        // These weights add up to 33, not 32, so the sum can pass the field's maximum: two green
        // values of 63 in RGB565 give 33 * 63 >> 5 = 64, which the clamp brings back to 63.
        int kc = int(v >> 3) + 1, ks = 32 - int(v >> 3);
        a.c[i] = std::min(FieldMax(f, i), (kc * bv + ks * a.c[i]) >> 5);
      } else {
        // The constant blend rounds its level differently from the keyed and mask operations.
        // Level 0 gives a weight of 1 for kAlpha but 0 for the others, and level 128 gives 17
        // against 16; at 255 both reach 32.
        int k = op == Op::kAlpha ? int(v >> 3) + 1 : int(v + 1) >> 3;
        a.c[i] = Mix32(a.c[i], bv, k);
      }
    }
    return FromFields(f, a);
  }
  // The plain weight runs from 1 to 256 and so never leaves the first input out of reach of the
  // second. The other form adds one from level 128 up: 0 stays 0, 127 stays 127, 128 becomes 129
  // and 255 becomes 256, making both ends exact.
  int w = plain ? int(v) + 1 : int(v + (v >> 7));
  Ch a = Widen(f, first), b = with_color ? ColorCh(color) : Widen(f, second);
  // For k32 the fourth byte is blended like a colour channel, using the top byte of `color` when
  // the second input is a colour.
  for (int i = 0; i < Channels(f); ++i) a.c[i] = Mix256(a.c[i], b.c[i], w);
  return Narrow(f, a);
}

// The weights add up to 128, so a grey of value g yields 128 * g. Callers divide that factor out
// later to keep the precision.
int Luma(const Ch& c) { return 38 * c.c[2] + 77 * c.c[1] + 13 * c.c[0]; }
uint32_t DesaturateModel(Fmt f, uint32_t s, uint32_t amount) {
  Ch c = Widen(f, s);
  int l = Luma(c);
  for (int i = 0; i < 3; ++i) {
    // The distance from the channel to the luma, scaled by 128 and by a weight of 1 to 256;
    // dividing by 32768 removes both scales. At amount 255 each colour channel lands on the luma
    // rounded down.
    int num = int(amount + 1) * (l - 128 * c.c[i]);
    // Rounds toward minus infinity, as an arithmetic shift would, where C++ division rounds toward
    // zero. A num of -1 gives -1, not 0, so even amount 0 lowers a channel that lies above the
    // luma by one.
    int q = num >= 0 ? num / 32768 : -((-num + 32767) / 32768);
    c.c[i] += q;
  }
  return Narrow(f, c);
}
uint32_t MonotoneModel(bool plain, Fmt f, uint32_t s, uint32_t tint) {
  Ch c = Widen(f, s), t = ColorCh(tint);
  int l = Luma(c);
  for (int i = 0; i < 3; ++i) {
    // The plain class divides once, at the end, while the other first rounds the luma down to a
    // byte. With red 103, green 100, blue 101 the luma is 12927; a tint channel of 129 then gives
    // 51 here, but 100 * 130 / 256 = 50 with a 32-bit pixel in the other branch.
    if (plain) {
      c.c[i] = (t.c[i] + 1) * l / 32768;
    } else {
      // The tint weight depends on the format: byte formats add one to each value, 16-bit formats
      // only from 128 up. A tint of 100 weighs 101 in the first case and 100 in the second.
      int tw = (f == k32 || f == k24) ? t.c[i] + 1 : t.c[i] + (t.c[i] >> 7);
      c.c[i] = (l / 128) * tw / 256;
    }
  }
  return Narrow(f, c);
}

// ---- buffers ---------------------------------------------------------------

// A rectangle of pixels stored bottom-up like a plane: the first row is the
// last in memory, the pitch negative.
struct Image {
  Fmt f;
  int w, h, stride;
  std::vector<uint8_t> bytes;
  // The three extra bytes keep rows from being contiguous and put them at varying alignments: five
  // 24-bit pixels take a stride of 18. The buffer also ends with eight spare bytes.
  Image(Fmt fmt, int width, int height) : f(fmt), w(width), h(height), stride(width * kBytes[fmt] + 3) {
    bytes.resize(size_t(stride) * size_t(h) + 8);
  }
  uint8_t* Top() { return bytes.data() + size_t(stride) * size_t(h - 1); }
  int Pitch() const { return -stride; }
  // Subtracts the stride because y counts downward from the top row, which is stored last. With
  // three rows, row 0 starts at 2 * stride and row 2 at byte 0.
  uint8_t* At(int x, int y) { return Top() - y * stride + x * kBytes[f]; }
  uint32_t Get(int x, int y) {
    // Must start at zero, since the copy fills only the bytes that the format has; the rest would
    // otherwise be indeterminate and spoil the comparisons.
    uint32_t v = 0;
    std::memcpy(&v, At(x, y), size_t(kBytes[f]));
    return v;
  }
  void Set(int x, int y, uint32_t v) { std::memcpy(At(x, y), &v, size_t(kBytes[f])); }
};

// The vector widths the loops may take: SSE2 alone, AVX2, AVX-512.
constexpr int kWidest[] = {128, 256, 512};
// A width of 128 turns both extensions off, 256 enables AVX2 alone, and 512 enables both. The
// setting outlives the test that made it.
void UseWidest(int widest) {
  kernels::UseAvx2Spans(widest >= 256);
  blt::sse2::UseAvx512BlitterRows(widest >= 512);
}

class BlitterTest : public ::testing::Test {
 protected:
  void Fill(Image& img) {
    for (auto& b : img.bytes) b = uint8_t(rng_());
  }
  uint32_t Level() {
    static const uint32_t kLevels[] = {0, 1, 7, 8, 127, 128, 129, 200, 247, 248, 254, 255};
    // Two draws in three come from the list, which crowds the places where the weights step: 127
    // to 128 for v >> 7, 7 to 8 and 247 to 248 for v >> 3, and both ends of the range.
    return rng_() % 3 ? kLevels[rng_() % 12] : rng_() & 255;
  }
  // The seed is fixed and each test gets its own fixture, so a test sees the same data whichever
  // tests ran before it. Adding a draw changes all the data drawn after it.
  std::mt19937 rng_{99};
};

// The members point at virtual functions of the base class, so calling one through a pointer to a
// CDxBltASM reaches that class's own version. Argument order varies: masks come first with their
// pitch, a blend or tint key comes last, but key_copy takes its key first.
struct FormatSlots {
  Fmt f;
  void (CDxBltMMX::*keyed)(uint32_t, int32_t, int32_t, BltDst, int32_t, BltSrc, int32_t, BltSrc, int32_t, uint32_t);
  void (CDxBltMMX::*mask)(BltSrc, int32_t, int32_t, int32_t, BltDst, int32_t, BltSrc, int32_t, BltSrc, int32_t);
  void (CDxBltMMX::*mask_color)(BltSrc, int32_t, int32_t, int32_t, BltDst, int32_t, BltSrc, int32_t, uint32_t);
  void (CDxBltMMX::*alpha)(uint32_t, int32_t, int32_t, BltDst, int32_t, BltSrc, int32_t, BltSrc, int32_t);
  void (CDxBltMMX::*fade)(uint32_t, int32_t, int32_t, BltDst, int32_t, BltSrc, int32_t, uint32_t);
  void (CDxBltMMX::*key_copy)(uint32_t, int32_t, int32_t, BltDst, int32_t, BltSrc, int32_t);
  void (CDxBltMMX::*desat_key)(uint32_t, int32_t, int32_t, BltDst, int32_t, BltSrc, int32_t, uint32_t);
  void (CDxBltMMX::*desat)(uint32_t, int32_t, int32_t, BltDst, int32_t, BltSrc, int32_t);
  void (CDxBltMMX::*mono_key)(uint32_t, int32_t, int32_t, BltDst, int32_t, BltSrc, int32_t, uint32_t);
  void (CDxBltMMX::*mono)(uint32_t, int32_t, int32_t, BltDst, int32_t, BltSrc, int32_t);
};

// Fills FormatSlots by position, so the order must follow the fields above. Several fields share a
// type, such as desat_key and mono_key, and swapping those would still compile.
#define QELM_SLOTS(F, E)                                                                             \
  FormatSlots {                                                                                      \
    E, &CDxBltMMX::KeyedAlphaBlend##F, &CDxBltMMX::MaskBlend##F, &CDxBltMMX::MaskColorFill##F,       \
        &CDxBltMMX::AlphaBlend##F, &CDxBltMMX::FadeToColor##F, &CDxBltMMX::KeyCopy##F,               \
        &CDxBltMMX::DesaturateKey##F, &CDxBltMMX::Desaturate##F, &CDxBltMMX::MonotoneKey##F,         \
        &CDxBltMMX::Monotone##F                                                                      \
  }
const FormatSlots kFormats[] = {QELM_SLOTS(32, k32), QELM_SLOTS(24, k24), QELM_SLOTS(565, k565),
                                QELM_SLOTS(555, k555)};

// Owns one object of each class.
struct Objects {
  Objects() = default;
  // Copying is disabled because the destructor deletes both pointers; a copy would delete them a
  // second time.
  Objects(const Objects&) = delete;
  Objects& operator=(const Objects&) = delete;
  ~Objects() {
    CDxBltMMX::Delete(mmx);
    CDxBltMMX::Delete(plain);
  }
  CDxBltMMX* mmx = new CDxBltMMX;
  CDxBltMMX* plain = new CDxBltASM;
};

TEST_F(BlitterTest, BlendOperationsFollowEachClassRules) {
  Objects objects;
  const int widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 47, 49, 63, 64, 65, 97};
  // The SSE2 loops alone, then with the AVX2 ones, then with the AVX-512
  // ones where there are.
  for (int widest : kWidest) {
    UseWidest(widest);
    for (const FormatSlots& fs : kFormats) {
      for (bool plain : {false, true}) {
        CDxBltMMX* blt = plain ? objects.plain : objects.mmx;
        for (int w : widths) {
          for (Op op : {Op::kAlpha, Op::kKeyed, Op::kMask, Op::kMaskColor, Op::kFade}) {
            for (bool in_place : {false, true}) {
              const int h = 3;
              Image dst(fs.f, w, h), s1(fs.f, w, h), s2(fs.f, w, h);
              Fill(dst), Fill(s1), Fill(s2);
              std::vector<uint8_t> m(size_t(w) * h);
              for (auto& b : m) b = uint8_t(Level());
              // Taking the key from the second source's first pixel guarantees at least one match,
              // even at width 1.
              uint32_t v = Level(), color = rng_(), key = s2.Get(0, 0);
              // A few more key-coloured pixels, differing outside the compare.
              for (int i = 0; i < 4; ++i) {
                uint32_t extra = fs.f == k32 ? rng_() & 0xFF000000u : fs.f == k555 ? rng_() & 0x8000u : 0;
                s2.Set(int(rng_() % unsigned(w)), int(rng_() % h), key ^ extra);
              }
              Image& first = in_place ? dst : s1;
              // Saved before the call, because in place the first source is overwritten by the
              // result and the model still needs its old pixels.
              Image before = first;
              uint8_t* d = dst.Top();
              // Mask rows laid out top-down with pitch w.
              switch (op) {
                case Op::kAlpha: (blt->*fs.alpha)(v, w, h, d, dst.Pitch(), first.Top(), first.Pitch(), s2.Top(), s2.Pitch()); break;
                case Op::kKeyed:
                  (blt->*fs.keyed)(v, w, h, d, dst.Pitch(), first.Top(), first.Pitch(), s2.Top(), s2.Pitch(), key);
                  break;
                case Op::kMask:
                  (blt->*fs.mask)(m.data(), w, w, h, d, dst.Pitch(), first.Top(), first.Pitch(), s2.Top(), s2.Pitch());
                  break;
                case Op::kMaskColor: (blt->*fs.mask_color)(m.data(), w, w, h, d, dst.Pitch(), first.Top(), first.Pitch(), color); break;
                case Op::kFade: (blt->*fs.fade)(v, w, h, d, dst.Pitch(), first.Top(), first.Pitch(), color); break;
              }
              for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                  uint32_t a = before.Get(x, y), b = s2.Get(x, y), lv = v;
                  // Mask operations take a level per pixel from the mask; the others use v for the
                  // whole image.
                  if (op == Op::kMask || op == Op::kMaskColor) lv = m[size_t(y * w + x)];
                  uint32_t want;
                  if (op == Op::kKeyed && IsKey(fs.f, b, key)) {
                    // A key pixel in the second source passes the first source through as a whole
                    // word, including its fourth byte or bit 15, whereas a blended RGB555 pixel
                    // comes out with bit 15 clear.
                    want = a;
                  } else {
                    Op model = op == Op::kKeyed ? Op::kKeyed : op;
                    want = BlendModel(plain, fs.f, model, a, b, color, lv);
                  }
                  ASSERT_EQ(dst.Get(x, y), want) << "format " << fs.f << " plain " << plain << " op " << int(op)
                                                 << " width " << w << " in place " << in_place << " at " << x << ","
                                                 << y << " level " << lv << " widest " << widest;
                }
              }
            }
          }
        }
      }
    }
  }
  UseWidest(512);
}

// The constant-alpha blends (keyed or not) and the fade of RGB555 at every
// vector width: every pair of field values (first source along a row,
// second down a column, the three fields rotated against each other, bit
// 15 set on every other row) at every level, a row of 37 pixels leaving
// each loop a remainder, in place and not.
TEST_F(BlitterTest, Rgb555ConstantBlendsMeetEveryFieldPairAndLevel) {
  Objects objects;
  constexpr int kW = 37, kN = 32;
  // Green is c itself, blue is 9 ahead and red 21 ahead, each modulo 32. For c = 5 the fields are
  // blue 14, green 5 and red 26, so an exchange of channels would show.
  auto word = [](int c) { return FromFields(k555, {{(c + 9) & 31, c & 31, (c + 21) & 31, 0}}); };
  Image second(k555, kW, kN), source(k555, kW, kN);
  for (int y = 0; y < kN; ++y)
    for (int x = 0; x < kW; ++x) source.Set(x, y, word(x)), second.Set(x, y, word(y) | 0x8000u * uint32_t(y & 1));
  // This makes the whole of row 5 in `second` key-coloured. That row is odd, so its words have bit
  // 15 set while the key does not, and the compare has to ignore the bit.
  const uint32_t key = word(5);
  for (int widest : kWidest) {
    UseWidest(widest);
    for (uint32_t level = 0; level < 256; ++level) {
      // Multiplying by an odd constant gives each level a different 24-bit colour; level 0 gives
      // black.
      const uint32_t color = 0x00FFFFFFu & (level * 0x9E3779B1u);
      for (Op op : {Op::kAlpha, Op::kKeyed, Op::kFade}) {
        for (bool in_place : {false, true}) {
          Image dst = source, first = source;
          Image& from = in_place ? dst : first;
          CDxBltMMX* blt = objects.mmx;
          if (op == Op::kAlpha) {
            blt->AlphaBlend555(level, kW, kN, dst.Top(), dst.Pitch(), from.Top(), from.Pitch(), second.Top(), second.Pitch());
          } else if (op == Op::kKeyed) {
            blt->KeyedAlphaBlend555(level, kW, kN, dst.Top(), dst.Pitch(), from.Top(), from.Pitch(), second.Top(),
                                    second.Pitch(), key);
          } else {
            blt->FadeToColor555(level, kW, kN, dst.Top(), dst.Pitch(), second.Top(), second.Pitch(), color);
          }
          for (int y = 0; y < kN; ++y)
            for (int x = 0; x < kW; ++x) {
              // The fade is called with `second` as its input image, so the model's first value
              // comes from there as well.
              const uint32_t a = op == Op::kFade ? second.Get(x, y) : source.Get(x, y), b = second.Get(x, y);
              const uint32_t want =
                  op == Op::kKeyed && IsKey(k555, b, key) ? a : BlendModel(false, k555, op, a, b, color, level);
              ASSERT_EQ(dst.Get(x, y), want) << "op " << int(op) << " in place " << in_place << " at " << x << "," << y
                                             << " level " << level << " widest " << widest;
            }
        }
      }
    }
  }
  UseWidest(512);
}

// The mask blend of the formats that gcopy calls it for (and RGB565), SSE2
// alone and with AVX2: every pair of channel values (first source along a
// row, second down a column, the three channels rotated against each
// other) at every mask level, once the same across a row and once varying
// within it.
TEST_F(BlitterTest, MaskBlendMeetsEveryChannelPairAndLevel) {
  Objects objects;
  for (Fmt f : {k555, k565, k24}) {
    // One row and one column per channel value: 32 for RGB555, 64 for RGB565 (the size of green)
    // and 256 for 24-bit, so n * n pixels hold every pair.
    const int n = f == k24 ? 256 : 1 << GreenBits(f), mask_pitch = n;
    auto word = [&](int c) {
      if (f == k24) return uint32_t(c | ((c + 85) & 255) << 8 | ((c + 170) & 255) << 16);
      // In RGB565 c runs to 63 while blue and red wrap at 32, so their pairs turn up more than
      // once.
      return FromFields(f, {{(c + 9) & 31, c, (c + 21) & 31, 0}});
    };
    Image first(f, n, n), second(f, n, n), dst(f, n, n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) first.Set(x, y, word(x)), second.Set(x, y, word(y) | (f == k555 ? 0x8000u * (y & 1) : 0));
    std::vector<uint8_t> m(size_t(n) * size_t(n));
    for (int avx2 = 0; avx2 < 2; ++avx2) {
      kernels::UseAvx2Spans(avx2 == 1);
      for (uint32_t level = 0; level < 256; ++level) {
        for (bool varying : {false, true}) {
          // In the varying pass neighbours differ by 37 modulo 256. As 37 is odd, all 256 levels
          // occur before one repeats, if the mask is that long.
          for (int i = 0; i < n * n; ++i) m[size_t(i)] = uint8_t(varying ? level + 37u * uint32_t(i) : level);
          auto blend = f == k555 ? &CDxBltMMX::MaskBlend555 : f == k565 ? &CDxBltMMX::MaskBlend565 : &CDxBltMMX::MaskBlend24;
          (objects.mmx->*blend)(m.data(), mask_pitch, n, n, dst.Top(), dst.Pitch(), first.Top(), first.Pitch(),
                                second.Top(), second.Pitch());
          for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
              const uint32_t lv = m[size_t(y * n + x)];
              ASSERT_EQ(dst.Get(x, y), BlendModel(false, f, Op::kMask, first.Get(x, y), second.Get(x, y), 0, lv))
                  << "format " << f << " at " << x << "," << y << " level " << lv << " avx2 " << avx2;
            }
        }
      }
    }
  }
  kernels::UseAvx2Spans(true);
}

TEST_F(BlitterTest, KeyCopyDesaturateAndMonotone) {
  Objects objects;
  for (const FormatSlots& fs : kFormats) {
    for (bool plain : {false, true}) {
      CDxBltMMX* blt = plain ? objects.plain : objects.mmx;
      for (int w : {1, 3, 8, 13}) {
        const int h = 2;
        Image src(fs.f, w, h), dst(fs.f, w, h);
        Fill(src), Fill(dst);
        uint32_t key = src.Get(0, 0);
        // The two rows keep this pixel apart from the one at 0,0 even at width 1.
        if (fs.f == k555) src.Set(w - 1, h - 1, key ^ 0x8000u);  // still key-coloured
        uint32_t amount = Level(), tint = rng_() & 0xFFFFFF;
        for (int which = 0; which < 5; ++which) {
          // Each operation starts from a fresh copy of the destination, so pixels that the key
          // protects can be compared with their old values.
          Image out = dst;
          switch (which) {
            case 0: (blt->*fs.key_copy)(key, w, h, out.Top(), out.Pitch(), src.Top(), src.Pitch()); break;
            case 1: (blt->*fs.desat)(amount, w, h, out.Top(), out.Pitch(), src.Top(), src.Pitch()); break;
            case 2: (blt->*fs.desat_key)(amount, w, h, out.Top(), out.Pitch(), src.Top(), src.Pitch(), key); break;
            case 3: (blt->*fs.mono)(tint, w, h, out.Top(), out.Pitch(), src.Top(), src.Pitch()); break;
            default: (blt->*fs.mono_key)(tint, w, h, out.Top(), out.Pitch(), src.Top(), src.Pitch(), key); break;
          }
          for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
              uint32_t s = src.Get(x, y), d = dst.Get(x, y), want;
              bool keyed = IsKey(fs.f, s, key);
              switch (which) {
                case 0:
                  // RGB555 pixels that are copied lose bit 15 in both classes. Where the key keeps
                  // the destination, CDxBltMMX clears that bit too, turning 0x8421 into 0x0421,
                  // while CDxBltASM leaves the word as it was.
                  if (!keyed) want = fs.f == k555 ? s & 0x7FFF : s;
                  else want = fs.f == k555 && !plain ? d & 0x7FFF : d;
                  break;
                case 1: want = DesaturateModel(fs.f, s, amount); break;
                case 2: want = keyed ? d : DesaturateModel(fs.f, s, amount); break;
                case 3: want = MonotoneModel(plain, fs.f, s, tint); break;
                default: want = keyed ? d : MonotoneModel(plain, fs.f, s, tint); break;
              }
              ASSERT_EQ(out.Get(x, y), want) << "format " << fs.f << " plain " << plain << " op " << which
                                             << " at " << x << "," << y;
            }
          }
        }
      }
    }
  }
}

TEST_F(BlitterTest, ConversionsAreTheSameInBothClasses) {
  Objects objects;
  using ConvertFn = void (CDxBltMMX::*)(int32_t, int32_t, BltDst, int32_t, BltSrc, int32_t);
  // The first index is the source format and the second the destination, both in the sequence of
  // `order` below; the two must be changed together.
  const ConvertFn converts[4][4] = {
      {&CDxBltMMX::Convert555To555, &CDxBltMMX::Convert555To565, &CDxBltMMX::Convert555To24, &CDxBltMMX::Convert555To32},
      {&CDxBltMMX::Convert565To555, &CDxBltMMX::Convert565To565, &CDxBltMMX::Convert565To24, &CDxBltMMX::Convert565To32},
      {&CDxBltMMX::Convert24To555, &CDxBltMMX::Convert24To565, &CDxBltMMX::Convert24To24, &CDxBltMMX::Convert24To32},
      {&CDxBltMMX::Convert32To555, &CDxBltMMX::Convert32To565, &CDxBltMMX::Convert32To24, &CDxBltMMX::Convert32To32}};
  const Fmt order[4] = {k555, k565, k24, k32};
  for (int si = 0; si < 4; ++si) {
    for (int di = 0; di < 4; ++di) {
      Fmt sf = order[si], df = order[di];
      Image src(sf, 9, 2);
      Fill(src);
      for (bool plain : {false, true}) {
        Image dst(df, 9, 2);
        Fill(dst);
        ((plain ? objects.plain : objects.mmx)->*converts[si][di])(9, 2, dst.Top(), dst.Pitch(), src.Top(), src.Pitch());
        for (int y = 0; y < 2; ++y) {
          for (int x = 0; x < 9; ++x) {
            uint32_t s = src.Get(x, y), want;
            if (sf == df) {
              // A conversion to the same format is a raw copy, bit 15 and the fourth byte
              // included.
              want = s;
            } else if (sf == k555 && df == k565) {
              uint32_t g = s >> 5 & 31;
              // Green grows to six bits by repeating its top bit, so 16 becomes 33 and 31 becomes
              // 63; bit 15 is dropped.
              want = (s >> 10 & 31) << 11 | (g << 1 | g >> 4) << 5 | (s & 31);
            } else if (sf == k565 && df == k555) {
              // Green loses its lowest bit: the shift by 6 skips it.
              want = (s >> 11 & 31) << 10 | (s >> 6 & 31) << 5 | (s & 31);
            } else {
              Ch c = Widen(sf, s);
              // A source without a fourth byte gets 255 there; 32-bit to 32-bit was handled above
              // and keeps its own.
              if (df == k32) c.c[3] = 255;
              want = Narrow(df, c);
            }
            ASSERT_EQ(dst.Get(x, y), want) << si << "->" << di << " plain " << plain << " at " << x;
          }
        }
      }
    }
  }
}

TEST_F(BlitterTest, EdgeValuesOfTheMmxClass) {
  Objects objects;
  Image black(k32, 1, 1), white(k32, 1, 1), out(k32, 1, 1);
  black.Set(0, 0, 0);
  white.Set(0, 0, 0xFFFFFFFF);
  objects.mmx->AlphaBlend32(128, 1, 1, out.Top(), out.Pitch(), black.Top(), black.Pitch(), white.Top(), white.Pitch());
  EXPECT_EQ(out.Get(0, 0), 0x80808080u);  // weight 129: floor(129 x 255 / 256)
  objects.mmx->AlphaBlend32(255, 1, 1, out.Top(), out.Pitch(), black.Top(), black.Pitch(), white.Top(), white.Pitch());
  EXPECT_EQ(out.Get(0, 0), 0xFFFFFFFFu);
  objects.mmx->AlphaBlend32(0, 1, 1, out.Top(), out.Pitch(), black.Top(), black.Pitch(), white.Top(), white.Pitch());
  EXPECT_EQ(out.Get(0, 0), 0u);
  // The plain class never reaches the first input exactly at alpha 0.
  objects.plain->AlphaBlend32(0, 1, 1, out.Top(), out.Pitch(), black.Top(), black.Pitch(), white.Top(), white.Pitch());
  EXPECT_EQ(out.Get(0, 0), 0u);
  // The inputs are swapped because black first hides the weight of 1: 255 >> 8 is 0. With white
  // first, 255 * 255 >> 8 is 254, so the weight shows.
  objects.plain->AlphaBlend32(0, 1, 1, out.Top(), out.Pitch(), white.Top(), white.Pitch(), black.Top(), black.Pitch());
  EXPECT_EQ(out.Get(0, 0), 0xFEFEFEFEu);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__))
// The Itanium C++ ABI encodes a pointer to a virtual member function as one
// plus its byte offset in the virtual table.
template <class Fn>
long SlotOf(Fn fn) {
  long raw;
  static_assert(sizeof(fn) >= sizeof raw);
  std::memcpy(&raw, &fn, sizeof raw);
  // Undoes the encoding: with 8-byte pointers a raw value of 33 is byte offset 32, slot 4.
  return (raw - 1) / long(sizeof(void*));
}

// Slots follow the declaration order of the virtual functions, so inserting or moving one shifts
// those after it. The sampled values fit five blends per format from 0, key copies from 20, and
// conversions at 24 + 4 * source + destination; desaturation starts at 40 and monotone at 48.
TEST(BlitterSlots, OperationsSitInTheirSlots) {
  EXPECT_EQ(SlotOf(&CDxBltMMX::KeyedAlphaBlend32), 0);
  EXPECT_EQ(SlotOf(&CDxBltMMX::FadeToColor32), 4);
  EXPECT_EQ(SlotOf(&CDxBltMMX::AlphaBlend24), 8);
  EXPECT_EQ(SlotOf(&CDxBltMMX::KeyedAlphaBlend565), 10);
  EXPECT_EQ(SlotOf(&CDxBltMMX::KeyedAlphaBlend555), 15);
  EXPECT_EQ(SlotOf(&CDxBltMMX::AlphaBlend555), 18);
  EXPECT_EQ(SlotOf(&CDxBltMMX::KeyCopy32), 20);
  EXPECT_EQ(SlotOf(&CDxBltMMX::KeyCopy555), 23);
  EXPECT_EQ(SlotOf(&CDxBltMMX::Convert555To555), 24);
  EXPECT_EQ(SlotOf(&CDxBltMMX::Convert565To565), 29);
  EXPECT_EQ(SlotOf(&CDxBltMMX::Convert24To32), 35);
  EXPECT_EQ(SlotOf(&CDxBltMMX::Convert32To32), 39);
  EXPECT_EQ(SlotOf(&CDxBltMMX::DesaturateKey32), 40);
  EXPECT_EQ(SlotOf(&CDxBltMMX::Desaturate555), 47);
  EXPECT_EQ(SlotOf(&CDxBltMMX::MonotoneKey32), 48);
  EXPECT_EQ(SlotOf(&CDxBltMMX::Monotone555), 55);
  // A derived class keeps the slots of its base, so calls through a CDxBltMMX pointer land on the
  // matching operation.
  EXPECT_EQ(SlotOf(&CDxBltASM::Monotone555), 55);
}
#endif

TEST(BlitterHolderTest, ChooseAndFree) {
  ChooseBlitter();
  ASSERT_NE(BlitterHolder.blitter, nullptr);
#if defined(__x86_64__)
  EXPECT_EQ(typeid(*BlitterHolder.blitter), typeid(CDxBltMMX));  // every x86-64 processor has MMX
#endif
  FreeBlitter();
  EXPECT_EQ(BlitterHolder.blitter, nullptr);
  EXPECT_EQ(ActiveBlitter(), nullptr);
  // Puts a blitter back in the holder, so that later tests in the same process do not find it
  // empty.
  ChooseBlitter();
}

}  // namespace
}  // namespace qelm
