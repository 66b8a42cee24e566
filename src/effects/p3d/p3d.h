// What the rest of the runtime calls of the 3D renderer.
#pragma once

namespace qelm {
namespace p3d {
// Frees the depth buffer and every loaded model (the run's teardown).
void P3dUninit();
}  // namespace p3d
using p3d::P3dUninit;
}  // namespace qelm
