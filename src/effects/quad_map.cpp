// freemap and rotate: the quadrilateral's left and right edges are walked as
// four-connected staircases, and one stretched source row is drawn along an
// eight-connected line between them per step.
#include <algorithm>
#include <cstdlib>

#include "effects/effect_support.h"
#include "effects/primitives.h"
#include "graphics/color.h"
#include "graphics/lookup_tables.h"

namespace qelm::effects {

namespace {

constexpr int32_t kMaxQuadCoordinate = 32767;

// Moves one pixel per step along one axis only.
struct EdgeWalker {
  int32_t x, y, sx, sy;
  int64_t ax, ay, error;
  int64_t steps_left;
  bool y_major;

  EdgeWalker(Point from, Point to)
      : x(from.x), y(from.y), sx(0), sy(0), ax(0), ay(0), error(0), steps_left(0), y_major(false) {
    const int64_t dx = int64_t{to.x} - from.x, dy = int64_t{to.y} - from.y;
    sx = dx > 0 ? 1 : dx < 0 ? -1 : 0;
    sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
    ax = std::abs(dx);
    ay = std::abs(dy);
    steps_left = ax + ay;
    y_major = ax < ay;
    error = y_major ? -ay : -ax;
  }
  int64_t Total() const { return ax + ay; }
  void Step() {
    if (steps_left <= 0) return;
    --steps_left;
    error += 2 * (y_major ? ax : ay);
    const bool move_major = error < 0;
    if (!move_major) error -= 2 * (ax + ay);
    if (move_major == y_major) y += sy;
    else x += sx;
  }
};

// A key whose top byte is 0 against a source pixel of B bytes.
bool MatchesKey(const uint8_t* s, int32_t bytes, uint32_t key) {
  switch (bytes) {
    case 1: return s[0] == (key & 255);
    case 2: return LoadBytes(s, 2) == RgbToRgb555(key);
    default: return (LoadBytes(s, 3) & 0xFFFFFF) == (key & 0xFFFFFF);
  }
}

// The source column of the last pixel of a line of major length `major`
// under the midpoint rule: the columns from sx on, one per move, after
// `major` additions of 2 (sw - 1), each move taking 2 major off.
int64_t LastSourceColumn(int64_t sx, int64_t sw, int64_t major) {
  if (major == 0) return sx;
  return sx + ((2 * major - 1) * (sw - 1) + 2 * major - 1) / (2 * major);
}

struct QuadJob {
  Plane* dst;
  Plane* src;
  int32_t bytes;
  uint32_t key;
  bool keyed;
};

// One line from a to b carrying source row `row` from column sx over sw
// columns; false when a source pixel lies outside the source plane.
bool DrawSourceRow(const QuadJob& job, Point a, Point b, int32_t sx, int32_t sw, int64_t row) {
  const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
  const int64_t adx = std::abs(dx), ady = std::abs(dy);
  const bool x_major = adx >= ady;
  const int64_t major = x_major ? adx : ady, minor = x_major ? ady : adx;
  const int32_t stepx = dx > 0 ? 1 : dx < 0 ? -1 : 0, stepy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
  int64_t x = a.x, y = a.y, error = -major;
  int64_t col = sx, acc = -(int64_t{sw} - 1);
  const int64_t add = major == 0 ? 0 : 2 * (int64_t{sw} - 1);
  if (row < 0 || row >= job.src->height) return false;
  // A line that misses the destination plane draws nothing, but it still
  // reads its source row: it fails where the walk would meet a column
  // outside the source plane.
  if (std::max(a.x, b.x) < 0 || std::min(a.x, b.x) >= job.dst->width || std::max(a.y, b.y) < 0 ||
      std::min(a.y, b.y) >= job.dst->height) {
    return sx >= 0 && LastSourceColumn(sx, sw, major) < job.src->width;
  }
  for (int64_t i = 0; i <= major; ++i) {
    if (col < 0 || col >= job.src->width) return false;
    const uint8_t* s = RawPixelAddress(job.src, static_cast<int32_t>(col), static_cast<int32_t>(row));
    if (x >= 0 && x < job.dst->width && y >= 0 && y < job.dst->height && !(job.keyed && MatchesKey(s, job.bytes, job.key))) {
      std::memcpy(RawPixelAddress(job.dst, static_cast<int32_t>(x), static_cast<int32_t>(y)), s,
                  static_cast<size_t>(job.bytes));
    }
    acc += add;
    while (acc > 0) {
      ++col;
      acc -= 2 * major;
    }
    error += 2 * minor;
    if (error >= 0) {
      if (x_major) y += stepy;
      else x += stepx;
      error -= 2 * major;
    }
    if (x_major) x += stepx;
    else y += stepy;
  }
  return true;
}

}  // namespace

int MapQuad(Plane* dst, const Point quad[4], Plane* src, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
            uint32_t key) {
  if (!dst || !src || sw < 1 || sh < 1 || dst->bpp != src->bpp || dst->bpp < 8) return 0;
  // Corners beyond the 16-bit range would make the walk run for billions of
  // steps under the builtin lock.
  for (int i = 0; i < 4; ++i) {
    const Point q = quad[i];
    if (q.x > kMaxQuadCoordinate || q.x < -kMaxQuadCoordinate || q.y > kMaxQuadCoordinate || q.y < -kMaxQuadCoordinate) {
      return 0;
    }
  }
  const QuadJob job{dst, src, dst->BytesPerPixel(), key, (key >> 24) == 0};
  EdgeWalker left(quad[0], quad[1]), right(quad[3], quad[2]);
  const int64_t d = std::max(left.Total(), right.Total());
  const bool left_leads = left.Total() >= right.Total();
  EdgeWalker& lead = left_leads ? left : right;
  EdgeWalker& follow = left_leads ? right : left;
  const bool both = left.Total() == right.Total();
  int64_t follow_acc = -d, row_acc = 1 - int64_t{sh};
  const int64_t row_add = d == 0 ? 0 : 2 * int64_t{sh} - 2;
  int64_t row = sy;
  for (int64_t line = 0; line <= d; ++line) {
    if (!DrawSourceRow(job, {left.x, left.y}, {right.x, right.y}, sx, sw, row)) return 0;
    row_acc += row_add;
    while (row_acc > 0) {
      ++row;
      row_acc -= 2 * d;
    }
    lead.Step();
    if (both) {
      follow.Step();
    } else {
      follow_acc += 2 * follow.Total();
      if (follow_acc >= 0) {
        follow.Step();
        follow_acc -= 2 * d;
      }
    }
  }
  return 1;
}

int RotateCopy(Plane* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Plane* src, int32_t sx, int32_t sy,
               int32_t sw, int32_t sh, int32_t angle, uint32_t key) {
  const int32_t s = TableSin(angle), c = TableCos(angle);
  const int32_t cx = Wrap((int64_t{x0} + x1) / 2), cy = Wrap((int64_t{y0} + y1) / 2);
  auto turn = [&](int32_t x, int32_t y) {
    const int32_t n = Sub32(x, cx), m = Sub32(y, cy);
    return Point{Add32(cx, Sub32(Mul32(n, c), Mul32(m, s)) >> 16), Add32(cy, Add32(Mul32(n, s), Mul32(m, c)) >> 16)};
  };
  const Point p0 = turn(x0, y0), p1 = turn(x0, y1);
  const int32_t sumx = Add32(x0, x1), sumy = Add32(y0, y1);
  const Point quad[4] = {p0, p1, {Sub32(sumx, p0.x), Sub32(sumy, p0.y)}, {Sub32(sumx, p1.x), Sub32(sumy, p1.y)}};
  return MapQuad(dst, quad, src, sx, sy, sw, sh, key);
}

}  // namespace qelm::effects
