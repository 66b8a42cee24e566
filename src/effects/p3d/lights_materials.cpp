// Lights (turned into view space when they are added), the shading of a
// normal, and materials.
#include <cmath>

#include "effects/p3d/scene.h"

namespace qelm::p3d {

void P3dAddLight(uint8_t type, Vec3 colour, float a, float b, float c) {
  Scene& s = TheScene();
  // The table holds 16 lights; further ones are ignored.
  if (s.light_count >= kMaxLights) return;
  Light& light = s.lights[static_cast<size_t>(s.light_count)];
  light.type = type;
  light.r = colour.x;
  light.g = colour.y;
  light.b = colour.z;
  light.vector = {};
  if (type == 0) {
    float sa = SinF(a), ca = CosF(a), sb = SinF(b), cb = CosF(b);
    // The direction the light travels: angles 0, 0 give (0, 0, 1), and b tilts it toward negative
    // y.
    Vec3 d{sa * cb, -sb, cb * ca};
    light.vector = Transform(d, s.view);
    s.light_flags |= 1;
  } else if (type == 1) {
    light.vector = Transform(Sub({a, b, c}, s.camera), s.view);
    // Bit 2 tells P3dPlaceObject to keep view-space positions, which only type 1 needs for
    // shading.
    s.light_flags |= 3;
  }
  // A light of another type still takes a slot; P3dShade skips it.
  ++s.light_count;
}

// Negative when the light strikes the side the normal points to: normal (0, 0, -1) against
// direction (0, 0, 1) gives -1, full strength. Distance does not weaken a type 1 light.
static float FacingOf(const Light& light, Vec3 n, Vec3 p) {
  if (light.type == 0) return Dot(n, light.vector);
  Vec3 e = Sub(p, light.vector);
  float length = std::sqrt(Dot(e, e));
  return Dot(n, {e.x / length, e.y / length, e.z / length});
}

Vec3 P3dShade(Vec3 n, Vec3 p) {
  const Scene& s = TheScene();
  Vec3 colour = s.ambient;
  for (int k = 0; k < s.light_count; ++k) {
    const Light& light = s.lights[static_cast<size_t>(k)];
    if (light.type > 1) continue;
    float facing = FacingOf(light, n, p);
    if (facing < 0) {
      float w = -facing;
      colour = {colour.x + w * light.r, colour.y + w * light.g, colour.z + w * light.b};
    }
  }
  return colour;
}

// Several lights can add up to more than 1, so the value saturates; 0.5 gives 127.5, truncated to
// 127.
uint8_t LightByte(float c) {
  if (c > 1) return 255;
  return static_cast<uint8_t>(TruncInt(c * 255.0f));
}

int P3dSetMaterial(ScriptAddr handle, uint32_t id, int32_t colour, uint32_t texture, uint8_t mode) {
  LiveModel m;
  if (!FindLiveModel(handle, m) || mode >= kShadingModes) return 0;
  const uint32_t nv = m.record->vertex_count, nf = m.record->face_count;
  for (uint32_t f = 0; f < nf; ++f) {
    ModelFace& face = m.faces[f];
    if (face.material != id) continue;
    face.mode = mode;
    face.flags = kModeFlags[mode];
    face.texture = texture;
    face.colour = colour;
  }
  // Vertices are shared between faces of different materials, so their flags are rebuilt as the
  // union over all faces. Clearing first drops work that only the old mode needed; ProjectVertex
  // reads these flags.
  for (uint32_t v = 0; v < nv; ++v) m.vertices[v].flags = 0;
  for (uint32_t f = 0; f < nf; ++f) {
    const ModelFace& face = m.faces[f];
    for (uint16_t i : face.i) {
      if (i < nv) m.vertices[i].flags |= face.flags;
    }
  }
  return 1;
}

}  // namespace qelm::p3d
