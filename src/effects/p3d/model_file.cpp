#include "effects/p3d/model_file.h"

#include <cmath>

#include "library/exp_file.h"

namespace qelm::p3d {

namespace {

// 16.16 from a file coordinate: times 65536, truncated.
int32_t FixedOf(float f) { return TruncInt(f * 65536.0f); }

void ReadVertices(FastFile* file, ModelData& m) {
  for (ModelVertex& v : m.vertices) {
    v = {};
    v.x = ReadFastFloat(file);
    v.y = ReadFastFloat(file);
    v.z = ReadFastFloat(file);
  }
}

bool ReadFaces(FastFile* file, ModelData& m) {
  const size_t nv = m.vertices.size();
  bool indices_in_range = true;
  for (ModelFace& f : m.faces) {
    f = {};
    for (uint16_t& i : f.i) {
      i = ReadFastWord(file);
      if (i >= nv) indices_in_range = false;
    }
    for (int32_t& c : f.uv) c = FixedOf(ReadFastFloat(file));
    f.material = ReadFastByte(file);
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
  uint16_t nv = ReadFastWord(file);
  uint16_t nf = ReadFastWord(file);
  out.radius = ReadFastFloat(file);
  out.vertices.resize(nv);
  out.faces.resize(nf);
  ReadVertices(file, out);
  bool ok = ReadFaces(file, out);
  CloseFastFile(file);
  if (ok) ComputeNormals(out);
  return ok;
}

}  // namespace qelm::p3d
