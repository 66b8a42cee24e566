// The pixman side of the benchmarks: images over noise-filled buffers and
// solid colours.
#pragma once

#include <pixman.h>

#include <cstdint>
#include <vector>

namespace qelm::bench {

// A pixman image over its own noise-filled buffer.
struct PixmanImage {
  std::vector<uint32_t> bits;
  pixman_image_t* image = nullptr;
  PixmanImage(pixman_format_code_t format, int w, int h, uint32_t seed) {
    const int stride = ((w * PIXMAN_FORMAT_BPP(format) / 8) + 3) & ~3;
    bits.resize(size_t(stride / 4) * size_t(h));
    for (uint32_t& v : bits) v = seed = seed * 1103515245 + 12345;
    image = pixman_image_create_bits(format, w, h, bits.data(), stride);
    if (PIXMAN_FORMAT_TYPE(format) == PIXMAN_TYPE_COLOR) pixman_image_set_indexed(image, &Palette());
  }
  // An indexed image's palette: opaque noise colours.
  static const pixman_indexed_t& Palette() {
    static const pixman_indexed_t palette = [] {
      pixman_indexed_t p{};
      uint32_t x = 7;
      for (uint32_t& v : p.rgba) v = 0xFF000000u | ((x = x * 1103515245 + 12345) >> 8);
      return p;
    }();
    return palette;
  }
  ~PixmanImage() { pixman_image_unref(image); }
};

// Gives every pixel of img's w-pixel-wide 32-bit rows the alpha
// alpha_of(column), premultiplied: the colour channels scaled to it.
template <class AlphaOf>
void SetPremultipliedAlpha(PixmanImage& img, int w, AlphaOf alpha_of) {
  for (size_t i = 0; i < img.bits.size(); ++i) {
    const uint32_t a = alpha_of(int(i % size_t(w))), c = img.bits[i];
    uint32_t v = a << 24;
    for (int k = 0; k < 24; k += 8) v |= ((c >> k & 255) * a / 255) << k;
    img.bits[i] = v;
  }
}

inline pixman_image_t* Solid(uint32_t argb) {
  pixman_color_t c{uint16_t((argb >> 16 & 255) * 257), uint16_t((argb >> 8 & 255) * 257),
                   uint16_t((argb & 255) * 257), uint16_t((argb >> 24) * 257)};
  return pixman_image_create_solid_fill(&c);
}

}  // namespace qelm::bench
