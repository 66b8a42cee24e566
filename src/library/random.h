// The scripts' random generator: MT19937 with the seeding of its 1998
// reference implementation. The state is process-wide and survives restarts;
// until it is seeded, the first number seeds it with 4357.
#pragma once

#include <cstdint>

namespace qelm {

// Seeds the generator; a seed of 0 is replaced by the tick count.
void SeedRandom(uint32_t seed);
// The next 32-bit output.
uint32_t NextRandom();

}  // namespace qelm
