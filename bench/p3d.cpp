// A frame of the 3D renderer: a 2,000-triangle sphere (a 40 x 25 grid of
// quads; from 2.5 radii away about 30 % of it faces the camera) filling most
// of a 640 x 480 32-bit plane, turned a little every frame, with a
// directional light, in the flat, Gouraud, additive two-sided (every face
// drawn), textured and vertex-lit textured modes. The counter FPS is frames
// (clear, view, light, place, render) per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include <stdlib.h>

#include "effects/p3d/scene.h"
#include "graphics/lookup_tables.h"
#include "graphics/plane_table.h"
#include "host/builtin_families.h"
#include "vm/builtins.h"

namespace qelm {
namespace {

constexpr int kColumns = 40, kRows = 25;

void Put16(std::string& out, uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); }
void PutF(std::string& out, float v) { out.append(reinterpret_cast<const char*>(&v), 4); }

// A latitude-longitude sphere of radius 1 with texture coordinates.
std::string SphereModel() {
  std::string out;
  const int nv = (kColumns + 1) * (kRows + 1);
  Put16(out, static_cast<uint16_t>(nv));
  Put16(out, static_cast<uint16_t>(kColumns * kRows * 2));
  PutF(out, 1.0f);
  const double pi = std::numbers::pi;
  for (int r = 0; r <= kRows; ++r) {
    for (int c = 0; c <= kColumns; ++c) {
      double lat = pi * r / kRows - pi / 2, lon = 2 * pi * c / kColumns;
      PutF(out, static_cast<float>(std::cos(lat) * std::cos(lon)));
      PutF(out, static_cast<float>(std::sin(lat)));
      PutF(out, static_cast<float>(std::cos(lat) * std::sin(lon)));
    }
  }
  auto index = [](int r, int c) { return static_cast<uint16_t>(r * (kColumns + 1) + c); };
  auto face = [&](uint16_t a, uint16_t b, uint16_t c, float u0, float v0, float u1, float v1, float u2, float v2) {
    Put16(out, a);
    Put16(out, b);
    Put16(out, c);
    for (float t : {u0, v0, u1, v1, u2, v2}) PutF(out, t);
    out.push_back(0);
  };
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      float u0 = float(c) / kColumns, u1 = float(c + 1) / kColumns, v0 = float(r) / kRows, v1 = float(r + 1) / kRows;
      face(index(r, c), index(r + 1, c), index(r + 1, c + 1), u0, v0, u0, v1, u1, v1);
      face(index(r, c), index(r + 1, c + 1), index(r, c + 1), u0, v0, u1, v1, u1, v0);
    }
  }
  return out;
}

struct Stage {
  ScriptAddr model = 0;
  uint32_t texture = 0;
  std::string dir;
  Stage() {
    InitLookupTables();
    InstallAllBuiltins();
    CreatePlane(1, 640, 480, 32);
    CreatePlane(2, 64, 64, 32);
    Plane* tex = GetPlane(2);
    for (size_t i = 0; i < tex->ImageBytes(); ++i) tex->pixels[i] = static_cast<uint8_t>(i * 7 + (i >> 8) * 13);
    std::string pattern = (std::filesystem::temp_directory_path() / "qelm-p3d-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    dir = pattern;
    std::ofstream(dir + "/sphere.3d", std::ios::binary) << SphereModel();
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    p3d::P3dInit(1, 560, 0.1f, 0);
    model = p3d::P3dLoadModel("sphere.3d");
    std::filesystem::current_path(old);
    texture = p3d::TextureToken(2);
  }
  ~Stage() {
    p3d::P3dUninit();
    FreePlaneSlot(1);
    FreePlaneSlot(2);
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

void Frame(const Stage& s, float turn) {
  p3d::P3dClear();
  p3d::P3dSetView({0, 0, 0}, {0, 0, 0});
  p3d::P3dSetAmbient({0.2f, 0.2f, 0.2f});
  p3d::P3dAddLight(0, {0.9f, 0.9f, 0.9f}, 0.5f, -0.4f, 0);
  p3d::P3dPlaceObject(s.model, {0, 0, 2.5f}, {0.3f, turn, 0});
  p3d::P3dRender();
}

void BM_P3dFrame(benchmark::State& state) {
  Stage stage;
  if (!stage.model) {
    state.SkipWithError("model not loaded");
    return;
  }
  p3d::P3dSetMaterial(stage.model, 0, 0x00c0a080, stage.texture, static_cast<uint8_t>(state.range(0)));
  float turn = 0;
  for (auto _ : state) {
    Frame(stage, turn);
    turn += 0.01f;
    benchmark::DoNotOptimize(GetPlane(1)->pixels[0]);
  }
  state.counters["FPS"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["Polygons"] = p3d::TheScene().polygon_count;
}
// Modes: 0 flat, 1 Gouraud, 2 flat additive two-sided, 4 textured, 5 textured with vertex light.
BENCHMARK(BM_P3dFrame)->ArgName("mode")->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qelm
