// Reading a model file: little-endian, no header; counts, radius, vertices,
// faces. Values past the end of the file read as 0.
#pragma once

#include <vector>

#include "effects/p3d/scene.h"

namespace qelm::p3d {

struct ModelData {
  float radius = 0;
  std::vector<ModelVertex> vertices;
  std::vector<ModelFace> faces;
};

// Reads the model at `path` through the file layer (read as stored) and
// computes its face and vertex normals. False when the file cannot be opened
// or a face names a vertex beyond the vertex count.
bool ReadModelFile(const char* path, ModelData& out);
void ComputeNormals(ModelData& model);

}  // namespace qelm::p3d
