#include "graphics/sprite_index.h"

#include <algorithm>
#include <atomic>

#include "graphics/dirty_rects.h"
#include "graphics/sprites.h"

namespace qelm {

namespace {

std::atomic<bool> indexing{true};

// Below this many sprites a plain check of each is as quick as the grid.
constexpr size_t kMinSprites = 48;
// Boxes that cover more cells than this are kept in one list checked by
// every query instead of in each of their cells.
constexpr int64_t kMaxCellsPerBox = 16;
constexpr int32_t kMaxCellsPerSide = 256;
constexpr int32_t kMinCellShift = 3;
constexpr uint32_t kQueriesBeforeBuild = 2;
// How many boxes the cell size is taken from.
constexpr size_t kSizeSamples = 64;

// The smallest power of two (as a shift) at least `side`, within the
// bounds that keep the grid at most kMaxCellsPerSide cells across.
int32_t CellShift(int64_t side, int32_t extent) {
  int32_t shift = kMinCellShift;
  while (shift < 30 && (int64_t{1} << shift) < side) ++shift;
  while (shift < 30 && (int64_t{extent} >> shift) >= kMaxCellsPerSide) ++shift;
  return shift;
}

constexpr SpriteGrid::Span kNoCells{0, 0, -1, -1};

}  // namespace

void SetSpriteIndexing(bool on) { indexing = on; }
bool SpriteIndexing() { return indexing; }

void SpriteGrid::Reset() {
  built_ = false;
  unbuilt_queries_ = 0;
}

// Cells about the size of an average box (of a sample spread over the
// sprites), so that most boxes fall in at most four of them.
void SpriteGrid::ChooseCells(const std::vector<Sprite*>& sprites, const PlaneRect& extent) {
  const int32_t w = extent.right - extent.left, h = extent.bottom - extent.top;
  int64_t sum_w = 0, sum_h = 0, n = 0;
  const size_t step = std::max<size_t>(1, sprites.size() / kSizeSamples);
  for (size_t i = 0; i < sprites.size(); i += step) {
    const PlaneRect b = IntersectRects(sprites[i]->box, extent);
    if (IsEmptyRect(b)) continue;
    sum_w += b.right - b.left;
    sum_h += b.bottom - b.top;
    ++n;
  }
  left_ = extent.left;
  top_ = extent.top;
  shift_x_ = CellShift(n ? sum_w / n : w, w);
  shift_y_ = CellShift(n ? sum_h / n : h, h);
  cols_ = static_cast<int32_t>(((int64_t{w} - 1) >> shift_x_) + 1);
  rows_ = static_cast<int32_t>(((int64_t{h} - 1) >> shift_y_) + 1);
}

// The cell of a column or row; points outside the extent fall in the edge
// cells, so a box and an area that share any point share that point's cell.
int32_t SpriteGrid::CellX(int32_t x) const {
  const int64_t d = int64_t{x} - left_;
  return d <= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(d >> shift_x_, cols_ - 1));
}
int32_t SpriteGrid::CellY(int32_t y) const {
  const int64_t d = int64_t{y} - top_;
  return d <= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(d >> shift_y_, rows_ - 1));
}

// The cells a non-empty rectangle covers (right and bottom exclusive).
SpriteGrid::Span SpriteGrid::CellsOf(const PlaneRect& r) const {
  return {CellX(r.left), CellY(r.top), CellX(r.right - 1), CellY(r.bottom - 1)};
}

// The cells of each box and the number of entries of each cell (in
// start_[cell + 1]); boxes over many cells go to large_ instead.
void SpriteGrid::CountEntries(const std::vector<Sprite*>& sprites) {
  spans_.resize(sprites.size());
  boxes_.resize(sprites.size());
  start_.assign(size_t(cols_) * size_t(rows_) + 1, 0);
  large_.clear();
  uint32_t* const count = start_.data() + 1;
  Span* const spans = spans_.data();
  const size_t cols = size_t(cols_);
  constexpr size_t kAhead = 8;  // the boxes are read from memory, one line each
  for (size_t i = 0; i < sprites.size(); ++i) {
    if (i + kAhead < sprites.size()) __builtin_prefetch(&sprites[i + kAhead]->box);
    const PlaneRect box = sprites[i]->box;
    boxes_[i] = box;
    if (IsEmptyRect(box)) {  // an empty box meets nothing
      spans[i] = kNoCells;
      continue;
    }
    const int32_t x0 = CellX(box.left), y0 = CellY(box.top);
    const int32_t x1 = CellX(box.right - 1), y1 = CellY(box.bottom - 1);
    if (int64_t{x1 - x0 + 1} * (y1 - y0 + 1) > kMaxCellsPerBox) {
      large_.push_back(static_cast<uint32_t>(i));
      spans[i] = kNoCells;
      continue;
    }
    spans[i] = {x0, y0, x1, y1};
    for (int32_t y = y0; y <= y1; ++y) {
      uint32_t* const row = count + size_t(y) * cols;
      for (int32_t x = x0; x <= x1; ++x) ++row[x];
    }
  }
}

// Counting sort: the counts become starts, and the sprites are placed in
// their order, so every cell lists its sprites ascending.
void SpriteGrid::PlaceEntries() {
  const size_t cells = start_.size() - 1;
  for (size_t cell = 0; cell < cells; ++cell) start_[cell + 1] += start_[cell];
  entries_.resize(start_[cells]);
  fill_.assign(start_.begin(), start_.end() - 1);
  uint32_t* const entries = entries_.data();
  uint32_t* const fill = fill_.data();
  const Span* const spans = spans_.data();
  const size_t cols = size_t(cols_);
  for (size_t i = 0; i < spans_.size(); ++i) {
    const Span c = spans[i];
    for (int32_t y = c.y0; y <= c.y1; ++y) {
      uint32_t* const row = fill + size_t(y) * cols;
      for (int32_t x = c.x0; x <= c.x1; ++x) entries[row[x]++] = static_cast<uint32_t>(i);
    }
  }
}

void SpriteGrid::Build(const std::vector<Sprite*>& sprites, const PlaneRect& extent) {
  built_ = true;
  // An extent wider or higher than an int32 can hold is left to the plain
  // check (a page's clip rectangle never is).
  const bool fits =
      int64_t{extent.right} - extent.left <= INT32_MAX && int64_t{extent.bottom} - extent.top <= INT32_MAX;
  usable_ = !IsEmptyRect(extent) && fits && sprites.size() >= kMinSprites && SpriteIndexing();
  if (!usable_) return;
  ChooseCells(sprites, extent);
  CountEntries(sprites);
  PlaceEntries();
  stamp_.assign(sprites.size(), 0);
  query_ = 0;
}

bool SpriteGrid::Near(const std::vector<Sprite*>& sprites, const PlaneRect& extent, const PlaneRect& r,
                      std::vector<uint32_t>& out) {
  if (!built_) {
    // A draw with only a few damaged areas checks every sprite for them
    // sooner than it would build the grid.
    if (unbuilt_queries_ < kQueriesBeforeBuild) {
      ++unbuilt_queries_;
      return false;
    }
    Build(sprites, extent);
  }
  if (!usable_ || stamp_.size() != sprites.size()) return false;
  out.clear();
  if (IsEmptyRect(r)) return true;  // an empty area meets no box
  const Span c = CellsOf(r);
  size_t entries = large_.size();
  for (int32_t y = c.y0; y <= c.y1; ++y) {
    const size_t row = size_t(y) * size_t(cols_);
    entries += start_[row + size_t(c.x1) + 1] - start_[row + size_t(c.x0)];
  }
  if (entries * 2 > sprites.size()) return false;
  if (++query_ == 0) {
    std::fill(stamp_.begin(), stamp_.end(), 0);
    query_ = 1;
  }
  auto consider = [&](uint32_t i) {
    if (stamp_[i] == query_) return;
    stamp_[i] = query_;
    if (RectsOverlap(boxes_[i], r)) out.push_back(i);
  };
  for (int32_t y = c.y0; y <= c.y1; ++y) {
    const size_t row = size_t(y) * size_t(cols_);
    const uint32_t first = start_[row + size_t(c.x0)], last = start_[row + size_t(c.x1) + 1];
    for (uint32_t e = first; e < last; ++e) consider(entries_[e]);
  }
  for (uint32_t i : large_) consider(i);
  std::sort(out.begin(), out.end());
  return true;
}

}  // namespace qelm
