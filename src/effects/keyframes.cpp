/*
 * Evaluates scalar animation curves over key frames held in script memory and connects them to the
 * script builtins. The array builtins turn an address and a count into a checked KeyFrameArray,
 * and the key functions work through that view. Evaluation holds the end values outside the keys'
 * time range; inside it, a binary search picks the segment and the mode picks the curve. Mode 4
 * alone reads the stored coefficients, so kf_calc must run after the keys change and before that
 * mode is used. Intermediate roundings to single precision are part of the results, so regrouping
 * the arithmetic can change them.
 */
#include "effects/keyframes.h"

#include <cmath>
#include <cstring>

#include "effects/effects_families.h"
#include "vm/builtins.h"

namespace qelm {

namespace {

// Rounds to single precision.
inline float Single(double v) { return static_cast<float>(v); }

// The segment fraction of x between keys k0 and k1 (0 when their values
// are equal).
float SegmentFraction(const KeyFrame& k0, const KeyFrame& k1, float x) {
  // A fraction of 0 makes every segment-based curve return the first value, so a segment between
  // equal values stays flat even in Hermite mode.
  if (k0.value == k1.value) return 0.0f;
  return Single((double(x) - k0.time) / (double(k1.time) - k0.time));
}

// Horner's scheme from the last coefficient down, using all keys rather than one segment; it needs
// at least one key. Times 0, 1, 2 with coefficients 1, 2, 2 give at x = 1.5 first 0.5 * 2 + 2 = 3,
// then 1.5 * 3 + 1 = 5.5.
float NewtonPolynomial(const KeyFrameArray& keys, float x) {
  double r = keys.Get(keys.Count() - 1).coefficient;
  for (int32_t j = keys.Count() - 2; j >= 0; --j) {
    const KeyFrame k = keys.Get(j);
    r = Single((double(x) - k.time) * r + k.coefficient);
  }
  return Single(r);
}

// The cubic Hermite curve over segment i, with tangents scaled for uneven
// spacing of the neighbouring keys.
float Hermite(const KeyFrameArray& keys, int32_t i, double f) {
  const KeyFrame k0 = keys.Get(i), k1 = keys.Get(i + 1);
  const double y0 = k0.value, y1 = k1.value, t0 = k0.time, t1 = k1.time;
  const double d = Single(y1 - y0);
  // At the ends of the array a neighbour is missing, and the tangent there stays the plain rise of
  // the segment.
  double m1 = d, m0 = d;
  if (i + 2 < keys.Count()) {
    const KeyFrame k2 = keys.Get(i + 2);
    // The rise over two segments, scaled by this segment's share of their time: times 0, 10, 40
    // and values 0, 10, 30 give 0.25 * (10 + 20) = 7.5.
    m1 = double(Single((t1 - t0) / (double(k2.time) - t0))) * (d + (double(k2.value) - y1));
  }
  if (i >= 1) {
    const KeyFrame kp = keys.Get(i - 1);
    m0 = double(Single((t1 - t0) / (t1 - kp.time))) * (d + (y0 - kp.value));
  }
  const double f2 = Single(f * f);
  const double f3 = Single(f * f2);
  const double h01 = Single(3 * f2 - 2 * f3);
  const double h11 = Single(f3 - f2);
  const double h10 = Single(f + (h11 - f2));
  return Single(y0 * double(Single(1 - h01)) + h01 * y1 + h10 * m0 + h11 * m1);
}

float Interpolate(const KeyFrameArray& keys, int32_t i, float x, int32_t mode) {
  const KeyFrame k0 = keys.Get(i), k1 = keys.Get(i + 1);
  const float y0 = k0.value, y1 = k1.value;
  const double f = SegmentFraction(k0, k1, x);
  // From 0 to 100 at f = 0.25, mode 1 gives 25, mode 2 a slow start of 6.25 and mode 3 a fast
  // start of 50. Modes 5 to 8 repeat one end value as the middle point: the second for a fast
  // start, the first for a slow one.
  switch (mode) {
    case 0: return y0;
    case 1: return Single(y0 + f * (double(y1) - y0));
    case 2: return Single(y0 + f * (f * (double(y1) - y0)));
    case 3: return Single(y0 + std::sqrt(f) * (double(y1) - y0));
    case 4: return NewtonPolynomial(keys, x);
    case 5: return Neville(y0, y1, y1, float(f));
    case 6: return Neville(y0, y0, y1, float(f));
    case 7: return Bezier(y0, y1, y1, float(f));
    case 8: return Bezier(y0, y0, y1, float(f));
    case 9: return Hermite(keys, i, f);
    default: return 0.0f;
  }
}

// The key frames of a builtin's array argument; false for an array that is
// not wholly in script memory.
bool ArrayArgument(ScriptAddr addr, int32_t count, uint8_t*& bytes) {
  // The 64-bit product keeps a large count from wrapping to a small span, and a negative count
  // asks for zero bytes.
  bytes = Mem().Span(addr, uint64_t(count > 0 ? count : 0) * sizeof(KeyFrame));
  return bytes != nullptr;
}

uint32_t BezierBuiltin(const BuiltinArgs& a) { return FloatBits(Bezier(a.F(0), a.F(1), a.F(2), a.F(3))); }
uint32_t NevilleBuiltin(const BuiltinArgs& a) { return FloatBits(Neville(a.F(0), a.F(1), a.F(2), a.F(3))); }
uint32_t LinearBuiltin(const BuiltinArgs& a) { return FloatBits(Linear(a.F(0), a.F(1), a.F(2))); }

uint32_t SetKeyBuiltin(const BuiltinArgs& a) {
  uint8_t* bytes = nullptr;
  if (!ArrayArgument(a.U(0), 1, bytes)) return 0;
  KeyFrameArray keys(bytes, 1);
  // Reading the whole key first preserves its coefficient and scratch; the coefficient still
  // belongs to the old values until kf_calc runs again.
  KeyFrame k = keys.Get(0);
  k.time = a.F(1);
  k.value = a.F(2);
  keys.Set(0, k);
  return 1;
}

uint32_t CalcBuiltin(const BuiltinArgs& a) {
  // A null array counts as success, unlike a nonzero address outside script memory, which returns
  // 0.
  if (a.U(0) == 0) return 1;
  uint8_t* bytes = nullptr;
  if (!ArrayArgument(a.U(0), a.I(1), bytes)) return 0;
  KeyFrameArray keys(bytes, a.I(1));
  CalcKeyFrames(keys);
  return 1;
}

uint32_t GetIndexBuiltin(const BuiltinArgs& a) {
  uint8_t* bytes = nullptr;
  if (!ArrayArgument(a.U(0), a.I(1), bytes)) return static_cast<uint32_t>(-1);
  return static_cast<uint32_t>(FindKeyFrame(KeyFrameArray(bytes, a.I(1)), a.F(2)));
}

uint32_t GetKeyBuiltin(const BuiltinArgs& a) {
  uint8_t* bytes = nullptr;
  if (a.U(0) == 0 || !ArrayArgument(a.U(0), a.I(1), bytes)) return FloatBits(0.0f);
  return FloatBits(EvalKeyFrames(KeyFrameArray(bytes, a.I(1)), a.F(2), a.I(3)));
}

}  // namespace

float Bezier(float a, float b, float c, float t) {
  const double u = 1.0 - t, td = t;
  return Single(u * u * a + td * (2 * u) * b + td * td * c);
}

float Neville(float a, float b, float c, float t) {
  // Doubling t puts the three points at 0, 1 and 2. The lines through each neighbouring pair are
  // then blended: 0, 1, 4 at t = 0.25 give p12 = -0.5, p01 = 0.5 and the result 0.25.
  const double x = Single(2.0 * t);
  const double p12 = Single(c + (x - 2) * (double(c) - b));
  const double p01 = Single(b + (double(b) - a) * (x - 1));
  return Single(p12 + (x - 2) * (p12 - p01) / 2);
}

float Linear(float a, float b, float t) { return Single(a + (double(b) - a) * t); }

KeyFrame KeyFrameArray::Get(int32_t i) const {
  KeyFrame k;
  std::memcpy(&k, bytes_ + sizeof(KeyFrame) * size_t(i), sizeof k);
  return k;
}

void KeyFrameArray::Set(int32_t i, const KeyFrame& k) {
  std::memcpy(bytes_ + sizeof(KeyFrame) * size_t(i), &k, sizeof k);
}

int32_t FindKeyFrame(const KeyFrameArray& keys, float x) {
  // The last segment starts at key Count() - 2, which keeps mid + 1 in range; with fewer than two
  // keys the loop does not run.
  int32_t lo = 0, hi = keys.Count() - 2;
  while (hi >= lo) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (x < keys.Get(mid).time) {
      hi = mid - 1;
    } else if (x >= keys.Get(mid + 1).time) {
      lo = mid + 1;
    } else {
      return mid;
    }
  }
  return -1;
}

// Keeps one diagonal of the divided-difference table in scratch, so keys are added one at a time.
// For times 0, 1, 2 and values 1, 3, 9, the third key turns the scratch fields into 9, then (9 -
// 3) / 1 = 6, then (6 - 2) / 2 = 2, its coefficient. Times must differ, since their differences
// are divisors.
void CalcKeyFrames(KeyFrameArray& keys) {
  for (int32_t k = 0; k < keys.Count(); ++k) {
    KeyFrame top = keys.Get(k);
    top.scratch = top.value;
    keys.Set(k, top);
    for (int32_t j = k - 1; j >= 0; --j) {
      KeyFrame kj = keys.Get(j);
      const KeyFrame next = keys.Get(j + 1);
      kj.scratch = Single(double(Single(double(next.scratch) - kj.scratch)) /
                          double(Single(double(top.time) - kj.time)));
      // Must be stored before j moves down, because the next step reads it as next.scratch.
      keys.Set(j, kj);
    }
    top = keys.Get(k);
    top.coefficient = keys.Get(0).scratch;
    keys.Set(k, top);
  }
}

float EvalKeyFrames(const KeyFrameArray& keys, float x, int32_t mode) {
  const int32_t n = keys.Count();
  if (n < 1) return 0.0f;
  if (x <= keys.Get(0).time) return keys.Get(0).value;
  if (x >= keys.Get(n - 1).time) return keys.Get(n - 1).value;
  const int32_t i = FindKeyFrame(keys, x);
  // Catches NaN: with a single key and a NaN x, both comparisons above are false and no segment
  // exists.
  return i < 0 ? 0.0f : Interpolate(keys, i, x, mode);
}

void InstallKeyFrameBuiltins() {
  static constexpr struct {
    const char* name;
    BuiltinHandler handler;
  } kHandlers[] = {
      {"bezier", BezierBuiltin},     {"neville", NevilleBuiltin},       {"linear", LinearBuiltin},
      {"kf_setkey", SetKeyBuiltin},  {"kf_calc", CalcBuiltin},          {"kf_getindex", GetIndexBuiltin},
      {"kf_getkey", GetKeyBuiltin},
  };
  for (const auto& h : kHandlers) SetBuiltinHandler(FindBuiltin(h.name), h.handler);
}

}  // namespace qelm
