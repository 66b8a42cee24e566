// The demo title's picture is drawn by this code: a colour wheel with an
// arrow pointing right (so that mirroring and turning show) on a magenta key
// background. The test checks the shipped file against the drawing; run it
// with QELM_WRITE_DEMO_IMAGE=1 to write the file anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "graphics/color.h"
#include "graphics/image_files.h"
#include "graphics/lookup_tables.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

constexpr int32_t kSize = 64;
constexpr uint32_t kKeyColor = 0xFF00FF;

uint32_t DemoPixel(int32_t x, int32_t y) {
  int32_t dx = x - kSize / 2, dy = y - kSize / 2;
  int32_t r2 = dx * dx + dy * dy;
  bool arrow_shaft = dx >= -16 && dx < 12 && dy >= -3 && dy < 3;
  bool arrow_head = dx >= 12 && dx < 24 && (dy < 0 ? -dy : dy) < 24 - dx;
  if (arrow_shaft || arrow_head) return 0xFFFFFF;
  if (r2 >= 30 * 30) return kKeyColor;
  uint32_t hue = static_cast<uint32_t>(TableAtan2(dx, dy));
  uint32_t saturation = static_cast<uint32_t>(std::min(255, r2 * 255 / (30 * 30) + 40));
  return HsvToRgb(hue << 16 | saturation << 8 | 240);
}

class DemoImage : public test::GraphicsTest {};

TEST_F(DemoImage, ShippedPictureIsOurDrawing) {
  PlaneRef p = NewPlane(kSize, kSize, 24);
  ASSERT_TRUE(p);
  for (int32_t y = 0; y < kSize; ++y)
    for (int32_t x = 0; x < kSize; ++x) test::PutPixel(p.get(), x, y, DemoPixel(x, y));
  std::vector<uint8_t> bytes = EncodeBmp(*p, nullptr);
  const std::string path = std::string(QELM_SOURCE_DIR) + "/titles/demo/qelm/wheel.bmp";
  if (std::getenv("QELM_WRITE_DEMO_IMAGE")) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> shipped((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(shipped, bytes);
  EXPECT_EQ(Call("gload", {5, PutString(path)}), 1u);
  EXPECT_EQ(Call("getpixel", {5, 0, 0}), kKeyColor);
  EXPECT_EQ(Call("getpixel", {5, 50, 32}), 0xFFFFFFu);
}

}  // namespace
}  // namespace qelm
