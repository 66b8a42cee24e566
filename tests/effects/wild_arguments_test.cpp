// Every effect builtin called with extreme numbers, inverted and far-off
// rectangles and unreadable addresses: each returns without touching memory
// outside its planes (the sanitizer build checks the arithmetic too).
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "effects/effects_fixture.h"
#include "effects/grid_effects.h"
#include "graphics/plane_table.h"
#include "vm/builtins.h"

namespace qelm {
namespace {

using test::GraphicsTest;

// Sweeps the effect builtins through combinations of extreme numbers, odd rectangles and plane
// numbers, one of which is never created. Call looks a builtin up by name, writes its arguments
// into a shared slot block and runs the handler. The results are ignored: the test passes if every
// call returns, and a bad access shows only as a crash or a sanitizer report.
class WildArguments : public GraphicsTest {
 protected:
  // Grid effects live outside the fixture, so they are freed here, before the base class takes
  // down its own state.
  void TearDown() override {
    effects::FreeAllGridEffects();
    GraphicsTest::TearDown();
  }
  // Calls a builtin through one reused block of argument slots.
  uint32_t Call(const char* name, std::initializer_list<uint32_t> args) {
    // The first loop nest alone makes 28812 calls, so one block serves them all. It is not cleared
    // between calls: a shorter argument list leaves older values in the slots after it.
    if (!slots_) slots_ = Block(64);
    uint32_t i = 0;
    for (uint32_t v : args) Mem().Write32(slots_ + 4 * i++, v);
    return GetBuiltin(FindBuiltin(name)).handler(BuiltinArgs(slots_));
  }
  ScriptAddr slots_ = 0;
};

TEST_F(WildArguments, NoBuiltinFailsBadly) {
  MakePlane(1, 24, 16, 32);
  MakePlane(2, 17, 9, 32);
  MakePlane(3, 16, 16, 8);
  MakePlane(4, 16, 16, 16);
  const uint32_t kMin = static_cast<uint32_t>(INT32_MIN), kMax = INT32_MAX;
  const std::vector<uint32_t> numbers = {0, 1, kMax, kMin, static_cast<uint32_t>(-1), 7, 0x10000};
  std::vector<uint32_t> rects = {0, 0xFFFFFFF0u, PutRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX),
                                 PutRect(5, 5, 2, 2), PutRect(-3, -2, 30, 40), PutRect(30, 30, 40, 40)};
  const int32_t quad[8] = {INT32_MAX, INT32_MIN, 3, 3, -20, 5, 100, 100};
  // freemap reads all eight numbers as corners, while a builtin expecting a rectangle takes the
  // first four, an inverted one.
  rects.push_back(Put(quad, sizeof quad));
  const char* rect_builtins[] = {"smooth", "tiled", "rotate", "freemap"};
  // Plane 9 does not exist. Planes 3 and 4 appear as source and destination, so drawing a plane
  // onto itself and mixing depths are both covered.
  for (uint32_t dst : {1u, 3u, 4u, 9u})
    for (uint32_t src : {2u, 3u, 4u})
      for (uint32_t r1 : rects)
        for (uint32_t r2 : rects)
          for (uint32_t n : numbers) {
            for (const char* name : rect_builtins) Call(name, {dst, r1, src, r2, n, n});
            Call("blur", {dst, n, n, src, r2, n});
            Call("mosaic", {dst, n, n, src, r2, n, n});
            Call("gradation", {dst, n, n, src, r2});
          }
  for (uint32_t p : {1u, 3u, 4u, 9u})
    for (uint32_t r : rects)
      for (uint32_t n : numbers) {
        Call("scroll", {p, r, n, n});
        Call("noise", {p, r, n});
        Call("slice", {p, r, n});
        Call("fire", {p, r});
        Call("monotone", {p, r, n, n});
        Call("gline", {p, n, n, n ^ 5, n, n});
        Call("gline", {p, n, 3, 9, n, 0xFF});
        Call("gpoly", {p, r, 4, n});
        Call("gpoly", {p, r, n, n});
      }
  for (uint32_t slot : {0u, 7u, 8u, kMin})
    for (uint32_t r : rects) {
      // The result is not checked, so the calls below also run on slots where no effect was set
      // up.
      Call("ef_init", {slot, 1, r, 2, r});
      for (uint32_t n : numbers) {
        Call("ef_rotate", {slot, n, n, n, n});
        Call("ef_tunnel", {slot, n, n});
        Call("ef_land", {slot, n, n, n});
        Call("ef_ball", {slot, n, n, n});
        Call("ef_whirl", {slot, n});
        Call("ef_raster", {slot, n, n, n});
        Call("ef_blob", {slot, n, n, n, n});
        Call("ef_water", {slot});
      }
    }
  SUCCEED();
}

}  // namespace
}  // namespace qelm
