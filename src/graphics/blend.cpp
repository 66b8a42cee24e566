/*
 * Turns a script's blend record into a kernel row, with a lookup table for some modes, or a
 * refusal.
 */
#include "graphics/blend.h"

#include <cstring>

#include "graphics/lookup_tables.h"

namespace qelm {

BlendResolution ResolveBlendMode(BlendParam& copy, bool has_mask) {
  BlendResolution r;
  if ((copy.mode == 3 || copy.mode == 4) && copy.alpha == 0) {
    r.refused = true;
    return r;
  }
  if ((copy.mode == 3 || copy.mode == 4) && copy.alpha == 255) copy.mode = copy.mode == 3 ? 0 : 1;
  // Both rewrites must come before mode is read below: mode 10 with amount 0 and a mask then takes
  // mask row 7.
  if (copy.mode == 10 && copy.amount == 0) copy.mode = 7;
  int mode = copy.mode;
  if ((mode == 7 || mode == 10 || mode == 11 || mode == 12) && has_mask) {
    r.mask_table = true;
    r.row = mode;
    return r;
  }
  if (mode == 22 && (copy.channels & 7) == 0) {
    r.refused = true;
    return r;
  }
  if (mode >= 26 && mode < kBlendModeCount) {
    const uint8_t* luts[5] = {OverlayLut, SoftLightLut, HardLightLut, DodgeLut, BurnLut};
    // Two modes share each table and the low bit picks the row: mode 29 gives SoftLightLut and row
    // 27.
    r.lut = luts[(mode - 26) / 2];
    copy.mode = static_cast<uint8_t>(26 + (mode & 1));
  }
  r.row = copy.mode;
  return r;
}

bool ReadBlendParam(ScriptAddr address, BlendParam& out) {
  std::memset(&out, 0, sizeof out);
  if (address == 0) return true;
  return Mem().ReadRaw(address, &out, sizeof out);
}

}  // namespace qelm
