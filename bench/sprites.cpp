// The sprite draw per frame: 1000 sprites of 32 x 32 on a 640 x 480 32-bit
// page with a background plane, all moving (each restored and redrawn), all
// still but always redrawn (the default flags), and all still and unchanged
// except one moving sprite (only the damaged pieces redrawn). The counter
// Sprites is sprites drawn per second.
//
// Title frames: the builtins as a title calls them (sp_set for the pool,
// then per frame the records moved, sp_draw and update, the changed area
// copied out as the presentation would): 4096 colour-key sprites and 1500
// per-pixel-alpha sprites of 64 x 64. The counter PerFrame60 is how many
// such sprites one core draws in a 60 fps frame. And sp_set itself with
// 500 and 4000 sprites already in its layer.
//
// Share moving: 4000 sprites of which 0, 1, 10 or 100 percent move per
// frame, with the damaged areas checked against every sprite (grid:0) or
// narrowed by the grid (grid:1).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "graphics/color.h"
#include "graphics/lookup_tables.h"
#include "graphics/pages.h"
#include "graphics/plane_table.h"
#include "graphics/sprite_index.h"
#include "graphics/sprite_links.h"
#include "graphics/sprites.h"
#include "graphics_fixture.h"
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

// `count` sprites of size x size in four layers over the page, drawn once.
struct Scene {
  std::vector<Sprite*> sprites;
  int32_t size;
  Scene(uint16_t default_flags, int count, int32_t side) : size(side) {
    InitLookupTables();
    InstallAllBuiltins();
    CreatePlane(0, kWidth, kHeight, 32);
    CreatePlane(1, kWidth, kHeight, 32);
    CreatePlane(2, size, size, 32);
    FillPattern(GetPlane(1), 1);
    FillPattern(GetPlane(2), 2);
    ActivePage = 0;
    InitSprites(kAllSpriteLayers);
    SetDefaultSpriteFlags(default_flags);
    SetSpriteBackground(1);
    uint32_t seed = 7;
    for (int i = 0; i < count; ++i) {
      seed = seed * 1103515245 + 12345;
      int32_t x = static_cast<int32_t>(seed >> 8) % (kWidth - size);
      seed = seed * 1103515245 + 12345;
      int32_t y = static_cast<int32_t>(seed >> 8) % (kHeight - size);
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
    s->x = (s->x + 1 + frame % 3) % (kWidth - size);
    s->flags |= kSpriteChanged;
  }
};

void DrawFrame(benchmark::State& state) {
  const Motion motion = static_cast<Motion>(state.range(0));
  Scene scene(motion == kAlwaysRedraw ? kSpriteAlwaysRedraw : 0, kCount, kSize);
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

enum Picture { kColourKey, kPixelAlpha };
constexpr int32_t kBig = 64;
constexpr uint32_t kKeyColour = 0xFF00FF;

// A 64 x 64 picture: a disc of noise; outside it the key colour, or (per-
// pixel alpha) alpha 0 with a soft edge of partial alpha.
void PaintPicture(Plane* p, Picture picture) {
  uint32_t seed = 99;
  for (int32_t y = 0; y < kBig; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(RawPixelAddress(p, 0, y));
    for (int32_t x = 0; x < kBig; ++x) {
      seed = seed * 1103515245 + 12345;
      const int32_t dx = 2 * x - kBig + 1, dy = 2 * y - kBig + 1;
      const int32_t r2 = dx * dx + dy * dy, edge = kBig * kBig;
      const uint32_t colour = (seed >> 8) & 0xFFFFFF;
      if (picture == kColourKey) {
        row[x] = r2 < edge ? (colour == kKeyColour ? colour ^ 1 : colour) : kKeyColour;
      } else {
        const int32_t alpha = r2 < edge * 3 / 4 ? 255 : r2 < edge ? 255 * (edge - r2) / (edge / 4) : 0;
        row[x] = colour | uint32_t(alpha) << 24;
      }
    }
  }
}

struct TitleScene {
  BuiltinHandler sp_set, sp_draw, update;
  std::vector<ScriptAddr> sprites;
  ScriptAddr blend, changed, draw_args, update_args;
  std::vector<uint32_t> window;  // where the presentation copies the page
  TitleScene(Picture picture, int count) : window(size_t(kWidth) * kHeight) {
    static bench::GraphicsSetup setup;
    sp_set = GetBuiltin(FindBuiltin("sp_set")).handler;
    sp_draw = GetBuiltin(FindBuiltin("sp_draw")).handler;
    update = GetBuiltin(FindBuiltin("update")).handler;
    CreatePlane(0, kWidth, kHeight, 32);
    CreatePlane(1, kWidth, kHeight, 32);
    CreatePlane(2, kBig, kBig, 32);
    FillPattern(GetPlane(1), 1);
    PaintPicture(GetPlane(2), picture);
    ActivePage = 0;
    InitSprites(kAllSpriteLayers);
    SetDefaultSpriteFlags(0);
    SetSpriteBackground(1);
    blend = picture == kColourKey ? bench::Words({1, kKeyColour, 0}) : bench::Words({7u | 255u << 16, 0, 0});
    changed = bench::Words({0, 0, 0, 0});
    draw_args = bench::Words({kAllSpriteLayers, changed});
    update_args = bench::Words({changed});
    uint32_t seed = 5;
    for (int i = 0; i < count; ++i) {
      seed = seed * 1103515245 + 12345;
      const uint32_t x = (seed >> 8) % (kWidth - kBig), y = (seed >> 4) % (kHeight - kBig);
      ScriptAddr args = bench::Words({uint32_t(i % 8), kSpriteShown, x, y, 2, 0, blend});
      sprites.push_back(sp_set(BuiltinArgs(args)));
      Mem().Free(args);
    }
    sp_draw(BuiltinArgs(draw_args));
  }
  ~TitleScene() {
    InitSprites(kAllSpriteLayers);
    SetSpriteBackground(-1);
    SetDefaultSpriteFlags(kSpriteAlwaysRedraw);
    for (ScriptAddr a : {blend, changed, draw_args, update_args}) Mem().Free(a);
    for (uint32_t n = 0; n < 3; ++n) FreePlaneSlot(n);
  }
  // One frame: every record moved by the script, then sp_draw and update.
  void Frame(int32_t frame) {
    for (size_t i = 0; i < sprites.size(); ++i) {
      Sprite* s = Mem().As<Sprite>(sprites[i]);
      s->x = (s->x + 1 + int32_t(i + size_t(frame)) % 3) % (kWidth - kBig);
      s->y = (s->y + 1) % (kHeight - kBig);
      s->flags |= kSpriteChanged;
    }
    sp_draw(BuiltinArgs(draw_args));
    update(BuiltinArgs(update_args));
    PlaneRect r;
    Mem().ReadRaw(changed, &r, sizeof r);
    const Plane* page = GetPlane(0);
    for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, kHeight); ++y) {
      const int32_t l = std::max(r.left, 0), w = std::min(r.right, kWidth) - l;
      if (w > 0) std::memcpy(&window[size_t(y) * kWidth + size_t(l)], RawPixelAddress(page, l, y), size_t(w) * 4);
    }
  }
};

void TitleFrame(benchmark::State& state) {
  const Picture picture = static_cast<Picture>(state.range(0));
  const int count = int(state.range(1));
  TitleScene scene(picture, count);
  int32_t frame = 0;
  for (auto _ : state) scene.Frame(frame++);
  state.counters["PerFrame60"] = benchmark::Counter(double(count) * double(state.iterations()) / 60.0,
                                                    benchmark::Counter::kIsRate);
}

// sp_set into a layer that already holds `count` sprites; the new record is
// taken out again outside the timing.
void SpSet(benchmark::State& state) {
  const int count = int(state.range(0));
  TitleScene scene(kColourKey, 0);
  ScriptAddr args = bench::Words({0, kSpriteShown, 10, 10, 2, 0, 0});
  for (int i = 0; i < count; ++i) scene.sp_set(BuiltinArgs(args));
  for (auto _ : state) {
    ScriptAddr s = scene.sp_set(BuiltinArgs(args));
    state.PauseTiming();
    Sprite* record = Mem().As<Sprite>(s);
    UnlinkFromLayer(record);
    record->type = kSpriteFree;
    state.ResumeTiming();
  }
  Mem().Free(args);
}

// A frame of 4000 sprites of 16 x 16 on the 640 x 480 page of which a share
// (percent) moves: the cost of the frame should follow what moved, not how
// many sprites there are. grid:0 checks every sprite against each damaged
// area, grid:1 narrows them with the grid.
void ShareMoving(benchmark::State& state) {
  const int32_t percent = int32_t(state.range(0));
  SetSpriteIndexing(state.range(1) != 0);
  {
    Scene scene(0, 4000, 16);
    std::vector<Sprite*> moving;
    for (size_t i = 0; i < scene.sprites.size(); ++i)
      if (int32_t(i % 100) < percent) moving.push_back(scene.sprites[i]);
    int32_t frame = 0;
    for (auto _ : state) {
      for (Sprite* s : moving) scene.Move(s, frame);
      PlaneRect changed;
      benchmark::DoNotOptimize(DrawSprites(kAllSpriteLayers, &changed));
      ++frame;
    }
    state.counters["Moving"] = double(moving.size());
  }
  SetSpriteIndexing(true);
}

BENCHMARK(TitleFrame)->ArgNames({"picture", "count"})->Args({kColourKey, 4096})->Args({kPixelAlpha, 1500})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SpSet)->ArgName("layer")->Arg(500)->Arg(4000)->Unit(benchmark::kMicrosecond);

BENCHMARK(ShareMoving)->ArgNames({"percent", "grid"})->ArgsProduct({{0, 1, 10, 100}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawFrame)->ArgName("motion")->Arg(kAllMoving)->Arg(kAlwaysRedraw)->Arg(kOneMoving)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qelm
