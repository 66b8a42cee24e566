// The AVX2 forms of the RGB555 runs of the constant-alpha, tint and
// arithmetic rows: the same words as the per-pixel rows (channels widened
// to 8 bits, packed back by truncation, bit 15 clear; keyed rows compare
// the whole source word with the key). Each returns the pixels done, 0
// without AVX2 or when d is just ahead of s.
#pragma once

#include <cstdint>

#include "graphics/kernels/span_arith.h"

namespace qelm::kernels {

int32_t Rgb555OpAvx2(uint8_t* d, const uint8_t* s, int32_t n, ArithLane op, uint32_t alpha);
// M(a, s) + M(255 - a, d) of each channel.
int32_t Rgb555ConstMixAvx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, bool keyed, uint32_t key);
// tint + M(255 - a, s) of each channel, tint = M(a, colour channel) as 0x00RRGGBB.
int32_t Rgb555TintAvx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t tint, uint32_t rest_alpha, bool keyed,
                       uint32_t key);

}  // namespace qelm::kernels
