/*
 * Fills two integer tables from the floating-point functions on first use and answers the sine,
 * arc-tangent and vector angle from them. Sine and ArcTan do not check their index.
 */
#include "library/trig_tables.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace qelm::trig {

namespace {

struct Tables {
  std::array<int32_t, kSineEntries> sine{};
  std::array<int32_t, kArcTanEntries> arctan{};
  Tables() {
    for (int i = 0; i < kSineEntries; ++i)
      sine[static_cast<size_t>(i)] = static_cast<int32_t>(std::sin(2.0 * std::numbers::pi * i / 2048.0) * 65536.0);
    for (int i = 0; i < kArcTanEntries; ++i)
      arctan[static_cast<size_t>(i)] = static_cast<int32_t>(std::atan(i / 256.0) * 1024.0 / std::numbers::pi);
  }
};

const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

int32_t Sine(int index) { return GetTables().sine[static_cast<size_t>(index)]; }
int32_t ArcTan(int index) { return GetTables().arctan[static_cast<size_t>(index)]; }

int32_t Atan2(int32_t x, int32_t y) {
  if (x == 0 && y == 0) return 0;
  const int64_t ax = std::llabs(x), ay = std::llabs(y);
  // Dividing the smaller side by the larger keeps the index within 0..256 and the divisor above
  // zero.
  int32_t d = ax >= ay ? ArcTan(static_cast<int>(ay * 256 / ax)) : 512 - ArcTan(static_cast<int>(ax * 256 / ay));
  if (x <= 0) d = 1024 - d;
  if (y <= 0) d = 2048 - d;
  // The mask turns a full turn into 0: for (5, 0), d goes 0, then 2048, then 0.
  return d & 2047;
}

}  // namespace qelm::trig
