// The two blend tables whose cells depend on floating-point evaluation. This
// file is compiled with -ffp-contract=off (see CMakeLists.txt) so that no
// multiply-add is fused and every expression is evaluated in the written
// order, in double precision.
#include <algorithm>
#include <cmath>

#include "graphics/lookup_tables.h"

namespace qelm {

void BuildAlphaOverTable(uint8_t* table) {
  for (int d = 0; d < 256; ++d) {
    for (int e = 0; e < 256; ++e) {
      uint8_t cell = 255;
      if (d != 0) {
        double ed = static_cast<double>(e) / d;
        double value = 255.0 * ed / (1.0 - e / 255.0 + ed);
        cell = static_cast<uint8_t>(std::min(255.0, std::trunc(value)));
      }
      table[d * 256 + e] = cell;
    }
  }
}

void BuildSoftLightLut(uint8_t* table) {
  for (int s = 0; s < 256; ++s) {
    for (int d = 0; d < 256; ++d) {
      double o = d / 255.0;
      double h = s / 255.0;
      double a = (o - o * o) * (2.0 * h - 1.0);
      double r;
      if (s <= 127) {
        r = o + a;
      } else if (d <= 32) {
        r = o + a * (3.0 - 8.0 * o);
      } else {
        r = o + (std::sqrt(o) - o) * (2.0 * h - 1.0);
      }
      table[s * 256 + d] = static_cast<uint8_t>(std::trunc(255.0 * r));
    }
  }
}

}  // namespace qelm
