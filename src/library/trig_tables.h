// The sine and arc-tangent tables of the table trigonometry builtins, in the
// engine's angle unit (2048 to a turn), built once on first use.
#pragma once

#include <cstdint>

namespace qelm::trig {

inline constexpr int kSineEntries = 2560;  // 2048 and a quarter turn more
inline constexpr int kArcTanEntries = 257;

// trunc(sin(2 pi i / 2048) x 65536) for i = 0..2559.
int32_t Sine(int index);
// trunc(atan(i / 256) x 1024 / pi) for i = 0..256.
int32_t ArcTan(int index);
// The angle 0..2047 of the vector (x, y), growing from +x toward +y.
int32_t Atan2(int32_t x, int32_t y);

}  // namespace qelm::trig
