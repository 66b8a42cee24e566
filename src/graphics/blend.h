// Blend parameters: the 12-byte record scripts pass by address to the blit
// builtins, and the mapping of its 36 modes onto the kernel rows.
#pragma once

#include <cstdint>

#include "vm/script_memory.h"

namespace qelm {

struct BlendParam {
  uint8_t mode;      // 0..35
  uint8_t channels;  // bit 0 blue, bit 1 green, bit 2 red (BlendChannelCopy)
  uint8_t alpha;     // constant alpha
  uint8_t amount;    // tint amount, window or ramp width
  uint32_t key;      // ColorValue of the key modes
  uint32_t color;    // ColorValue of the fill and tint modes
};
static_assert(sizeof(BlendParam) == 12);

inline constexpr int kBlendModeCount = 36;
inline constexpr int kKernelRows = 28;
inline constexpr int kMaskKernelRows = 6;  // rows 7..12

// Which kernel family's CurrentBlendLut a dispatcher publishes.
enum class KernelFamily { kScaled, kRotated };

struct BlendResolution {
  bool refused = false;
  bool mask_table = false;  // row is then 7..12 of the mask table
  int row = 0;
  const uint8_t* lut = nullptr;  // modes 26..35: the blend table of the pair
};

// Resolves the mode of `copy` (rewriting it where a mode stands for another).
BlendResolution ResolveBlendMode(BlendParam& copy, bool has_mask);

// The copy a dispatcher works on: a null address gives mode 0 with the other
// fields zero; false when the record cannot be read.
bool ReadBlendParam(ScriptAddr address, BlendParam& out);

}  // namespace qelm
