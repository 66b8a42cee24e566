#include "effects/p3d/model_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "library/exp_file.h"

namespace qelm::p3d {

namespace {

// The file's bytes, read once, and little-endian values taken from them in
// order; values past the end read as 0. (Reading value by value from the
// file would cost a system call each: a short file naming 65535 vertices and
// faces would make a million.)
class ModelBytes {
 public:
  explicit ModelBytes(FastFile* file) {
    bytes_.resize(static_cast<size_t>(std::min<uint64_t>(FastFileBytesLeft(file), kMaxModelBytes)));
    uint32_t got = 0;
    ReadFastFile(file, bytes_.data(), static_cast<uint32_t>(bytes_.size()), &got);
    bytes_.resize(got);
  }
  uint8_t Byte() { return at_ < bytes_.size() ? bytes_[at_++] : (at_++, 0); }
  uint16_t Word() {
    const uint32_t lo = Byte();
    return static_cast<uint16_t>(lo | uint32_t{Byte()} << 8);
  }
  float Float() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{Byte()} << (8 * i);
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
  }

 private:
  // Counts of 65535 vertices and faces with every field: the most a model
  // file can use.
  static constexpr uint64_t kMaxModelBytes = 8 + 65535ull * 12 + 65535ull * 31;
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

// 16.16 from a file coordinate: times 65536, truncated.
int32_t FixedOf(float f) { return TruncInt(f * 65536.0f); }

void ReadVertices(ModelBytes& in, ModelData& m) {
  for (ModelVertex& v : m.vertices) {
    v = {};
    v.x = in.Float();
    v.y = in.Float();
    v.z = in.Float();
  }
}

bool ReadFaces(ModelBytes& in, ModelData& m) {
  const size_t nv = m.vertices.size();
  bool indices_in_range = true;
  for (ModelFace& f : m.faces) {
    f = {};
    for (uint16_t& i : f.i) {
      i = in.Word();
      if (i >= nv) indices_in_range = false;
    }
    for (int32_t& c : f.uv) c = FixedOf(in.Float());
    f.material = in.Byte();
  }
  return indices_in_range;
}

Vec3 VertexAt(const ModelData& m, uint16_t i) {
  const ModelVertex& v = m.vertices[i];
  return {v.x, v.y, v.z};
}

}  // namespace

void ComputeNormals(ModelData& m) {
  for (ModelFace& f : m.faces) {
    Vec3 p = VertexAt(m, f.i[0]), q = VertexAt(m, f.i[1]), r = VertexAt(m, f.i[2]);
    Vec3 n = Cross(Sub(q, p), Sub(r, q));
    float length = std::sqrt(Dot(n, n));
    f.nx = n.x / length;
    f.ny = n.y / length;
    f.nz = n.z / length;
  }
  std::vector<Vec3> sums(m.vertices.size());
  std::vector<uint32_t> counts(m.vertices.size(), 0);
  for (const ModelFace& f : m.faces) {
    for (uint16_t i : f.i) {
      sums[i] = Add(sums[i], {f.nx, f.ny, f.nz});
      ++counts[i];
    }
  }
  for (size_t k = 0; k < m.vertices.size(); ++k) {
    float count = static_cast<float>(counts[k]);
    m.vertices[k].nx = sums[k].x / count;
    m.vertices[k].ny = sums[k].y / count;
    m.vertices[k].nz = sums[k].z / count;
  }
}

bool ReadModelFile(const char* path, ModelData& out) {
  FastFile* file = OpenFastFile(path);
  if (!file) return false;
  ModelBytes in(file);
  CloseFastFile(file);
  uint16_t nv = in.Word();
  uint16_t nf = in.Word();
  out.radius = in.Float();
  out.vertices.resize(nv);
  out.faces.resize(nf);
  ReadVertices(in, out);
  bool ok = ReadFaces(in, out);
  if (ok) ComputeNormals(out);
  return ok;
}

}  // namespace qelm::p3d
