// The fast routines with one constant strength: constant alpha (with and
// without key), tint (with and without key) and the six arithmetic
// operations. Equal-width 24-, 32- and 16-bit work goes to the blitter object
// while the "MMX" setting is on; everything else takes the plain loops here.
#include <algorithm>

#include "graphics/blitter_objects.h"
#include "graphics/color.h"
#include "graphics/copy_blit.h"
#include "graphics/copy_pixels.h"
#include "graphics/lookup_tables.h"

namespace qelm {

using copy::BlockDst;
using copy::BlockSrc;
using copy::Copy3;
using copy::DownPitch;
using copy::ForEachPixel;
using copy::Load16;
using copy::Load24;
using copy::M;
using copy::MixByte;
using copy::SourcePalette;
using copy::Store16;

namespace {

// The source-pixel key test of the constant-alpha and tint routines: no key
// when `key` is above 0x00FFFFFF.
struct SourceKey {
  bool on;
  uint32_t value;  // index, RGB555 word or 0x00RRGGBB by the source's bytes
  int bytes;
  SourceKey(uint32_t key, int source_bytes) : on(key <= 0xFFFFFFu), value(key), bytes(source_bytes) {
    if (bytes == 1) value = key & 255;
    else if (bytes == 2) value = RgbToRgb555(key);
  }
  bool Skips(const uint8_t* s) const {
    if (!on) return false;
    if (bytes == 1) return *s == value;
    if (bytes == 2) return (Load16(s) & 0x7FFF) == value;
    return Load24(s) == value;
  }
};

// The 16-bit weight in 32nds of a constant alpha: ((a >> 3) x 32 + 16) / 31.
int Weight32nds(uint32_t a) { return int(((a >> 3) * 32 + 16) / 31); }

// Each 5-bit field from + floor(f x (to - from) / 32); bit 15 clear.
uint32_t Toward555(uint32_t from, uint32_t to, int f) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 10; shift += 5) {
    int a = int(from >> shift & 31), b = int(to >> shift & 31);
    out |= uint32_t(a + ((f * (b - a)) >> 5)) << shift;
  }
  return out;
}

bool IsTrueColor(int bytes) { return bytes == 3 || bytes == 4; }

}  // namespace

int ConstAlphaBlit(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t width,
                   int32_t height, uint32_t alpha, uint32_t key) {
  if (!dst || !src) return 0;
  if (alpha == 0) return 1;
  const uint32_t a = std::min<uint32_t>(alpha, 255);
  CopyBlock b;
  if (!copy::ClipToSource(dst, x, y, src, sx, sy, width, height, b)) return 0;
  const int db = dst->BytesPerPixel(), sb = src->BytesPerPixel();
  const SourceKey k(key, sb);
  CDxBltMMX* blt = ActiveBlitter();
  if (blt && db == sb && db >= 2) {
    uint8_t* d = BlockDst(dst, b);
    const uint8_t* s = BlockSrc(src, b);
    int32_t dp = DownPitch(dst), sp = DownPitch(src);
    if (db == 4) {
      if (k.on) blt->KeyedAlphaBlend32(a, b.width, b.height, d, dp, d, dp, s, sp, key & 0xFFFFFFu);
      else blt->AlphaBlend32(a, b.width, b.height, d, dp, d, dp, s, sp);
    } else if (db == 3) {
      if (k.on) blt->KeyedAlphaBlend24(a, b.width, b.height, d, dp, d, dp, s, sp, key & 0xFFFFFFu);
      else blt->AlphaBlend24(a, b.width, b.height, d, dp, d, dp, s, sp);
    } else {
      if (k.on) blt->KeyedAlphaBlend555(a, b.width, b.height, d, dp, d, dp, s, sp, k.value);
      else blt->AlphaBlend555(a, b.width, b.height, d, dp, d, dp, s, sp);
    }
    return 1;
  }
  if (IsTrueColor(db) && IsTrueColor(sb)) {
    ForEachPixel(dst, src, b, [&](uint8_t* d, const uint8_t* s) {
      if (!k.Skips(s)) copy::MixBgr(d, s, a);
    });
  } else if (db == 2 && sb == 2) {
    const int f = Weight32nds(a);
    ForEachPixel(dst, src, b, [&](uint8_t* d, const uint8_t* s) {
      if (!k.Skips(s)) Store16(d, Toward555(Load16(d), Load16(s), f));
    });
  } else if (IsTrueColor(db) && sb == 1) {
    SourcePalette pal(src);
    ForEachPixel(dst, src, b, [&](uint8_t* d, const uint8_t* s) {
      if (!k.Skips(s)) copy::MixBgr(d, pal.Bgr(*s), a);
    });
  } else {
    return 0;
  }
  return 1;
}

int TintBlit(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t width,
             int32_t height, uint32_t alpha, uint32_t color, uint32_t key) {
  if (!dst || !src) return 0;
  const uint32_t a = std::min<uint32_t>(alpha, 255);
  CopyBlock b;
  if (!copy::ClipToSource(dst, x, y, src, sx, sy, width, height, b)) return 0;
  const int db = dst->BytesPerPixel(), sb = src->BytesPerPixel();
  const bool keyed = (key >> 24) == 0;
  const SourceKey k(keyed ? key : kNoKey, sb);
  CDxBltMMX* blt = ActiveBlitter();
  color &= 0xFFFFFFu;
  if (blt && !keyed && db == sb && db >= 2) {
    uint8_t* d = BlockDst(dst, b);
    const uint8_t* s = BlockSrc(src, b);
    int32_t dp = DownPitch(dst), sp = DownPitch(src);
    if (db == 4) blt->FadeToColor32(a, b.width, b.height, d, dp, s, sp, color | 0xFF000000u);
    else if (db == 3) blt->FadeToColor24(a, b.width, b.height, d, dp, s, sp, color | 0xFF000000u);
    else blt->FadeToColor555(a, b.width, b.height, d, dp, s, sp, color);
    return 1;
  }
  // The colour's channels premultiplied by the alpha, blue first.
  const uint8_t tint[3] = {uint8_t(M(a, color & 255)), uint8_t(M(a, color >> 8 & 255)),
                           uint8_t(M(a, color >> 16 & 255))};
  auto tint_bgr = [&](uint8_t* d, const uint8_t* s) {
    for (int i = 0; i < 3; ++i) d[i] = uint8_t(tint[i] + M(255 - a, s[i]));
  };
  if (IsTrueColor(db) && IsTrueColor(sb)) {
    ForEachPixel(dst, src, b, [&](uint8_t* d, const uint8_t* s) {
      if (!k.Skips(s)) tint_bgr(d, s);
    });
  } else if (db == 2 && sb == 2) {
    const int f = Weight32nds(a);
    const uint32_t c555 = RgbToRgb555(color);
    ForEachPixel(dst, src, b, [&](uint8_t* d, const uint8_t* s) {
      if (!k.Skips(s)) Store16(d, Toward555(Load16(s), c555, f));
    });
  } else if (IsTrueColor(db) && sb == 1) {
    SourcePalette pal(src);
    ForEachPixel(dst, src, b, [&](uint8_t* d, const uint8_t* s) {
      if (!k.Skips(s)) tint_bgr(d, pal.Bgr(*s));
    });
  } else {
    return 0;
  }
  return 1;
}

namespace {

enum ArithOp { kAdd, kSub, kMul, kAnd, kOr, kXor };

// One 8-bit channel of an arithmetic blend at alpha a.
uint8_t ArithChannel(int op, uint32_t a, uint32_t s, uint32_t d) {
  switch (op) {
    case kAdd: return ClampTable[int(d + M(a, s))];
    case kSub: return ClampTable[int(d) - int(M(a, s))];
    case kMul: return MixByte(a, M(s, d), d);
    case kAnd: return MixByte(a, d & s, d);
    case kOr: return MixByte(a, d | s, d);
    default: return MixByte(a, d ^ s, d);
  }
}

uint32_t Field(uint32_t p, int shift) { return p >> shift & 31; }

// min(d + s, 31) in each field.
uint32_t SaturatingAdd555(uint32_t d, uint32_t s) {
  uint32_t out = 0;
  for (int sh = 0; sh <= 10; sh += 5) out |= std::min<uint32_t>(Field(d, sh) + Field(s, sh), 31) << sh;
  return out;
}

// One RGB555 pixel of an arithmetic blend at alpha a.
uint32_t Arith555(int op, uint32_t a, uint32_t s, uint32_t d, const uint8_t* mul_table) {
  const int k = int(a >> 3);
  if (a == 255) {
    switch (op) {
      case kAdd: return SaturatingAdd555(d, s) | ((d ^ s) & 0x8000);
      case kSub: {
        uint32_t out = 0;
        for (int sh = 0; sh <= 10; sh += 5) out |= uint32_t(std::max(int(Field(d, sh)) - int(Field(s, sh)), 0)) << sh;
        return out;
      }
      case kMul: {
        uint32_t out = 0;
        for (int sh = 0; sh <= 10; sh += 5) out |= uint32_t(mul_table[Field(s, sh) * 32 + Field(d, sh)]) << sh;
        return out;
      }
      case kAnd: return d & s;
      case kOr: return d | s;
      default: return d ^ s;
    }
  }
  uint32_t out = 0;
  for (int sh = 0; sh <= 10; sh += 5) {
    int dc = int(Field(d, sh)), sc = int(Field(s, sh)), r;
    switch (op) {
      case kAdd: r = std::min(dc + ((k * sc) >> 5), 31); break;
      case kSub: r = std::max(dc - ((k * sc) >> 5), 0); break;
      case kMul: r = dc + ((k * (int(mul_table[sc * 32 + dc]) - dc)) >> 5); break;
      case kAnd: r = dc + ((k * ((dc & sc) - dc)) >> 5); break;
      case kOr: r = dc + ((k * ((dc | sc) - dc)) >> 5); break;
      default: r = dc + ((k * ((dc ^ sc) - dc)) >> 5); break;
    }
    out |= uint32_t(r) << sh;
  }
  if (op == kAdd) out |= d & 0x8000;
  return out;
}

}  // namespace

int ArithBlit(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t width,
              int32_t height, int op, uint32_t alpha) {
  if (!dst || !src) return 0;
  CopyBlock b;
  if (!copy::ClipToSource(dst, x, y, src, sx, sy, width, height, b)) return 0;
  const uint32_t a = std::min<uint32_t>(alpha, 255);
  if (a == 0 || op < kAdd || op > kXor) return 1;
  const int db = dst->BytesPerPixel(), sb = src->BytesPerPixel();
  auto arith_bgr = [&](uint8_t* d, const uint8_t* s) {
    for (int i = 0; i < 3; ++i) d[i] = ArithChannel(op, a, s[i], d[i]);
  };
  if (IsTrueColor(db) && IsTrueColor(sb)) {
    ForEachPixel(dst, src, b, arith_bgr);
  } else if (IsTrueColor(db) && sb == 1) {
    SourcePalette pal(src);
    ForEachPixel(dst, src, b, [&](uint8_t* d, const uint8_t* s) { arith_bgr(d, pal.Bgr(*s)); });
  } else if (db == 2 && sb == 2) {
    uint8_t mul[32 * 32];
    for (int i = 0; i < 32; ++i) {
      for (int j = 0; j < 32; ++j) mul[i * 32 + j] = uint8_t(i * j / 31);
    }
    ForEachPixel(dst, src, b, [&](uint8_t* d, const uint8_t* s) {
      Store16(d, Arith555(op, a, Load16(s), Load16(d), mul));
    });
  } else {
    return 0;
  }
  return 1;
}

}  // namespace qelm
