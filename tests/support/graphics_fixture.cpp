/*
 * Brings up a small graphics run for each test and takes it down again, so that no plane, hook or
 * table content carries over. Script blocks made through Block, including the argument slots of
 * Call, stay allocated until TearDown. The derived copy-routine fixture wraps these steps and also
 * restores the switches that select processor-specific kernels.
 */
#include "support/graphics_fixture.h"

#include <cstring>

#include "core/config.h"
#include "graphics/blitter_objects.h"
#include "graphics/color.h"
#include "graphics/graphics_run.h"
#include "graphics/kernels/both_alpha_weight.h"
#include "graphics/kernels/gathered_rows.h"
#include "graphics/kernels/span_alpha_rows.h"
#include "graphics/kernels/span_simd.h"
#include "graphics/plane_table.h"
#include "host/builtin_families.h"
#include "vm/builtins.h"

namespace qelm::test {

void GraphicsTest::SetUp() {
  InitLookupTables();
  BuildColorDistanceTables();
  InstallAllBuiltins();
  Config().width = 64;
  Config().height = 48;
  Config().depth = 24;
  SetColorMapping(0);
  ASSERT_EQ(InitGraphics(), 1);
}

void GraphicsTest::TearDown() {
  // Switched back on whatever the test chose, since the setting is global and would affect later
  // tests.
  kernels::UseGatheredRows(true);
  ExitGraphics();
  SetGraphicsWindowHooks({});
  SetScreenGeometry({});
  std::memset(InverseColorMap, 0, 32768);
  for (ScriptAddr b : blocks_) Mem().Free(b);
  blocks_.clear();
}

uint32_t GraphicsTest::Call(const char* name, std::initializer_list<uint32_t> args) {
  int n = FindBuiltin(name);
  EXPECT_GE(n, 0) << name;
  // The spare word keeps the block non-empty for a call without arguments.
  ScriptAddr slots = Block(static_cast<uint32_t>(4 * args.size() + 4));
  uint32_t i = 0;
  for (uint32_t v : args) Mem().Write32(slots + 4 * i++, v);
  BuiltinHandler h = GetBuiltin(n).handler;
  EXPECT_NE(h, nullptr) << name;
  return h ? h(BuiltinArgs(slots)) : 0;
}

ScriptAddr GraphicsTest::Block(uint32_t bytes) {
  ScriptAddr a = Mem().Allocate(bytes, true);
  blocks_.push_back(a);
  return a;
}

ScriptAddr GraphicsTest::Put(const void* data, uint32_t bytes) {
  ScriptAddr a = Block(bytes);
  Mem().WriteRaw(a, data, bytes);
  return a;
}

ScriptAddr GraphicsTest::PutString(const std::string& s) {
  // The size counts the zero that c_str() supplies, so the script sees a terminated string.
  return Put(s.c_str(), static_cast<uint32_t>(s.size() + 1));
}

ScriptAddr GraphicsTest::PutRect(int32_t l, int32_t t, int32_t r, int32_t b) {
  int32_t rect[4] = {l, t, r, b};
  return Put(rect, sizeof rect);
}

Plane* GraphicsTest::MakePlane(uint32_t n, int32_t w, int32_t h, int32_t bpp) {
  // A failed expectation does not stop the test here, so the result of GetPlane is returned either
  // way.
  EXPECT_EQ(CreatePlane(n, w, h, bpp), 1);
  return GetPlane(n);
}

void GraphicsTest::BuildColourCubeInverseMap() {
  std::vector<uint32_t> cube(256);
  for (uint32_t i = 0; i < 256; ++i) cube[i] = ColorCubeEntry(i);
  BuildInverseColorMap(InverseColorMap, cube.data());
}

void PutPixel(Plane* p, int32_t x, int32_t y, uint32_t value) {
  uint8_t* d = RawPixelAddress(p, x, y);
  // Copies only the pixel's own bytes, lowest first: at 24 bits, 0x00112233 is stored as 33 22 11
  // and the neighbouring pixel stays untouched.
  std::memcpy(d, &value, static_cast<size_t>(p->bpp / 8));
}

uint32_t RawPixel(const Plane* p, int32_t x, int32_t y) {
  // Starting from zero keeps the upper bytes clear when the pixel is narrower than 32 bits.
  uint32_t v = 0;
  std::memcpy(&v, RawPixelAddress(p, x, y), static_cast<size_t>(p->bpp / 8));
  return v;
}

void CopyRoutineTest::SetUp() {
  GraphicsTest::SetUp();
  ChooseBlitter();
  // Saved after the base set-up, so TearDown restores the value the test started with.
  saved_mmx_ = Config().mmx;
}

void CopyRoutineTest::TearDown() {
  Config().mmx = saved_mmx_;
  kernels::UseAvx2Spans(true);
  kernels::UseAvx2BothAlpha(true);
  kernels::UseAvx512BothAlpha(true);
  kernels::UseAvx512AlphaSpans(true);
  GraphicsTest::TearDown();
}

}  // namespace qelm::test
