// The builtins of the 3D renderer, p3d_tex .. p3d_render.
#include "effects/p3d/p3d_families.h"
#include "effects/p3d/scene.h"
#include "vm/builtins.h"

namespace qelm {

namespace {

using p3d::Vec3;

// Three floats at a script address; false when they cannot be read.
bool ReadVec3(ScriptAddr addr, Vec3& out) {
  float f[3];
  // The result is assigned only after all 12 bytes are read, so a failed read leaves out
  // untouched.
  if (!Mem().ReadRaw(addr, f, sizeof f)) return false;
  out = {f[0], f[1], f[2]};
  return true;
}

uint32_t Tex(const BuiltinArgs& a) { return p3d::TextureToken(a.U(0)); }

uint32_t Init(const BuiltinArgs& a) {
  p3d::P3dInit(a.U(0), a.F(1), a.F(2), a.F(3));
  return 1;
}

uint32_t Uninit(const BuiltinArgs&) {
  p3d::P3dUninit();
  return 1;
}

// A null path gives 0, the same value as a failed load.
uint32_t Load(const BuiltinArgs& a) {
  const char* path = Mem().String(a.U(0), 260);
  return path ? p3d::P3dLoadModel(path) : 0;
}

uint32_t Free(const BuiltinArgs& a) { return static_cast<uint32_t>(p3d::P3dFreeModel(a.U(0))); }

uint32_t Clear(const BuiltinArgs&) {
  p3d::P3dClear();
  return 1;
}

// Both vectors are read before anything is set, so a bad second address leaves the old view in
// force. Lights and objects are transformed by the view in force when they are added, so a script
// has to call this before them.
uint32_t View(const BuiltinArgs& a) {
  Vec3 position, angles;
  if (!ReadVec3(a.U(0), position) || !ReadVec3(a.U(1), angles)) return 0;
  p3d::P3dSetView(position, angles);
  return 1;
}

uint32_t Env(const BuiltinArgs& a) {
  p3d::P3dSetAmbient({a.F(0), a.F(1), a.F(2)});
  return 1;
}

// The light record: R, G, B (floats), type (byte).
uint32_t Light(const BuiltinArgs& a) {
  Vec3 colour;
  uint8_t type = 0;
  // The type byte follows three 4-byte floats, hence offset 12. It decides what the float
  // arguments mean: two angles for type 0, a position for type 1. The result is 1 even when the
  // light table is full.
  if (!ReadVec3(a.U(0), colour) || !Mem().Read8(a.U(0) + 12, type)) return 0;
  p3d::P3dAddLight(type, colour, a.F(1), a.F(2), a.F(3));
  return 1;
}

// The material record: colour (int32), texture (p3d_tex's value), mode (byte).
uint32_t Material(const BuiltinArgs& a) {
  uint32_t colour = 0, texture = 0;
  uint8_t mode = 0;
  ScriptAddr m = a.U(2);
  // The fields sit at offsets 0, 4 and 8, and no face is changed unless all three can be read.
  if (!Mem().Read32(m, colour) || !Mem().Read32(m + 4, texture) || !Mem().Read8(m + 8, mode)) return 0;
  return static_cast<uint32_t>(p3d::P3dSetMaterial(a.U(0), a.U(1), static_cast<int32_t>(colour), texture, mode));
}

// A model culled from the view still gives 1; 0 means an unreadable vector or a dead handle.
uint32_t SetObj(const BuiltinArgs& a) {
  Vec3 position, angles;
  if (!ReadVec3(a.U(1), position) || !ReadVec3(a.U(2), angles)) return 0;
  return static_cast<uint32_t>(p3d::P3dPlaceObject(a.U(0), position, angles));
}

uint32_t Render(const BuiltinArgs&) {
  p3d::P3dRender();
  return 1;
}

}  // namespace

void InstallP3dBuiltins() {
  SetBuiltinHandler(FindBuiltin("p3d_tex"), Tex);
  SetBuiltinHandler(FindBuiltin("p3d_init"), Init);
  SetBuiltinHandler(FindBuiltin("p3d_uninit"), Uninit);
  SetBuiltinHandler(FindBuiltin("p3d_load"), Load);
  SetBuiltinHandler(FindBuiltin("p3d_free"), Free);
  SetBuiltinHandler(FindBuiltin("p3d_clear"), Clear);
  SetBuiltinHandler(FindBuiltin("p3d_view"), View);
  SetBuiltinHandler(FindBuiltin("p3d_env"), Env);
  SetBuiltinHandler(FindBuiltin("p3d_light"), Light);
  SetBuiltinHandler(FindBuiltin("p3d_material"), Material);
  SetBuiltinHandler(FindBuiltin("p3d_setobj"), SetObj);
  SetBuiltinHandler(FindBuiltin("p3d_render"), Render);
}

}  // namespace qelm
