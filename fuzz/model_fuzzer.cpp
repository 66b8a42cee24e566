// libFuzzer target of the 3D model file reader (with its normals).
#include <cstdint>

#include "effects/p3d/model_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qelm::fuzz::QuietErrors();
  if (qelm::fuzz::DeclaresLargeExpansion(data, size)) return 0;
  const std::string path = qelm::fuzz::WriteInput("input.mdl", data, size);
  if (path.empty()) return 0;
  qelm::p3d::ModelData model;
  qelm::p3d::ReadModelFile(path.c_str(), model);
  return 0;
}
