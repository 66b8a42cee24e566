// The blitter operations pixel by pixel, for both classes: the weights and
// the 16-bit arithmetic come from the class's policy (MmxWeights or
// AsmWeights). The MMX class runs its hot operations through the SSE2 loops
// of blitter_sse2.h, which give the same results as these.
#pragma once

#include <algorithm>
#include <cstring>

#include "graphics/blitter_formats.h"
#include "graphics/blitter_objects.h"

namespace qelm::blt {

// Policy for GenericOps. With kAsm false, levels become weights through MmxWeight and mixing
// happens on 8-bit channels in all formats. With kAsm true the weight is level + 1, and 16-bit
// pixels are mixed on their raw fields instead. The flag is a compile-time constant, so the choice
// costs nothing per pixel.
struct MmxWeights {
  static constexpr bool kAsm = false;
};
struct AsmWeights {
  static constexpr bool kAsm = true;
};

// Which weight rule a blend applies to its level in the 16-bit formats of
// the plain-integer class.
enum class Weigh { kAlpha, kKeyedOrMask };

// Stretches a level of 0..255 to a weight of 0..256, so that both ends are exact: 0 stays 0, 127
// stays 127, 128 becomes 129 and 255 becomes 256. Without the added top bit, level 255 would still
// leave 1/256 of the first operand in the mix.
inline int MmxWeight(uint32_t v) { return int(v + (v >> 7)); }

// Holds no state. The ...Pixel functions turn loaded pixel values into a new value, and the
// rectangle operations load, call one of them and store, all through Rows. A derived struct
// replaces an operation by declaring a static function of the same name, which hides the one here.
template <class P, Format F>
struct GenericOps {
  using X = Fmt<F>;
  static constexpr int B = X::kBytes;
  // True when mixing works on the raw 5- or 6-bit fields with weights out of 32. Otherwise
  // channels are widened to 8 bits, mixed with weights out of 256 and narrowed again. The two
  // paths round differently, so they are not interchangeable.
  static constexpr bool kFields = P::kAsm && X::kSixteen;

  // mix(first, second) by level v.
  static uint32_t BlendPixel(uint32_t first, uint32_t second, uint32_t v, Weigh weigh) {
    if constexpr (kFields) {
      // The rules differ at the low end. kAlpha gives 1..32, so level 0 still mixes in 1/32 of the
      // second pixel; kKeyedOrMask gives 0..32, so levels 0 to 6 leave the first pixel alone.
      // Level 128 gives 17 under the first rule and 16 under the second; 255 gives 32 under both.
      int k = weigh == Weigh::kAlpha ? int(v >> 3) + 1 : int(v + 1) >> 3;
      Channels a = X::Fields(first), b = X::Fields(second);
      for (int i = 0; i < 3; ++i) a.c[i] = Mix32(a.c[i], b.c[i], k);
      return X::FromFields(a);
    } else {
      // The plain-integer weight runs from 1 to 256, so here level 0 still takes 1/256 of the
      // second pixel, while MmxWeight gives 0 for it. The weigh argument has no effect on this
      // path.
      int w = P::kAsm ? int(v) + 1 : MmxWeight(v);
      Channels a = X::Widen(first), b = X::Widen(second);
      for (int i = 0; i < X::kChannels; ++i) a.c[i] = Mix256(a.c[i], b.c[i], w);
      return X::Narrow(a);
    }
  }

  // mix(source, colour) by level v: the fade (weigh kAlpha) or the mask
  // colour fill (kKeyedOrMask).
  static uint32_t ColorPixel(uint32_t src, uint32_t color, uint32_t v, Weigh weigh) {
    Channels c = ColorChannels(color);
    if constexpr (kFields) {
      Channels s = X::Fields(src);
      for (int i = 0; i < 3; ++i) {
        // The colour arrives with 8-bit channels and is cut down to the width of field i, so that
        // it mixes on the same scale as the source field.
        int cf = X::FieldOf(c.c[i], i);
        if (weigh == Weigh::kAlpha) {
          // These two weights add up to 33, not 32, so the sum can pass the top of the field. With
          // source and colour both 63 in a 6-bit field, (33 * 63) >> 5 is 64, and the min brings
          // it back to 63. For 5-bit fields (33 * 31) >> 5 is 31, which still fits.
          int kc = int(v >> 3) + 1, ks = 32 - int(v >> 3);
          s.c[i] = std::min(X::kMax[i], (kc * cf + ks * s.c[i]) >> 5);
        } else {
          // The mask rule has weights that add up to 32, so mask 0 keeps the source field, mask
          // 255 gives the colour's field, and no clamp is needed.
          s.c[i] = Mix32(s.c[i], cf, int(v + 1) >> 3);
        }
      }
      return X::FromFields(s);
    } else {
      int w = P::kAsm ? int(v) + 1 : MmxWeight(v);
      Channels s = X::Widen(src);
      for (int i = 0; i < X::kChannels; ++i) s.c[i] = Mix256(s.c[i], c.c[i], w);
      return X::Narrow(s);
    }
  }

  // The factors add up to 128, so the result is the grey level times 128: a grey pixel of 100
  // gives 12800. The largest value is 128 * 255 = 32640. Callers must take the factor 128 out
  // again.
  static int Luma(const Channels& ch) { return 38 * ch.c[2] + 77 * ch.c[1] + 13 * ch.c[0]; }

  static uint32_t DesaturatePixel(uint32_t src, uint32_t amount) {
    Channels ch = X::Widen(src);
    int l = Luma(ch), k = int(amount) + 1;
    // Moves each channel towards the grey level by k/256; the shift by 15 removes both that 256
    // and Luma's 128. For channels 0, 0, 255 the luma is 9690, and amount 255 turns all three into
    // 75. The shift rounds down, also for negative differences, so at amount 0 a channel brighter
    // than the grey level drops by one: 255 becomes 254 here. A fourth channel is not touched.
    for (int i = 0; i < 3; ++i) ch.c[i] += (k * (l - 128 * ch.c[i])) >> 15;
    return X::Narrow(ch);
  }

  static uint32_t MonotonePixel(uint32_t src, uint32_t tint) {
    Channels ch = X::Widen(src);
    Channels t = ColorChannels(tint);
    int l = Luma(ch);
    for (int i = 0; i < 3; ++i) {
      if constexpr (P::kAsm) {
        // Keeps the fraction of the luma until the single final shift, while the other branch
        // drops it first. With a luma of 12927 and a tint channel of 254 this gives 100, the other
        // branch 99.
        ch.c[i] = ((t.c[i] + 1) * l) >> 15;
      } else {
        // In the 16-bit formats a tint channel of 0 gives weight 0 and so black; in the others it
        // gives weight 1. A tint of 255 gives 256 in both cases, which passes the grey level on
        // unchanged.
        int tw = X::kSixteen ? t.c[i] + (t.c[i] >> 7) : t.c[i] + 1;
        ch.c[i] = ((l >> 7) * tw) >> 8;
      }
    }
    return X::Narrow(ch);
  }

  // Walks the rectangle: fn(destination pixel, source pixel offset in row).
  template <class Fn>
  static void Rows(int32_t width, int32_t height, BltDst dst, int32_t dst_pitch, Fn fn) {
    // Goes top to bottom and left to right, handing fn the row and column so it can address its
    // own sources. The pitch is signed, so a negative one walks a bottom-up surface. A width or
    // height of zero or less does nothing.
    for (int32_t y = 0; y < height; ++y, dst += dst_pitch) {
      for (int32_t x = 0; x < width; ++x) fn(dst + x * B, y, x);
    }
  }

  // The key is tested on the second source. Where it matches, the first source's pixel is stored
  // as loaded, without passing through the mix and its rounding.
  static void KeyedAlphaBlend(uint32_t alpha, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s1,
                              int32_t p1, BltSrc s2, int32_t p2, uint32_t key) {
    Rows(w, h, d, dp, [&](uint8_t* out, int32_t y, int32_t x) {
      uint32_t a = X::Load(s1 + y * p1 + x * B), b = X::Load(s2 + y * p2 + x * B);
      X::Store(out, X::IsKey(b, key) ? a : BlendPixel(a, b, alpha, Weigh::kKeyedOrMask));
    });
  }

  // The mask holds one byte per pixel whatever the format, so it is indexed by x alone and not by
  // x * B. Higher values show more of the second source.
  static void MaskBlend(BltSrc m, int32_t mp, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s1,
                        int32_t p1, BltSrc s2, int32_t p2) {
    Rows(w, h, d, dp, [&](uint8_t* out, int32_t y, int32_t x) {
      uint32_t a = X::Load(s1 + y * p1 + x * B), b = X::Load(s2 + y * p2 + x * B);
      X::Store(out, BlendPixel(a, b, m[y * mp + x], Weigh::kKeyedOrMask));
    });
  }

  static void MaskColorFill(BltSrc m, int32_t mp, int32_t w, int32_t h, BltDst d, int32_t dp,
                            BltSrc s, int32_t sp, uint32_t color) {
    Rows(w, h, d, dp, [&](uint8_t* out, int32_t y, int32_t x) {
      X::Store(out, ColorPixel(X::Load(s + y * sp + x * B), color, m[y * mp + x], Weigh::kKeyedOrMask));
    });
  }

  // One level serves the whole rectangle. It uses the kAlpha rule, so in the plain-integer 16-bit
  // formats it does not match a MaskBlend whose mask is filled with the same level.
  static void AlphaBlend(uint32_t alpha, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s1,
                         int32_t p1, BltSrc s2, int32_t p2) {
    Rows(w, h, d, dp, [&](uint8_t* out, int32_t y, int32_t x) {
      uint32_t a = X::Load(s1 + y * p1 + x * B), b = X::Load(s2 + y * p2 + x * B);
      X::Store(out, BlendPixel(a, b, alpha, Weigh::kAlpha));
    });
  }

  static void FadeToColor(uint32_t alpha, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s,
                          int32_t sp, uint32_t color) {
    Rows(w, h, d, dp, [&](uint8_t* out, int32_t y, int32_t x) {
      X::Store(out, ColorPixel(X::Load(s + y * sp + x * B), color, alpha, Weigh::kAlpha));
    });
  }

  // Pixels equal to the key are skipped, so the destination shows through there.
  static void KeyCopy(uint32_t key, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s, int32_t sp) {
    constexpr bool k555 = F == kRgb555;
    Rows(w, h, d, dp, [&](uint8_t* out, int32_t y, int32_t x) {
      uint32_t v = X::Load(s + y * sp + x * B);
      if (!X::IsKey(v, key)) {
        // Bit 15 carries no colour in 555, so it is cleared in copied pixels: 0xFFFF is stored as
        // 0x7FFF. The key test comes first and sees the pixel as loaded.
        X::Store(out, k555 ? v & 0x7FFFu : v);
      } else if (k555 && !P::kAsm) {
        // Under MmxWeights a skipped 555 pixel is written as well: the destination keeps its
        // colour but loses bit 15. The plain-integer class leaves it alone.
        X::Store(out, X::Load(out) & 0x7FFFu);
      }
    });
  }

  static void Desaturate(uint32_t amount, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s,
                         int32_t sp) {
    Rows(w, h, d, dp, [&](uint8_t* out, int32_t y, int32_t x) {
      X::Store(out, DesaturatePixel(X::Load(s + y * sp + x * B), amount));
    });
  }
  // Keyed pixels are not written at all, so the destination keeps its old content, including bit
  // 15 in 555, unlike in KeyCopy.
  static void DesaturateKey(uint32_t amount, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s,
                            int32_t sp, uint32_t key) {
    Rows(w, h, d, dp, [&](uint8_t* out, int32_t y, int32_t x) {
      uint32_t v = X::Load(s + y * sp + x * B);
      if (!X::IsKey(v, key)) X::Store(out, DesaturatePixel(v, amount));
    });
  }
  static void Monotone(uint32_t tint, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s, int32_t sp) {
    Rows(w, h, d, dp, [&](uint8_t* out, int32_t y, int32_t x) {
      X::Store(out, MonotonePixel(X::Load(s + y * sp + x * B), tint));
    });
  }
  static void MonotoneKey(uint32_t tint, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s,
                          int32_t sp, uint32_t key) {
    Rows(w, h, d, dp, [&](uint8_t* out, int32_t y, int32_t x) {
      uint32_t v = X::Load(s + y * sp + x * B);
      if (!X::IsKey(v, key)) X::Store(out, MonotonePixel(v, tint));
    });
  }
};

// Conversion from format S to format D (the same in both classes).
template <Format S, Format D>
void Convert(int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s, int32_t sp) {
  using XS = Fmt<S>;
  using XD = Fmt<D>;
  // Rows are handled from the top with nothing buffered. Converting in place to a wider format
  // would overwrite source pixels before they are read: writing one 32-bit pixel covers two 16-bit
  // ones.
  for (int32_t y = 0; y < h; ++y, d += dp, s += sp) {
    if constexpr (S == D) {
      // Equal formats copy the bytes as they are, so the fourth byte of a 32-bit pixel keeps its
      // value instead of becoming 255. The width must not be negative, as size_t would turn it
      // into a huge count.
      std::memmove(d, s, size_t(w) * XS::kBytes);
    } else {
      for (int32_t x = 0; x < w; ++x) {
        Channels ch = XS::Widen(XS::Load(s + x * XS::kBytes));
        // The fourth byte is set to 255 whatever the source held, since the 16- and 24-bit formats
        // have no such channel to take it from.
        if constexpr (D == kBgrx32) ch.c[3] = 255;
        XD::Store(d + x * XD::kBytes, XD::Narrow(ch));
      }
    }
  }
}

// Format tokens of the operation names.
inline constexpr Format kFormat32 = kBgrx32, kFormat24 = kBgr24, kFormat565 = kRgb565,
                        kFormat555 = kRgb555;

}  // namespace qelm::blt

// Defines the 56 operations of class C through Ops<format>'s static functions.
#define QELM_DEFINE_BLEND_OPS(C, Ops, F)                                                           \
  void C::KeyedAlphaBlend##F(uint32_t a, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s1,    \
                             int32_t p1, BltSrc s2, int32_t p2, uint32_t key) {                    \
    Ops<blt::kFormat##F>::KeyedAlphaBlend(a, w, h, d, dp, s1, p1, s2, p2, key);                    \
  }                                                                                                \
  void C::MaskBlend##F(BltSrc m, int32_t mp, int32_t w, int32_t h, BltDst d, int32_t dp,           \
                       BltSrc s1, int32_t p1, BltSrc s2, int32_t p2) {                             \
    Ops<blt::kFormat##F>::MaskBlend(m, mp, w, h, d, dp, s1, p1, s2, p2);                           \
  }                                                                                                \
  void C::MaskColorFill##F(BltSrc m, int32_t mp, int32_t w, int32_t h, BltDst d, int32_t dp,       \
                           BltSrc s, int32_t sp, uint32_t color) {                                 \
    Ops<blt::kFormat##F>::MaskColorFill(m, mp, w, h, d, dp, s, sp, color);                         \
  }                                                                                                \
  void C::AlphaBlend##F(uint32_t a, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s1,         \
                        int32_t p1, BltSrc s2, int32_t p2) {                                       \
    Ops<blt::kFormat##F>::AlphaBlend(a, w, h, d, dp, s1, p1, s2, p2);                              \
  }                                                                                                \
  void C::FadeToColor##F(uint32_t a, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s,         \
                         int32_t sp, uint32_t color) {                                             \
    Ops<blt::kFormat##F>::FadeToColor(a, w, h, d, dp, s, sp, color);                               \
  }                                                                                                \
  void C::KeyCopy##F(uint32_t key, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s,           \
                     int32_t sp) {                                                                 \
    Ops<blt::kFormat##F>::KeyCopy(key, w, h, d, dp, s, sp);                                        \
  }                                                                                                \
  void C::DesaturateKey##F(uint32_t n, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s,       \
                           int32_t sp, uint32_t key) {                                             \
    Ops<blt::kFormat##F>::DesaturateKey(n, w, h, d, dp, s, sp, key);                               \
  }                                                                                                \
  void C::Desaturate##F(uint32_t n, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s,          \
                        int32_t sp) {                                                              \
    Ops<blt::kFormat##F>::Desaturate(n, w, h, d, dp, s, sp);                                       \
  }                                                                                                \
  void C::MonotoneKey##F(uint32_t t, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s,         \
                         int32_t sp, uint32_t key) {                                               \
    Ops<blt::kFormat##F>::MonotoneKey(t, w, h, d, dp, s, sp, key);                                 \
  }                                                                                                \
  void C::Monotone##F(uint32_t t, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s,            \
                      int32_t sp) {                                                                \
    Ops<blt::kFormat##F>::Monotone(t, w, h, d, dp, s, sp);                                         \
  }

// S and D are pasted into both the method name and the format constants, so the tokens 555 and 565
// define Convert555To565 from kFormat555 and kFormat565. Ops is not involved, which is why both
// classes share the conversions.
#define QELM_DEFINE_CONVERT(C, S, D)                                                               \
  void C::Convert##S##To##D(int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s, int32_t sp) {    \
    blt::Convert<blt::kFormat##S, blt::kFormat##D>(w, h, d, dp, s, sp);                            \
  }
#define QELM_DEFINE_CONVERTS_FROM(C, S)                                                            \
  QELM_DEFINE_CONVERT(C, S, 555)                                                                   \
  QELM_DEFINE_CONVERT(C, S, 565) QELM_DEFINE_CONVERT(C, S, 24) QELM_DEFINE_CONVERT(C, S, 32)

// Expand once per class, inside namespace qelm so that blt:: resolves, with C declaring all the
// methods. It yields ten operations in four formats plus sixteen conversions.
#define QELM_DEFINE_BLITTER_METHODS(C, Ops)                                                        \
  QELM_DEFINE_BLEND_OPS(C, Ops, 32)                                                                \
  QELM_DEFINE_BLEND_OPS(C, Ops, 24)                                                                \
  QELM_DEFINE_BLEND_OPS(C, Ops, 565)                                                               \
  QELM_DEFINE_BLEND_OPS(C, Ops, 555)                                                               \
  QELM_DEFINE_CONVERTS_FROM(C, 555)                                                                \
  QELM_DEFINE_CONVERTS_FROM(C, 565)                                                                \
  QELM_DEFINE_CONVERTS_FROM(C, 24)                                                                 \
  QELM_DEFINE_CONVERTS_FROM(C, 32)
