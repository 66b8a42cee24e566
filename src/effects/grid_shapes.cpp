// The corner coordinates of the grid effects: rotate and zoom, tunnel, land,
// ball, whirl, raster waves and water ripples, and the blob dropped into
// the water.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "effects/effect_support.h"
#include "effects/grid_effects.h"
#include "graphics/lookup_tables.h"

namespace qelm::effects {

namespace {

constexpr double kPi = std::numbers::pi;

// Mode-0 coordinate of source offset p on a side of `size` pixels.
int32_t Units(int32_t p, int32_t size) { return Mul32(Mul32(p, 2048) / size, 256); }

void Put(const GridView& g, int32_t i, int32_t j, int32_t u, int32_t v) {
  int32_t* p = g.grid + g.GridIndex(i, j);
  p[0] = u;
  p[1] = v;
}

// Both bounds are inclusive because the grid stores corners, not cells: 3 rows by 4 columns make 4
// x 5 = 20 calls.
template <class F>
void ForEachPoint(const GridView& g, F f) {
  for (int32_t i = 0; i <= g.rows; ++i)
    for (int32_t j = 0; j <= g.columns; ++j) f(i, j);
}

// Casting an out-of-range double to int32_t is undefined, so huge finite values stop at the
// nearest limit, while infinities and NaN become 0.
int32_t Trunc(double v) {
  if (!std::isfinite(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t Shr16(int32_t v) { return v >> 16; }

// The straight (plain stretched) position of grid column j and row i.
int32_t GridX(const GridView& g, int32_t j) { return Wrap(int64_t{j} * g.src_width / g.columns); }
// The 64-bit product cannot overflow before the division. With 4 rows over 100 source pixels, row
// 1 gives 25 and row 4 gives 100, the far edge.
int32_t GridY(const GridView& g, int32_t i) { return Wrap(int64_t{i} * g.src_height / g.rows); }

}  // namespace

// Turns each straight position about (cx, cy), then scales the offset. A zoom of 65536 keeps
// distances; 131072 turns an offset of 10 into 20, so the grid reads a wider part of the source
// and the picture shrinks.
int RotateGrid(GridView& g, int32_t cx, int32_t cy, int32_t zoom, int32_t angle) {
  const int32_t s = TableSin(angle), c = TableCos(angle);
  ForEachPoint(g, [&](int32_t i, int32_t j) {
    const int32_t n = Sub32(GridX(g, j), cx), m = Sub32(GridY(g, i), cy);
    const int32_t x = Add32(cx, Shr16(Mul32(zoom, Shr16(Sub32(Mul32(n, c), Mul32(m, s))))));
    const int32_t y = Add32(cy, Shr16(Mul32(zoom, Shr16(Add32(Mul32(m, c), Mul32(n, s))))));
    Put(g, i, j, Units(x, g.src_width), Units(y, g.src_height));
  });
  SetGridMode(g, 0);
  return 1;
}

// Treats each grid point as a ray through a screen 300 units away, turned by the angle. The
// direction around the axis picks the source column; the forward part z over the distance l from
// the axis picks the row.
int TunnelGrid(GridView& g, int32_t depth, int32_t angle) {
  const int32_t s = TableSin(angle), c = TableCos(angle);
  const int32_t w = g.src_width, h = g.src_height;
  ForEachPoint(g, [&](int32_t i, int32_t j) {
    const int32_t dy = (i - g.rows / 2) * 8, dx = (j - g.columns / 2) * 8;
    const int32_t x = Shr16(Add32(Mul32(c, dx), Mul32(s, 300)));
    const int32_t z = Mul32(depth, Shr16(Sub32(Mul32(c, 300), Mul32(s, dx))));
    const double l = std::sqrt(double(x) * x + double(dy) * dy);
    int32_t m;
    if (x != 0) {
      // atan covers only half a turn, so points with negative x are moved on by half the width.
      // With w = 256, the direction x = dy > 0 gives 32 and the opposite one gives 32 + 128 = 160.
      m = Trunc(std::atan(double(dy) / x) / kPi * (w >> 1));
      if (x < 0) m += w >> 1;
    } else {
      m = dy > 0 ? w >> 2 : (-w) >> 2;
    }
    // The point on the axis has l = 0 and would divide by zero. Elsewhere z = 30000 and l = 30
    // give row 10.
    const int32_t row = l == 0 ? 0 : Trunc(z / l / 100);
    // Mode 1 takes a fraction of the source side scaled to 32 bits: column 64 of 256 becomes 16384
    // * 65536, a quarter of 2^32.
    Put(g, i, j, Mul32(Mul32(m, 65536) / w, 65536), Mul32(Mul32(row, 65536) / h, 65536));
  });
  SetGridMode(g, 1);
  return 1;
}

// Projects the turned and tilted view ray onto a flat plane: dividing by the vertical part t makes
// source steps grow towards the horizon. With scale 400, o = 30 and t = 10 the coordinate is 12000
// / 10 / 40 = 30.
int LandGrid(GridView& g, int32_t scale, int32_t turn, int32_t tilt) {
  const int32_t sb = TableSin(turn), cb = TableCos(turn), st = TableSin(tilt), ct = TableCos(tilt);
  ForEachPoint(g, [&](int32_t i, int32_t j) {
    const int32_t dx = (j - g.columns / 2) * 8, dy = (i - g.rows / 2) * 8;
    const int32_t x = Shr16(Add32(Mul32(cb, dx), Mul32(sb, 300)));
    const int32_t z = Shr16(Sub32(Mul32(cb, 300), Mul32(sb, dx)));
    int32_t t = Shr16(Sub32(Mul32(ct, dy), Mul32(st, x)));
    const int32_t o = Shr16(Add32(Mul32(st, dy), Mul32(ct, x)));
    // On the horizon t is 0 and would divide by zero, so 1 stands in; the absolute value mirrors
    // the ground above the horizon.
    t = t == 0 ? 1 : t < 0 ? Sub32(0, t) : t;
    Put(g, i, j, Units(Mul32(scale, o) / t / 40, g.src_width), Units(Mul32(scale, z) / t / 40, g.src_height));
  });
  SetGridMode(g, 0);
  return 1;
}

// Scales the turned ray to unit length and uses two of its parts as source coordinates, so neither
// exceeds the scale in size; q counts only in the length. For q = 400, r = 0, s = 300 and scale
// 100, l is 500 and a is 60.
int BallGrid(GridView& g, int32_t scale, int32_t b, int32_t c2) {
  const int32_t sb = TableSin(b), cb = TableCos(b), sc = TableSin(c2), cc = TableCos(c2);
  ForEachPoint(g, [&](int32_t i, int32_t j) {
    const int32_t dy = (i - g.rows / 2) * 8, dx = (j - g.columns / 2) * 8;
    const int32_t p = Shr16(Sub32(Mul32(300, cb), Mul32(dy, sb)));
    const int32_t q = Shr16(Add32(Mul32(300, sb), Mul32(dy, cb)));
    const int32_t r = Shr16(Sub32(Mul32(cc, p), Mul32(sc, dx)));
    const int32_t s = Shr16(Add32(Mul32(sc, p), Mul32(cc, dx)));
    const double l = std::sqrt(double(q) * q + double(r) * r + double(s) * s);
    const int32_t a = l == 0 ? 0 : Trunc(Mul32(scale, s) / l);
    const int32_t e = l == 0 ? 0 : Trunc(Mul32(scale, r) / l);
    Put(g, i, j, Units(a, g.src_width), Units(e, g.src_height));
  });
  SetGridMode(g, 0);
  return 1;
}

int WhirlGrid(GridView& g, int32_t twist) {
  const int32_t w = g.src_width, h = g.src_height;
  ForEachPoint(g, [&](int32_t i, int32_t j) {
    const int32_t dy = i - g.rows / 2, dx = j - g.columns / 2;
    double th;
    if (dx != 0) th = std::atan(double(dy) / dx) + (dx < 0 ? kPi : 0);
    else th = dy > 0 ? kPi / 2 : 3 * kPi / 2;
    const double r = std::sqrt(double(dx) * dx + double(dy) * dy);
    // The added turn, in radians, fades with the distance r in cells: a twist of 3 adds 1 radian
    // at r = 2 but only 0.3 at r = 9.
    const double a = twist / (r + 1) + th;
    const int32_t x = Add32(Trunc(std::cos(a) * r * w / g.columns), w / 2);
    const int32_t y = Add32(Trunc(std::sin(a) * r * h / g.rows), h / 2);
    Put(g, i, j, Units(x, w), Units(y, h));
  });
  SetGridMode(g, 0);
  return 1;
}

int RasterGrid(GridView& g, int32_t phase, int32_t wavelength, int32_t amplitude) {
  int32_t acc = wavelength ? Wrap(int64_t{Mul32(phase, 1 << 19)} / wavelength) : phase;
  // acc steps through the sine table with 8 fraction bits, and 0x80000 is one pass of 2048
  // entries. Rows lie 8 pixels apart, so wavelength 64 advances 256 entries a row and repeats
  // after 8 rows. A zero wavelength shifts all rows alike.
  const int32_t grow = wavelength ? Mul32(Wrap(int64_t{0x80000} / wavelength), 8) : 0;
  for (int32_t i = 0; i <= g.rows; ++i) {
    const int32_t shift = Shr16(Mul32(amplitude, SineTable[(acc >> 8) & 2047]));
    const int32_t v = Units(GridY(g, i), g.src_height);
    for (int32_t j = 0; j <= g.columns; ++j) Put(g, i, j, Units(Add32(GridX(g, j), shift), g.src_width), v);
    acc = Add32(acc, grow);
  }
  SetGridMode(g, 0);
  return 1;
}

int WaterGrid(int32_t slot, GridView& g) {
  WaterView wv;
  if (!LoadWaterField(slot, g, wv)) return 0;
  // One ripple step into the current buffer from the other.
  ForEachPoint(g, [&](int32_t i, int32_t j) {
    int32_t n = 0;
    for (int32_t di = -1; di <= 1; ++di)
      for (int32_t dj = -1; dj <= 1; ++dj)
        if (di || dj) n += wv.At(wv.other, i + di, j + dj);
    // A quarter of the eight neighbours' sum minus the cell's own older height, then an eighth is
    // taken off as damping: a sum of 80 and an old height of 4 give 16, stored as 14.
    const int32_t b = (n >> 2) - wv.At(wv.current, i, j);
    wv.At(wv.current, i, j) = static_cast<int16_t>(b - (b >> 3));
  });
  SwapWaterBuffers(g);
  // wv was loaded before the swap, so its current pointer still names the heights just written.
  const int16_t* written = wv.current;
  auto h = [&](int32_t i, int32_t j) { return int32_t{written[(i + 1) * wv.stride + (j + 1)]}; };
  ForEachPoint(g, [&](int32_t i, int32_t j) {
    // The slope to the next cell bends the lookup, so flat water gives the straight grid. The last
    // column and row read the buffer's border cells.
    const int32_t u = GridX(g, j) + h(i, j) - h(i, j + 1);
    const int32_t v = GridY(g, i) + h(i, j) - h(i + 1, j);
    Put(g, i, j, Units(u, g.src_width), Units(v, g.src_height));
  });
  SetGridMode(g, 0);
  return 1;
}

namespace {

// The centre cell of a blob on one axis: (p + 7) >> 3, or a random one for
// a negative p (the middle when the axis has no room for one).
int64_t BlobCentre(int32_t p, int32_t cells, int32_t rc) {
  if (p >= 0) return (int64_t{p} + 7) >> 3;
  const int64_t room = int64_t{cells} - 2 * int64_t{rc};
  if (room <= 0) return cells / 2;
  // Keeps the whole radius inside the grid: 40 cells with rc = 3 leave room 34, so a non-negative
  // random number gives 4 to 37.
  return StdRand() % room + rc + 1;
}

}  // namespace

int DropBlob(int32_t slot, GridView& g, int32_t x, int32_t y, int32_t radius, int32_t height) {
  WaterView wv;
  if (!LoadWaterField(slot, g, wv)) return 0;
  const int32_t rc = static_cast<int32_t>((int64_t{radius} + 7) >> 3);
  const int64_t cj = BlobCentre(x, g.columns, rc);
  const int64_t ci = BlobCentre(y, g.rows, rc);
  // The limits keep ci + di within rows 0 to g.rows even for a far-off centre. A radius of zero or
  // less leaves the loop empty, so the division by rc below is not reached.
  for (int64_t di = std::max<int64_t>(-rc, -ci); di < std::min<int64_t>(rc, g.rows + 1 - ci); ++di) {
    for (int64_t dj = std::max<int64_t>(-rc, -cj); dj < std::min<int64_t>(rc, g.columns + 1 - cj); ++dj) {
      const double e = std::sqrt(double(di * di + dj * dj));
      if (e > rc) continue;
      // The height falls linearly from the centre and replaces what the cell held: rc = 4 and
      // height 100 give 100 at the centre and 75 one cell away.
      const int32_t v = Trunc((rc - e) * height / rc);
      wv.At(wv.current, static_cast<int32_t>(ci + di), static_cast<int32_t>(cj + dj)) = static_cast<int16_t>(v);
    }
  }
  return 1;
}

}  // namespace qelm::effects
