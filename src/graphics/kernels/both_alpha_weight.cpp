/*
 * Derives two lookups from AlphaOverTable, each built once at its first call and kept, so later
 * changes to the table go unseen.
 */
#include "graphics/kernels/both_alpha_weight.h"

#include <array>

#include "graphics/lookup_tables.h"

namespace qelm::kernels {

namespace {

BothAlphaExceptions FindExceptions() {
  BothAlphaExceptions x;
  for (uint32_t d = 0; d < 256; ++d) {
    for (uint32_t e = 0; e < 256; ++e) {
      const uint32_t cell = AlphaOverTable[d * 256 + e], quotient = AlphaOverQuotient(d, e);
      if (cell == quotient) continue;
      // Gives up with usable still false: e_of_row holds one e a row and 0 means none, so a second
      // exception or one at e = 0 cannot be recorded.
      if (cell + 1 != quotient || e == 0 || x.e_of_row[d] != 0) return BothAlphaExceptions{};
      x.e_of_row[d] = uint8_t(e);
    }
  }
  x.usable = true;
  return x;
}

}  // namespace

const uint8_t* BothAlphaWeightsBySourceAlpha() {
  static const std::array<uint8_t, 65536 + 3> weights = [] {
    std::array<uint8_t, 65536 + 3> w{};
    // Mirrors each row: s = 255 takes column 0.
    for (uint32_t d = 0; d < 256; ++d)
      for (uint32_t s = 0; s < 256; ++s) w[d * 256 + s] = AlphaOverTable[d * 256 + 255 - s];
    return w;
  }();
  return weights.data();
}

const BothAlphaExceptions& BothAlphaExceptionsOfTable() {
  static const BothAlphaExceptions exceptions = FindExceptions();
  return exceptions;
}

}  // namespace qelm::kernels
