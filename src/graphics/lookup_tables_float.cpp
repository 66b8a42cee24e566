// The two blend tables whose cells depend on floating-point evaluation. This
// file is compiled with -ffp-contract=off (see CMakeLists.txt) so that no
// multiply-add is fused and every expression is evaluated in the written
// order, in double precision.
//
// Each table has two builders: one that evaluates every cell's expression
// whole, and the one start-up uses, which takes the terms that depend on one
// index only from a column of 256 computed beforehand. Both evaluate the same
// operations on the same operands in the same order, so they give the same
// bytes; the tests compare them cell by cell.
#include <algorithm>
#include <cmath>

#include "graphics/lookup_tables.h"

namespace qelm {

namespace {

uint8_t AlphaOverCell(double ed, double one_minus_e) {
  double value = 255.0 * ed / (one_minus_e + ed);
  return static_cast<uint8_t>(std::min(255.0, std::trunc(value)));
}

// The soft-light cell from o = d / 255 and k = 2 * s / 255 - 1.
uint8_t SoftLightCell(int s, int d, double o, double o_minus_square, double sqrt_minus_o, double k) {
  double r;
  if (s <= 127) {
    r = o + o_minus_square * k;
  } else if (d <= 32) {
    r = o + o_minus_square * k * (3.0 - 8.0 * o);
  } else {
    r = o + sqrt_minus_o * k;
  }
  return static_cast<uint8_t>(std::trunc(255.0 * r));
}

}  // namespace

void BuildAlphaOverTableByCell(uint8_t* table) {
  for (int d = 0; d < 256; ++d) {
    for (int e = 0; e < 256; ++e) {
      uint8_t cell = 255;
      if (d != 0) cell = AlphaOverCell(static_cast<double>(e) / d, 1.0 - e / 255.0);
      table[d * 256 + e] = cell;
    }
  }
}

void BuildAlphaOverTable(uint8_t* table) {
  double one_minus_e[256];
  for (int e = 0; e < 256; ++e) one_minus_e[e] = 1.0 - e / 255.0;
  std::fill(table, table + 256, uint8_t{255});
  for (int d = 1; d < 256; ++d) {
    const double divisor = d;
    uint8_t* row = table + d * 256;
    for (int e = 0; e < 256; ++e) row[e] = AlphaOverCell(static_cast<double>(e) / divisor, one_minus_e[e]);
  }
}

void BuildSoftLightLutByCell(uint8_t* table) {
  for (int s = 0; s < 256; ++s) {
    for (int d = 0; d < 256; ++d) {
      double o = d / 255.0;
      double h = s / 255.0;
      table[s * 256 + d] = SoftLightCell(s, d, o, o - o * o, std::sqrt(o) - o, 2.0 * h - 1.0);
    }
  }
}

void BuildSoftLightLut(uint8_t* table) {
  double o[256], o_minus_square[256], sqrt_minus_o[256];
  for (int d = 0; d < 256; ++d) {
    o[d] = d / 255.0;
    o_minus_square[d] = o[d] - o[d] * o[d];
    sqrt_minus_o[d] = std::sqrt(o[d]) - o[d];
  }
  for (int s = 0; s < 256; ++s) {
    const double k = 2.0 * (s / 255.0) - 1.0;
    uint8_t* row = table + s * 256;
    for (int d = 0; d < 256; ++d) row[d] = SoftLightCell(s, d, o[d], o_minus_square[d], sqrt_minus_o[d], k);
  }
}

}  // namespace qelm
