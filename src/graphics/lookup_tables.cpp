#include "graphics/lookup_tables.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <system_error>
#include <thread>

namespace qelm {

int32_t* SineTable = nullptr;
int32_t* ArcTanTable = nullptr;
uint8_t* MulTable = nullptr;
uint8_t* AlphaOverTable = nullptr;
uint8_t* OverlayLut = nullptr;
uint8_t* SoftLightLut = nullptr;
uint8_t* HardLightLut = nullptr;
uint8_t* DodgeLut = nullptr;
uint8_t* BurnLut = nullptr;
uint8_t* InverseColorMap = nullptr;
uint32_t* Rgb555ToRgbTable = nullptr;
uint8_t* ClampTable = nullptr;

const uint8_t Expand5To8Table[32] = {0,   8,   16,  24,  32,  41,  49,  57,  65,  74,  82,
                                     90,  98,  106, 115, 123, 131, 139, 148, 156, 164, 172,
                                     180, 189, 197, 205, 213, 222, 230, 238, 246, 255};

namespace {

constexpr int kSineEntries = 2560;
constexpr int kArcTanEntries = 257;
constexpr size_t kSquare = 256 * 256;
// The shared block: seven 256 x 256 tables, the inverse map, the RGB555
// expansion and the clamp table, in this order.
constexpr size_t kInverseMapOffset = 7 * kSquare;
constexpr size_t kRgb555Offset = kInverseMapOffset + 32768;
constexpr size_t kClampOffset = kRgb555Offset + 32768 * 4;
constexpr size_t kSharedBytes = kClampOffset + 768;

uint8_t* shared_block = nullptr;

// The build that StartLookupTables began, and its result once it is done.
std::thread builder;
int built = 0;

void BuildSineTable(int32_t* t) {
  for (int i = 0; i < kSineEntries; ++i) {
    t[i] = static_cast<int32_t>(std::sin(2 * std::numbers::pi * (i & 2047) / 2048) * 65536);
  }
}

void BuildArcTanTable(int32_t* t) {
  for (int i = 0; i < kArcTanEntries; ++i) {
    t[i] = static_cast<int32_t>(std::atan(i / 256.0) * 1024 / std::numbers::pi);
  }
}

// Tables of integer formulas over [outer][inner].
template <class F>
void BuildSquare(uint8_t* t, F f) {
  for (int o = 0; o < 256; ++o)
    for (int i = 0; i < 256; ++i) t[o * 256 + i] = static_cast<uint8_t>(f(o, i));
}

int Overlay(int s, int d) {
  return d <= 127 ? 2 * s * d / 255 : 255 - 2 * (255 - s) * (255 - d) / 255;
}
// Division by a divisor of 1..255 as a multiply and shift, exact for every
// numerator below 2^32 / 255 (all that the blend tables divide): a row's
// divisor is fixed, so each row pays one real division.
class DivideBy {
 public:
  explicit DivideBy(uint32_t divisor) : reciprocal_(((uint64_t{1} << 32) + divisor - 1) / divisor) {}
  uint32_t Of(uint32_t numerator) const { return static_cast<uint32_t>(numerator * reciprocal_ >> 32); }

 private:
  uint64_t reciprocal_;
};

// [s][d]: 255 where s + d > 255, 0 for d = 0, else 255 * d / (255 - s).
void BuildDodgeLut(uint8_t* t) {
  for (uint32_t s = 0; s < 256; ++s) {
    uint8_t* row = t + s * 256;
    const uint32_t limit = 255 - s;  // the last d that divides
    row[0] = 0;
    if (limit > 0) {
      const DivideBy divide(limit);
      for (uint32_t d = 1; d <= limit; ++d) row[d] = static_cast<uint8_t>(divide.Of(255 * d));
    }
    for (uint32_t d = limit + 1; d < 256; ++d) row[d] = 255;
  }
}

// [s][d]: 0 where s + d < 255, 255 for s = 0, else 255 - 255 * (255 - d) / s.
void BuildBurnLut(uint8_t* t) {
  for (uint32_t d = 0; d < 255; ++d) t[d] = 0;
  t[255] = 255;
  for (uint32_t s = 1; s < 256; ++s) {
    uint8_t* row = t + s * 256;
    const uint32_t first = 255 - s;  // the first d that divides
    for (uint32_t d = 0; d < first; ++d) row[d] = 0;
    const DivideBy divide(s);
    for (uint32_t d = first; d < 256; ++d) row[d] = static_cast<uint8_t>(255 - divide.Of(255 * (255 - d)));
  }
}

// [s][d]: 2 * s * d / 255 for s <= 127, else 255 - 2 * (255 - s) * (255 - d) / 255.
// Built a row at a time with the form fixed per row: the same formula in one
// cell-by-cell loop came out wrong in 151 cells from GCC 12 at -O3 (loop
// unswitching then vectorising the division), which the table tests catch.
void BuildHardLightLut(uint8_t* t) {
  const DivideBy by255(255);
  for (uint32_t s = 0; s < 256; ++s) {
    uint8_t* row = t + s * 256;
    if (s <= 127) {
      for (uint32_t d = 0; d < 256; ++d) row[d] = static_cast<uint8_t>(by255.Of(2 * s * d));
    } else {
      for (uint32_t d = 0; d < 256; ++d) row[d] = static_cast<uint8_t>(255 - by255.Of(2 * (255 - s) * (255 - d)));
    }
  }
}

void PlaceSharedTables(uint8_t* block) {
  MulTable = block;
  AlphaOverTable = block + kSquare;
  OverlayLut = block + 2 * kSquare;
  SoftLightLut = block + 3 * kSquare;
  HardLightLut = block + 4 * kSquare;
  DodgeLut = block + 5 * kSquare;
  BurnLut = block + 6 * kSquare;
  InverseColorMap = block + kInverseMapOffset;
  Rgb555ToRgbTable = reinterpret_cast<uint32_t*>(block + kRgb555Offset);
  ClampTable = block + kClampOffset + 256;
}

void BuildRgb555AndClamp() {
  for (uint32_t key = 0; key < 32768; ++key) {
    Rgb555ToRgbTable[key] = uint32_t{Expand5To8Table[(key >> 10) & 31]} << 16 |
                            uint32_t{Expand5To8Table[(key >> 5) & 31]} << 8 |
                            Expand5To8Table[key & 31];
  }
  for (int i = -256; i < 512; ++i) ClampTable[i] = static_cast<uint8_t>(i < 0 ? 0 : i > 255 ? 255 : i);
}

// A build: the tables it allocated, filled piece by piece. Each piece writes
// one table of its own, so two threads can share the pieces; every pointer
// is set before any piece runs.
struct Build {
  bool sine = false, arctan = false, shared = false;  // allocated by this build
  std::atomic<int> next{0};                            // the next piece to take
};
Build pending;

constexpr int kPieces = 10;
void RunPiece(const Build& b, int piece) {
  if (piece == 0 && b.sine) BuildSineTable(SineTable);
  if (piece == 1 && b.arctan) BuildArcTanTable(ArcTanTable);
  if (piece < 2 || !b.shared) return;
  switch (piece) {
    case 2: BuildSquare(MulTable, [](int a, int v) { return (a * v + 128) / 255; }); break;
    case 3: BuildAlphaOverTable(AlphaOverTable); break;
    case 4: BuildSquare(OverlayLut, Overlay); break;
    case 5: BuildSoftLightLut(SoftLightLut); break;
    case 6: BuildHardLightLut(HardLightLut); break;
    case 7: BuildDodgeLut(DodgeLut); break;
    case 8: BuildBurnLut(BurnLut); break;
    default: BuildRgb555AndClamp(); break;
  }
}

// Takes pieces until none is left.
void RunPieces(Build& b) {
  for (int piece; (piece = b.next.fetch_add(1)) < kPieces;) RunPiece(b, piece);
}

// Allocates the tables that do not exist yet and points at them, zero-filled;
// false (and no tables) when memory cannot be had.
bool AllocateTables(Build& b) {
  b.sine = b.arctan = b.shared = false;
  b.next = 0;
  if (!SineTable) {
    SineTable = static_cast<int32_t*>(std::calloc(kSineEntries, sizeof(int32_t)));
    b.sine = true;
  }
  if (!ArcTanTable) {
    ArcTanTable = static_cast<int32_t*>(std::calloc(kArcTanEntries, sizeof(int32_t)));
    b.arctan = true;
  }
  if (!shared_block) {
    shared_block = static_cast<uint8_t*>(std::calloc(kSharedBytes, 1));
    if (shared_block) PlaceSharedTables(shared_block);
    b.shared = true;
  }
  if (SineTable && ArcTanTable && shared_block) return true;
  FreeLookupTables();
  return false;
}

}  // namespace

int InitLookupTables() {
  FinishLookupTables();
  Build b;
  if (!AllocateTables(b)) return 0;
  RunPieces(b);
  return 1;
}

void StartLookupTables() {
  if (builder.joinable()) return;
  built = AllocateTables(pending) ? 1 : 0;
  if (!built) return;
  try {
    builder = std::thread([] { RunPieces(pending); });
  } catch (const std::system_error&) {
    RunPieces(pending);
  }
}

int FinishLookupTables() {
  if (builder.joinable()) {
    RunPieces(pending);  // the pieces the builder has not taken yet
    builder.join();
  }
  return built;
}

int FreeLookupTables() {
  FinishLookupTables();
  std::free(SineTable);
  std::free(ArcTanTable);
  std::free(shared_block);
  SineTable = ArcTanTable = nullptr;
  shared_block = nullptr;
  MulTable = AlphaOverTable = OverlayLut = SoftLightLut = HardLightLut = DodgeLut = BurnLut =
      InverseColorMap = ClampTable = nullptr;
  Rgb555ToRgbTable = nullptr;
  return 1;
}

int32_t TableAtan2(int32_t x, int32_t y) {
  if (x == 0 && y == 0) return 0;
  int64_t ax = x < 0 ? -int64_t{x} : x;
  int64_t ay = y < 0 ? -int64_t{y} : y;
  int32_t d = ax >= ay ? ArcTanTable[ay * 256 / ax] : 512 - ArcTanTable[ax * 256 / ay];
  if (x <= 0) d = 1024 - d;
  if (y <= 0) d = 2048 - d;
  return d & 2047;
}

}  // namespace qelm
