#include "graphics/lookup_tables.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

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
int HardLight(int s, int d) {
  return s <= 127 ? 2 * s * d / 255 : 255 - 2 * (255 - s) * (255 - d) / 255;
}
int Dodge(int s, int d) {
  if (s + d > 255) return 255;
  if (d == 0) return 0;
  return 255 * d / (255 - s);
}
int Burn(int s, int d) {
  if (s + d < 255) return 0;
  if (s == 0) return 255;
  return 255 - 255 * (255 - d) / s;
}

void BuildSharedBlock(uint8_t* block) {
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

  BuildSquare(MulTable, [](int a, int v) { return (a * v + 128) / 255; });
  BuildAlphaOverTable(AlphaOverTable);
  BuildSquare(OverlayLut, Overlay);
  BuildSoftLightLut(SoftLightLut);
  BuildSquare(HardLightLut, HardLight);
  BuildSquare(DodgeLut, Dodge);
  BuildSquare(BurnLut, Burn);
  for (uint32_t key = 0; key < 32768; ++key) {
    Rgb555ToRgbTable[key] = uint32_t{Expand5To8Table[(key >> 10) & 31]} << 16 |
                            uint32_t{Expand5To8Table[(key >> 5) & 31]} << 8 |
                            Expand5To8Table[key & 31];
  }
  for (int i = -256; i < 512; ++i) ClampTable[i] = static_cast<uint8_t>(i < 0 ? 0 : i > 255 ? 255 : i);
}

}  // namespace

int InitLookupTables() {
  if (!SineTable) {
    SineTable = static_cast<int32_t*>(std::calloc(kSineEntries, sizeof(int32_t)));
    if (!SineTable) return FreeLookupTables(), 0;
    BuildSineTable(SineTable);
  }
  if (!ArcTanTable) {
    ArcTanTable = static_cast<int32_t*>(std::calloc(kArcTanEntries, sizeof(int32_t)));
    if (!ArcTanTable) return FreeLookupTables(), 0;
    BuildArcTanTable(ArcTanTable);
  }
  if (!shared_block) {
    shared_block = static_cast<uint8_t*>(std::calloc(kSharedBytes, 1));
    if (!shared_block) return FreeLookupTables(), 0;
    BuildSharedBlock(shared_block);
  }
  return 1;
}

int FreeLookupTables() {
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
