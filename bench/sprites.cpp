// The sprite draw per frame: 1000 sprites of 32 x 32 on a 640 x 480 32-bit
// page with a background plane, all moving (each restored and redrawn), all
// still but always redrawn (the default flags), and all still and unchanged
// except one moving sprite (only the damaged pieces redrawn). The counter
// Sprites is sprites drawn per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "graphics/color.h"
#include "graphics/lookup_tables.h"
#include "graphics/pages.h"
#include "graphics/plane_table.h"
#include "graphics/sprites.h"
#include "host/builtin_families.h"
#include "vm/builtins.h"

namespace qelm {
namespace {

constexpr int32_t kWidth = 640, kHeight = 480, kSize = 32, kCount = 1000;

enum Motion { kAllMoving, kAlwaysRedraw, kOneMoving };

void FillPattern(Plane* p, uint32_t seed) {
  for (size_t i = 0; i < p->ImageBytes(); ++i) {
    seed = seed * 1103515245 + 12345;
    p->pixels[i] = static_cast<uint8_t>(seed >> 16);
  }
}

struct Scene {
  std::vector<Sprite*> sprites;
  explicit Scene(Motion motion) {
    InitLookupTables();
    InstallAllBuiltins();
    CreatePlane(0, kWidth, kHeight, 32);
    CreatePlane(1, kWidth, kHeight, 32);
    CreatePlane(2, kSize, kSize, 32);
    FillPattern(GetPlane(1), 1);
    FillPattern(GetPlane(2), 2);
    ActivePage = 0;
    InitSprites(kAllSpriteLayers);
    SetDefaultSpriteFlags(motion == kAlwaysRedraw ? kSpriteAlwaysRedraw : 0);
    SetSpriteBackground(1);
    uint32_t seed = 7;
    for (int i = 0; i < kCount; ++i) {
      seed = seed * 1103515245 + 12345;
      int32_t x = static_cast<int32_t>(seed >> 8) % (kWidth - kSize);
      seed = seed * 1103515245 + 12345;
      int32_t y = static_cast<int32_t>(seed >> 8) % (kHeight - kSize);
      ScriptAddr s = NewSprite(static_cast<uint32_t>(i % 4), kSpriteShown, x, y, 2, nullptr, nullptr);
      sprites.push_back(reinterpret_cast<Sprite*>(Mem().Span(s, sizeof(Sprite))));
    }
    DrawSprites(kAllSpriteLayers, nullptr);
  }
  ~Scene() {
    InitSprites(kAllSpriteLayers);
    SetSpriteBackground(-1);
    SetDefaultSpriteFlags(kSpriteAlwaysRedraw);
    for (uint32_t n = 0; n < 3; ++n) FreePlaneSlot(n);
  }
  void Move(Sprite* s, int32_t frame) {
    s->x = (s->x + 1 + frame % 3) % (kWidth - kSize);
    s->flags |= kSpriteChanged;
  }
};

void DrawFrame(benchmark::State& state) {
  const Motion motion = static_cast<Motion>(state.range(0));
  Scene scene(motion);
  int32_t frame = 0;
  int64_t drawn = 0;
  for (auto _ : state) {
    if (motion == kAllMoving)
      for (Sprite* s : scene.sprites) scene.Move(s, frame);
    if (motion == kOneMoving) scene.Move(scene.sprites[0], frame);
    PlaneRect changed;
    benchmark::DoNotOptimize(DrawSprites(kAllSpriteLayers, &changed));
    drawn += motion == kOneMoving ? 1 : kCount;
    ++frame;
  }
  state.counters["Sprites"] = benchmark::Counter(static_cast<double>(drawn), benchmark::Counter::kIsRate);
}

BENCHMARK(DrawFrame)->ArgName("motion")->Arg(kAllMoving)->Arg(kAlwaysRedraw)->Arg(kOneMoving)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qelm
