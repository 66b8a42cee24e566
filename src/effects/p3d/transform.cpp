/*
 * Builds the renderer's row-major 3x3 matrices: RotationMatrix makes one turn per axis and joins
 * them through Multiply, and Transpose gives the inverse of such a rotation.
 */
#include "effects/p3d/p3d_math.h"

namespace qelm::p3d {

Mat3 Multiply(const Mat3& a, const Mat3& b) {
  Mat3 r;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      r.m[row * 3 + col] = a.m[row * 3] * b.m[col] + a.m[row * 3 + 1] * b.m[3 + col] +
                           a.m[row * 3 + 2] * b.m[6 + col];
    }
  }
  return r;
}

Mat3 Transpose(const Mat3& a) {
  Mat3 r;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) r.m[row * 3 + col] = a.m[col * 3 + row];
  }
  return r;
}

Mat3 RotationMatrix(Vec3 angles) {
  float cx = CosF(angles.x), sx = SinF(angles.x);
  float cy = CosF(angles.y), sy = SinF(angles.y);
  float cz = CosF(angles.z), sz = SinF(angles.z);
  Mat3 rz{{cz, sz, 0, -sz, cz, 0, 0, 0, 1}};
  Mat3 rx{{1, 0, 0, 0, cx, sx, 0, -sx, cx}};
  Mat3 ry{{cy, 0, -sy, 0, 1, 0, sy, 0, cy}};
  // Matrix products do not commute: applied to row vectors, this order turns about z first, then
  // x, then y.
  return Multiply(Multiply(rz, rx), ry);
}

}  // namespace qelm::p3d
