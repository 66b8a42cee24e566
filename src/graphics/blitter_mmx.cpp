// CDxBltMMX: the operations with weights v + (v >> 7) out of 256. The alpha
// blends, keyed blends, mask blends, fades, mask colour fills and key copies
// run through SSE2 row loops where the compiler targets it; the pixels they
// leave at the end of a row, the BGR24 fills and key copies, the conversions,
// desaturation and monotone go through the scalar code with the same
// arithmetic.
#include <cstring>

#include "graphics/blitter_generic.h"
#include "graphics/blitter_objects.h"
#include "graphics/blitter_sse2.h"

namespace qelm {

namespace {

using blt::Format;
using blt::GenericOps;
using blt::MmxWeights;
using blt::MmxWeight;

// The fallback that takes every operation from the scalar code. Without SSE2 it serves all four
// formats; with it, the specializations below hide the operations they speed up and inherit the
// others.
template <Format F>
struct MmxOps : GenericOps<MmxWeights, F> {};

#if defined(__SSE2__)

// Rows of `done` pixels by the SSE2 loop, then the rest by the scalar op.
template <Format F, class Sse, class Rest>
void SplitRows(int32_t w, int32_t h, BltDst d, int32_t dp, Sse sse, Rest rest) {
  // The sse callback gets the row start and returns how many whole pixels it finished from the
  // left. The rest callback gets the count still to do, the address to go on at, the row number
  // and the byte offset into the row. For ten 32-bit pixels of which eight are done, that is
  // rest(2, d + 32, y, 32). A return of 0 leaves the whole row to the scalar code.
  constexpr int B = blt::Fmt<F>::kBytes;
  for (int32_t y = 0; y < h; ++y, d += dp) {
    int32_t done = sse(d, y);
    if (done < w) rest(w - done, d + done * B, y, done * B);
  }
}

// Redeclares the operations that have an SSE2 loop; desaturation and monotone stay inherited. G
// names the scalar base, so that the row ends call its version and not the one declared here.
template <>
struct MmxOps<blt::kBgrx32> : GenericOps<MmxWeights, blt::kBgrx32> {
  using G = GenericOps<MmxWeights, blt::kBgrx32>;
  static void AlphaBlend(uint32_t a, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s1, int32_t p1,
                         BltSrc s2, int32_t p2) {
    SplitRows<blt::kBgrx32>(w, h, d, dp,
        [&](uint8_t* row, int32_t y) {
          // MixRowConst counts bytes, not pixels, hence 4 * w going in and the division by 4
          // coming out.
          return blt::sse2::MixRowConst(row, s1 + y * p1, s2 + y * p2, 4 * w, MmxWeight(a)) / 4;
        },
        [&](int32_t n, uint8_t* row, int32_t y, int32_t off) {
          // The scalar call handles a single row, so its row index stays 0 and the pitches passed
          // along do not affect the addresses. The y * p1 + off has to be added beforehand.
          G::AlphaBlend(a, n, 1, row, dp, s1 + y * p1 + off, p1, s2 + y * p2 + off, p2);
        });
  }
  static void KeyedAlphaBlend(uint32_t a, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s1, int32_t p1,
                              BltSrc s2, int32_t p2, uint32_t key) {
    SplitRows<blt::kBgrx32>(w, h, d, dp,
        [&](uint8_t* row, int32_t y) {
          return blt::sse2::KeyedRow32(row, s1 + y * p1, s2 + y * p2, w, MmxWeight(a), key);
        },
        [&](int32_t n, uint8_t* row, int32_t y, int32_t off) {
          G::KeyedAlphaBlend(a, n, 1, row, dp, s1 + y * p1 + off, p1, s2 + y * p2 + off, p2, key);
        });
  }
  static void MaskBlend(BltSrc m, int32_t mp, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s1, int32_t p1,
                        BltSrc s2, int32_t p2) {
    SplitRows<blt::kBgrx32>(w, h, d, dp,
        [&](uint8_t* row, int32_t y) {
          return blt::sse2::MaskRow32(row, s1 + y * p1, s2 + y * p2, m + y * mp, w);
        },
        [&](int32_t n, uint8_t* row, int32_t y, int32_t off) {
          // The offset is in image bytes while the mask has one byte per pixel, so it is divided
          // by the pixel size: offset 32 is mask byte 8.
          G::MaskBlend(m + y * mp + off / 4, mp, n, 1, row, dp, s1 + y * p1 + off, p1, s2 + y * p2 + off, p2);
        });
  }
  static void MaskColorFill(BltSrc m, int32_t mp, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s,
                            int32_t sp, uint32_t color) {
    // A null second source goes together with the colour argument, so the blend's row loop also
    // serves the fill.
    SplitRows<blt::kBgrx32>(w, h, d, dp,
        [&](uint8_t* row, int32_t y) { return blt::sse2::MaskRow32(row, s + y * sp, nullptr, m + y * mp, w, color); },
        [&](int32_t n, uint8_t* row, int32_t y, int32_t off) {
          G::MaskColorFill(m + y * mp + off / 4, mp, n, 1, row, dp, s + y * sp + off, sp, color);
        });
  }
  static void KeyCopy(uint32_t key, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s, int32_t sp) {
    SplitRows<blt::kBgrx32>(w, h, d, dp,
        [&](uint8_t* row, int32_t y) { return blt::sse2::KeyCopyRow32(row, s + y * sp, w, key); },
        [&](int32_t n, uint8_t* row, int32_t y, int32_t off) { G::KeyCopy(key, n, 1, row, dp, s + y * sp + off, sp); });
  }
  static void FadeToColor(uint32_t a, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s, int32_t sp,
                          uint32_t color) {
    uint8_t pattern[48];
    // Repeats the colour's four bytes, lowest first: 0x00112233 gives 33 22 11 00 and so on. 48
    // bytes hold whole pixels of both 3 and 4 bytes and also three full SSE2 registers.
    for (int i = 0; i < 48; ++i) pattern[i] = uint8_t(color >> (8 * (i % 4)));
    SplitRows<blt::kBgrx32>(w, h, d, dp,
        [&](uint8_t* row, int32_t y) {
          const uint8_t* from = s + y * sp;
          int32_t done = 0;
          // The AVX2 loop needs the processor's support and a source that WithinAvx2Reach does not
          // report as too near the destination. If either fails, done stays 0 and the SSE2 loop
          // starts at the beginning of the row.
          if (kernels::HasAvx2Spans() && !blt::sse2::WithinAvx2Reach(row, from)) {
            done = blt::sse2::FadeRow32Avx2(row, from, 4 * w, MmxWeight(a), color);
          }
          // Continues where the AVX2 loop stopped, with the pattern from its first byte again, so
          // done must be a multiple of 4 to keep the colour bytes in step. Both counts are in
          // bytes and are divided together to give pixels.
          return (done + blt::sse2::MixRowPattern(row + done, from + done, pattern, 4 * w - done, MmxWeight(a))) / 4;
        },
        [&](int32_t n, uint8_t* row, int32_t y, int32_t off) {
          G::FadeToColor(a, n, 1, row, dp, s + y * sp + off, sp, color);
        });
  }
};

// BGR24 rows go through SSE2 in whole stretches of 16 pixels (48 bytes), so
// no pixel is half done when the scalar code takes over (the first source
// may be the destination).
template <>
struct MmxOps<blt::kBgr24> : GenericOps<MmxWeights, blt::kBgr24> {
  using G = GenericOps<MmxWeights, blt::kBgr24>;
  // Rounds down to a multiple of 16 pixels: 37 gives 32 and 15 gives 0, which sends a narrow row
  // entirely to the scalar code.
  static int32_t Whole(int32_t w) { return w / 16 * 16; }
  static void AlphaBlend(uint32_t a, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s1, int32_t p1,
                         BltSrc s2, int32_t p2) {
    SplitRows<blt::kBgr24>(w, h, d, dp,
        [&](uint8_t* row, int32_t y) {
          // 3 * Whole(w) is a multiple of 48 bytes and so ends on a pixel boundary. For a width of
          // 37 it is 96 bytes, leaving five pixels to the scalar code.
          return blt::sse2::MixRowConst(row, s1 + y * p1, s2 + y * p2, 3 * Whole(w), MmxWeight(a)) / 3;
        },
        [&](int32_t n, uint8_t* row, int32_t y, int32_t off) {
          G::AlphaBlend(a, n, 1, row, dp, s1 + y * p1 + off, p1, s2 + y * p2 + off, p2);
        });
  }
  static void KeyedAlphaBlend(uint32_t a, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s1, int32_t p1,
                              BltSrc s2, int32_t p2, uint32_t key) {
    SplitRows<blt::kBgr24>(w, h, d, dp,
        [&](uint8_t* row, int32_t y) {
          const uint8_t* a1 = s1 + y * p1;
          const uint8_t* a2 = s2 + y * p2;
          // The mix goes to a scratch buffer, not to the row, because the row may be the first
          // source, and keyed pixels still need that source's unmixed bytes.
          uint8_t mixed[48];
          for (int32_t x = 0; x < Whole(w); x += 16) {
            blt::sse2::MixRowConst(mixed, a1 + 3 * x, a2 + 3 * x, 48, MmxWeight(a));
            for (int32_t i = 0; i < 16; ++i) {
              const uint8_t* pick = blt::Fmt<blt::kBgr24>::IsKey(blt::Fmt<blt::kBgr24>::Load(a2 + 3 * (x + i)), key)
                                        ? a1 + 3 * (x + i)
                                        : mixed + 3 * i;
              // When the row is the first source, a keyed pixel is copied onto itself. memmove
              // allows that overlap, memcpy does not.
              std::memmove(row + 3 * (x + i), pick, 3);
            }
          }
          return Whole(w);
        },
        [&](int32_t n, uint8_t* row, int32_t y, int32_t off) {
          G::KeyedAlphaBlend(a, n, 1, row, dp, s1 + y * p1 + off, p1, s2 + y * p2 + off, p2, key);
        });
  }
  static void MaskBlend(BltSrc m, int32_t mp, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s1, int32_t p1,
                        BltSrc s2, int32_t p2) {
    SplitRows<blt::kBgr24>(w, h, d, dp,
        [&](uint8_t* row, int32_t y) {
          const uint8_t *a1 = s1 + y * p1, *a2 = s2 + y * p2, *mr = m + y * mp;
          if (kernels::HasAvx2Spans() && !blt::sse2::WithinAvx2Reach(row, a1) && !blt::sse2::WithinAvx2Reach(row, a2)) {
            // Gets the full width, not Whole(w), since this loop stops by itself at a multiple of
            // eight pixels. Of 30 pixels it does 24, where the SSE2 path below does 16; SplitRows
            // passes on what is left in either case.
            return blt::sse2::MaskRow24Avx2(row, a1, a2, mr, w);
          }
          for (int32_t x = 0; x < Whole(w); x += 16) blt::sse2::MaskRow24(row + 3 * x, a1 + 3 * x, a2 + 3 * x, mr + x);
          return Whole(w);
        },
        [&](int32_t n, uint8_t* row, int32_t y, int32_t off) {
          // Three image bytes per mask byte: offset 72 is mask byte 24.
          G::MaskBlend(m + y * mp + off / 3, mp, n, 1, row, dp, s1 + y * p1 + off, p1, s2 + y * p2 + off, p2);
        });
  }
  static void FadeToColor(uint32_t a, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s, int32_t sp,
                          uint32_t color) {
    uint8_t pattern[48];
    // The colour repeats every three bytes here, so its top byte is not used. The pattern holds 16
    // pixels, matching the stretches of Whole.
    for (int i = 0; i < 48; ++i) pattern[i] = uint8_t(color >> (8 * (i % 3)));
    SplitRows<blt::kBgr24>(w, h, d, dp,
        [&](uint8_t* row, int32_t y) {
          return blt::sse2::MixRowPattern(row, s + y * sp, pattern, 3 * Whole(w), MmxWeight(a)) / 3;
        },
        [&](int32_t n, uint8_t* row, int32_t y, int32_t off) {
          G::FadeToColor(a, n, 1, row, dp, s + y * sp + off, sp, color);
        });
  }
};

// The two 16-bit formats.
template <Format F>
struct Mmx16Ops : GenericOps<MmxWeights, F> {
  using G = GenericOps<MmxWeights, F>;
  // Selects the field layout in the row loops; false means 555.
  static constexpr bool k565 = F == blt::kRgb565;
  using Kind = blt::sse2::Blend16;
  static void AlphaBlend(uint32_t a, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s1, int32_t p1,
                         BltSrc s2, int32_t p2) {
    SplitRows<F>(w, h, d, dp,
        [&](uint8_t* row, int32_t y) {
          // One row loop serves three blends, chosen by Kind. A constant blend passes a null mask
          // and key 0, the keyed one also passes its key, and the mask blend passes its mask with
          // weight 0. Widths and results are in pixels, so nothing is divided here.
          return blt::sse2::BlendRow16<k565, Kind::kAlpha>(row, s1 + y * p1, s2 + y * p2, nullptr, w, MmxWeight(a), 0);
        },
        [&](int32_t n, uint8_t* row, int32_t y, int32_t off) {
          G::AlphaBlend(a, n, 1, row, dp, s1 + y * p1 + off, p1, s2 + y * p2 + off, p2);
        });
  }
  static void KeyedAlphaBlend(uint32_t a, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s1, int32_t p1,
                              BltSrc s2, int32_t p2, uint32_t key) {
    SplitRows<F>(w, h, d, dp,
        [&](uint8_t* row, int32_t y) {
          return blt::sse2::BlendRow16<k565, Kind::kKeyed>(row, s1 + y * p1, s2 + y * p2, nullptr, w, MmxWeight(a), key);
        },
        [&](int32_t n, uint8_t* row, int32_t y, int32_t off) {
          G::KeyedAlphaBlend(a, n, 1, row, dp, s1 + y * p1 + off, p1, s2 + y * p2 + off, p2, key);
        });
  }
  static void MaskBlend(BltSrc m, int32_t mp, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s1, int32_t p1,
                        BltSrc s2, int32_t p2) {
    SplitRows<F>(w, h, d, dp,
        [&](uint8_t* row, int32_t y) {
          return blt::sse2::BlendRow16<k565, Kind::kMask>(row, s1 + y * p1, s2 + y * p2, m + y * mp, w, 0, 0);
        },
        [&](int32_t n, uint8_t* row, int32_t y, int32_t off) {
          // Two image bytes per mask byte, so the offset is halved.
          G::MaskBlend(m + y * mp + off / 2, mp, n, 1, row, dp, s1 + y * p1 + off, p1, s2 + y * p2 + off, p2);
        });
  }
  static void MaskColorFill(BltSrc m, int32_t mp, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s,
                            int32_t sp, uint32_t color) {
    SplitRows<F>(w, h, d, dp,
        [&](uint8_t* row, int32_t y) {
          return blt::sse2::MaskColorRow16<k565>(row, s + y * sp, m + y * mp, w, color);
        },
        [&](int32_t n, uint8_t* row, int32_t y, int32_t off) {
          G::MaskColorFill(m + y * mp + off / 2, mp, n, 1, row, dp, s + y * sp + off, sp, color);
        });
  }
  static void KeyCopy(uint32_t key, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s, int32_t sp) {
    // Both halves of a row must treat bit 15 alike. In 555 the scalar KeyCopy clears it in copied
    // pixels and in skipped destination pixels, so the row loop has to do the same or the row
    // would change where the two meet.
    SplitRows<F>(w, h, d, dp,
        [&](uint8_t* row, int32_t y) { return blt::sse2::KeyCopyRow16<k565>(row, s + y * sp, w, key); },
        [&](int32_t n, uint8_t* row, int32_t y, int32_t off) { G::KeyCopy(key, n, 1, row, dp, s + y * sp + off, sp); });
  }
  static void FadeToColor(uint32_t a, int32_t w, int32_t h, BltDst d, int32_t dp, BltSrc s, int32_t sp,
                          uint32_t color) {
    // The level is turned into a weight here for the row loop, while the scalar call below gets
    // the raw level and converts it itself. Passing it the weight would apply MmxWeight twice.
    SplitRows<F>(w, h, d, dp,
        [&](uint8_t* row, int32_t y) { return blt::sse2::FadeRow16<k565>(row, s + y * sp, w, MmxWeight(a), color); },
        [&](int32_t n, uint8_t* row, int32_t y, int32_t off) {
          G::FadeToColor(a, n, 1, row, dp, s + y * sp + off, sp, color);
        });
  }
};

// Without these two specializations the 16-bit formats would silently fall back to the scalar
// primary template, as nothing else connects Mmx16Ops to MmxOps.
template <>
struct MmxOps<blt::kRgb555> : Mmx16Ops<blt::kRgb555> {};
template <>
struct MmxOps<blt::kRgb565> : Mmx16Ops<blt::kRgb565> {};

#endif

}  // namespace

// Stands outside the unnamed namespace because member functions must be defined in a namespace
// that encloses their class. MmxOps is still visible here, and the format picks the
// specialization.
QELM_DEFINE_BLITTER_METHODS(CDxBltMMX, MmxOps)

}  // namespace qelm
