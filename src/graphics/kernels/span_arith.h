// The AVX2 forms of the arithmetic rows (add, subtract, multiply, and, or,
// exclusive or, screen, lighten, darken) on whole runs of bytes: each byte
// is one channel, the same bytes as the per-pixel rows.
#pragma once

#include <cstdint>

namespace qelm::kernels {

enum class ArithLane { kAdd, kSub, kMultiply, kAnd, kOr, kXor, kScreen, kLighten, kDarken };

// The operation at alpha 0..255 over `bytes` bytes, 32 at a time; with
// keep_fourth the fourth byte of each 4-byte pixel keeps the destination's
// value. The stores go to 32-byte boundaries of the destination unless the
// source lies less than 64 bytes behind it. Returns the bytes done (the
// caller finishes the rest); 0 without AVX2 or when d is just ahead of s.
int32_t ArithBytesAvx2(uint8_t* d, const uint8_t* s, int32_t bytes, ArithLane op, uint32_t alpha, bool keep_fourth);

// The operation at alpha 0..255 between the palette colours of n indices
// and a BGR24 (bytes 3) or BGRX32 (bytes 4, the fourth byte kept) run,
// eight pixels at a time, each index's colour looked up straight into the
// register it is combined in. Returns the pixels done (the caller finishes
// the rest); 0 without AVX2.
int32_t ArithIndexAvx2(uint8_t* d, const uint8_t* s, int32_t n, const uint32_t* palette, int bytes, ArithLane op,
                       uint32_t alpha);

}  // namespace qelm::kernels
