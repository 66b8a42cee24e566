// The sprite draw: one pass that collects the page areas sprites leave,
// enter or change, restores them from the background, redraws the changed
// sprites in full and the unchanged ones only inside the disjoint pieces
// that the restore damaged, and reports the changed area. Also the
// background and the full-redraw request.
#include <algorithm>
#include <array>
#include <vector>

#include "graphics/blit.h"
#include "graphics/copy_blit.h"
#include "graphics/dirty_rects.h"
#include "graphics/hit_records.h"
#include "graphics/pages.h"
#include "graphics/plane_table.h"
#include "graphics/sprite_index.h"
#include "graphics/sprite_links.h"
#include "graphics/sprites.h"

namespace qelm {

namespace {

bool Same(const PlaneRect& a, const PlaneRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Unites r into the accumulated rectangle; empty rectangles add nothing.
void Unite(PlaneRect& acc, const PlaneRect& r) {
  if (IsEmptyRect(r)) return;
  acc = IsEmptyRect(acc) ? r : BoundingRect(acc, r);
}
bool InMask(uint32_t mask, uint32_t layer) { return mask >> layer & 1; }

Plane* BackgroundPlane() {
  return GetPlane(static_cast<uint32_t>(SpriteState().background));
}

// A part of a new overlap piece still to be added, and where in the
// sprite's piece list the search for an overlapping piece goes on.
struct PieceWork {
  PlaneRect rect;
  ScriptAddr from;
};

struct DrawPass {
  uint32_t mask = 0;
  Plane* page = nullptr;
  PlaneRect clip{};
  std::array<std::vector<Sprite*>, kSpriteLayers> layers;
  // Sprites that the restore may damage: shown, on screen, not to be
  // redrawn in full, in layer and list order.
  std::vector<Sprite*> candidates;
  // Narrows the candidates that a damaged area can meet.
  SpriteGrid grid;
  std::vector<uint32_t> near;
  std::vector<PieceWork> piece_work;
};

// The draw's working storage, kept from draw to draw (draws run one at a
// time under the builtin lock) so that a frame allocates nothing.
DrawPass& NewDrawPass(uint32_t mask) {
  static DrawPass pass;
  pass.mask = mask;
  pass.page = nullptr;
  pass.clip = {};
  pass.candidates.clear();
  pass.grid.Reset();
  return pass;
}

// Reads every layer list, and checks the parent links of the masked layers'
// sprites and the family chains of their roots, before anything is changed.
bool ReadLayers(DrawPass& pass) {
  SpriteSeen seen;
  std::vector<Sprite*> chain;
  for (uint32_t layer = 0; layer < kSpriteLayers; ++layer) {
    if (!LayerSprites(layer, pass.layers[layer], &seen)) return false;
    if (!InMask(pass.mask, layer)) continue;
    for (Sprite* s : pass.layers[layer]) {
      if (s->parent) {  // the draw follows the family chains of roots
        if (!AncestorChain(s, chain)) return false;
        continue;
      }
      bool corrupt = false;
      uint32_t steps = 0;
      for (Sprite* n = FamilyNext(s, &corrupt); n && steps <= kSpritePoolSize; n = FamilyNext(n, &corrupt))
        ++steps;
      if (corrupt || steps > kSpritePoolSize) return false;
    }
  }
  return true;
}

template <class F>
void ForEachMasked(DrawPass& pass, F&& f) {
  for (uint32_t layer = 0; layer < kSpriteLayers; ++layer)
    if (InMask(pass.mask, layer))
      for (Sprite* s : pass.layers[layer]) f(s);
}

// Adds rectangle n to s's pieces so that they stay disjoint: the part of n
// that an existing piece already covers is cut away.
void AddOverlapPiece(Sprite* s, const PlaneRect& n, std::vector<PieceWork>& work) {
  SpriteRecords* records = GetSpriteRecords();
  SpriteSystem& state = SpriteState();
  work.assign(1, {n, s->pieces});
  while (!work.empty()) {
    const PieceWork item = work.back();
    work.pop_back();
    const PlaneRect& r = item.rect;
    ScriptAddr at = item.from;
    const OverlapPiece* q = nullptr;
    for (uint32_t steps = 0; at != 0 && steps < kOverlapPieceCount; ++steps) {
      const OverlapPiece* p = records->pieces.At(at);
      if (!p) break;
      if (RectsOverlap(p->rect, r)) {
        q = p;
        break;
      }
      at = p->next;
    }
    if (!q) {
      if (state.pieces_used == kOverlapPieceCount) continue;
      OverlapPiece* piece = records->pieces.Get(state.pieces_used++);
      piece->rect = r;
      piece->next = s->pieces;
      s->pieces = records->pieces.AddressOf(piece);
      continue;
    }
    const PlaneRect& k = q->rect;
    // The second part is pushed first, so the first is added first.
    auto split = [&](const PlaneRect& first, const PlaneRect& second) {
      work.push_back({second, at});
      work.push_back({first, at});
    };
    if (r.top < k.top)
      split({r.left, r.top, r.right, k.top}, {r.left, k.top, r.right, r.bottom});
    else if (r.bottom > k.bottom)
      split({r.left, r.top, r.right, k.bottom}, {r.left, k.bottom, r.right, r.bottom});
    else if (r.left < k.left)
      split({r.left, r.top, k.left, r.bottom}, {k.left, r.top, r.right, r.bottom});
    else if (r.right > k.right)
      work.push_back({{k.right, r.top, r.right, r.bottom}, at});
  }
}

// Every candidate whose box meets r, in candidate order, gets the part
// within r as a piece. The grid only narrows which candidates are looked
// at; without it (or when it would not narrow) each candidate is checked.
// It may be built from the candidates' boxes at any query of the draw: the
// draw computes bounds only for sprites it redraws in full, never for a
// candidate, so those boxes stay as they are for the whole collection.
void MarkOverlappedSprites(DrawPass& pass, const PlaneRect& r) {
  auto mark = [&pass, &r](Sprite* s) {
    if (s->type != kSpriteShown || !(s->flags & kSpriteOnScreen) || (s->flags & kSpriteNeedsDraw) ||
        !RectsOverlap(s->box, r))
      return;
    s->flags |= kSpriteOverlapped;
    AddOverlapPiece(s, IntersectRects(s->box, r), pass.piece_work);
  };
  if (pass.grid.Near(pass.candidates, pass.clip, r, pass.near)) {
    for (uint32_t i : pass.near) mark(pass.candidates[i]);
    return;
  }
  for (Sprite* s : pass.candidates) mark(s);
}

// An area the restore must cover: it damages the sprites beneath it.
void LeaveArea(DrawPass& pass, PlaneRect r, bool changed) {
  MarkOverlappedSprites(pass, r);
  DirtyRectAdd(&r);
  if (changed) Unite(SpriteState().redraw, r);
}

void MarkFamilies(DrawPass& pass) {
  ForEachMasked(pass, [](Sprite* s) {
    if (s->parent || !s->family_next || s->type != kSpriteShown || !(s->flags & kSpriteNeedsDraw)) return;
    uint32_t steps = 0;
    for (Sprite* n = FamilyNext(s, nullptr); n && steps++ < kSpritePoolSize; n = FamilyNext(n, nullptr))
      n->flags |= kSpriteChanged;
  });
}

void CollectSpriteDirtyRects(DrawPass& pass) {
  MarkFamilies(pass);
  SpriteState().pieces_used = 0;
  ForEachMasked(pass, [&pass](Sprite* s) {
    s->pieces = 0;
    if (s->type == kSpriteShown && (s->flags & kSpriteOnScreen) && !(s->flags & kSpriteNeedsDraw))
      pass.candidates.push_back(s);
  });
  ForEachMasked(pass, [&pass](Sprite* s) {
    const uint16_t flags = s->flags;
    if (s->type == kSpriteShown && !(flags & kSpriteOnScreen)) {
      ComputeSpriteBounds(s);
      if (!RectsOverlap(s->box, pass.clip)) return;
      s->flags |= kSpriteChanged;
      LeaveArea(pass, s->box, false);
    } else if (s->type == kSpriteShown && (flags & kSpriteNeedsDraw)) {
      const PlaneRect old = s->box;
      ComputeSpriteBounds(s);
      if (!Same(old, s->box)) LeaveArea(pass, old, true);
      LeaveArea(pass, s->box, false);
    } else if (s->type == kSpriteHidden && (flags & kSpriteOnScreen)) {
      s->flags &= static_cast<uint16_t>(~(kSpriteChanged | kSpriteOverlapped | kSpriteOnScreen));
      LeaveArea(pass, s->box, true);
    }
  });
}

void RestoreBackground(DrawPass& pass) {
  Plane* background = BackgroundPlane();
  if (!background) return;
  const LayerPoint origin = SpriteState().background_origin;
  const PlaneRect source{origin.x, origin.y, background->width, background->height};
  DirtyRectCopy(pass.page, 0, 0, background, &source);
}

// Draws one sprite onto the page: 1:1 pictures as an unscaled copy, others
// scaled, mirrored or rotated onto the destination rectangle.
void DrawOneSprite(Plane* page, const Sprite& s) {
  const uint32_t n = static_cast<uint32_t>(s.plane);
  Plane* picture = GetPlane(n);
  Plane* mask = GetAttachedPlane(n);
  const BlendParam blend = s.blend;
  const PlaneRect source = s.source;
  const uint16_t angle = s.acc_angle;
  if (s.acc_scale_x == 0x10000 && s.acc_scale_y == 0x10000 && (angle & 2047) == 0 && !s.mirror_x &&
      !s.mirror_y) {
    CopyPlaneBlit(page, s.box.left, s.box.top, picture, mask, &source, &blend);
    return;
  }
  PlaneRect d = s.dest;
  if (s.mirror_x) std::swap(d.left, d.right);
  if (s.mirror_y) std::swap(d.top, d.bottom);
  if (angle & 2047) RotatedBlit(page, &d, picture, &source, mask, &blend, angle);
  else ScaledBlit(page, &d, picture, &source, mask, &blend);
}

// Draws s inside each of its pieces, the page clipped to the piece.
void DrawPieces(DrawPass& pass, Sprite* s) {
  SpriteRecords* records = GetSpriteRecords();
  ScriptAddr at = s->pieces;
  for (uint32_t steps = 0; at != 0 && steps < kOverlapPieceCount; ++steps) {
    const OverlapPiece* p = records->pieces.At(at);
    if (!p) break;
    const PlaneRect part = IntersectRects(p->rect, pass.clip);
    at = p->next;
    if (IsEmptyRect(part)) continue;
    pass.page->clip = part;
    DrawOneSprite(pass.page, *s);
    pass.page->clip = pass.clip;
    Unite(SpriteState().redraw, part);
  }
}

void FreeSprite(Sprite* s) {
  UnlinkFromLayer(s);
  FreeSpriteHits(s);
  s->type = kSpriteFree;
}

void DrawLayers(DrawPass& pass) {
  constexpr uint16_t kPassFlags = kSpriteChanged | kSpriteOverlapped | kSpriteOnScreen;
  for (uint32_t layer = 0; layer < kSpriteLayers; ++layer) {
    for (Sprite* s : pass.layers[layer]) {
      if (s->flags & kSpriteDeleted) {
        FreeSprite(s);
        continue;
      }
      if (!InMask(pass.mask, layer)) continue;
      const uint16_t flags = s->flags;
      if (s->type == kSpriteShown && (flags & kSpriteNeedsDraw)) {
        s->flags &= static_cast<uint16_t>(~kPassFlags);
        if (!RectsOverlap(s->box, pass.clip)) continue;
        DrawOneSprite(pass.page, *s);
        Unite(SpriteState().redraw, IntersectRects(s->box, pass.clip));
        s->flags |= kSpriteOnScreen;
      } else if (s->type == kSpriteShown && (flags & kSpriteOverlapped)) {
        DrawPieces(pass, s);
        s->flags &= static_cast<uint16_t>(~(kSpriteOverlapped | kSpriteChanged));
      } else if (s->type == kSpriteHidden && (flags & (kSpriteNeedsDraw | kSpriteOverlapped))) {
        s->flags &= static_cast<uint16_t>(~kPassFlags);
      }
    }
  }
}

}  // namespace

int DrawSprites(uint32_t layer_mask, PlaneRect* changed) {
  if (!GetSpriteRecords()) return 0;
  DrawPass& pass = NewDrawPass(layer_mask);
  pass.page = GetPlane(static_cast<uint32_t>(ActivePage.load()));
  if (!pass.page || !ReadLayers(pass)) return 0;
  pass.clip = pass.page->clip;
  CollectSpriteDirtyRects(pass);
  RestoreBackground(pass);
  DrawLayers(pass);
  SpriteSystem& state = SpriteState();
  if (changed) *changed = IntersectRects(state.redraw, pass.clip);
  state.redraw = {};
  return 1;
}

int RedrawSprites(uint32_t layer_mask) {
  if (!GetSpriteRecords()) return 0;
  if (static_cast<uint32_t>(SpriteState().background) < kPlaneCount) {
    const Plane* page = GetPlane(static_cast<uint32_t>(ActivePage.load()));
    const PlaneRect whole{0, 0, GetPlaneWidth(page), GetPlaneHeight(page)};
    DirtyRectAdd(&whole);
  }
  std::vector<Sprite*> list;
  for (uint32_t layer = 0; layer < kSpriteLayers; ++layer) {
    if (!InMask(layer_mask, layer)) continue;
    if (!LayerSprites(layer, list)) return 0;
    for (Sprite* s : list)
      if (s->type == kSpriteShown || (s->type == kSpriteHidden && (s->flags & kSpriteOnScreen)))
        s->flags |= kSpriteChanged;
  }
  return 1;
}

int32_t SetSpriteBackground(int32_t plane) {
  SpriteSystem& state = SpriteState();
  DirtyRectReset();
  const int32_t previous = state.background;
  state.background = plane;
  state.background_origin = {};
  if (static_cast<uint32_t>(plane) < kPlaneCount) {
    const Plane* background = BackgroundPlane();
    state.redraw = {0, 0, GetPlaneWidth(background), GetPlaneHeight(background)};
    DirtyRectAdd(&state.redraw);
  } else {
    const Plane* page = GetPlane(static_cast<uint32_t>(ActivePage.load()));
    state.redraw = {0, 0, GetPlaneWidth(page), GetPlaneHeight(page)};
  }
  return previous;
}

int32_t GetSpriteBackground() { return SpriteState().background; }

int SetBackgroundOrigin(int32_t x, int32_t y) {
  SpriteSystem& state = SpriteState();
  state.background_origin = {x, y};
  const Plane* background = BackgroundPlane();
  state.redraw = {0, 0, GetPlaneWidth(background), GetPlaneHeight(background)};
  DirtyRectAdd(&state.redraw);
  return 1;
}

}  // namespace qelm
