/*
 * Produces 32-bit pseudo-random numbers from one shared block of words and adapts them for
 * scripts. Seeding fills the block and marks it used up; the next draw renews the whole block, and
 * each draw tempers one word of it.
 */
#include "library/random.h"

#include <array>
#include <chrono>

#include "library/general_families.h"

namespace qelm {

namespace {

constexpr int kN = 624;
constexpr int kM = 397;
// One past kN, so an unseeded state also passes the index >= kN test in NextRandom yet differs
// from a used-up block.
constexpr int kNeverSeeded = kN + 1;

struct MtState {
  std::array<uint32_t, kN> mt{};
  int index = kNeverSeeded;
};
MtState g_mt;

uint32_t TickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Regenerate() {
  constexpr uint32_t kUpper = 0x80000000u, kLower = 0x7FFFFFFFu, kMatrix = 0x9908B0DFu;
  for (int i = 0; i < kN; ++i) {
    const uint32_t y = (g_mt.mt[static_cast<size_t>(i)] & kUpper) | (g_mt.mt[static_cast<size_t>((i + 1) % kN)] & kLower);
    // Renewal is in place and in order: from i = 227 on, the kM term wraps to words already
    // renewed in this pass.
    g_mt.mt[static_cast<size_t>(i)] = g_mt.mt[static_cast<size_t>((i + kM) % kN)] ^ (y >> 1) ^ ((y & 1) ? kMatrix : 0);
  }
  g_mt.index = 0;
}

uint32_t Srand(const BuiltinArgs& a) {
  SeedRandom(a.U(0));
  return 1;
}
uint32_t Rand(const BuiltinArgs&) { return NextRandom() & 0x7FFFFFFFu; }
uint32_t Random(const BuiltinArgs&) {
  // Dividing 24 bits by 2^24 - 1 makes both 0.0 and 1.0 possible.
  return FloatBits(static_cast<float>(static_cast<double>(NextRandom() & 0xFFFFFFu) / 16777215.0));
}

}  // namespace

void SeedRandom(uint32_t seed) {
  if (seed == 0) seed = TickCount();
  for (uint32_t& word : g_mt.mt) {
    word = seed & 0xFFFF0000u;
    seed = seed * 69069u + 1;
    word |= seed >> 16;
    seed = seed * 69069u + 1;
  }
  g_mt.index = kN;
}

uint32_t NextRandom() {
  if (g_mt.index >= kN) {
    if (g_mt.index == kNeverSeeded) SeedRandom(4357);
    Regenerate();
  }
  uint32_t y = g_mt.mt[static_cast<size_t>(g_mt.index++)];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

void InstallRandomBuiltins() { SetHandlersByName({{"srand", Srand}, {"rand", Rand}, {"random", Random}}); }

}  // namespace qelm
