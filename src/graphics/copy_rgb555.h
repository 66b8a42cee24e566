// The AVX2 forms of the RGB555 loops of the constant-alpha, tint and
// arithmetic copies. Each returns the pixels done (the caller finishes the
// rest); the caller runs them only where the processor has AVX2 and the
// destination is not just ahead of the source.
#pragma once

#include <cstdint>

namespace qelm::copy {

enum class ArithOp555 { kAdd, kSub, kMul, kAnd, kOr, kXor };

// The arithmetic operation on whole words: full strength (alpha 255) or
// weighted by k = alpha >> 3 in 32nds.
int32_t Arith555Avx2(uint8_t* d, const uint8_t* s, int32_t n, ArithOp555 op, bool full, uint32_t k);
// Each field from + floor(f x (to - from) / 32), bit 15 clear: constant
// alpha from the destination toward the source, tint from the source toward
// c555; keyed, sources whose low 15 bits equal the key leave the destination.
int32_t Toward555Avx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t f, bool tint, uint32_t c555, bool keyed,
                      uint32_t key);

}  // namespace qelm::copy
