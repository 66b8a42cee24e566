// Shared set-up of the graphics tests: lookup tables, distance tables, a run's
// palettes and planes, and calls of builtins through the builtin table.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "graphics/plane.h"
#include "vm/script_memory.h"

namespace qelm::test {

class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Calls builtin `name` with the argument words.
  uint32_t Call(const char* name, std::initializer_list<uint32_t> args);
  // A zero-filled script-memory block holding `bytes` (freed at tear-down).
  ScriptAddr Block(uint32_t bytes);
  ScriptAddr Put(const void* data, uint32_t bytes);
  ScriptAddr PutString(const std::string& s);
  ScriptAddr PutRect(int32_t l, int32_t t, int32_t r, int32_t b);
  // A new plane in entry n.
  Plane* MakePlane(uint32_t n, int32_t w, int32_t h, int32_t bpp);
  // The inverse colour map of the 256-entry colour cube, for index stores.
  static void BuildColourCubeInverseMap();

 private:
  std::vector<ScriptAddr> blocks_;
};

// A graphics test of the copy routines: the blitter object chosen, and the
// "MMX" setting that a test changes restored afterwards.
class CopyRoutineTest : public GraphicsTest {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  int32_t saved_mmx_ = 1;
};

// Stores a colour (0x00RRGGBB, or a raw value for 8/16 bits) at (x, y).
void PutPixel(Plane* p, int32_t x, int32_t y, uint32_t value);
// The raw bytes of pixel (x, y) as a little-endian number.
uint32_t RawPixel(const Plane* p, int32_t x, int32_t y);

}  // namespace qelm::test
