// The fast routines with one constant strength: constant alpha (with and
// without key), tint (with and without key) and the six arithmetic
// operations. Equal-width 24-, 32- and 16-bit work goes to the blitter object
// while the "MMX" setting is on; everything else takes the plain loops here.
#include <algorithm>
#include <climits>
#include <cstring>
#include <tuple>

#include "graphics/blitter_objects.h"
#include "graphics/color.h"
#include "graphics/copy_blit.h"
#include "graphics/copy_pixels.h"
#include "graphics/copy_rgb555.h"
#include "graphics/kernels/rows_arith.h"
#include "graphics/kernels/span_const_alpha.h"
#include "graphics/kernels/span_index_const_alpha.h"
#include "graphics/kernels/span_index_source.h"
#include "graphics/lookup_tables.h"

namespace qelm {

using copy::Copy3;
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
uint32_t Weight32nds(uint32_t a) { return ((a >> 3) * 32 + 16) / 31; }

// The fields spread over one word (blue 0-4, red 10-14, green 21-25) so that
// one multiplication serves all three, and back.
uint32_t Spread(uint32_t p) { return (p | p << 16) & 0x03E07C1F; }
uint32_t Gather(uint32_t v) { return (v | v >> 16) & 0x7FFF; }
// floor(k x s / 32) in each field.
uint32_t Scale555(uint32_t s, uint32_t k) { return Gather((Spread(s) * k >> 5) & 0x03E07C1F); }
// Each field from + floor(f x (to - from) / 32), f in 0..32; bit 15 clear.
uint32_t Toward555(uint32_t from, uint32_t to, uint32_t f) {
  return Gather(((Spread(to) * f + Spread(from) * (32 - f)) >> 5) & 0x03E07C1F);
}

#if defined(__SSE2__)
// Toward555 on eight words, each field kept near its place as in the AVX2
// loop (copy_rgb555_avx2.cpp): blue at bits 0-4, green at 5-9 and red
// moved down to 5-9, so that a product by f or 32 - f stays below 2^15
// and the sum to x f + from x (32 - f) of a field holds the field's new
// value at the field's own bits (rest = 32 - f; bit 15 clear).
__m128i Toward555Lanes(__m128i from, __m128i to, __m128i f, __m128i rest) {
  const __m128i low = _mm_set1_epi16(0x1F), mid = _mm_set1_epi16(0x3E0);
  const auto sum = [&](__m128i a, __m128i b) { return _mm_add_epi16(_mm_mullo_epi16(b, f), _mm_mullo_epi16(a, rest)); };
  const __m128i blue = sum(_mm_and_si128(from, low), _mm_and_si128(to, low));
  const __m128i green = sum(_mm_and_si128(from, mid), _mm_and_si128(to, mid));
  const __m128i red = sum(_mm_and_si128(_mm_srli_epi16(from, 5), mid), _mm_and_si128(_mm_srli_epi16(to, 5), mid));
  return _mm_or_si128(_mm_or_si128(_mm_srli_epi16(blue, 5), _mm_and_si128(_mm_srli_epi16(green, 5), mid)),
                      _mm_and_si128(red, _mm_set1_epi16(0x7C00)));
}
#endif

bool IsTrueColor(int bytes) { return bytes == 3 || bytes == 4; }

// Calls fn(destination row, source row) for each row of the block, in the
// order of copy::ForEachBlockRow.
template <class Fn>
void ForEachRowPair(Plane* dst, const Plane* src, const CopyBlock& b, Fn fn) {
  copy::ForEachBlockRow(copy::WalkForward(dst, src), b.height, [&](int32_t i) {
    fn(RawPixelAddress(dst, b.dx, b.dy + i), RawPixelAddress(src, b.sx, b.sy + i));
  });
}

// The plain constant alpha between 24- and 32-bit planes by the alpha's two
// MulTable rows: equal depths run whole rows in vectors (32-bit pixels with
// their fourth byte kept and the key tested, 24-bit rows unkeyed as runs of
// bytes), the rest pixel by pixel.
template <int SB, int DB>
void TrueColorAlphaRows(Plane* dst, const Plane* src, const CopyBlock& b, uint32_t a, const SourceKey& k) {
  const uint8_t* mine = MulTable + a * 256;
  const uint8_t* theirs = MulTable + (255 - a) * 256;
  ForEachRowPair(dst, src, b, [&](uint8_t* d, const uint8_t* s) {
    int32_t j = 0;
#if defined(__SSE2__)
    if constexpr (SB == 4 && DB == 4) {
      j = kernels::KeyedConstMixSpan32(d, s, b.width, a, k.on ? k.value : kNoKey, true);
    } else if constexpr (SB == 3 && DB == 3) {
      if (!k.on) {
        const int32_t bytes = 3 * b.width;
        int32_t done = kernels::ConstMixRun(d, s, bytes, a);
        for (; done < bytes; ++done) d[done] = uint8_t(mine[s[done]] + theirs[d[done]]);
        return;
      }
    }
#endif
    d += DB * j;
    s += SB * j;
    for (; j < b.width; ++j, d += DB, s += SB) {
      if (k.on && k.Skips(s)) continue;
      for (int c = 0; c < 3; ++c) d[c] = uint8_t(mine[s[c]] + theirs[d[c]]);
    }
  });
}

// Rows of RGB555 pixels from Toward555 with the weight f in 32nds: constant
// alpha from the destination toward the source, tint (kTint) from the
// source toward the colour; key-coloured sources leave the destination.
template <bool kTint>
void Toward555Rows(Plane* dst, const Plane* src, const CopyBlock& b, uint32_t f, uint32_t c555, const SourceKey& k) {
  ForEachRowPair(dst, src, b, [&](uint8_t* d, const uint8_t* s) {
    int32_t j = 0;
#if defined(__SSE2__)
    if (!kernels::JustAhead(d, s)) {
      if (kernels::HasAvx2Spans()) j = copy::Toward555Avx2(d, s, b.width, f, kTint, c555, k.on, k.value);
      const __m128i fv = _mm_set1_epi16(short(f)), rest = _mm_set1_epi16(short(32 - f));
      const __m128i colour = _mm_set1_epi16(short(c555)), low15 = _mm_set1_epi16(0x7FFF);
      const __m128i key = _mm_set1_epi16(short(k.on ? k.value : 0xFFFF));
      for (; j + 8 <= b.width; j += 8) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * j));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2 * j));
        const __m128i out = kTint ? Toward555Lanes(sv, colour, fv, rest) : Toward555Lanes(dv, sv, fv, rest);
        const __m128i hit = _mm_cmpeq_epi16(_mm_and_si128(sv, low15), key);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * j), _mm_or_si128(_mm_and_si128(hit, dv), _mm_andnot_si128(hit, out)));
      }
    }
#endif
    for (; j < b.width; ++j) {
      const uint8_t* sp = s + 2 * j;
      uint8_t* dp = d + 2 * j;
      if (k.Skips(sp)) continue;
      Store16(dp, kTint ? Toward555(Load16(sp), c555, f) : Toward555(Load16(dp), Load16(sp), f));
    }
  });
}

// Constant alpha from an 8-bit source onto 24 or 32 bits: whole rows
// through the 8-bit source span, the rest pixel by pixel.
template <int DB>
void IndexAlphaRows(Plane* dst, const Plane* src, const CopyBlock& b, uint32_t a, const SourceKey& k) {
  SourcePalette pal(src);
  ForEachRowPair(dst, src, b, [&](uint8_t* d, const uint8_t* s) {
    int32_t j = k.on ? kernels::IndexConstAlphaSpan<DB, true>(d, s, b.width, pal.entry, a, k.value)
                     : kernels::IndexConstAlphaSpan<DB, false>(d, s, b.width, pal.entry, a, 0);
    for (; j < b.width; ++j)
      if (!k.Skips(s + j)) copy::MixBgr(d + DB * j, pal.Bgr(s[j]), a);
  });
}

using TrueColorAlphaFn = void (*)(Plane*, const Plane*, const CopyBlock&, uint32_t, const SourceKey&);
TrueColorAlphaFn TrueColorAlphaRowsFor(int sb, int db) {
  if (sb == 3) return db == 3 ? TrueColorAlphaRows<3, 3> : TrueColorAlphaRows<3, 4>;
  return db == 3 ? TrueColorAlphaRows<4, 3> : TrueColorAlphaRows<4, 4>;
}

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
    const copy::BlitterRows r = copy::BlockRows(dst, src, nullptr, b);
    uint8_t* d = r.d;
    const uint8_t* s = r.s;
    const int32_t dp = r.dp, sp = r.sp;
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
    TrueColorAlphaRowsFor(sb, db)(dst, src, b, a, k);
  } else if (db == 2 && sb == 2) {
    Toward555Rows<false>(dst, src, b, Weight32nds(a), 0, k);
  } else if (IsTrueColor(db) && sb == 1) {
    (db == 3 ? IndexAlphaRows<3> : IndexAlphaRows<4>)(dst, src, b, a, k);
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
    const copy::BlitterRows r = copy::BlockRows(dst, src, nullptr, b);
    uint8_t* d = r.d;
    const uint8_t* s = r.s;
    const int32_t dp = r.dp, sp = r.sp;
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
  if (db == 4 && sb == 4) {
    const uint32_t packed = tint[0] | uint32_t(tint[1]) << 8 | uint32_t(tint[2]) << 16;
    ForEachRowPair(dst, src, b, [&](uint8_t* d, const uint8_t* s) {
      int32_t j = 0;
#if defined(__SSE2__)
      j = kernels::KeyedTintSpan32(d, s, b.width, packed, 255 - a, k.on ? k.value : kNoKey);
#endif
      for (; j < b.width; ++j)
        if (!k.Skips(s + 4 * j)) tint_bgr(d + 4 * j, s + 4 * j);
    });
  } else if (IsTrueColor(db) && IsTrueColor(sb)) {
    ForEachPixel(dst, src, b, [&](uint8_t* d, const uint8_t* s) {
      if (!k.Skips(s)) tint_bgr(d, s);
    });
  } else if (db == 2 && sb == 2) {
    Toward555Rows<true>(dst, src, b, Weight32nds(a), RgbToRgb555(color), k);
  } else if (IsTrueColor(db) && sb == 1) {
    // A tinted pixel depends on its index alone: the colour table is
    // tinted once and the rows drawn as a copy through it.
    SourcePalette pal(src);
    for (uint32_t& e : pal.entry) {
      uint8_t tinted[4] = {};
      tint_bgr(tinted, reinterpret_cast<const uint8_t*>(&e));
      e = tinted[0] | uint32_t(tinted[1]) << 8 | uint32_t(tinted[2]) << 16;
    }
    ForEachRowPair(dst, src, b, [&](uint8_t* d, const uint8_t* s) {
      if (db == 3) k.on ? kernels::IndexSourceSpan<3, true>(d, s, b.width, pal.entry, k.value)
                        : kernels::IndexSourceSpan<3, false>(d, s, b.width, pal.entry, 0);
      else k.on ? kernels::IndexSourceSpan<4, true>(d, s, b.width, pal.entry, k.value)
                : kernels::IndexSourceSpan<4, false>(d, s, b.width, pal.entry, 0);
    });
  } else {
    return 0;
  }
  return 1;
}

namespace {

enum ArithOp { kAdd, kSub, kMul, kAnd, kOr, kXor };
static_assert(int(copy::ArithOp555::kXor) == kXor, "the AVX2 loops take the operations in this order");

// One 8-bit channel of an arithmetic blend at alpha a.
template <int kOp>
uint8_t ArithChannel(uint32_t a, uint32_t s, uint32_t d) {
  if constexpr (kOp == kAdd) return ClampTable[int(d + M(a, s))];
  else if constexpr (kOp == kSub) return ClampTable[int(d) - int(M(a, s))];
  else if constexpr (kOp == kMul) return MixByte(a, M(s, d), d);
  else if constexpr (kOp == kAnd) return MixByte(a, d & s, d);
  else if constexpr (kOp == kOr) return MixByte(a, d | s, d);
  else return MixByte(a, d ^ s, d);
}

// The per-channel function of an operation in the kernels' form.
template <int kOp>
using ArithLanesOp = std::tuple_element_t<kOp, std::tuple<kernels::AddOp, kernels::SubOp, kernels::MultiplyOp,
                                                          kernels::AndOp, kernels::OrOp, kernels::XorOp>>;

// Equal-depth rows of 24 or 32 bits: every colour byte is one channel, so a
// row is one run of bytes (the fourth byte of 32-bit pixels kept).
// Between planes that share no pixels, blocks of whole rows that follow
// one another in memory in both planes are one run from the bottom row.
template <int kOp, int B>
void ArithBytes(uint8_t* d, const uint8_t* s, int32_t bytes, uint32_t a) {
  int32_t j = 0;
#if defined(__SSE2__)
  const __m128i keep = B == 4 ? kernels::FourthBytes() : _mm_setzero_si128();
  j = kernels::OpBytes<ArithLanesOp<kOp>>(d, s, bytes, a, keep);
#endif
  for (; j < bytes; ++j)
    if (B == 3 || j % 4 != 3) d[j] = ArithChannel<kOp>(a, s[j], d[j]);
}

template <int kOp, int B>
void ArithRuns(Plane* dst, const Plane* src, const CopyBlock& b, uint32_t a) {
  auto run = [&](uint8_t* d, const uint8_t* s, int32_t bytes) { ArithBytes<kOp, B>(d, s, bytes, a); };
  const int64_t bytes = int64_t{b.width} * B;
  const bool forward = copy::WalkForward(dst, src);
  if (forward && bytes * b.height <= INT32_MAX && copy::RowsContiguous(dst, b.dx, b.width) &&
      copy::RowsContiguous(src, b.sx, b.width)) {
    const int32_t bottom = b.height - 1;
    run(RawPixelAddress(dst, b.dx, b.dy + bottom), RawPixelAddress(src, b.sx, b.sy + bottom), int32_t(bytes * b.height));
    return;
  }
  copy::ForEachBlockRow(forward, b.height, [&](int32_t i) {
    run(RawPixelAddress(dst, b.dx, b.dy + i), RawPixelAddress(src, b.sx, b.sy + i), int32_t(bytes));
  });
}

// The arithmetic blend of one operation over a block into 24 or 32 bits;
// SB 1 reads the source's colour table.
template <int kOp, int SB, int DB>
void ArithRows(Plane* dst, const Plane* src, const CopyBlock& b, uint32_t a) {
  auto bgr = [a](uint8_t* d, const uint8_t* s) {
    for (int i = 0; i < 3; ++i) d[i] = ArithChannel<kOp>(a, s[i], d[i]);
  };
  if constexpr (SB == DB) {
    ArithRuns<kOp, DB>(dst, src, b, a);
  } else if constexpr (SB == 1) {
    // The 8-bit source span of the kernels' rows.
    using Row = kernels::ArithmeticRow<ArithLanesOp<kOp>, 1, DB>;
    SourcePalette pal(src);
    const typename Row::State st{a, kernels::ConstWeight(a), pal.entry, nullptr, false};
    ForEachRowPair(dst, src, b, [&](uint8_t* d, const uint8_t* s) { Row::IndexRun(st, d, s, b.width); });
  } else {
    ForEachPixel<DB, SB>(dst, src, b, bgr);
  }
}

using ArithRowsFn = void (*)(Plane*, const Plane*, const CopyBlock&, uint32_t);
template <int kOp>
ArithRowsFn ArithRowsFor(int sb, int db) {
  switch (sb * 10 + db) {
    case 13: return ArithRows<kOp, 1, 3>;
    case 14: return ArithRows<kOp, 1, 4>;
    case 33: return ArithRows<kOp, 3, 3>;
    case 34: return ArithRows<kOp, 3, 4>;
    case 43: return ArithRows<kOp, 4, 3>;
    case 44: return ArithRows<kOp, 4, 4>;
    default: return nullptr;
  }
}
ArithRowsFn ArithRowsFor(int op, int sb, int db) {
  switch (op) {
    case kAdd: return ArithRowsFor<kAdd>(sb, db);
    case kSub: return ArithRowsFor<kSub>(sb, db);
    case kMul: return ArithRowsFor<kMul>(sb, db);
    case kAnd: return ArithRowsFor<kAnd>(sb, db);
    case kOr: return ArithRowsFor<kOr>(sb, db);
    default: return ArithRowsFor<kXor>(sb, db);
  }
}

uint32_t Field(uint32_t p, int shift) { return p >> shift & 31; }

// RGB555 fields three at a time: the top bit of each field, and a mask of
// the whole fields whose top-bit positions are set in `bits`.
constexpr uint32_t kFieldTops = 0x4210;
uint32_t WholeFields(uint32_t bits) { return (bits << 1) - (bits >> 4); }

// min(d + s, 31) in each field: the carries out of the fields mark the
// saturated ones.
uint32_t SaturatingAdd555(uint32_t d, uint32_t s) {
  uint32_t x = d & 0x7FFF, y = s & 0x7FFF;
  uint32_t low = (x & ~kFieldTops) + (y & ~kFieldTops);
  uint32_t carry = ((x & y) | ((x ^ y) & low)) & kFieldTops;
  uint32_t sum = (low & ~kFieldTops) | ((x ^ y ^ low) & kFieldTops);
  return sum | WholeFields(carry);
}

// max(d - s, 0) in each field: the borrows out of the fields mark the ones
// forced to 0.
uint32_t SaturatingSub555(uint32_t d, uint32_t s) {
  uint32_t x = d & 0x7FFF, y = s & 0x7FFF;
  uint32_t low = (x | kFieldTops) - (y & ~kFieldTops);  // no borrow crosses a field
  uint32_t borrow = ((~x & y) | (~(x ^ y) & ~low)) & kFieldTops;
  uint32_t diff = (low & ~kFieldTops) | ((x ^ y ^ low ^ kFieldTops) & kFieldTops);
  return diff & ~WholeFields(borrow);
}

// One RGB555 pixel of an arithmetic blend: at full strength (kFull) the
// bare operation, else weighted in 32nds by k = a >> 3.
template <int kOp, bool kFull>
uint32_t Arith555(uint32_t k, uint32_t s, uint32_t d, const uint8_t* mul_table) {
  auto product = [&] {
    uint32_t out = 0;
    for (int sh = 0; sh <= 10; sh += 5) out |= uint32_t(mul_table[Field(s, sh) * 32 + Field(d, sh)]) << sh;
    return out;
  };
  if constexpr (kFull) {
    if constexpr (kOp == kAdd) return SaturatingAdd555(d, s) | ((d ^ s) & 0x8000);
    else if constexpr (kOp == kSub) return SaturatingSub555(d, s);
    else if constexpr (kOp == kMul) return product();
    else if constexpr (kOp == kAnd) return d & s;
    else if constexpr (kOp == kOr) return d | s;
    else return d ^ s;
  } else {
    if constexpr (kOp == kAdd) return SaturatingAdd555(d, Scale555(s, k)) | (d & 0x8000);
    else if constexpr (kOp == kSub) return SaturatingSub555(d, Scale555(s, k));
    else if constexpr (kOp == kMul) return Toward555(d, product(), k);
    else if constexpr (kOp == kAnd) return Toward555(d, d & s, k);
    else if constexpr (kOp == kOr) return Toward555(d, d | s, k);
    else return Toward555(d, d ^ s, k);
  }
}

#if defined(__SSE2__)
// Arith555 on eight pixels, each 5-bit field in its own 16-bit lane. The
// product floor(s x d / 31) of two fields is (s x d x 2115) >> 16, exact
// for every pair of 5-bit values (a test checks all of them).
template <int kOp, bool kFull>
__m128i Arith555Lanes(__m128i s, __m128i d, __m128i k) {
  const __m128i k31 = _mm_set1_epi16(31), k32 = _mm_set1_epi16(32), top = _mm_set1_epi16(short(0x8000));
  if constexpr (kFull && kOp == kAnd) return _mm_and_si128(d, s);
  else if constexpr (kFull && kOp == kOr) return _mm_or_si128(d, s);
  else if constexpr (kFull && kOp == kXor) return _mm_xor_si128(d, s);
  auto field = [&](__m128i v, int shift) { return _mm_and_si128(_mm_srli_epi16(v, shift), k31); };
  auto toward = [&](__m128i from, __m128i to) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(to, k), _mm_mullo_epi16(from, _mm_sub_epi16(k32, k))), 5);
  };
  __m128i out = _mm_setzero_si128();
  for (int shift = 0; shift <= 10; shift += 5) {
    const __m128i sf = field(s, shift), df = field(d, shift);
    __m128i r;
    if constexpr (kOp == kAdd || kOp == kSub) {
      const __m128i t = kFull ? sf : _mm_srli_epi16(_mm_mullo_epi16(sf, k), 5);
      r = kOp == kAdd ? _mm_min_epi16(_mm_add_epi16(df, t), k31) : _mm_subs_epu16(df, t);
    } else if constexpr (kOp == kMul) {
      const __m128i p = _mm_mulhi_epu16(_mm_mullo_epi16(sf, df), _mm_set1_epi16(2115));
      r = kFull ? p : toward(df, p);
    } else {
      const __m128i o = kOp == kAnd ? _mm_and_si128(df, sf) : kOp == kOr ? _mm_or_si128(df, sf) : _mm_xor_si128(df, sf);
      r = toward(df, o);
    }
    out = _mm_or_si128(out, _mm_slli_epi16(r, shift));
  }
  if constexpr (kOp == kAdd) out = _mm_or_si128(out, _mm_and_si128(kFull ? _mm_xor_si128(d, s) : d, top));
  return out;
}
#endif

template <int kOp, bool kFull>
void Arith555Rows(Plane* dst, const Plane* src, const CopyBlock& b, uint32_t a) {
  uint8_t mul[32 * 32];
  for (int i = 0; i < 32; ++i) {
    for (int j = 0; j < 32; ++j) mul[i * 32 + j] = uint8_t(i * j / 31);
  }
  const uint32_t k = a >> 3;
  ForEachRowPair(dst, src, b, [&](uint8_t* d, const uint8_t* s) {
    int32_t j = 0;
#if defined(__SSE2__)
    if (!kernels::JustAhead(d, s)) {
      if (kernels::HasAvx2Spans()) j = copy::Arith555Avx2(d, s, b.width, copy::ArithOp555(kOp), kFull, k);
      const __m128i kv = _mm_set1_epi16(short(k));
      for (; j + 8 <= b.width; j += 8) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * j));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2 * j));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * j), Arith555Lanes<kOp, kFull>(sv, dv, kv));
      }
    }
#endif
    for (; j < b.width; ++j) Store16(d + 2 * j, Arith555<kOp, kFull>(k, Load16(s + 2 * j), Load16(d + 2 * j), mul));
  });
}

template <int kOp>
ArithRowsFn Arith555RowsFor(uint32_t a) {
  return a == 255 ? Arith555Rows<kOp, true> : Arith555Rows<kOp, false>;
}
ArithRowsFn Arith555RowsFor(int op, uint32_t a) {
  switch (op) {
    case kAdd: return Arith555RowsFor<kAdd>(a);
    case kSub: return Arith555RowsFor<kSub>(a);
    case kMul: return Arith555RowsFor<kMul>(a);
    case kAnd: return Arith555RowsFor<kAnd>(a);
    case kOr: return Arith555RowsFor<kOr>(a);
    default: return Arith555RowsFor<kXor>(a);
  }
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
  if (ArithRowsFn rows = ArithRowsFor(op, sb, db)) {
    rows(dst, src, b, a);
  } else if (db == 2 && sb == 2) {
    Arith555RowsFor(op, a)(dst, src, b, a);
  } else {
    return 0;
  }
  return 1;
}

}  // namespace qelm
