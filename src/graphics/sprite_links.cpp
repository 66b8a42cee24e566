/*
 * Follows and edits the links between sprite records, which are script addresses that a pool
 * lookup must turn into pointers at each step. A layer list starts at a head record kept outside
 * the pool, whose address is the first sprite's prev, and ends at a next of 0. A full walk notes
 * the list's last record in the shared state, LayerTail uses that note to avoid walking again, and
 * linking and unlinking keep it current.
 */
#include "graphics/sprite_links.h"

namespace qelm {

SpriteSystem& SpriteState() {
  static SpriteSystem state;
  return state;
}

Sprite* PoolSprite(ScriptAddr addr) {
  SpriteRecords* r = GetSpriteRecords();
  return r ? r->pool.At(addr) : nullptr;
}

Sprite* LayerHead(uint32_t layer) {
  SpriteRecords* r = GetSpriteRecords();
  return r ? r->layers.Get(layer) : nullptr;
}

namespace {

// A list neighbour: the layer heads count as records for the previous link.
Sprite* ListRecord(ScriptAddr addr) {
  // Needs the sprite records to exist, as does ListAddress, its inverse.
  SpriteRecords* r = GetSpriteRecords();
  if (Sprite* s = r->pool.At(addr)) return s;
  return r->layers.At(addr);
}

ScriptAddr ListAddress(const Sprite* s) {
  SpriteRecords* r = GetSpriteRecords();
  return r->pool.Contains(s) ? r->pool.AddressOf(s) : r->layers.AddressOf(s);
}

// Rewrites every tail note that names `from`.
void RenoteTail(ScriptAddr from, ScriptAddr to) {
  for (ScriptAddr& tail : SpriteState().layer_tail)
    if (tail == from) tail = to;
}

}  // namespace

bool LayerSprites(uint32_t layer, std::vector<Sprite*>& out, SpriteSeen* seen) {
  out.clear();
  SpriteRecords* r = GetSpriteRecords();
  Sprite* head = LayerHead(layer);
  if (!head) return false;
  SpriteSeen local;
  SpriteSeen& met = seen ? *seen : local;
  // Each record's prev must equal the address just left, starting with the head. On failure out
  // keeps the sprites met so far and the tail note stays as it was.
  ScriptAddr expected_prev = r->layers.AddressOf(head);
  for (ScriptAddr at = head->next; at != 0;) {
    Sprite* s = r->pool.At(at);
    if (!s || s->prev != expected_prev) return false;
    uint32_t index = r->pool.IndexOf(s);
    if (met.test(index)) return false;
    met.set(index);
    out.push_back(s);
    expected_prev = at;
    at = s->next;
  }
  // For an empty list this is still the head's address.
  SpriteState().layer_tail[layer] = expected_prev;
  return true;
}

bool LinkedInPlace(const Sprite* s) {
  const ScriptAddr self = ListAddress(s);
  const Sprite* prev = ListRecord(s->prev);
  if (!prev || prev->next != self) return false;
  if (s->next == 0) return true;
  const Sprite* next = PoolSprite(s->next);
  return next && next->prev == self;
}

Sprite* LayerTail(uint32_t layer) {
  SpriteRecords* r = GetSpriteRecords();
  Sprite* head = LayerHead(layer);
  if (!head) return nullptr;
  const ScriptAddr noted = SpriteState().layer_tail[layer];
  // A note naming the head holds only while the list is empty; otherwise the walk below finds the
  // tail and renews the note.
  if (noted == r->layers.AddressOf(head)) {
    if (head->next == 0) return head;
  } else if (Sprite* t = r->pool.At(noted); t && t->next == 0 && t->layer == layer && LinkedInPlace(t)) {
    return t;
  }
  std::vector<Sprite*> list;
  if (!LayerSprites(layer, list)) return nullptr;
  return list.empty() ? head : list.back();
}

bool AncestorChain(Sprite* s, std::vector<Sprite*>& out) {
  out.clear();
  for (Sprite* at = s; at;) {
    // A chain without repeats cannot exceed the pool size, so needing one more entry proves a
    // loop.
    if (out.size() == kSpritePoolSize) return false;
    out.push_back(at);
    ScriptAddr parent = at->parent;
    if (parent == 0) return true;
    at = PoolSprite(parent);
    if (!at) return false;
  }
  return true;
}

Sprite* FamilyNext(const Sprite* s, bool* corrupt) {
  ScriptAddr next = s->family_next;
  if (next == 0) return nullptr;
  Sprite* n = PoolSprite(next);
  // Set but never cleared, so one flag can cover a whole chain. Callers bound the number of steps
  // themselves.
  if (!n && corrupt) *corrupt = true;
  return n;
}

bool UnlinkFromLayer(Sprite* s) {
  Sprite* prev = ListRecord(s->prev);
  Sprite* next = s->next ? PoolSprite(s->next) : nullptr;
  // Both neighbours are checked before any write, so a failure changes nothing.
  if (!prev || (s->next && !next)) return false;
  // Must run while s still has its links: a last sprite passes the note to its predecessor, any
  // other clears it to 0.
  RenoteTail(ListAddress(s), s->next == 0 ? s->prev : 0);
  prev->next = s->next;
  if (next) next->prev = s->prev;
  s->prev = s->next = 0;
  return true;
}

// s must not be in a list already, as its old neighbours are not updated. at->next is overwritten
// last because the steps before it read it.
void LinkAfter(Sprite* at, Sprite* s) {
  ScriptAddr self = ListAddress(s);
  s->prev = ListAddress(at);
  s->next = at->next;
  if (Sprite* next = at->next ? PoolSprite(at->next) : nullptr) next->prev = self;
  RenoteTail(s->prev, s->next == 0 ? self : 0);
  at->next = self;
}

// The mask keeps the shift within 0 to 31. Negative values round down: -3 with 1 bit gives -2.
int32_t Shifted(int32_t v, uint8_t fraction_bits) { return v >> (fraction_bits & 31); }

}  // namespace qelm
