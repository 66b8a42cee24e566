// Blend modes 3 to 35 in every cell of both kernel families, through the
// scaled and the rotated dispatcher, against the independent pixel model:
// random pixels mixed with the edge values (alpha bytes and channels 0 and
// 255, mask weights 0 and 255, keys, bit 15 of RGB555 words), every edge
// alpha and amount, color_mapping on and off, 8-bit and 32-bit masks.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/blit.h"
#include "graphics/color.h"
#include "graphics/lookup_tables.h"
#include "support/blend_row_reference.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::GraphicsTest;
using test::PutPixel;
using test::RawPixel;
using test::RefCellFilled;
using test::RefResolve;
using test::RefRowResult;
using test::RowCase;

constexpr int kDepths[4] = {8, 16, 24, 32};
// The position patterns below repeat every 4, 5, 7 or 9 pixels, so a row of 29 runs through each
// of them at least three times.
constexpr int32_t kWidth = 29, kHeight = 2;

class RowsBlend : public GraphicsTest {
 protected:
  // Storing a colour in an 8-bit destination looks it up in InverseColorMap, so the map is built
  // from the colour cube before the test runs.
  void SetUp() override {
    GraphicsTest::SetUp();
    std::vector<uint32_t> cube(256);
    for (uint32_t i = 0; i < 256; ++i) cube[i] = ColorCubeEntry(i);
    BuildInverseColorMap(InverseColorMap, cube.data());
  }

  // A pixel of `bytes` bytes: random, with edge bytes at some positions.
  static uint32_t EdgyPixel(std::mt19937& rng, int bytes, int x) {
    // The generator is advanced even where a case replaces the value, so the random sequence does
    // not depend on x.
    uint32_t v = rng();
    switch (x % 7) {
      case 1: v |= 0xFF000000u | 0xFF0000u; break;  // alpha byte 255 in every layout
      // The alpha byte is the top one, so the mask depends on the size: a 2-byte pixel keeps its
      // low byte, a 3-byte pixel its low two.
      case 2: v &= 0x00FFFFFFu & (bytes == 2 ? 0x00FFu : bytes == 3 ? 0xFFFFu : 0xFFFFFFFFu); break;
      case 3: v = 0xFFFFFFFFu; break;
      case 4: v = 0; break;
      case 5: v |= 0x8000; break;  // bit 15 of an RGB555 word
      default: break;
    }
    // Four bytes are handled apart because shifting a 32-bit value by 32 is undefined.
    return bytes == 4 ? v : v & ((1u << (8 * bytes)) - 1);
  }

  // Destination alpha bytes too: where x % 7 == 2 for the source, 0 here.
  static uint32_t EdgyDestination(std::mt19937& rng, int bytes, int x) {
    // The shift by 3 keeps source and destination from running through the same edge case at the
    // same position.
    uint32_t v = EdgyPixel(rng, bytes, x + 3);
    // One-byte pixels are left out here, since their only byte is the index.
    if (x % 5 == 0 && bytes >= 2) v &= ~(255u << (8 * (bytes - 1)));  // alpha 0
    if (x % 5 == 1 && bytes >= 2) v |= 255u << (8 * (bytes - 1));     // alpha 255
    return v;
  }

  // Builds a source pixel that matches the key at the given size. The bits that carry no colour,
  // bit 15 of a word and byte 3 of a 32-bit pixel, are random, so the key test meets both states
  // of them.
  static uint32_t KeyPixel(int bytes, uint32_t key, std::mt19937& rng) {
    if (bytes == 1) return ColorToIndex(key) & 255;
    uint32_t rgb = ColorToRgb(key);
    if (bytes == 2) return (((rgb >> 19) & 31) << 10 | ((rgb >> 11) & 31) << 5 | ((rgb >> 3) & 31)) | (rng() & 1) << 15;
    return bytes == 3 ? rgb : rgb | rng() << 24;
  }
};

// An RGB colour, or now and then a palette colour (bit 24).
uint32_t AnyColor(std::mt19937& rng) {
  return static_cast<uint32_t>(rng() % 3 ? rng() & 0xFFFFFF : 0x01000000u | (rng() & 255));
}

struct Params {
  uint8_t alpha, amount;
};

TEST_F(RowsBlend, EveryModeEveryCellBothFamilies) {
  std::mt19937 rng(2024);
  // Alpha and amount also act as the start and width of a window in some modes: {128, 4} is a
  // narrow one, and {200, 100} runs past 255.
  const Params params[] = {{0, 0}, {255, 255}, {128, 0}, {1, 254}, {254, 1}, {128, 4}, {0, 255}, {200, 100}};
  long checked = 0;
  for (int mapping : {0, 1}) {
    SetColorMapping(mapping);
    for (int mode = 3; mode < kBlendModeCount; ++mode) {
      for (int masked = 0; masked < 2; ++masked) {
        for (int sd : kDepths) {
          for (int dd : kDepths) {
            for (const Params& pr : params) {
              for (int rotated = 0; rotated < 2; ++rotated) {
                const int sb = sd / 8, db = dd / 8;
                Plane* src = MakePlane(1, kWidth, kHeight, sd);
                Plane* dst = MakePlane(2, kWidth, kHeight, dd);
                Plane* mask = masked ? MakePlane(3, kWidth, kHeight, rng() % 4 ? 8 : 32) : nullptr;
                for (int i = 0; i < 256; ++i) {
                  src->Palette()[i] = rng();
                  dst->Palette()[i] = rng();
                }
                // Braces evaluate the random calls from left to right, so the seed gives the same
                // parameters with every compiler.
                BlendParam bp{static_cast<uint8_t>(mode), static_cast<uint8_t>(rng()), pr.alpha, pr.amount,
                              AnyColor(rng), AnyColor(rng)};
                std::vector<uint32_t> s(kWidth * kHeight), d(kWidth * kHeight), m(kWidth * kHeight);
                for (int y = 0; y < kHeight; ++y) {
                  for (int x = 0; x < kWidth; ++x) {
                    size_t i = size_t(y * kWidth + x);
                    // Every ninth pixel matches the key, as a random one would hardly ever do so.
                    s[i] = x % 9 == 8 ? KeyPixel(sb, bp.key, rng) : EdgyPixel(rng, sb, x + y);
                    d[i] = EdgyDestination(rng, db, x + 2 * y);
                    PutPixel(src, x, y, s[i]);
                    PutPixel(dst, x, y, d[i]);
                    if (mask) {
                      uint32_t mv = x % 4 == 0 ? 0 : x % 4 == 1 ? 255 : rng() & 255;
                      // The upper bytes are noise: in a 32-bit mask only the low byte may count as
                      // the weight.
                      PutPixel(mask, x, y, mv | (rng() << 8));
                      m[i] = mv;
                    }
                  }
                }
                // Resolving works on a copy. The reference reads the resolved values, while the
                // blit calls get bp as it was made.
                BlendParam resolved = bp;
                test::RefResolution res = RefResolve(resolved, mask != nullptr);
                // An angle of 2048 is one turn, so five whole turns leave every pixel in place and
                // both dispatchers share one expected result.
                int r = rotated ? RotatedBlit(dst, nullptr, src, nullptr, mask, &bp, 2048 * 5)
                                : ScaledBlit(dst, nullptr, src, nullptr, mask, &bp);
                ASSERT_EQ(r, res.row < 0 ? 0 : 1) << "mode " << mode;
                // A refused mode (row below 0) and an unfilled cell both leave drawn false, so the
                // loop then demands an unchanged destination. They differ in the return value: 0
                // for the refusal, 1 for the unfilled cell.
                const bool drawn = res.row >= 0 && (res.row < 3 || RefCellFilled(res.row, res.mask, sb, db));
                for (int y = 0; y < kHeight; ++y) {
                  for (int x = 0; x < kWidth; ++x) {
                    size_t i = size_t(y * kWidth + x);
                    if (res.row >= 0 && res.row < 3) continue;  // copies: kernel_rows_test
                    uint32_t want = d[i];
                    if (drawn) {
                      RowCase c;
                      c.row = res.row;
                      c.mask = res.mask;
                      c.sb = sb;
                      c.db = db;
                      c.src = s[i];
                      c.dst = d[i];
                      c.m = m[i];
                      c.bp = resolved;
                      c.src_palette = src->Palette();
                      c.dst_palette = dst->Palette();
                      c.lut = res.lut;
                      c.mapping = mapping != 0;
                      want = RefRowResult(c);
                    }
                    ASSERT_EQ(RawPixel(dst, x, y), want)
                        << "mode " << mode << " row " << res.row << (res.mask ? " (mask) " : " ") << sd << "->"
                        << dd << " alpha " << int(pr.alpha) << " amount " << int(pr.amount) << " x " << x
                        << " y " << y << " src " << std::hex << s[i] << " dst " << d[i] << " m " << m[i]
                        << std::dec << " rotated " << rotated << " mapping " << mapping;
                    ++checked;
                  }
                }
              }
            }
          }
        }
      }
    }
  }
  // Guards against a run in which every pixel was skipped and nothing was compared.
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace qelm
