// A uniform grid of buckets over the page that narrows which sprites a
// damaged area can meet. Every draw builds it afresh from the boxes in the
// sprite records, when its queries first make that worth while, so it
// never outlives the records it was made from; the boxes of the sprites it
// holds must not change while the draw queries it. A query returns,
// in ascending order, the positions of exactly the sprites whose box meets
// the area, and the caller still checks each against its record.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/plane.h"
#include "graphics/sprite_records.h"

namespace qelm {

// Whether the draw narrows its candidates with the grid (on unless a test
// or benchmark compares with the plain scan of every candidate).
void SetSpriteIndexing(bool on);
bool SpriteIndexing();

class SpriteGrid {
 public:
  struct Span {
    int32_t x0, y0, x1, y1;  // inclusive cell ranges
  };
  // Drops the grid; the next Near builds it from `sprites` over `extent`.
  void Reset();
  // The positions in `sprites` of every sprite whose box meets r, ascending,
  // into `out`. False when the grid would not narrow the search (few
  // sprites, the first few queries, or r covers much of the grid): the
  // caller then checks all.
  bool Near(const std::vector<Sprite*>& sprites, const PlaneRect& extent, const PlaneRect& r,
            std::vector<uint32_t>& out);

 private:
  void Build(const std::vector<Sprite*>& sprites, const PlaneRect& extent);
  void ChooseCells(const std::vector<Sprite*>& sprites, const PlaneRect& extent);
  void CountEntries(const std::vector<Sprite*>& sprites);
  void PlaceEntries();
  int32_t CellX(int32_t x) const;
  int32_t CellY(int32_t y) const;
  Span CellsOf(const PlaneRect& r) const;

  bool built_ = false;
  uint32_t unbuilt_queries_ = 0;  // queries answered "check all" before the grid was built
  bool usable_ = false;
  int32_t left_ = 0, top_ = 0, shift_x_ = 0, shift_y_ = 0, cols_ = 1, rows_ = 1;
  std::vector<Span> spans_;        // per sprite: the cells it is listed in (none: empty)
  std::vector<PlaneRect> boxes_;   // per sprite: its box as the grid was built
  std::vector<uint32_t> start_;  // per cell: first entry in entries_ (cols_ x rows_ + 1)
  std::vector<uint32_t> entries_;  // sprite positions, ascending within each cell
  std::vector<uint32_t> fill_;
  std::vector<uint32_t> large_;    // positions of boxes spanning many cells, ascending
  std::vector<uint32_t> stamp_;    // per sprite: the query that last returned it
  uint32_t query_ = 0;
};

}  // namespace qelm
