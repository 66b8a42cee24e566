#include "graphics/hit_records.h"

#include <bitset>
#include <cstring>
#include <functional>
#include <vector>

#include "graphics/sprite_links.h"
#include "graphics/sprites.h"

namespace qelm {

namespace {

using HitSeen = std::bitset<kHitPoolSize>;

HitRecord* HitAt(ScriptAddr addr) {
  SpriteRecords* r = GetSpriteRecords();
  return r ? r->hits.At(addr) : nullptr;
}
ScriptAddr HitAddress(const HitRecord* h) { return GetSpriteRecords()->hits.AddressOf(h); }
HitRecord* GroupHead(uint32_t group) { return GetSpriteRecords()->groups.Get(group); }

// A group-list neighbour: the group heads count as records for the
// previous link.
HitRecord* ListRecord(ScriptAddr addr) {
  SpriteRecords* r = GetSpriteRecords();
  if (HitRecord* h = r->hits.At(addr)) return h;
  return r->groups.At(addr);
}

// The records of a group in list order; false when a link leaves the pool,
// a previous link does not name the predecessor or a record is met twice.
bool GroupRecords(uint32_t group, std::vector<HitRecord*>& out, HitSeen& seen) {
  out.clear();
  SpriteRecords* r = GetSpriteRecords();
  HitRecord* head = GroupHead(group);
  ScriptAddr expected_prev = r->groups.AddressOf(head);
  for (ScriptAddr at = head->next; at != 0;) {
    HitRecord* h = r->hits.At(at);
    if (!h || h->prev != expected_prev) return false;
    uint32_t index = r->hits.IndexOf(h);
    if (seen.test(index)) return false;
    seen.set(index);
    out.push_back(h);
    expected_prev = at;
    at = h->next;
  }
  return true;
}

// The rectangle moved by the sprite chain's positions less their anchors.
bool PlacedRect(const HitRecord& h, PlaneRect& out) {
  out = h.rect;
  if (h.sprite == 0) return true;
  Sprite* s = PoolSprite(h.sprite);
  std::vector<Sprite*> chain;
  if (!s || !AncestorChain(s, chain)) return false;
  int64_t dx = 0, dy = 0;
  for (const Sprite* a : chain) {
    dx += int64_t{Shifted(a->x, a->fraction_bits)} - a->anchor_x;
    dy += int64_t{Shifted(a->y, a->fraction_bits)} - a->anchor_y;
  }
  auto move = [](int32_t v, int64_t d) { return static_cast<int32_t>(static_cast<uint32_t>(v + d)); };
  out = {move(out.left, dx), move(out.top, dy), move(out.right, dx), move(out.bottom, dy)};
  return true;
}

// Whether a record takes part in tests; false with *corrupt for a sprite
// link outside the pool.
bool TakesPart(const HitRecord& h, bool& corrupt) {
  if (h.test_mask == 0 || h.prev == 0) return false;
  if (h.sprite == 0) return true;
  const Sprite* s = PoolSprite(h.sprite);
  if (!s) corrupt = true;
  return s && s->type == kSpriteShown;
}

// The field that holds h's address in its sprite's list: the sprite's head
// field or the previous record's link; null when h is not in the list.
// False when the list is corrupt.
bool SpriteLinkTo(const HitRecord& h, ScriptAddr*& link) {
  link = nullptr;
  Sprite* s = PoolSprite(h.sprite);
  if (!s) return false;
  const ScriptAddr self = HitAddress(&h);
  ScriptAddr* at = &s->hits;
  for (uint32_t steps = 0; *at != 0; ++steps) {
    if (*at == self) {
      link = at;
      return true;
    }
    HitRecord* next = HitAt(*at);
    if (!next || steps == kHitPoolSize) return false;
    at = &next->sprite_next;
  }
  return true;
}

// Unlinks h from its group list (false when its links are corrupt).
bool UnlinkFromGroup(HitRecord& h) {
  const ScriptAddr self = HitAddress(&h);
  HitRecord* prev = ListRecord(h.prev);
  HitRecord* next = h.next ? HitAt(h.next) : nullptr;
  if (!prev || prev->next != self || (h.next && (!next || next->prev != self))) return false;
  prev->next = h.next;
  if (next) next->prev = h.prev;
  return true;
}

// b - a in 32-bit arithmetic, as a script's own subtraction would give it.
int32_t WrappedDifference(int32_t b, int32_t a) {
  return static_cast<int32_t>(static_cast<uint32_t>(b) - static_cast<uint32_t>(a));
}

void MarkFree(HitRecord& h) { h.prev = h.next = h.sprite_next = 0; }

// The first record of the masked groups (other than `skip`) that takes part
// and whose placed rectangle passes the test; 0 for none or corruption.
ScriptAddr FindHit(uint32_t group_mask, const HitRecord* skip,
                   const std::function<bool(const PlaneRect&)>& test) {
  if (!GetSpriteRecords()) return 0;
  HitSeen seen;
  std::vector<HitRecord*> list;
  for (uint32_t group = 0; group < kHitGroups; ++group) {
    if (!(group_mask >> group & 1)) continue;
    if (!GroupRecords(group, list, seen)) return 0;
    for (HitRecord* h : list) {
      bool corrupt = false;
      PlaneRect placed;
      if (h == skip) continue;
      bool part = TakesPart(*h, corrupt);
      if (corrupt || (part && !PlacedRect(*h, placed))) return 0;
      if (part && test(placed)) return HitAddress(h);
    }
  }
  return 0;
}

HitRecord* FirstFreeHit() {
  for (HitRecord& h : GetSpriteRecords()->hits)
    if (h.prev == 0) return &h;
  return nullptr;
}

}  // namespace

ScriptAddr AddHitRecord(uint32_t group, int32_t test_mask, ScriptAddr sprite,
                        const PlaneRect* rect, int32_t user) {
  if (group >= kHitGroups || !GetSpriteRecords()) return 0;
  Sprite* s = nullptr;
  if (sprite != 0 && !(s = SpriteAt(sprite))) return 0;
  HitRecord* h = FirstFreeHit();
  HitSeen seen;
  std::vector<HitRecord*> list;
  if (!h || !GroupRecords(group, list, seen)) return 0;
  std::memset(h, 0, sizeof *h);
  if (rect) h->rect = *rect;
  else if (s) h->rect = {0, 0, WrappedDifference(s->source.right, s->source.left),
                          WrappedDifference(s->source.bottom, s->source.top)};
  h->group = static_cast<int32_t>(group);
  h->test_mask = test_mask;
  h->sprite = sprite;
  h->user = user;
  HitRecord* tail = list.empty() ? GroupHead(group) : list.back();
  h->prev = list.empty() ? GetSpriteRecords()->groups.AddressOf(tail) : HitAddress(tail);
  tail->next = HitAddress(h);
  if (s) {
    h->sprite_next = s->hits;
    s->hits = HitAddress(h);
  }
  return HitAddress(h);
}

int RemoveHitRecord(ScriptAddr record) {
  HitRecord* h = HitAt(record);
  if (!h || h->prev == 0) return 0;
  ScriptAddr* link = nullptr;
  if (h->sprite && !SpriteLinkTo(*h, link)) return 0;
  if (!UnlinkFromGroup(*h)) return 0;
  if (link) *link = h->sprite_next;
  MarkFree(*h);
  return 1;
}

ScriptAddr CheckHitRecord(ScriptAddr record) {
  HitRecord* h = HitAt(record);
  PlaneRect r;
  if (!h || h->test_mask == 0 || h->prev == 0 || !PlacedRect(*h, r)) return 0;
  return FindHit(static_cast<uint32_t>(h->test_mask), h,
                 [&r](const PlaneRect& placed) { return RectsOverlap(placed, r); });
}

ScriptAddr FindHitByRect(const PlaneRect* rect, uint32_t group_mask) {
  if (!rect) return 0;
  const PlaneRect r = *rect;
  return FindHit(group_mask, nullptr, [&r](const PlaneRect& placed) { return RectsOverlap(placed, r); });
}

ScriptAddr FindHitByPoint(int32_t x, int32_t y, uint32_t group_mask) {
  return FindHit(group_mask, nullptr, [x, y](const PlaneRect& p) {
    return p.left <= x && x < p.right && p.top <= y && y < p.bottom;
  });
}

int ClearHitGroups(uint32_t group_mask) {
  SpriteRecords* r = GetSpriteRecords();
  if (!r) return 0;
  if (group_mask == kAllHitGroups) {
    ResetHitRecords();
    for (Sprite& s : r->pool) s.hits = 0;
    return 1;
  }
  HitSeen seen;
  std::vector<HitRecord*> list;
  for (uint32_t group = 0; group < kHitGroups; ++group) {
    if (!(group_mask >> group & 1)) continue;
    if (!GroupRecords(group, list, seen)) return 0;
    for (HitRecord* h : list)
      if (!RemoveHitRecord(HitAddress(h))) return 0;
  }
  return 1;
}

bool FreeSpriteHits(Sprite* s) {
  ScriptAddr at = s->hits;
  for (uint32_t steps = 0; at != 0; ++steps) {
    HitRecord* h = HitAt(at);
    if (!h || steps == kHitPoolSize) return false;
    at = h->sprite_next;
    if (h->prev != 0 && !UnlinkFromGroup(*h)) return false;
    h->sprite = 0;
    MarkFree(*h);
  }
  s->hits = 0;
  return true;
}

void ResetHitRecords() {
  SpriteRecords* r = GetSpriteRecords();
  if (!r) return;
  ZeroRecordPages(r->groups.begin(), size_t(kHitGroups) * sizeof(HitRecord));
  ZeroRecordPages(r->hits.begin(), size_t(kHitPoolSize) * sizeof(HitRecord));
}

}  // namespace qelm
