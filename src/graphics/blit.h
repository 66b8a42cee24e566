// The general blit dispatchers: scaled (stretching and mirroring) and
// rotated. Both return 1 when the blit was carried out (also when its kernel
// cell is empty) and 0 when it was refused or nothing remained after
// clipping. `blend` is the caller's record (null: plain copy); the
// dispatchers work on a copy of it.
#pragma once

#include "graphics/blend.h"
#include "graphics/plane.h"

namespace qelm {

int ScaledBlit(Plane* dst, const PlaneRect* dst_rect, Plane* src, const PlaneRect* src_rect,
               Plane* mask, const BlendParam* blend);
int RotatedBlit(Plane* dst, const PlaneRect* dst_rect, Plane* src, const PlaneRect* src_rect,
                Plane* mask, const BlendParam* blend, int32_t angle);

// Whether the scaled dispatcher builds the tables of an unscaled axis
// directly and tells the walks they run evenly, so they need not scan them
// (on; the tests turn it off to compare with the stepped tables).
void UseUnitAxes(bool on);

// Rectangles normalised for a blit, 64-bit wide, with the mirror flags.
struct BlitRect {
  int64_t left, top, right, bottom;
  int64_t Width() const { return right - left; }
  int64_t Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
};
struct BlitSetup {
  BlitRect dst, src, bounds;  // bounds: the source plane within the mask plane
  bool mirror_x = false, mirror_y = false;
  BlendParam blend{};
};
// Steps 1 to 4 shared by both dispatchers (refusals, normalisation, source
// bounds); false when the blit is refused.
bool PrepareBlit(const Plane* dst, const PlaneRect* dst_rect, const Plane* src,
                 const PlaneRect* src_rect, const Plane* mask, const BlendParam* blend,
                 BlitSetup& out);

}  // namespace qelm
