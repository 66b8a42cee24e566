// The process-wide state of the 3D renderer: model slots, camera, ambient
// colour and lights, the frame's screen vertices and polygons, and the render
// target. Everything runs on script threads under the builtin lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/p3d/p3d.h"
#include "effects/p3d/p3d_math.h"
#include "graphics/plane.h"
#include "vm/script_memory.h"

namespace qelm::p3d {

inline constexpr int kModelSlots = 512;
inline constexpr int kMaxScreenVertices = 8192;
inline constexpr int kMaxPolygons = 8192;
inline constexpr int kMaxLights = 16;
inline constexpr int32_t kNearMark = -999999;
inline constexpr int kShadingModes = 7;

// Face flag bits.
inline constexpr uint8_t kFlagEnvCoords = 0x01;
inline constexpr uint8_t kFlagVertexLight = 0x02;
inline constexpr uint8_t kFlagFaceLight = 0x08;
inline constexpr uint8_t kFlagTextured = 0x10;
inline constexpr uint8_t kFlagInvertedKey = 0x20;
inline constexpr uint8_t kFlagTwoSided = 0x40;

// The flag byte that each shading mode 0..6 gives its faces.
inline constexpr uint8_t kModeFlags[kShadingModes] = {0x08, 0x02, 0x68, 0x62, 0x18, 0x12, 0x13};

// The model record that scripts hold the address of (in script memory).
struct ModelRecord {
  uint8_t used;
  uint8_t pad[3];
  float radius;
  ScriptAddr vertices;  // ModelVertex array in script memory
  uint32_t vertex_count;
  ScriptAddr faces;  // ModelFace array in script memory
  uint32_t face_count;
};
static_assert(sizeof(ModelRecord) == 24);

struct ModelVertex {
  float x, y, z;
  float nx, ny, nz;
  uint8_t flags;  // the OR of the flags of every face that uses the vertex
  uint8_t pad[3];
};
static_assert(sizeof(ModelVertex) == 28);

struct ModelFace {
  uint8_t mode, flags;
  uint16_t i[3];
  int32_t uv[6];  // u, v of corners 0, 1, 2 in 16.16
  float nx, ny, nz;
  int32_t colour;
  uint32_t texture;  // the value p3d_tex gave
  uint8_t material;
  uint8_t pad[3];
};
static_assert(sizeof(ModelFace) == 56);

struct ScreenVertex {
  int32_t x, y;
  int32_t depth;  // view z x 65536, or kNearMark
  float inverse_depth;
  Vec3 view;  // written only while a point light exists
  uint8_t light[3];
  int32_t env_u, env_v;
};

struct Polygon {
  uint16_t i[3];
  int32_t key;
  uint8_t mode;
  int32_t colour;
  uint8_t light[3];
  uint32_t texture;
  int32_t uv[6];
};

struct Light {
  uint8_t type;
  float r, g, b;
  Vec3 vector;  // direction or position in view space
};

struct Scene {
  Vec3 ambient;
  Vec3 camera;
  Vec3 camera_angles;
  Mat3 view;
  int light_count = 0;
  uint32_t light_flags = 0;  // bit 0: a light exists; bit 1: a point light exists
  std::array<Light, kMaxLights> lights{};
  std::vector<ScreenVertex> vertices = std::vector<ScreenVertex>(kMaxScreenVertices);
  int vertex_base = 0;
  std::vector<Polygon> polygons = std::vector<Polygon>(kMaxPolygons);
  int polygon_count = 0;
};

struct RenderTarget {
  std::weak_ptr<Plane> plane;
  int32_t width = 0, height = 0;
  float focal = 0, near_distance = 0, unused = 0;
  std::vector<int32_t> depth;  // width x height, row-major from the top row
};

Scene& TheScene();
RenderTarget& TheTarget();

// Model slots (objects.cpp keeps the table).
// The live model record behind a handle, checked against the host's own
// record of the slot; null for anything else.
struct LiveModel {
  ModelRecord* record;
  ModelVertex* vertices;
  ModelFace* faces;
};
bool FindLiveModel(ScriptAddr handle, LiveModel& out);
ScriptAddr P3dLoadModel(const char* path);
int P3dFreeModel(ScriptAddr handle);
void P3dFreeAllModels();
int P3dSetMaterial(ScriptAddr handle, uint32_t id, int32_t colour, uint32_t texture, uint8_t mode);

// Scene and lights.
void P3dClear();
void P3dSetView(Vec3 position, Vec3 angles);
void P3dSetAmbient(Vec3 colour);
void P3dAddLight(uint8_t type, Vec3 colour, float a, float b, float c);
Vec3 P3dShade(Vec3 normal, Vec3 view_position);
// A shading colour channel as a byte: 255 above 1, else trunc(c x 255).
uint8_t LightByte(float c);

// Placing an object.
int P3dPlaceObject(ScriptAddr handle, Vec3 position, Vec3 angles);

// Target and frame rendering.
void P3dInit(uint32_t plane, float focal, float near_distance, float unused);
void P3dUninit();
void P3dRender();
void SortPolygonsByKey(std::vector<const Polygon*>& list, int first, int last);

// The value p3d_tex gives for plane n (0 for none), and the plane behind such
// a value while it lives.
uint32_t TextureToken(uint32_t n);
Plane* PlaneOfTexture(uint32_t token);

}  // namespace qelm::p3d
