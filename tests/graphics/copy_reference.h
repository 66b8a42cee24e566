// An independent model of the fast copy routines of gcopy: the expected
// destination pixel for one source pixel, written from the pixel rules
// without the runtime's tables or routines.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qelm::test {

// Computes the destination pixel a fast copy should leave, from one source pixel, one destination
// pixel and a mask byte. A CopyCase fixes everything that stays the same over a copy, and Expected
// picks the rule family by its mode: plain and keyed copies, constant alpha, tint, per-pixel
// alpha, or arithmetic. The families share the small rounding helpers below, and the mmx flag
// switches some of them to a second formula with different rounding. The functions keep no state,
// so pixels can be evaluated in any order.
struct CopyCase {
  int mode;
  int sb, db;           // bytes per pixel
  // Modes 11 and 12 read these as the start and the width of an alpha range instead of as
  // strengths.
  uint32_t alpha, amount;
  uint32_t key;         // in the format the routine compares (index, RGB555 word, 0x00RRGGBB)
  uint32_t color;       // tint colour 0x00RRGGBB
  bool mmx;             // the blitter route is allowed
  bool masked;          // a mask plane is attached
  const uint32_t* pal;  // the source colour table
};

// The alpha-over weight [destination alpha][255 - source alpha] (its own
// table has tests of its own).
using AlphaOverFn = uint32_t (*)(uint32_t, uint32_t);

namespace ref {

// w * v / 255 rounded to nearest: Mul(128, 255) is 32768 / 255 = 128. A weight of 255 returns v
// unchanged and 0 returns 0.
inline uint32_t Mul(uint32_t w, uint32_t v) { return (w * v + 128) / 255; }
inline uint32_t Byte(uint32_t p, int i) { return p >> (8 * i) & 255; }
inline uint32_t F5(uint32_t p, int i) { return p >> (5 * i) & 31; }
inline uint32_t Mix8(uint32_t a, uint32_t b, uint32_t w) { return ((256 - w) * a + w * b) >> 8; }
// Stretches 0..255 to 0..256, so that full alpha gives Mix8 exactly its second colour: 127 stays
// 127, 128 becomes 129, 255 becomes 256.
inline uint32_t W(uint32_t v) { return v + (v >> 7); }
// Repeats the top bits at the bottom so that 31 widens to 255 rather than 248.
inline uint32_t Wide5(uint32_t c) { return c << 3 | c >> 2; }
inline uint32_t Pack555(uint32_t b, uint32_t g, uint32_t r) { return r << 10 | g << 5 | b; }
inline uint32_t Bgr(uint32_t b, uint32_t g, uint32_t r) { return r << 16 | g << 8 | b; }
// Rounds toward minus infinity, where C++ division rounds toward zero: -1 gives -1, not 0.
inline int FloorDiv32(int v) { return v >= 0 ? v / 32 : -((-v + 31) / 32); }

// M(e, s) + M(255 - e, d) on three bytes; the fourth byte of d kept.
inline uint32_t MixBgr(uint32_t e, uint32_t s, uint32_t d) {
  uint32_t out = d & 0xFF000000u;
  // The two products never add up to more than 255, so the sum stays inside its byte.
  for (int i = 0; i < 3; ++i) out |= (Mul(e, Byte(s, i)) + Mul(255 - e, Byte(d, i))) << (8 * i);
  return out;
}
inline uint32_t Mix555(uint32_t e, uint32_t s, uint32_t d) {
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) out |= (Mul(e, F5(s, i)) + Mul(255 - e, F5(d, i))) << (5 * i);
  return out;
}

// The source's colour for a true-colour destination (three bytes).
inline uint32_t SrcBgr(const CopyCase& c, uint32_t s) { return c.sb == 1 ? c.pal[s] & 0xFFFFFF : s & 0xFFFFFF; }

// Bit 15 of a 16-bit pixel and the fourth byte of a 32-bit one play no part in the comparison.
inline bool SourceIsKey(const CopyCase& c, uint32_t s) {
  if (c.sb == 1) return s == c.key;
  if (c.sb == 2) return (s & 0x7FFF) == c.key;
  return (s & 0xFFFFFF) == c.key;
}

inline uint32_t PlainCopy(const CopyCase& c, uint32_t s, uint32_t d) {
  // Must come before the equal-depth test: an index needs the colour table, and onto 32 bits the
  // destination's fourth byte is kept, while the 24-bit source below sets it to 0xFF.
  if (c.sb == 1 && c.db >= 3) return (d & (c.db == 4 ? 0xFF000000u : 0)) | (c.pal[s] & 0xFFFFFF);
  if (c.sb == c.db) return s;
  if (c.db == 4) return (s & 0xFFFFFF) | 0xFF000000u;
  return s & 0xFFFFFF;
}

inline uint32_t ConstAlpha(const CopyCase& c, uint32_t s, uint32_t d) {
  uint32_t a = c.alpha;
  if (a == 0) return d;
  if (c.mode == 4 && SourceIsKey(c, s)) return d;
  if (c.mmx && c.sb == c.db && c.db >= 3) {
    uint32_t out = 0;
    // The loop runs over db bytes, so on 32-bit planes the fourth byte is mixed as well.
    for (int i = 0; i < c.db; ++i) out |= Mix8(Byte(d, i), Byte(s, i), W(a)) << (8 * i);
    return out;
  }
  if (c.mmx && c.sb == 2 && c.db == 2) {
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) out |= (Mix8(Wide5(F5(d, i)), Wide5(F5(s, i)), W(a)) >> 3) << (5 * i);
    return out;
  }
  if (c.db == 2) {
    // Scales the five-bit alpha to 0..32, so that full alpha reaches the source exactly: 255 gives
    // 1008 / 31 = 32, and 128 gives 528 / 31 = 17.
    int f = int(((a >> 3) * 32 + 16) / 31);
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
      int dv = int(F5(d, i)), sv = int(F5(s, i));
      // The floor matters when the source is darker: from 31 to 0 with f = 17, -527 / 32 goes down
      // to -17 and leaves 14, where truncation would leave 15.
      out |= uint32_t(dv + FloorDiv32(f * (sv - dv))) << (5 * i);
    }
    return out;
  }
  return MixBgr(a, SrcBgr(c, s), d);
}

// Mixes the source with the tint colour, not with the destination, which supplies only skipped
// pixels and the kept fourth byte. Alpha 0 has no early exit here: it draws the untinted source.
inline uint32_t Tint(const CopyCase& c, uint32_t s, uint32_t d) {
  uint32_t a = c.alpha;
  bool keyed = c.mode == 6;
  if (keyed && SourceIsKey(c, s)) return d;
  if (c.mmx && !keyed && c.sb == c.db && c.db >= 3) {
    uint32_t col = c.color | 0xFF000000u, out = 0;
    for (int i = 0; i < c.db; ++i) out |= Mix8(Byte(s, i), Byte(col, i), W(a)) << (8 * i);
    return out;
  }
  if (c.mmx && !keyed && c.db == 2) {
    uint32_t out = 0;
    // The tint enters with all eight bits here, while the branch without the blitter first cuts it
    // to five.
    for (int i = 0; i < 3; ++i) out |= (Mix8(Wide5(F5(s, i)), Byte(c.color, i), W(a)) >> 3) << (5 * i);
    return out;
  }
  if (c.db == 2) {
    int f = int(((a >> 3) * 32 + 16) / 31);
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
      int sv = int(F5(s, i)), cv = int(Byte(c.color, i) >> 3);
      out |= uint32_t(sv + FloorDiv32(f * (cv - sv))) << (5 * i);
    }
    return out;
  }
  uint32_t src = SrcBgr(c, s), out = d & 0xFF000000u;
  for (int i = 0; i < 3; ++i) out |= (Mul(a, Byte(c.color, i)) + Mul(255 - a, Byte(src, i))) << (8 * i);
  return out;
}

inline uint32_t Arith(const CopyCase& c, uint32_t s, uint32_t d) {
  // 0 adds, 1 subtracts, 2 multiplies, and 3, 4 and 5 are and, or and exclusive or.
  int op = c.mode - 13;
  uint32_t a = c.alpha;
  if (a == 0) return d;
  if (c.db == 2) {
    int k = int(a >> 3);
    // The logical operations at full alpha work on the whole word, bit 15 included; the field loop
    // below would drop that bit.
    if (a == 255 && op >= 3) return op == 3 ? (d & s) : op == 4 ? (d | s) : (d ^ s);
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
      int dv = int(F5(d, i)), sv = int(F5(s, i)), r;
      int p = sv * dv / 31, o = op == 3 ? (dv & sv) : op == 4 ? (dv | sv) : (dv ^ sv);
      if (a == 255) {
        // Logical operations have already returned at this alpha, so the last choice is the
        // product alone.
        r = op == 0 ? std::min(dv + sv, 31) : op == 1 ? std::max(dv - sv, 0) : p;
      } else {
        switch (op) {
          case 0: r = std::min(dv + (k * sv) / 32, 31); break;
          case 1: r = std::max(dv - (k * sv) / 32, 0); break;
          case 2: r = dv + FloorDiv32(k * (p - dv)); break;
          default: r = dv + FloorDiv32(k * (o - dv)); break;
        }
      }
      out |= uint32_t(r) << (5 * i);
    }
    if (op == 0) out |= a == 255 ? ((d ^ s) & 0x8000) : (d & 0x8000);
    return out;
  }
  uint32_t src = SrcBgr(c, s), out = d & 0xFF000000u;
  for (int i = 0; i < 3; ++i) {
    int dv = int(Byte(d, i)), sv = int(Byte(src, i)), r;
    switch (op) {
      case 0: r = std::min(dv + int(Mul(a, uint32_t(sv))), 255); break;
      case 1: r = std::max(dv - int(Mul(a, uint32_t(sv))), 0); break;
      case 2: r = int(Mul(a, Mul(uint32_t(sv), uint32_t(dv))) + Mul(255 - a, uint32_t(dv))); break;
      default: {
        int o = op == 3 ? (dv & sv) : op == 4 ? (dv | sv) : (dv ^ sv);
        r = int(Mul(a, uint32_t(o)) + Mul(255 - a, uint32_t(dv)));
      }
    }
    out |= uint32_t(r) << (8 * i);
  }
  return out;
}

// e = 255 copy, 0 leave, else mix; `words` mixes 555 fields (colour in the
// low word) and copies the whole source word.
inline uint32_t Weighted(uint32_t e, uint32_t s, uint32_t d, bool words) {
  if (e == 0) return d;
  // The upper half of the destination is kept, which matters when the pixel is wider than its
  // 16-bit colour. Full weight copies bit 15 too; mixing does not carry it over.
  if (words) return (d & ~0xFFFFu) | (e == 255 ? (s & 0xFFFF) : Mix555(e, s, d));
  if (e == 255) return (d & 0xFF000000u) | (s & 0xFFFFFF);
  return MixBgr(e, s, d);
}

inline uint32_t Ramp(uint32_t t, uint32_t w, uint32_t i) {
  if (i < t) return 255;
  // Also guards the division below: with w = 0, every i not below t returns here. For t = 100 and
  // w = 50, i = 125 gives 255 - 127 = 128.
  if (i >= t + w) return 0;
  return uint32_t(std::clamp(255 + (int(t) - int(i)) * 255 / int(w), 0, 255));
}

// Per-pixel alpha, window and threshold; m is the mask byte.
inline uint32_t AlphaModes(const CopyCase& c, uint32_t s, uint32_t d, uint32_t m, AlphaOverFn over) {
  uint32_t a = c.alpha, n = c.amount;
  // Three-byte pixels are read here as a 16-bit colour with its alpha in the third byte.
  bool words_src = c.sb == 3, words_dst = c.db == 3;
  if (c.masked) {
    bool words = c.sb == 2;
    if (c.mode == 7) {
      if (c.mmx && a == 255 && c.sb == c.db) {
        if (c.sb == 3) {
          uint32_t out = 0;
          for (int i = 0; i < 3; ++i) out |= Mix8(Byte(d, i), Byte(s, i), W(m)) << (8 * i);
          return out;
        }
        uint32_t out = 0;
        for (int i = 0; i < 3; ++i) out |= (Mix8(Wide5(F5(d, i)), Wide5(F5(s, i)), W(m)) >> 3) << (5 * i);
        return out;
      }
      return Weighted(Mul(a, m), s, d, words);
    }
    // The subtraction is unsigned, so one comparison tests both ends of a..a + n: with a = 100, a
    // mask of 90 wraps to a huge value and fails.
    if (c.mode == 11) return m - a <= n ? s : d;
    return Weighted(Ramp(a, n, m), s, d, words);
  }
  switch (c.mode) {
    case 7: {
      uint32_t sa = Byte(s, words_src ? 2 : 3);
      return Weighted(a == 255 ? sa : Mul(a, sa), s, d, words_src);
    }
    case 8: {
      uint32_t da = Byte(d, words_dst ? 2 : 3);
      uint32_t e = a == 255 ? da : Mul(a, da);
      // The weight is inverted, so the source shows through where the destination's alpha is low
      // and is hidden where it is 255.
      return Weighted(255 - e, s, d, c.sb == 2);
    }
    case 9: {
      uint32_t sa = Byte(s, words_src ? 2 : 3), da = Byte(d, words_src ? 2 : 3);
      // The table gives the destination's share, so the source gets the rest up to 255.
      return Weighted(255 - over(da, 255 - sa), s, d, words_src);
    }
    case 11: {
      uint32_t sa = Byte(s, words_src ? 2 : 3);
      return sa - a <= n ? Weighted(255, s, d, words_src) : d;
    }
    default: {
      uint32_t sa = Byte(s, words_src ? 2 : 3);
      return Weighted(Ramp(a, n, sa), s, d, words_src);
    }
  }
}

inline uint32_t Expected(const CopyCase& c, uint32_t s, uint32_t d, uint32_t m, AlphaOverFn over) {
  switch (c.mode) {
    case 0: return PlainCopy(c, s, d);
    case 1: {
      // The 16-bit source key compares the whole word.
      bool key = c.sb == 2 ? s == c.key : SourceIsKey(c, s);
      return key ? d : PlainCopy(c, s, d);
    }
    case 2: {
      // A 16-bit destination is compared with bit 15 included, so a pixel of the key colour with
      // that bit set does not match; the fourth byte of a 32-bit one is ignored.
      uint32_t dk = c.db == 1 ? d : c.db == 2 ? d : d & 0xFFFFFF;
      return dk == c.key ? PlainCopy(c, s, d) : d;
    }
    case 3:
    case 4: return ConstAlpha(c, s, d);
    case 5:
    case 6: return Tint(c, s, d);
    default: return c.mode >= 13 ? Arith(c, s, d) : AlphaModes(c, s, d, m, over);
  }
}

}  // namespace ref
}  // namespace qelm::test
