// Where a sprite lands on the page: its position through the parent chain,
// the centre of its picture, its destination rectangle and the box that the
// (possibly rotated) picture covers.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "graphics/lookup_tables.h"
#include "graphics/sprite_links.h"
#include "graphics/sprites.h"

namespace qelm {

namespace {

// Keeps the low 32 bits, going through unsigned types so that an out-of-range sum wraps around
// instead of overflowing a signed type.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// A full turn is 2048 steps and the mask folds larger angles back; the cosine is the sine a
// quarter turn (512) further on. Values are 16.16 fractions.
int32_t Sine(uint32_t angle) { return SineTable[angle & 2047]; }
int32_t Cosine(uint32_t angle) { return SineTable[(angle + 512) & 2047]; }

// A scale applied to an accumulated one: unchanged for 1.0.
int32_t Accumulate(int32_t own, int32_t accumulated) {
  if (own == 0x10000) return accumulated;
  // Unsigned 16.16 product in 64 bits: 0x8000 (0.5) times 0x18000 (1.5) gives 0xC000 (0.75).
  uint64_t product = uint64_t{static_cast<uint32_t>(own)} * static_cast<uint32_t>(accumulated);
  return Wrap(static_cast<int64_t>(product >> 16));
}

int32_t Width(const PlaneRect& r) { return Wrap(int64_t{r.right} - r.left); }
int32_t Height(const PlaneRect& r) { return Wrap(int64_t{r.bottom} - r.top); }

}  // namespace

// Works from the root down to s, so each sprite builds on its parent's finished placement. A bad
// parent chain returns false before out or any sprite is written. The static chain is shared by
// all calls, so calls must not overlap.
bool ResolveSpritePosition(Sprite* s, SpritePlacement& out) {
  static std::vector<Sprite*> chain;
  if (!AncestorChain(s, chain)) return false;
  const Sprite* root = chain.back();
  // The layer origin is taken off once, at the root; children inherit it through p.
  const LayerPoint origin =
      root->layer < kSpriteLayers ? SpriteState().layer_origin[root->layer] : LayerPoint{};
  SpritePlacement p;
  p.x = Wrap(static_cast<int64_t>(
      static_cast<uint64_t>(int64_t{Shifted(root->x, root->fraction_bits)} - origin.x) << 16));
  p.y = Wrap(static_cast<int64_t>(
      static_cast<uint64_t>(int64_t{Shifted(root->y, root->fraction_bits)} - origin.y) << 16));
  p.scale_x = root->scale_x;
  p.scale_y = root->scale_y;
  p.angle = root->angle;
  for (size_t i = chain.size(); i-- > 0;) {
    Sprite* c = chain[i];
    if (c != root) {
      // The offset is scaled and turned by the parent's values, so p's scale and angle may take in
      // c's own only afterwards. At angle 512 a child offset of (10, 0) lands 10 pixels above its
      // parent.
      const int64_t sn = Sine(p.angle), cs = Cosine(p.angle);
      const int64_t f = (int64_t{Shifted(c->x, c->fraction_bits)} * p.scale_x) >> 16;
      const int64_t m = (int64_t{Shifted(c->y, c->fraction_bits)} * p.scale_y) >> 16;
      p.x = Wrap(p.x + f * cs + m * sn);
      p.y = Wrap(p.y + m * cs - f * sn);
      p.scale_x = Accumulate(c->scale_x, p.scale_x);
      p.scale_y = Accumulate(c->scale_y, p.scale_y);
      p.angle = static_cast<uint16_t>(p.angle + c->angle);
    }
    // Stored for every sprite of the chain; DrawOneSprite later reads them to choose between
    // copying, scaling and rotating.
    c->acc_scale_x = p.scale_x;
    c->acc_scale_y = p.scale_y;
    c->acc_angle = p.angle;
  }
  out = p;
  return true;
}

bool SpriteCentre(Sprite* s, int32_t& cx, int32_t& cy, SpritePlacement& p) {
  if (!ResolveSpritePosition(s, p)) return false;
  const int32_t w = Width(s->source), h = Height(s->source);
  // Doubling the anchor and shifting by 17 halves only after scaling: width 5, anchor 0 and scale
  // 2.0 give 5, where halving first would give 4.
  const int64_t dx = Wrap((int64_t{Wrap(int64_t{w} - 2 * int64_t{s->anchor_x})} * p.scale_x) >> 17);
  const int64_t dy = Wrap((int64_t{Wrap(int64_t{h} - 2 * int64_t{s->anchor_y})} * p.scale_y) >> 17);
  const int64_t sn = Sine(p.angle), cs = Cosine(p.angle);
  cx = Wrap(p.x + dx * cs + dy * sn);
  cy = Wrap(p.y + dy * cs - dx * sn);
  return true;
}

namespace {

// The destination rectangle before rotation; the placement it came from.
bool DestinationRect(Sprite* s, PlaneRect& dest, SpritePlacement& p) {
  int32_t cx, cy;
  if (!SpriteCentre(s, cx, cy, p)) return false;
  cx >>= 16;
  cy >>= 16;
  const int32_t w = Wrap((int64_t{Width(s->source)} * p.scale_x) >> 16);
  const int32_t h = Wrap((int64_t{Height(s->source)} * p.scale_y) >> 16);
  // Right and bottom follow from left and top, so odd sizes stay exact: centre 10 and width 5 give
  // 8 to 13.
  dest.left = Wrap(int64_t{cx} - (w >> 1));
  dest.top = Wrap(int64_t{cy} - (h >> 1));
  dest.right = Wrap(int64_t{dest.left} + w);
  dest.bottom = Wrap(int64_t{dest.top} + h);
  return true;
}

}  // namespace

// On failure dest and box keep their old values.
bool ComputeSpriteBounds(Sprite* s) {
  PlaneRect dest;
  SpritePlacement p;
  if (!DestinationRect(s, dest, p)) return false;
  s->dest = dest;
  if ((p.angle & 2047) == 0) {
    s->box = dest;
    return true;
  }
  const int64_t w = Width(dest), h = Height(dest);
  const int64_t sn = Sine(p.angle), cs = Cosine(p.angle);
  // Extents of the turned rectangle, rounded to nearest and centred on dest: 100x20 at a quarter
  // turn becomes 20x100, its left moved by 40 and its top by -40.
  const int64_t bw = (std::llabs(h * sn) + std::llabs(w * cs) + 0x8000) >> 16;
  const int64_t bh = (std::llabs(h * cs) + std::llabs(w * sn) + 0x8000) >> 16;
  PlaneRect box;
  box.left = Wrap(dest.left + (w - bw) / 2);
  box.top = Wrap(dest.top + (h - bh) / 2);
  box.right = Wrap(int64_t{box.left} + bw);
  box.bottom = Wrap(int64_t{box.top} + bh);
  s->box = box;
  return true;
}

// Leaves the sprite's dest and box alone, but still refreshes the accumulated fields along its
// chain.
int GetSpriteRect(ScriptAddr sprite, PlaneRect& out) {
  Sprite* s = SpriteAt(sprite);
  SpritePlacement p;
  return s && DestinationRect(s, out, p) ? 1 : 0;
}

}  // namespace qelm
