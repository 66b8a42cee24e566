// The over composite of per-pixel alpha from a 32-bit source onto a 32-bit
// destination (mode 7, and mode 7 through a mask plane) for every pair of
// weight and destination alpha: weights 0 and 255 take their shortcuts and
// must give the same bytes as the full formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/blit.h"
#include "graphics/copy_blit.h"
#include "graphics/kernels/gathered_rows.h"
#include "graphics/kernels/over_span.h"
#include "graphics/lookup_tables.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::GraphicsTest;
using test::PutPixel;
using test::RawPixel;

// The composite of colour s with weight e onto BGRA32 pixel d, written out.
uint32_t Composite(uint32_t d, uint32_t s, uint32_t e) {
  if (e == 255) return (s & 0xFFFFFF) | 0xFF000000u;
  const uint32_t da = d >> 24;
  const uint32_t f = (256 - da) * e + da * 256;
  if (f == 0) return 0;
  uint32_t out = (f >> 8) << 24;
  for (int i = 0; i < 3; ++i) {
    const uint32_t dc = d >> (8 * i) & 255, sc = s >> (8 * i) & 255;
    out |= ((dc * (256 - e) * da + sc * e * 256) / f) << (8 * i);
  }
  return out;
}

// Colours that vary with both coordinates, so channels differ in a pixel.
uint32_t SourceColour(uint32_t x, uint32_t y) { return ((x * 37 + y * 11) & 0xFF) | ((x ^ y) & 0xFF) << 8 | 0xC80000; }
uint32_t DestColour(uint32_t x, uint32_t y) { return ((y * 53 + x) & 0xFF) | 0x1400 | ((x + y * 3) & 0xFF) << 16; }

class OverComposite : public GraphicsTest {
 protected:
  // The rotated walk at a whole turn is these tests' pixel-by-pixel
  // reference: its rows are not gathered for the spans.
  void SetUp() override {
    GraphicsTest::SetUp();
    kernels::UseGatheredRows(false);
  }
  // Source weight along x, destination alpha down y.
  void Fill(Plane* src, Plane* dst, bool alpha_in_source) {
    for (uint32_t y = 0; y < 256; ++y)
      for (uint32_t x = 0; x < 256; ++x) {
        PutPixel(src, int32_t(x), int32_t(y), SourceColour(x, y) | (alpha_in_source ? x << 24 : 0x5A000000u));
        PutPixel(dst, int32_t(x), int32_t(y), DestColour(x, y) | y << 24);
      }
  }
  void ExpectComposite(const Plane* dst, const Plane* src, uint32_t alpha, const char* route) {
    for (uint32_t y = 0; y < 256; ++y)
      for (uint32_t x = 0; x < 256; ++x) {
        const uint32_t e = MulTable[alpha * 256 + x];
        const uint32_t want = Composite(DestColour(x, y) | y << 24, RawPixel(src, int32_t(x), int32_t(y)), e);
        ASSERT_EQ(RawPixel(dst, int32_t(x), int32_t(y)), want)
            << route << " alpha " << alpha << " weight " << e << " destination alpha " << y;
      }
  }
};

TEST_F(OverComposite, EveryWeightOntoEveryDestinationAlpha) {
  for (uint32_t alpha : {255u, 128u, 0u}) {
    Plane* src = MakePlane(1, 256, 256, 32);
    Plane* scaled = MakePlane(2, 256, 256, 32);
    Plane* rotated = MakePlane(3, 256, 256, 32);
    Plane* copied = MakePlane(4, 256, 256, 32);
    Fill(src, scaled, true);
    Fill(src, rotated, true);
    Fill(src, copied, true);
    BlendParam bp{7, 0, uint8_t(alpha), 0, 0, 0};
    ASSERT_EQ(ScaledBlit(scaled, nullptr, src, nullptr, nullptr, &bp), 1);
    ASSERT_EQ(RotatedBlit(rotated, nullptr, src, nullptr, nullptr, &bp, 2048), 1);
    ASSERT_EQ(CopyPlaneBlit(copied, 0, 0, src, nullptr, nullptr, &bp), 1);
    ExpectComposite(scaled, src, alpha, "scaled");
    ExpectComposite(rotated, src, alpha, "rotated");
    ExpectComposite(copied, src, alpha, "copy");
  }
}

// The weight from an 8-bit mask plane, the source's alpha byte ignored.
TEST_F(OverComposite, MaskWeightsOntoEveryDestinationAlpha) {
  Plane* src = MakePlane(1, 256, 256, 32);
  Plane* mask = MakePlane(5, 256, 256, 8);
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x) PutPixel(mask, int32_t(x), int32_t(y), x);
  for (uint32_t alpha : {255u, 77u}) {
    Plane* scaled = MakePlane(2, 256, 256, 32);
    Plane* rotated = MakePlane(3, 256, 256, 32);
    Fill(src, scaled, false);
    Fill(src, rotated, false);
    BlendParam bp{7, 0, uint8_t(alpha), 0, 0, 0};
    ASSERT_EQ(ScaledBlit(scaled, nullptr, src, nullptr, mask, &bp), 1);
    ASSERT_EQ(RotatedBlit(rotated, nullptr, src, nullptr, mask, &bp, 2048), 1);
    ExpectComposite(scaled, src, alpha, "scaled mask");
    ExpectComposite(rotated, src, alpha, "rotated mask");
  }
}

// The vector composite truncates one correctly rounded float division
// n / f with n = D x wd + S x ws <= 255 x f and f <= 65535, both exact.
// Rounding never goes below the quotient q, a whole float, so truncation can
// only fail by rounding up to a whole k above n / f; rounding is monotonic,
// so the numerator k x f - 1 is the one to check below each k. This checks
// it for every f of a weight 1..254 and destination alpha, and k 1..255.
TEST(OverQuotient, TruncatedFloatDivisionIsExactForEveryDenominator) {
  for (uint32_t e = 1; e < 255; ++e)
    for (uint32_t da = 0; da < 256; ++da) {
      const uint32_t f = (256 - e) * da + 256 * e;
      volatile float ff = float(f);  // kept from folding into a reciprocal
      for (uint32_t k = 1; k < 256; ++k) {
        const uint32_t n = k * f - 1;
        ASSERT_EQ(float(n), double(n));
        ASSERT_EQ(uint32_t(float(n) / ff), k - 1) << "weight " << e << " destination alpha " << da << " at " << k;
      }
    }
}

// Drawn a few pixels ahead of itself (less than one vector of any width),
// each pixel reads the ones written before it, as the pixel-by-pixel walk
// does.
TEST_F(OverComposite, OverlappingRunsKeepPixelOrder) {
  for (int32_t shift : {1, 3, 8, 9, 15, 16}) {
    Plane* a = MakePlane(1, 100, 1, 32);
    Plane* b = MakePlane(2, 100, 1, 32);
    for (uint32_t x = 0; x < 100; ++x) {
      PutPixel(a, int32_t(x), 0, SourceColour(x, 7) | (x * 29 % 256) << 24);
      PutPixel(b, int32_t(x), 0, RawPixel(a, int32_t(x), 0));
    }
    BlendParam bp{7, 0, 255, 0, 0, 0};
    PlaneRect to{shift, 0, 100, 1}, from{0, 0, 100 - shift, 1};
    ASSERT_EQ(ScaledBlit(a, &to, a, &from, nullptr, &bp), 1);
    ASSERT_EQ(RotatedBlit(b, &to, b, &from, nullptr, &bp, 2048), 1);
    for (int32_t x = 0; x < 100; ++x) ASSERT_EQ(RawPixel(a, x, 0), RawPixel(b, x, 0)) << "shift " << shift << " at " << x;
  }
}

#if defined(__SSE2__)
// The vector spans of the composite: 0 SSE2 alone, 1 AVX2, 2 AVX-512, 3
// SSSE3, each finished with SSE2 where it leaves pixels (AVX-512 takes no
// looked-up weights); PathRuns tells those the processor has.
constexpr int kPaths = 4;
bool PathRuns(int path) {
  return path == 0 || (path == 1 && kernels::HasAvx2Spans()) || (path == 2 && kernels::HasAvx512Over()) ||
         (path == 3 && kernels::HasSsse3Spans());
}
int32_t RunSpan(int path, uint8_t* d, const uint8_t* s, const uint8_t* w, int stride, int32_t n, const uint8_t* ma) {
  int32_t i = path == 3 ? kernels::OverSpan32Ssse3(d, s, w, stride, n, ma)
              : path == 2 ? kernels::OverSpan32Avx512(d, s, w, stride, n, ma)
              : path == 1 ? kernels::OverSpan32Avx2(d, s, w, stride, n, ma)
                          : 0;
  return i + kernels::OverSpan32Sse2(d + 4 * i, s + 4 * i, w + i * stride, stride, n - i, ma);
}
#endif

#if defined(__SSE2__)
// The vector composite's quotients (SSE2, and AVX2 and AVX-512 where the
// processor has them) for every weight, destination alpha and difference of the two channel
// values, on either side: blue and green
// meet each difference with the source above and below the destination
// (from 0 and from 255), red takes other values.
TEST_F(OverComposite, EveryQuotientOfTheVectorSpanIsExact) {
  constexpr int32_t kRow = 512;
  std::vector<uint8_t> d(4 * kRow), s(4 * kRow), w(kRow);
  const uint8_t* identity = MulTable + 255 * 256;  // M(255, x) = x
  for (uint32_t e = 0; e < 256; ++e) {
    std::fill(w.begin(), w.end(), uint8_t(e));
    for (uint32_t da = 0; da < 256; ++da) {
      for (int32_t j = 0; j < kRow; ++j) {
        const uint8_t diff = uint8_t(j & 255);
        const bool src_above = j < 256;
        uint8_t* dp = &d[size_t(4 * j)];
        uint8_t* sp = &s[size_t(4 * j)];
        dp[0] = src_above ? 0 : diff, sp[0] = src_above ? diff : 0;
        dp[1] = uint8_t(src_above ? 255 - diff : 255), sp[1] = uint8_t(src_above ? 255 : 255 - diff);
        dp[2] = uint8_t(j * 7), sp[2] = uint8_t(j * 13 + int32_t(da));
        dp[3] = uint8_t(da), sp[3] = uint8_t(e);
      }
      const std::vector<uint8_t> before = d;
      for (int path = 0; path < kPaths; ++path) {
        if (!PathRuns(path)) continue;
        d = before;
        ASSERT_EQ(RunSpan(path, d.data(), s.data(), w.data(), 1, kRow, identity), kRow);
        for (int32_t j = 0; j < kRow; ++j) {
          uint32_t dv, sv, got;
          std::memcpy(&dv, &before[size_t(4 * j)], 4);
          std::memcpy(&sv, &s[size_t(4 * j)], 4);
          std::memcpy(&got, &d[size_t(4 * j)], 4);
          ASSERT_EQ(got, Composite(dv, sv, e))
              << "weight " << e << " destination alpha " << da << " at " << j << " path " << path;
        }
      }
    }
  }
}

// Weights 255 and 0 beside other weights in one vector take the full
// formula, not the shortcuts: every weight (a run of all 256, each vector
// mixed, at every start so each weight meets every other lane) onto every
// destination alpha, with each of the paths.
TEST_F(OverComposite, WeightsOfEveryLaneInMixedVectors) {
  constexpr int32_t kRow = 256 + 16;
  std::vector<uint8_t> d(4 * kRow), s(4 * kRow), w(kRow);
  const uint8_t* identity = MulTable + 255 * 256;
  for (uint32_t da = 0; da < 256; ++da) {
    for (int32_t j = 0; j < kRow; ++j) {
      const uint32_t dv = DestColour(uint32_t(j), da) | da << 24, sv = SourceColour(da, uint32_t(j)) | 0x33000000u;
      std::memcpy(&d[size_t(4 * j)], &dv, 4);
      std::memcpy(&s[size_t(4 * j)], &sv, 4);
    }
    for (int32_t start = 0; start < 16; ++start) {
      for (int32_t j = 0; j < kRow; ++j) w[size_t(j)] = uint8_t(j - start);
      for (int path = 0; path < kPaths; ++path) {
        if (!PathRuns(path)) continue;
        std::vector<uint8_t> out = d;
        ASSERT_EQ(RunSpan(path, out.data(), s.data(), w.data(), 1, kRow, identity), kRow);
        for (int32_t j = 0; j < kRow; ++j) {
          uint32_t dv, sv, got;
          std::memcpy(&dv, &d[size_t(4 * j)], 4);
          std::memcpy(&sv, &s[size_t(4 * j)], 4);
          std::memcpy(&got, &out[size_t(4 * j)], 4);
          ASSERT_EQ(got, Composite(dv, sv, w[size_t(j)]))
              << "weight " << uint32_t(w[size_t(j)]) << " destination alpha " << da << " path " << path;
        }
      }
    }
  }
}

// Each vector span's weights, every weight byte over a spread of
// destination alphas, from the source's alpha bytes and from a mask plane,
// each taken as they are (alpha 255), scaled by other alphas, and looked up
// in a table that is no MulTable row.
TEST_F(OverComposite, EveryWeightSourceOfTheVectorSpans) {
  constexpr int32_t kRow = 256 * 8;
  std::vector<uint8_t> d(4 * kRow), s(4 * kRow), plane(kRow);
  for (int32_t j = 0; j < kRow; ++j) {
    const uint32_t weight = uint32_t(j & 255), da = uint32_t(j >> 3 & 255);
    const uint32_t dv = DestColour(uint32_t(j), da) | da << 24, sv = SourceColour(da, uint32_t(j)) | weight << 24;
    std::memcpy(&d[size_t(4 * j)], &dv, 4);
    std::memcpy(&s[size_t(4 * j)], &sv, 4);
    plane[size_t(j)] = uint8_t(255 - weight);
  }
  uint8_t shuffled[256];  // not a MulTable row: looked up byte by byte
  for (uint32_t b = 0; b < 256; ++b) shuffled[b] = uint8_t(b * 167 + 3);
  for (uint32_t alpha : {255u, 128u, 77u, 1u, 256u}) {
    const uint8_t* ma = alpha < 256 ? MulTable + alpha * 256 : shuffled;
    for (bool from_plane : {false, true}) {
      for (int path = 0; path < kPaths; ++path) {
        if (!PathRuns(path)) continue;
        std::vector<uint8_t> out = d;
        const uint8_t* weights = from_plane ? plane.data() : s.data() + 3;
        const int stride = from_plane ? 1 : 4;
        ASSERT_EQ(RunSpan(path, out.data(), s.data(), weights, stride, kRow, ma), kRow);
        for (int32_t j = 0; j < kRow; ++j) {
          uint32_t dv, sv, got;
          std::memcpy(&dv, &d[size_t(4 * j)], 4);
          std::memcpy(&sv, &s[size_t(4 * j)], 4);
          std::memcpy(&got, &out[size_t(4 * j)], 4);
          const uint32_t e = ma[weights[size_t(j * stride)]];
          ASSERT_EQ(got, Composite(dv, sv, e)) << "alpha " << alpha << " plane " << from_plane << " at " << j
                                               << " path " << path;
        }
      }
    }
  }
}

// Source alpha from BGRA32 onto BGR24 over whole runs, the SSE2 span alone
// and with AVX2, against the per-byte mix: every weight byte against a
// spread of colour pairs, runs whose weights are all 0 or all 255 (the
// shortcuts) beside mixed ones, for several alphas (and a table that is no
// MulTable row), lengths and starts.
TEST_F(OverComposite, SourceAlphaOntoBgr24MatchesTheByteMix) {
  constexpr int32_t kRow = 256 * 3;
  std::vector<uint8_t> s(4 * kRow + 64), base(3 * kRow + 64);
  for (int32_t j = 0; j < kRow; ++j) {
    const uint32_t block = uint32_t(j / 16);
    const uint32_t weight = block % 3 == 1 ? 0 : block % 3 == 2 && j >= 256 ? 255 : uint32_t(j & 255);
    const uint32_t sv = SourceColour(uint32_t(j), block) | weight << 24;
    std::memcpy(&s[size_t(4 * j)], &sv, 4);
    const uint32_t dv = DestColour(block, uint32_t(j));
    std::memcpy(&base[size_t(3 * j)], &dv, 3);
  }
  uint8_t shuffled[256];  // not a MulTable row: looked up byte by byte
  for (uint32_t b = 0; b < 256; ++b) shuffled[b] = uint8_t(b * 167 + 3);
  for (uint32_t alpha : {255u, 128u, 1u, 256u}) {
    const uint8_t* ma = alpha < 256 ? MulTable + alpha * 256 : shuffled;
    for (int32_t start : {0, 1, 5}) {
      for (int32_t n : {kRow - 8, 17, 33, 15}) {
        std::vector<uint8_t> want = base;
        for (int32_t j = 0; j < n; ++j) {
          const uint8_t* sp = &s[size_t(4 * (start + j))];
          uint8_t* dp = &want[size_t(3 * (start + j))];
          const uint32_t e = ma[sp[3]];
          for (int c = 0; c < 3; ++c) dp[c] = uint8_t(MulTable[e * 256 + sp[c]] + MulTable[(255 - e) * 256 + dp[c]]);
        }
        for (int avx2 = 0; avx2 < (kernels::HasAvx2Spans() ? 2 : 1); ++avx2) {
          kernels::UseAvx2Spans(avx2 == 1);
          std::vector<uint8_t> got = base;
          uint8_t* d = &got[size_t(3 * start)];
          const uint8_t* sp = &s[size_t(4 * start)];
          int32_t i = kernels::SrcAlphaBgrSpan(d, sp, n, ma);
          for (; i < n; ++i) {
            const uint32_t e = ma[sp[4 * i + 3]];
            for (int c = 0; c < 3; ++c)
              d[3 * i + c] = uint8_t(MulTable[e * 256 + sp[4 * i + c]] + MulTable[(255 - e) * 256 + d[3 * i + c]]);
          }
          kernels::UseAvx2Spans(true);
          ASSERT_EQ(got, want) << "alpha " << alpha << " start " << start << " length " << n << " avx2 " << avx2;
        }
      }
    }
  }
}
#endif

}  // namespace
}  // namespace qelm
