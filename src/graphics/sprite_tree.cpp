// The sprite pool, the layer lists and the families: creating, deleting,
// linking and sorting sprites, and the resets.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/error_box.h"
#include "graphics/dirty_rects.h"
#include "graphics/hit_records.h"
#include "graphics/plane_table.h"
#include "graphics/sprite_links.h"
#include "graphics/sprites.h"

namespace qelm {

Sprite* SpriteAt(ScriptAddr addr) {
  Sprite* s = PoolSprite(addr);
  return s && s->type != kSpriteFree ? s : nullptr;
}

ScriptAddr SpriteAddress(const Sprite* s) {
  SpriteRecords* r = GetSpriteRecords();
  return r && r->pool.Contains(s) ? r->pool.AddressOf(s) : 0;
}

ScriptAddr DummySpriteAddress() {
  SpriteRecords* r = GetSpriteRecords();
  if (!r) return 0;
  Sprite* dummy = r->dummy.Get(0);
  std::memset(dummy, 0, sizeof *dummy);
  return r->dummy.AddressOf(dummy);
}

uint16_t SetDefaultSpriteFlags(uint16_t flags) {
  uint16_t previous = SpriteState().default_flags;
  SpriteState().default_flags = flags;
  return previous;
}

namespace {

bool Contains(const std::vector<Sprite*>& list, const Sprite* s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// Scripts may free a record by clearing its type, so the type bytes decide.
Sprite* FirstFreeSprite() {
  SpriteRecords* r = GetSpriteRecords();
  if (!r) return nullptr;
  for (Sprite& s : r->pool)
    if (s.type == kSpriteFree) return &s;
  return nullptr;
}

// A record whose type a script cleared may still be in a layer list: it
// leaves it before it is used again, so that no list runs through it twice.
// The host clears both links of every record it frees, and a record in a
// sound list always has a previous link, so only a record with one is
// looked for in the lists.
void LeaveAnyLayer(Sprite* s) {
  if (s->prev == 0) return;
  std::vector<Sprite*> list;
  for (uint32_t layer = 0; layer < kSpriteLayers; ++layer)
    if (LayerSprites(layer, list) && Contains(list, s)) {
      UnlinkFromLayer(s);
      return;
    }
}

// The record before s in the family chain that starts at `from`; null when
// s is not in it or the chain is corrupt (*corrupt then set).
Sprite* ChainPredecessor(Sprite* from, const Sprite* s, bool& corrupt) {
  Sprite* at = from;
  for (uint32_t steps = 0; at && steps <= kSpritePoolSize; ++steps) {
    Sprite* next = FamilyNext(at, &corrupt);
    if (next == s) return at;
    at = next;
  }
  if (at) corrupt = true;
  return nullptr;
}

// Takes s out of its parent's family chain (its own descendants have left
// it already, so only s goes): its predecessor there takes s's chain field,
// which s keeps. False when a link is corrupt.
bool LeaveFamilyChain(Sprite* s) {
  Sprite* parent = PoolSprite(s->parent);
  if (!parent) return false;
  bool corrupt = false;
  if (Sprite* pred = ChainPredecessor(parent, s, corrupt)) pred->family_next = s->family_next;
  return !corrupt;
}

// Marks one sprite deleted and hidden and frees its hit records.
bool DeleteOne(Sprite* s) {
  s->type = kSpriteHidden;
  s->flags |= kSpriteDeleted;
  return FreeSpriteHits(s);
}

// Deletes s and all its descendants, deepest first, each leaving its
// parent's family chain. Bounded: a sound tree of n sprites takes 2n steps.
bool ResetSpriteTree(Sprite* root) {
  Sprite* at = root;
  for (uint32_t steps = 0; steps <= 2 * kSpritePoolSize + 1; ++steps) {
    bool corrupt = false;
    Sprite* child = FamilyNext(at, &corrupt);
    if (corrupt) return false;
    if (child && child->parent == SpriteAddress(at)) {
      at = child;
      continue;
    }
    if (!DeleteOne(at)) return false;
    if (at->parent && !LeaveFamilyChain(at)) return false;
    if (at == root) return true;
    at = PoolSprite(at->parent);
    if (!at) return false;
  }
  return false;
}

bool IsDescendant(Sprite* s, const Sprite* ancestor, bool& corrupt) {
  std::vector<Sprite*> chain;
  if (!AncestorChain(s, chain)) {
    corrupt = true;
    return false;
  }
  return std::find(chain.begin() + 1, chain.end(), ancestor) != chain.end();
}

// The last record of s's subtree in the family chain that runs from s.
Sprite* SubtreeEnd(Sprite* s, bool& corrupt) {
  Sprite* last = s;
  for (uint32_t steps = 0; steps < kSpritePoolSize; ++steps) {
    Sprite* next = FamilyNext(last, &corrupt);
    if (corrupt || !next || !IsDescendant(next, s, corrupt)) return last;
    last = next;
  }
  corrupt = true;
  return last;
}

// Moves child directly behind parent in their layer's list (when both are
// in it); false when the list is corrupt.
bool DrawAfterParent(Sprite* parent, Sprite* child) {
  if (parent->layer != child->layer || parent->layer >= kSpriteLayers) return true;
  if (parent->next == SpriteAddress(child) && child->prev == SpriteAddress(parent)) return true;
  if (LinkedInPlace(parent) && LinkedInPlace(child)) {
    UnlinkFromLayer(child);
    LinkAfter(parent, child);
    return true;
  }
  std::vector<Sprite*> list;
  if (!LayerSprites(parent->layer, list)) return false;
  if (!Contains(list, parent) || !Contains(list, child)) return true;
  if (!UnlinkFromLayer(child)) return false;
  LinkAfter(parent, child);
  return true;
}

int64_t SortKey(Sprite* s, uint32_t key_flags, bool& corrupt) {
  int64_t key = 0;
  if (key_flags & 1) {
    std::vector<Sprite*> chain;
    if (!AncestorChain(s, chain)) corrupt = true;
    for (const Sprite* a : chain) key += Shifted(a->y, a->fraction_bits);
  }
  if (key_flags & 2) key = key * 65536 + s->priority;
  return key;
}

// Relinks a layer's list in the given order.
void RelinkLayer(uint32_t layer, const std::vector<Sprite*>& order) {
  Sprite* at = LayerHead(layer);
  at->next = 0;
  SpriteState().layer_tail[layer] = 0;
  for (Sprite* s : order) {
    s->next = 0;
    LinkAfter(at, s);
    at = s;
  }
}

// `records_zero`: the records have just been allocated (zero-filled), so
// reading them through for nonzero bytes, which maps every page, is spared.
void ClearAllSprites(bool records_zero) {
  SpriteRecords* r = GetSpriteRecords();
  if (!r) return;
  if (!records_zero)
    for (auto* array : {&r->layers, &r->pool, &r->dummy})
      ZeroRecordPages(array->begin(), size_t(array->Count()) * sizeof(Sprite));
  SpriteSystem& state = SpriteState();
  for (LayerPoint& o : state.layer_origin) o = {};
  for (ScriptAddr& tail : state.layer_tail) tail = 0;
  state.pieces_used = 0;
  // The changed area is kept: only a draw empties it.
}

}  // namespace

ScriptAddr NewSprite(uint32_t layer, uint32_t type, int32_t x, int32_t y, uint32_t plane,
                     const PlaneRect* source, const BlendParam* blend) {
  layer &= 0xFF;
  type &= 0xFF;
  if (plane >= kPlaneCount || layer >= kSpriteLayers || type == kSpriteFree) return DummySpriteAddress();
  Sprite* s = FirstFreeSprite();
  if (!s) return DummySpriteAddress();
  // The record is taken and zeroed first: a sprite that fails below leaves
  // it zeroed and free.
  LeaveAnyLayer(s);
  std::memset(s, 0, sizeof *s);
  PlaneRect src;
  if (source) {
    src = *source;
  } else {
    const Plane* picture = GetPlane(plane);
    if (!picture) return DummySpriteAddress();
    src = {0, 0, picture->width, picture->height};
  }
  Sprite* tail = LayerTail(layer);
  if (!tail) return DummySpriteAddress();
  s->type = static_cast<uint8_t>(type);
  s->layer = static_cast<uint8_t>(layer);
  s->flags = SpriteState().default_flags;
  s->plane = static_cast<int32_t>(plane);
  s->x = x;
  s->y = y;
  s->scale_x = s->scale_y = 0x10000;
  s->source = src;
  if (blend) s->blend = *blend;
  LinkAfter(tail, s);
  return SpriteAddress(s);
}

int ResetSprite(ScriptAddr sprite) {
  Sprite* s = SpriteAt(sprite);
  return s && ResetSpriteTree(s) ? 1 : 0;
}

int SetChildSprite(ScriptAddr parent_addr, ScriptAddr child_addr) {
  Sprite* parent = SpriteAt(parent_addr);
  Sprite* child = SpriteAt(child_addr);
  if (!parent || !child) return 0;
  std::vector<Sprite*> ancestors;
  if (!AncestorChain(parent, ancestors)) return 0;
  if (Contains(ancestors, child)) {
    ErrorBox(1, "SetChildSprite : 同じスプライトを子スプライトにすることは出来ません。");
    return 0;
  }
  // The child takes its subtree along: the run of its descendants behind
  // it in its family chain leaves its former parent's chain with it.
  bool corrupt = false;
  Sprite* last = SubtreeEnd(child, corrupt);
  Sprite* pred = nullptr;
  if (!corrupt && child->parent) {
    Sprite* former = PoolSprite(child->parent);
    if (!former) return 0;
    pred = ChainPredecessor(former, child, corrupt);
  }
  if (corrupt || !DrawAfterParent(parent, child)) return 0;
  if (pred) pred->family_next = last->family_next;
  child->parent = parent_addr;
  last->family_next = parent->family_next;
  parent->family_next = child_addr;
  return 1;
}

int SetLayerOrigin(uint32_t layer_mask, int32_t x, int32_t y) {
  for (uint32_t layer = 0; layer < kSpriteLayers; ++layer)
    if (layer_mask >> layer & 1) SpriteState().layer_origin[layer] = {x, y};
  return 1;
}

int SortSprites(uint32_t layer_mask, uint32_t key_flags) {
  if ((key_flags & 3) == 0) return 1;
  bool corrupt = false;
  std::vector<Sprite*> list;
  std::vector<std::pair<int64_t, Sprite*>> keyed;
  for (uint32_t layer = 0; layer < kSpriteLayers; ++layer) {
    if (!(layer_mask >> layer & 1)) continue;
    if (!LayerSprites(layer, list)) return 0;
    keyed.clear();
    for (Sprite* s : list) keyed.emplace_back(SortKey(s, key_flags, corrupt), s);
    if (corrupt) return 0;
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < list.size(); ++i) list[i] = keyed[i].second;
    RelinkLayer(layer, list);
  }
  return 1;
}

int InitSprites(uint32_t layer_mask) {
  if (layer_mask == kAllSpriteLayers) {
    DirtyRectReset();
    const bool records_zero = !SpriteRecordsAllocated() && GetSpriteRecords();
    if (!records_zero) ResetHitRecords();
    ClearAllSprites(records_zero);
    return 1;
  }
  std::vector<Sprite*> list;
  for (uint32_t layer = 0; layer < kSpriteLayers; ++layer) {
    if (!(layer_mask >> layer & 1)) continue;
    if (!LayerSprites(layer, list)) return 0;
    for (Sprite* s : list)
      if (s->type != kSpriteFree && !ResetSpriteTree(s)) return 0;
  }
  return 1;
}

uint32_t CountSprites() {
  SpriteRecords* r = GetSpriteRecords();
  if (!r) return 0;
  return static_cast<uint32_t>(
      std::count_if(r->pool.begin(), r->pool.end(), [](const Sprite& s) { return s.type != kSpriteFree; }));
}

}  // namespace qelm
