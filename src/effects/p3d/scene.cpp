// The scene state: camera, ambient colour and the frame's lists.
#include <algorithm>

#include "effects/p3d/scene.h"

namespace qelm::p3d {

Scene& TheScene() {
  static Scene scene;
  return scene;
}

RenderTarget& TheTarget() {
  static RenderTarget target;
  return target;
}

void P3dClear() {
  Scene& s = TheScene();
  RenderTarget& t = TheTarget();
  // Zero is the farthest value, as pixels pass only with a greater inverse depth. Without this,
  // the last frame's depths would reject new pixels.
  std::fill(t.depth.begin(), t.depth.end(), 0);
  s.polygon_count = 0;
  s.vertex_base = 0;
  s.light_count = 0;
  s.light_flags = 0;
}

void P3dSetView(Vec3 position, Vec3 angles) {
  Scene& s = TheScene();
  s.camera = position;
  s.camera_angles = angles;
  // The transpose of a rotation is its inverse, so this undoes the camera's turn.
  s.view = Transpose(RotationMatrix(angles));
}

void P3dSetAmbient(Vec3 colour) { TheScene().ambient = colour; }

}  // namespace qelm::p3d
