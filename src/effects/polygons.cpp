// gpoly: the polygon is cut to the clip rectangle's band of rows, its edges
// are walked row by row in 16.16, and the sorted crossings are filled in
// pairs (even-odd rule).
#include <algorithm>
#include <vector>

#include "effects/effect_support.h"
#include "effects/primitives.h"

namespace qelm::effects {

namespace {

struct Edge {
  int32_t x;      // 16.16, at the current row
  int32_t slope;  // 16.16 per row
  int32_t upper, lower;
};

// x of the edge from `inside` toward `other` on row y_line, truncating.
int32_t CrossingX(Point inside, Point other, int32_t y_line) {
  const Wide num = Wide{int64_t{other.x} - inside.x} * (int64_t{y_line} - inside.y);
  return Wrap(static_cast<int64_t>(inside.x + num / (int64_t{other.y} - inside.y)));
}

// The closed polygon cut to top <= y <= bottom, edge by edge: at most 2n points.
std::vector<Point> ClipToBand(const Point* pts, int32_t n, int32_t top, int32_t bottom) {
  std::vector<Point> out;
  out.reserve(static_cast<size_t>(n) * 2);
  auto side = [&](Point p) { return p.y < top ? -1 : p.y > bottom ? 1 : 0; };
  auto line = [&](int s) { return s < 0 ? top : bottom; };
  for (int32_t i = 0; i < n; ++i) {
    const Point p = pts[i], q = pts[(i + 1) % n];
    const int sp = side(p), sq = side(q);
    if (sp == 0) {
      out.push_back(p);
      if (sq != 0) out.push_back({CrossingX(p, q, line(sq)), line(sq)});
    } else if (sq == 0) {
      out.push_back({CrossingX(q, p, line(sp)), line(sp)});
    } else if (sp != sq) {
      out.push_back({CrossingX(p, q, line(sp)), line(sp)});
      out.push_back({CrossingX(p, q, line(sq)), line(sq)});
    }
  }
  return out;
}

std::vector<Edge> BuildEdges(const std::vector<Point>& chain) {
  std::vector<Edge> edges;
  const size_t n = chain.size();
  for (size_t i = 0; i < n; ++i) {
    Point a = chain[i], b = chain[(i + 1) % n];
    if (a.y == b.y) continue;
    if (b.y < a.y) std::swap(a, b);
    edges.push_back({Mul32(a.x, 65536), Wrap((int64_t{b.x} - a.x) * 65536 / (int64_t{b.y} - a.y)), a.y, b.y});
  }
  return edges;
}

void InsertionSort(std::vector<int32_t>& v) {
  for (size_t i = 1; i < v.size(); ++i) {
    const int32_t x = v[i];
    size_t j = i;
    for (; j > 0 && v[j - 1] > x; --j) v[j] = v[j - 1];
    v[j] = x;
  }
}

}  // namespace

int FillPolygon(Plane* plane, const Point* points, int32_t n, uint32_t color) {
  if (!plane || !points || n < 3 || plane->bpp < 8) return 0;
  const PlaneRect clip = plane->clip;
  if (clip.bottom <= clip.top || clip.right <= clip.left) return 1;
  std::vector<Edge> edges = BuildEdges(ClipToBand(points, n, clip.top, clip.bottom - 1));
  const int32_t bytes = plane->BytesPerPixel();
  const uint32_t pixel = StoredPixel(color, bytes);
  std::vector<int32_t> xs;
  for (int32_t y = clip.top; y < clip.bottom; ++y) {
    xs.clear();
    for (Edge& e : edges) {
      if (y < e.upper || y >= e.lower) continue;
      xs.push_back(e.x);
      e.x = Add32(e.x, e.slope);
    }
    InsertionSort(xs);
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      int32_t a = static_cast<int16_t>(xs[i] >> 16), b = static_cast<int16_t>(xs[i + 1] >> 16);
      if (b < clip.left || a >= clip.right) continue;
      a = std::max(a, clip.left);
      b = std::min(b, clip.right - 1);
      for (int32_t x = a; x <= b; ++x) StoreBytes(RawPixelAddress(plane, x, y), pixel, bytes);
    }
  }
  return 1;
}

}  // namespace qelm::effects
