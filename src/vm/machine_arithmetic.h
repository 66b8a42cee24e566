// The arithmetic of the machine's opcodes that C++ does not give directly:
// float bits in registers, float to integer, the division that cannot trap
// and the conditions of the jumps. Shared by the fast slice loop and the
// checked step.
#pragma once

#include <cstdint>
#include <cstring>

#include "vm/vm.h"

namespace qelm {

inline float AsFloat(uint32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}
inline uint32_t AsBits(float f) {
  uint32_t v = 0;
  std::memcpy(&v, &f, 4);
  return v;
}

// Float to integer, truncated toward zero. A NaN or a value outside the
// 32-bit range gives -2147483648 (the x86 "integer indefinite" value).
inline uint32_t FloatToInt(float f) {
  if (!(f > -2147483904.0f && f < 2147483648.0f)) return 0x80000000u;
  return static_cast<uint32_t>(static_cast<int32_t>(f));
}

// Signed division that cannot trap: -2147483648 / -1 gives -2147483648 and
// a remainder of 0.
inline uint32_t Divide(uint32_t a, uint32_t b) {
  if (a == 0x80000000u && b == 0xFFFFFFFFu) return a;
  return static_cast<uint32_t>(static_cast<int32_t>(a) / static_cast<int32_t>(b));
}
inline uint32_t Remainder(uint32_t a, uint32_t b) {
  if (a == 0x80000000u && b == 0xFFFFFFFFu) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(a) % static_cast<int32_t>(b));
}

// Whether conditional jump `opcode` (je .. jbe) is taken with these flags.
constexpr bool JumpTaken(int opcode, bool z, bool l, bool b) {
  switch (opcode) {
    case kJe: return z;
    case kJne: return !z;
    case kJg: return !l && !z;
    case kJge: return !l || z;
    case kJl: return l && !z;
    case kJle: return l || z;
    case kJa: return !b && !z;
    case kJae: return !b || z;
    case kJb: return b && !z;
    default: return b || z;  // jbe
  }
}

}  // namespace qelm
