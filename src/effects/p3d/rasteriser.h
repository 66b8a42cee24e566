// The triangle scheme shared by every rasteriser: vertices sorted by screen
// y, 16.16 edges, spans filled from right to left within the target's clip
// rectangle. Beside the edges, each triangle carries NI integer values (the
// depth and 8.8 colour channels, wrapping as 32-bit integers) and NF float
// values (the inverse depth and u, v times it), all interpolated along the
// right edge and across the spans. The shader tests the depth and writes one
// pixel from them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "effects/p3d/p3d_math.h"
#include "effects/p3d/scene.h"

namespace qelm::p3d {

struct RasterTarget {
  uint8_t* const* rows;  // host address of each row's first byte, top first
  int32_t* depth;        // width x height
  int32_t width;
  int32_t bytes_per_pixel;
  int32_t clip_left, clip_top, clip_right, clip_bottom;
};

template <int NI, int NF>
struct Corner {
  int32_t x, y;
  float ints[NI > 0 ? NI : 1];
  float floats[NF > 0 ? NF : 1];
};

namespace raster_detail {

inline int64_t TruncWide(float f) {
  if (!(f > -9.0e18f && f < 9.0e18f)) return 0;
  return static_cast<int64_t>(f);
}

// Integer values truncate and wrap; float values are kept as they are.
inline int32_t FromFloat(float f, int32_t*) { return TruncInt(f); }
inline float FromFloat(float f, float*) { return f; }
inline int32_t Advance(int32_t v, int32_t step, int64_t n) {
  return WrapAdd(v, WrapMul(step, static_cast<int32_t>(n)));
}
inline float Advance(float v, float step, int64_t n) { return v + step * static_cast<float>(n); }
inline int32_t Advance1(int32_t v, int32_t step) { return WrapAdd(v, step); }
inline float Advance1(float v, float step) { return v + step; }

// One interpolated value: its step across a span, and its start and step
// along the right edge for the upper and the lower part.
template <class T>
struct Gradient {
  T pixel_step{};
  T upper_start{}, upper_step{};
  T lower_start{}, lower_step{};  // used when the right edge changes at y1
};

template <class T>
Gradient<T> MakeGradient(float a0, float a1, float a2, int64_t dy01, int64_t dy12, int64_t dy02, float w,
                         bool long_right) {
  Gradient<T> g;
  T* tag = nullptr;
  float on_long = a0 + (a2 - a0) * static_cast<float>(dy01) / static_cast<float>(dy02);
  g.pixel_step = FromFloat(-(on_long - a1) / w, tag);
  g.upper_start = FromFloat(a0, tag);
  if (long_right) {
    g.upper_step = FromFloat((a2 - a0) / static_cast<float>(dy02), tag);
    g.lower_step = g.upper_step;
  } else {
    if (dy01) g.upper_step = FromFloat((a1 - a0) / static_cast<float>(dy01), tag);
    g.lower_start = FromFloat(a1, tag);
    if (dy12) g.lower_step = FromFloat((a2 - a1) / static_cast<float>(dy12), tag);
  }
  return g;
}

template <class T, int N>
struct Values {
  T v[N > 0 ? N : 1]{};
  T step[N > 0 ? N : 1]{};
  void AdvanceBy(int64_t n) {
    for (int k = 0; k < N; ++k) v[k] = Advance(v[k], step[k], n);
  }
  void AdvanceOne() {
    for (int k = 0; k < N; ++k) v[k] = Advance1(v[k], step[k]);
  }
};

}  // namespace raster_detail

template <int NI, int NF, class Shader>
class TriangleRaster {
 public:
  TriangleRaster(const RasterTarget& t, Shader& shader) : t_(t), shader_(shader) {}

  void Draw(Corner<NI, NF> c[3]) {
    using namespace raster_detail;
    SortByY(c);
    // Row distances are taken wide: vertices projected from just beyond the
    // near distance may lie at both ends of the 32-bit range.
    const int64_t dy01 = int64_t{c[1].y} - c[0].y, dy12 = int64_t{c[2].y} - c[1].y,
                  dy02 = int64_t{c[2].y} - c[0].y;
    if (dy02 == 0) return;
    float w = static_cast<float>(c[0].x) +
              static_cast<float>(int64_t{c[2].x} - c[0].x) * static_cast<float>(dy01) / static_cast<float>(dy02) -
              static_cast<float>(c[1].x);
    if (std::fabs(w) < 1) return;
    const bool long_right = w > 0;
    Gradient<int32_t> gi[NI > 0 ? NI : 1];
    Gradient<float> gf[NF > 0 ? NF : 1];
    for (int k = 0; k < NI; ++k) {
      gi[k] = MakeGradient<int32_t>(c[0].ints[k], c[1].ints[k], c[2].ints[k], dy01, dy12, dy02, w, long_right);
      ints_.step[k] = gi[k].upper_step;
      ints_.v[k] = gi[k].upper_start;
      pixel_ints_[k] = gi[k].pixel_step;
    }
    for (int k = 0; k < NF; ++k) {
      gf[k] = MakeGradient<float>(c[0].floats[k], c[1].floats[k], c[2].floats[k], dy01, dy12, dy02, w, long_right);
      floats_.step[k] = gf[k].upper_step;
      floats_.v[k] = gf[k].upper_start;
      pixel_floats_[k] = gf[k].pixel_step;
    }
    const int64_t long_step = EdgeStep(c[2].x - int64_t{c[0].x}, dy02);
    long_.x = int64_t{c[0].x} * 65536;
    long_.step = long_step;
    short_.x = long_.x;
    short_.step = dy01 ? EdgeStep(c[1].x - int64_t{c[0].x}, dy01) : 0;
    long_right_ = long_right;
    Part(c[0].y, c[1].y);
    short_.x = int64_t{c[1].x} * 65536;
    short_.step = dy12 ? EdgeStep(c[2].x - int64_t{c[1].x}, dy12) : 0;
    if (!long_right) {
      for (int k = 0; k < NI; ++k) {
        ints_.v[k] = gi[k].lower_start;
        ints_.step[k] = gi[k].lower_step;
      }
      for (int k = 0; k < NF; ++k) {
        floats_.v[k] = gf[k].lower_start;
        floats_.step[k] = gf[k].lower_step;
      }
    }
    Part(c[1].y, c[2].y);
  }

 private:
  struct Edge {
    int64_t x = 0, step = 0;
  };

  static void SortByY(Corner<NI, NF> c[3]) {
    if (c[0].y > c[1].y) std::swap(c[0], c[1]);
    if (c[1].y > c[2].y) std::swap(c[1], c[2]);
    if (c[0].y > c[1].y) std::swap(c[0], c[1]);
  }

  static int64_t EdgeStep(int64_t dx, int64_t dy) {
    return raster_detail::TruncWide(static_cast<float>(dx) * 65536.0f / static_cast<float>(dy));
  }

  void AdvanceRows(int64_t n) {
    long_.x += long_.step * n;
    short_.x += short_.step * n;
    ints_.AdvanceBy(n);
    floats_.AdvanceBy(n);
  }

  // Rows ya..yb - 1; the edges and the right-edge values are left at row yb
  // unless the part ends below the clip bottom.
  void Part(int64_t ya, int64_t yb) {
    if (yb <= ya) return;
    int64_t y = ya;
    if (y < t_.clip_top) {
      int64_t skip = std::min<int64_t>(t_.clip_top, yb) - y;
      AdvanceRows(skip);
      y += skip;
    }
    const int64_t end = std::min<int64_t>(yb, t_.clip_bottom);
    for (; y < end; ++y) {
      Span(static_cast<int32_t>(y));
      long_.x += long_.step;
      short_.x += short_.step;
      ints_.AdvanceOne();
      floats_.AdvanceOne();
    }
  }

  void Span(int32_t y) {
    using namespace raster_detail;
    const int64_t left = long_right_ ? short_.x : long_.x;
    const int64_t right = long_right_ ? long_.x : short_.x;
    const int64_t xl = std::max<int64_t>(left >> 16, t_.clip_left);
    int64_t xr = right >> 16;
    Values<int32_t, NI> ints;
    Values<float, NF> floats;
    for (int k = 0; k < NI; ++k) {
      ints.v[k] = ints_.v[k];
      ints.step[k] = pixel_ints_[k];
    }
    for (int k = 0; k < NF; ++k) {
      floats.v[k] = floats_.v[k];
      floats.step[k] = pixel_floats_[k];
    }
    if (xr > t_.clip_right) {
      ints.AdvanceBy(xr - t_.clip_right);
      floats.AdvanceBy(xr - t_.clip_right);
      xr = t_.clip_right;
    }
    if (xr <= xl) return;
    uint8_t* row = t_.rows[y];
    int32_t* depth = t_.depth + int64_t{y} * t_.width;
    for (int64_t x = xr - 1; x >= xl; --x) {
      shader_.Pixel(row + x * t_.bytes_per_pixel, depth + x, ints.v, floats.v);
      ints.AdvanceOne();
      floats.AdvanceOne();
    }
  }

  const RasterTarget& t_;
  Shader& shader_;
  bool long_right_ = false;
  Edge long_, short_;
  raster_detail::Values<int32_t, NI> ints_;
  raster_detail::Values<float, NF> floats_;
  int32_t pixel_ints_[NI > 0 ? NI : 1]{};
  float pixel_floats_[NF > 0 ? NF : 1]{};
};

// The rasterisers of the shading modes (rasterisers.cpp). The texture is
// null or a plane of the target's depth.
void RasterFlat(const RasterTarget& t, const ScreenVertex* const v[3], const Polygon& p, bool additive);
void RasterGouraud(const RasterTarget& t, const ScreenVertex* const v[3], const Polygon& p, bool additive);
void RasterTextured(const RasterTarget& t, const ScreenVertex* const v[3], const Polygon& p, const Plane& texture);
void RasterTexturedLit(const RasterTarget& t, const ScreenVertex* const v[3], const Polygon& p,
                       const Plane& texture);

}  // namespace qelm::p3d
