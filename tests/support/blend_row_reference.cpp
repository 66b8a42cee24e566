/*
 * Works out what one destination pixel becomes under a blend row, using plain integer arithmetic.
 * RefResolve turns a blend mode into a row, a mask flag and a table, and rewrites the mode in its
 * argument. RefRowResult takes a row with raw pixels, decodes them to three channels, combines
 * these through RefMul and encodes the result in the destination's format. Bytes outside the
 * colour part are normally carried over from the destination. When both pixels are bare palette
 * indices and no colour mapping is set, many rows blend the index numbers themselves.
 */
#include "support/blend_row_reference.h"

#include <algorithm>

#include "graphics/color.h"
#include "graphics/lookup_tables.h"

namespace qelm::test {

namespace {

// Colours as three channels: c[0] blue, c[1] green, c[2] red.
struct Rgb {
  uint32_t c[3];
};

Rgb Unpack(uint32_t v) { return Rgb{{v & 255, v >> 8 & 255, v >> 16 & 255}}; }
uint32_t Pack(const Rgb& x) { return x.c[0] | x.c[1] << 8 | x.c[2] << 16; }
// Rounds down: 16 becomes 131, and the shift by 3 in To555 brings it back to 16.
uint32_t Expand5(uint32_t c) { return c * 255 / 31; }
Rgb From555(uint32_t w) { return Rgb{{Expand5(w & 31), Expand5(w >> 5 & 31), Expand5(w >> 10 & 31)}}; }
uint32_t To555(const Rgb& x) { return (x.c[2] >> 3) << 10 | (x.c[1] >> 3) << 5 | (x.c[0] >> 3); }
uint32_t Index(const Rgb& x) { return InverseColorMap[To555(x)]; }
uint32_t Byte(uint32_t v, int i) { return v >> (8 * i) & 255; }

// w is the share of x, and y gets the rest of 255. The products are rounded separately, so w = 128
// with both channels 1 gives 1 + 1 = 2. A product never exceeds its weight, which keeps the sum
// within 255.
Rgb Mix(uint32_t w, const Rgb& x, const Rgb& y) {
  Rgb r;
  for (int i = 0; i < 3; ++i) r.c[i] = RefMul(w, x.c[i]) + RefMul(255 - w, y.c[i]);
  return r;
}

// Pixel kinds: plain, or with alpha (A8, P8A8, RGB555A8, BGRA32).
struct Kind {
  // Includes the alpha byte: 2 bytes are an RGB555 word when plain, but an index and its alpha
  // otherwise.
  int bytes;
  bool alpha;
  bool Index() const { return (bytes == 1 && !alpha) || (bytes == 2 && alpha); }
  bool Word() const { return (bytes == 2 && !alpha) || (bytes == 3 && alpha); }
};

// The palette is read for index pixels only, so other kinds may pass null.
Rgb ColorOf(Kind k, uint32_t raw, const uint32_t* palette) {
  if (k.Index()) return Unpack(palette[raw & 255] & 0xFFFFFF);
  if (k.Word()) return From555(raw & 0x7FFF);
  return Unpack(raw & 0xFFFFFF);
}
// Alpha is the highest byte of the pixel; for a plain kind this would return colour bits.
uint32_t AlphaOf(Kind k, uint32_t raw) { return Byte(raw, k.bytes - 1); }

// The destination after its colour part is set to x (other bytes kept).
uint32_t WithColor(Kind k, uint32_t dst, const Rgb& x) {
  if (k.Index()) return (dst & ~0xFFu) | Index(x);
  if (k.Word()) return (dst & ~0xFFFFu) | To555(x);
  return (dst & 0xFF000000u) | Pack(x);
}

// The source written unmixed.
uint32_t Unmixed(Kind sk, uint32_t src, Kind dk, uint32_t dst, const uint32_t* sp) {
  // Copies all 16 bits; going through To555 would clear bit 15.
  if (sk.Word() && dk.Word()) return (dst & ~0xFFFFu) | (src & 0xFFFF);
  if (sk.Word() && dk.Index()) return (dst & ~0xFFu) | InverseColorMap[src & 0x7FFF];
  return WithColor(dk, dst, ColorOf(sk, src, sp));
}

uint32_t SetByte(uint32_t v, int i, uint32_t b) { return (v & ~(255u << (8 * i))) | (b & 255) << (8 * i); }

// Full weight below t, then a fall to 0 at t + w. With t = 100 and w = 10, i = 105 gives 255 - 127
// = 128. A zero w makes a hard edge and must return before the division.
uint32_t Ramp(uint32_t t, uint32_t w, uint32_t i) {
  if (i < t) return 255;
  if (w == 0 || i >= t + w) return 0;
  // 255 - floor((i - t) x 255 / w)
  return 255 - (i - t) * 255 / w;
}

// Rows 13..21 on one channel.
uint32_t Arith(int row, uint32_t a, uint32_t s, uint32_t d) {
  // From row 15 on, a weighs the combined value against d; rows 13 and 14 scale the source by a
  // instead and clamp the result.
  auto mixed = [&](uint32_t x) { return RefMul(a, x) + RefMul(255 - a, d); };
  switch (row) {
    case 13: return std::min<uint32_t>(255, d + RefMul(a, s));
    // Compared first because the unsigned difference would wrap.
    case 14: return d >= RefMul(a, s) ? d - RefMul(a, s) : 0;
    case 15: return mixed(RefMul(s, d));
    case 16: return mixed(s & d);
    case 17: return mixed(s | d);
    case 18: return mixed(s ^ d);
    case 19: return mixed(255 - RefMul(255 - d, 255 - s));
    case 20: return mixed(std::max(s, d));
    default: return mixed(std::min(s, d));
  }
}

// Rows 7 and m7 onto a BGRA32 destination.
uint32_t Over(const Rgb& s, uint32_t dst, uint32_t e) {
  // Handled apart because the formula below still leaves the destination a share of da at full
  // weight.
  if (e == 255) return Pack(s) | 0xFF000000u;
  uint32_t da = dst >> 24;
  // The weights (256 - e) * da and e * 256 add up to f, so each channel is an average and stays
  // within 255. With da = 0 and e = 128, f is 32768: the colour is the source's and the alpha is
  // 128.
  uint32_t f = (256 - da) * e + da * 256;
  // Happens only when da and e are both zero, and keeps the division below from failing.
  if (f == 0) return 0;
  Rgb d = Unpack(dst), r;
  for (int i = 0; i < 3; ++i) r.c[i] = (d.c[i] * (256 - e) * da + s.c[i] * e * 256) / f;
  return Pack(r) | (f >> 8) << 24;
}

// Covered write of colour t with weight e (rows 10, 24, 25, 27 and m10);
// `alpha_union`: the BGRA32 destination's alpha byte grows with the cover.
uint32_t Covered(Kind dk, uint32_t dst, const Rgb& t, uint32_t e, const uint32_t* dp, bool alpha_union) {
  // Returns before any conversion, since sending an index through the palette and the inverse map
  // could change it.
  if (e == 0) return dst;
  uint32_t out = WithColor(dk, dst, e == 255 ? t : Mix(e, t, ColorOf(dk, dst, dp)));
  if (alpha_union) {
    uint32_t da = dst >> 24;
    // The cover fills part of what is still transparent: da = 100 and e = 128 give 100 + 78 = 178.
    out = SetByte(out, 3, e == 255 ? 255 : da + RefMul(255 - da, e));
  }
  return out;
}

// n is the share of p; at 0 the result is exactly s, at 255 exactly p.
Rgb Tinted(uint32_t n, const Rgb& p, const Rgb& s) {
  Rgb t;
  for (int i = 0; i < 3; ++i) t.c[i] = RefMul(n, p.c[i]) + RefMul(255 - n, s.c[i]);
  return t;
}

}  // namespace

// Weights 0 and 255 are exact, giving 0 and v. In between, a remainder of 127 or more rounds up: 1
// * 127 gives 1, 1 * 126 gives 0.
uint32_t RefMul(uint32_t w, uint32_t v) { return (w * v + 128) / 255; }

// A one-byte pixel has no room for alpha beside its colour, so rows weighted by source alpha
// exclude sb = 1, and rows 8 and 9 exclude db = 1. Row 24 uses the source byte itself as the
// weight and accepts nothing wider.
bool RefCellFilled(int row, bool mask, int sb, int db) {
  if (mask) return row == 7 || row == 10 || row == 11 || row == 12;
  switch (row) {
    case 7: case 10: case 11: case 12: case 25: case 26: case 27: return sb != 1;
    case 8: return db != 1;
    case 9: return sb != 1 && db != 1;
    case 24: return sb == 1;
    default: return row >= 0 && row < 28;
  }
}

uint32_t RefRowResult(const RowCase& c) {
  const uint32_t a = c.bp.alpha, n = c.bp.amount;
  const uint32_t s = c.src, d = c.dst;
  const uint32_t* sp = c.src_palette;
  const uint32_t* dp = c.dst_palette;
  // The row decides whether the same byte count is read as plain or with alpha.
  const Kind plain_s{c.sb, false}, plain_d{c.db, false};
  const Kind alpha_s{c.sb, true}, alpha_d{c.db, true};
  const bool index88 = c.sb == 1 && c.db == 1 && !c.mapping;

  if (c.mask) {
    // The source is plain; the weight is the mask byte.
    const bool writes_alpha = c.sb >= 3 && c.db == 4;
    const Rgb sc = ColorOf(plain_s, s, sp);
    switch (c.row) {
      case 7: {
        uint32_t e = RefMul(a, c.m);
        // Must precede the test for e == 0: with both alphas zero, Over clears the pixel to 0
        // where that test would return d.
        if (writes_alpha) return Over(sc, d, e);
        if (e == 0) return d;
        if (e == 255) return Unmixed(plain_s, s, plain_d, d, sp);
        return WithColor(plain_d, d, Mix(e, sc, ColorOf(plain_d, d, dp)));
      }
      case 10: {
        uint32_t e = RefMul(a, c.m);
        if (index88) {
          if (e == 0) return d;
          uint32_t ti = RefMul(n, ColorToIndex(c.bp.color) & 255) + RefMul(255 - n, s & 255);
          return e == 255 ? ti : RefMul(e, ti) + RefMul(255 - e, d);
        }
        Rgb t = Tinted(n, Unpack(ColorToRgb(c.bp.color)), sc);
        return Covered(plain_d, d, t, e, dp, writes_alpha);
      }
      case 11:
        // Accepts mask bytes from a to a + n inclusive. With a = 100 and n = 20, 120 copies the
        // source and 121 keeps d.
        return c.m >= a && c.m - a <= n ? Unmixed(plain_s, s, plain_d, d, sp) : d;
      default: {
        // Alpha serves as the start of the ramp and amount as its width, so low mask bytes show
        // the source.
        uint32_t w = Ramp(a, n, c.m);
        if (w == 0) return d;
        if (w == 255) return Unmixed(plain_s, s, plain_d, d, sp);
        return WithColor(plain_d, d, Mix(w, sc, ColorOf(plain_d, d, dp)));
      }
    }
  }

  switch (c.row) {
    case 3: case 4: case 5: case 6: {
      if (c.row == 4 || c.row == 6) {
        uint32_t key = ColorToRgb(c.bp.key);
        // The key is compared in the source's own format. A word with bit 15 set never matches, as
        // To555 yields 15 bits.
        bool is_key = c.sb == 1 ? (s & 255) == (ColorToIndex(c.bp.key) & 255)
                    : c.sb == 2 ? (s & 0xFFFF) == To555(Unpack(key))
                                : (s & 0xFFFFFF) == key;
        if (is_key) return d;
      }
      // Rows 5 and 6 mix the blend colour into the source and ignore the destination's colour;
      // rows 3 and 4 mix the source into the destination.
      const bool tint = c.row >= 5;
      if (index88) {
        uint32_t x = tint ? ColorToIndex(c.bp.color) & 255 : s & 255;
        uint32_t y = tint ? s & 255 : d & 255;
        return RefMul(a, x) + RefMul(255 - a, y);
      }
      Rgb sc = ColorOf(plain_s, s, sp);
      if (tint) return WithColor(plain_d, d, Mix(a, Unpack(ColorToRgb(c.bp.color)), sc));
      uint32_t out = WithColor(plain_d, d, Mix(a, sc, ColorOf(plain_d, d, dp)));
      if (c.sb == 4 && c.db == 4) out = SetByte(out, 3, RefMul(a, s >> 24) + RefMul(255 - a, d >> 24));
      return out;
    }
    case 7: {
      uint32_t e = RefMul(a, AlphaOf(alpha_s, s));
      Rgb sc = ColorOf(alpha_s, s, sp);
      if (c.sb == 4 && c.db == 4) return Over(sc, d, e);
      if (e == 0) return d;
      if (e == 255) return Unmixed(alpha_s, s, plain_d, d, sp);
      return WithColor(plain_d, d, Mix(e, sc, ColorOf(plain_d, d, dp)));
    }
    case 8: {
      // The destination's own alpha is the weight here, so the source shows through where that
      // alpha is low.
      uint32_t e = RefMul(a, AlphaOf(alpha_d, d));
      if (e == 255) return d;
      if (e == 0) return Unmixed(plain_s, s, alpha_d, d, sp);
      return WithColor(alpha_d, d, Mix(e, ColorOf(alpha_d, d, dp), ColorOf(plain_s, s, sp)));
    }
    case 9: {
      // The destination alpha picks the table row and the inverted source alpha the column. The
      // entry is the destination's share, so 255 keeps d and 0 copies the source.
      uint32_t w = AlphaOverTable[AlphaOf(alpha_d, d) * 256 + 255 - AlphaOf(alpha_s, s)];
      if (w == 255) return d;
      if (w == 0) return Unmixed(alpha_s, s, alpha_d, d, sp);
      return WithColor(alpha_d, d, Mix(w, ColorOf(alpha_d, d, dp), ColorOf(alpha_s, s, sp)));
    }
    case 10: {
      uint32_t e = RefMul(a, AlphaOf(alpha_s, s));
      // index88 needs a one-byte source, so an index with alpha is tested for separately.
      if (c.sb == 2 && c.db == 1 && !c.mapping) {
        if (e == 0) return d;
        uint32_t ti = RefMul(n, ColorToIndex(c.bp.color) & 255) + RefMul(255 - n, s & 255);
        return e == 255 ? ti : RefMul(e, ti) + RefMul(255 - e, d);
      }
      Rgb t = Tinted(n, Unpack(ColorToRgb(c.bp.color)), ColorOf(alpha_s, s, sp));
      return Covered(plain_d, d, t, e, dp, c.sb == 4 && c.db == 4);
    }
    case 11: {
      uint32_t sa = AlphaOf(alpha_s, s);
      return sa >= a && sa - a <= n ? Unmixed(alpha_s, s, plain_d, d, sp) : d;
    }
    case 12: {
      uint32_t w = Ramp(a, n, AlphaOf(alpha_s, s));
      if (w == 0) return d;
      if (w == 255) return Unmixed(alpha_s, s, plain_d, d, sp);
      return WithColor(plain_d, d, Mix(w, ColorOf(alpha_s, s, sp), ColorOf(plain_d, d, dp)));
    }
    case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 20: case 21: {
      if (index88) {
        uint32_t si = s & 255, di = d & 255;
        // Returned untouched because mixing an index with itself can round to another one: 1 at a
        // = 128 would become 2.
        if (c.row == 20 && !(si > di)) return d;
        if (c.row == 21 && !(si < di)) return d;
        return Arith(c.row, a, si, di);
      }
      Rgb sc = ColorOf(plain_s, s, sp), dc = ColorOf(plain_d, d, dp), r;
      for (int i = 0; i < 3; ++i) r.c[i] = Arith(c.row, a, sc.c[i], dc.c[i]);
      uint32_t out = WithColor(plain_d, d, r);
      if (c.sb == 4 && c.db == 4) out = SetByte(out, 3, Arith(c.row, a, s >> 24, d >> 24));
      return out;
    }
    case 22: {
      const uint32_t ch = c.bp.channels & 7;
      Rgb sc = ColorOf(plain_s, s, sp);
      if (c.db == 2) {
        uint32_t s555 = c.sb == 2 ? s : To555(sc);
        // Channel bits 0, 1 and 2 select blue, green and red. A value of 5 gives 0x7C1F, and bit
        // 15 stays the destination's.
        uint32_t m16 = (ch & 1 ? 0x1Fu : 0) | (ch & 2 ? 0x3E0u : 0) | (ch & 4 ? 0x7C00u : 0);
        return (s555 & m16) | (d & ~m16 & 0xFFFF);
      }
      Rgb dc = ColorOf(plain_d, d, dp), r;
      for (int i = 0; i < 3; ++i) r.c[i] = (ch >> i & 1) ? sc.c[i] : dc.c[i];
      return WithColor(plain_d, d, r);
    }
    case 23:
      // Moves the top byte only: alpha where the pixels have it, the whole pixel where they are
      // one byte.
      return SetByte(d, c.db - 1, Byte(s, c.sb - 1));
    case 24: {
      uint32_t e = RefMul(a, s & 255);
      return Covered(plain_d, d, Unpack(ColorToRgb(c.bp.color)), e, dp, c.db == 4);
    }
    case 25: {
      uint32_t e = RefMul(a, AlphaOf(alpha_s, s));
      if (e == 0) return d;
      if (c.sb == 2 && c.db == 1 && !c.mapping) {
        uint32_t t = RefMul(n, ColorToIndex(c.bp.color) & 255) + RefMul(255 - n, s & 255);
        return e == 255 ? t : RefMul(e, t) + RefMul(255 - e, d);
      }
      Rgb sc = ColorOf(alpha_s, s, sp), k = Unpack(ColorToRgb(c.bp.color)), t;
      // The weights add up to 65536, so white gives exactly 255.
      uint32_t luma = (sc.c[2] * 19595 + sc.c[1] * 38470 + sc.c[0] * 7471) >> 16;
      for (int i = 0; i < 3; ++i) t.c[i] = RefMul(n, k.c[i]) + RefMul(255 - n, luma);
      return Covered(plain_d, d, t, e, dp, c.sb == 4 && c.db == 4);
    }
    case 26: {
      Rgb sc = ColorOf(plain_s, s, sp), dc = ColorOf(plain_d, d, dp), r;
      for (int i = 0; i < 3; ++i) {
        // The source channel picks the row of 256 entries and the destination channel the column;
        // lut must be set for rows 26 and 27.
        uint32_t x = c.lut[sc.c[i] * 256 + dc.c[i]];
        r.c[i] = RefMul(a, x) + RefMul(255 - a, dc.c[i]);
      }
      return WithColor(plain_d, d, r);
    }
    default: {  // 27
      uint32_t e = RefMul(a, AlphaOf(alpha_s, s));
      Rgb sc = ColorOf(alpha_s, s, sp), dc = ColorOf(plain_d, d, dp), r;
      for (int i = 0; i < 3; ++i) r.c[i] = c.lut[sc.c[i] * 256 + dc.c[i]];
      return Covered(plain_d, d, r, e, dp, c.sb == 4 && c.db == 4);
    }
  }
}

RefResolution RefResolve(BlendParam& bp, bool has_mask) {
  RefResolution r;
  int mode = bp.mode;
  if ((mode == 3 || mode == 4) && bp.alpha == 0) return r;
  // Rows 0 and 1 can result, but RefRowResult does not model them: its default branch would treat
  // them as row 27.
  if (mode == 3 && bp.alpha == 255) mode = 0;
  if (mode == 4 && bp.alpha == 255) mode = 1;
  // With no tint, row 10 would only mix in the source by its alpha.
  if (mode == 10 && bp.amount == 0) mode = 7;
  if (mode == 22 && (bp.channels & 7) == 0) return r;
  r.mask = has_mask && (mode == 7 || mode == 10 || mode == 11 || mode == 12);
  if (mode >= 26) {
    const uint8_t* tables[5] = {OverlayLut, SoftLightLut, HardLightLut, DodgeLut, BurnLut};
    // Modes come in pairs for each table, so mode must not exceed 35. Mode 29 gives table 1 and
    // row 27.
    r.lut = tables[(mode - 26) / 2];
    mode = 26 + (mode - 26) % 2;
  }
  bp.mode = static_cast<uint8_t>(mode);
  r.row = mode;
  return r;
}

}  // namespace qelm::test
