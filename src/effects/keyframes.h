// Scalar curves and key frames for animation. Values are single-precision
// floats; the arithmetic between the roundings to single precision named in
// each function is done in double precision.
#pragma once

#include <cstdint>

#include "vm/script_memory.h"

namespace qelm {

// A key frame of script memory: 16 bytes, little-endian floats.
struct KeyFrame {
  float time;         // increasing along an array
  float value;
  float coefficient;  // Newton coefficient of keys 0..i, written by kf_calc
  float scratch;      // work field of kf_calc
};
static_assert(sizeof(KeyFrame) == 16);

// (1 - t)^2 a + 2t(1 - t) b + t^2 c.
float Bezier(float a, float b, float c, float t);
// The quadratic through (0, a), (0.5, b), (1, c) at t, by Neville's scheme.
float Neville(float a, float b, float c, float t);
// a + (b - a) t.
float Linear(float a, float b, float t);

// A host view of n key frames (read and written by value, whatever their
// alignment). A negative count is an empty array.
class KeyFrameArray {
 public:
  KeyFrameArray(uint8_t* bytes, int32_t count) : bytes_(bytes), count_(count > 0 ? count : 0) {}
  int32_t Count() const { return count_; }
  KeyFrame Get(int32_t i) const;
  void Set(int32_t i, const KeyFrame& k);

 private:
  uint8_t* bytes_;
  int32_t count_;
};

// The index i with time[i] <= x < time[i + 1], or -1.
int32_t FindKeyFrame(const KeyFrameArray& keys, float x);
// Fills every coefficient with the divided difference over keys 0..k.
void CalcKeyFrames(KeyFrameArray& keys);
// The value of the keys at x by interpolation mode 0..9 (0 for others).
float EvalKeyFrames(const KeyFrameArray& keys, float x, int32_t mode);

}  // namespace qelm
