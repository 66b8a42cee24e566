// Vectors, 3 x 3 matrices and the float-to-integer conversions of the 3D
// renderer. All arithmetic is single precision, evaluated left to right.
#pragma once

#include <cmath>
#include <cstdint>

namespace qelm::p3d {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

// Nine floats m0..m8 used with row vectors: v M = (x m0 + y m3 + z m6, ...).
struct Mat3 {
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

inline Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline Vec3 Transform(Vec3 v, const Mat3& a) {
  const float* m = a.m;
  return {v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
          v.x * m[2] + v.y * m[5] + v.z * m[8]};
}

// The ordinary product A B, so that v (A B) applies A first.
Mat3 Multiply(const Mat3& a, const Mat3& b);
Mat3 Transpose(const Mat3& a);
// Rz(z) Rx(x) Ry(y) of the angles (radians), sines and cosines in single.
Mat3 RotationMatrix(Vec3 angles);

inline float SinF(float t) { return static_cast<float>(std::sin(static_cast<double>(t))); }
inline float CosF(float t) { return static_cast<float>(std::cos(static_cast<double>(t))); }

// Truncation toward zero; NaN and values outside int32 give INT32_MIN, as the
// processor's truncating conversion does.
inline int32_t TruncInt(float f) {
  if (!(f > -2147483904.0f && f < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(f);
}
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace qelm::p3d
