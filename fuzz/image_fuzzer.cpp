// libFuzzer target of the image readers: the first byte chooses a BMP file
// (loaded into a plane slot and into a new plane) or a DIFF delta image
// (applied to a plane of the chosen depth at a chosen place); the rest is
// the file, read through the file layer.
#include <cstdint>

#include "fuzz_support.h"
#include "graphics/image_files.h"
#include "graphics/plane_table.h"

namespace {

constexpr uint32_t kPlane = 5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qelm::fuzz::SetupGraphics();
  if (size > 3 && qelm::fuzz::DeclaresLargeExpansion(data + 3, size - 3)) return 0;
  qelm::fuzz::InputBytes in(data, size);
  const uint8_t mode = in.Byte();
  const int32_t x = static_cast<int8_t>(in.Byte()), y = static_cast<int8_t>(in.Byte());
  const std::string path = qelm::fuzz::WriteInput(mode & 1 ? "input.dif" : "input.bmp", in.Rest(), in.RestSize());
  if (path.empty()) return 0;
  if (mode & 1) {
    static const int32_t kDepths[4] = {8, 16, 24, 32};
    if (qelm::CreatePlane(kPlane, 40, 30, kDepths[(mode >> 1) & 3]))
      qelm::LoadDiffFile(kPlane, x, y, path.c_str(), 0);
  } else {
    qelm::NewPlaneFromFile(path.c_str());
    qelm::LoadPlane(kPlane, path.c_str());
  }
  qelm::FreePlaneSlot(kPlane);
  return 0;
}
