// The pixel rules of the shading modes on top of the shared triangle scheme:
// flat and Gouraud (opaque or additive), and perspective-correct textured
// with a face light or with vertex lights. Pixels are written as the first
// bytes-per-pixel bytes of four channel bytes.
#include "effects/p3d/rasteriser.h"
#include "graphics/lookup_tables.h"

namespace qelm::p3d {

namespace {

// The index may lie outside a byte: sums here run from -255 (black with no light) to 510 (255 +
// 255 when adding), so the table must answer for negative indices too.
uint8_t Clamp(int32_t i) { return ClampTable[i]; }
int32_t ColourByte(int32_t colour, int k) { return (colour >> (8 * k)) & 255; }

// An 8.8 channel value written as its high byte (the value wraps as 16 bits).
uint8_t HighByte(int32_t v) { return static_cast<uint8_t>((v >> 8) & 255); }

template <int B, bool kAdditive>
struct FlatShader {
  uint8_t colour[4];
  void Pixel(uint8_t* px, int32_t* depth, const int32_t* ints, const float*) const {
    // A larger inverse depth is nearer. The test is strict, so at equal depth the pixel drawn
    // first stays. Additive pixels store their depth as well, so they hide whatever is drawn
    // behind them later.
    if (!(*depth < ints[0])) return;
    for (int k = 0; k < B; ++k) px[k] = kAdditive ? Clamp(px[k] + colour[k]) : colour[k];
    *depth = ints[0];
  }
};

template <int B, bool kAdditive>
struct GouraudShader {
  void Pixel(uint8_t* px, int32_t* depth, const int32_t* ints, const float*) const {
    if (!(*depth < ints[0])) return;
    for (int k = 0; k < B; ++k) {
      uint8_t c = k < 3 ? HighByte(ints[1 + k]) : 255;
      px[k] = kAdditive ? Clamp(px[k] + c) : c;
    }
    *depth = ints[0];
  }
};

// Texture lookup from u x q and v x q: the coordinates repeat every 65536.
struct TexelFetch {
  const Plane* texture;
  // Dividing by the interpolated q restores u and v at this pixel. The mask keeps the fraction,
  // for negative values too, so the column stays within 0..width - 1: u = 32768 on a 64-wide
  // texture gives column 32. The texture must not be empty.
  const uint8_t* Texel(float q, float uq, float vq) const {
    int64_t u = raster_detail::TruncWide(uq / q) & 0xffff;
    int64_t v = raster_detail::TruncWide(vq / q) & 0xffff;
    int64_t column = (u * texture->width) >> 16;
    int64_t row = (v * texture->height) >> 16;
    return texture->Row(static_cast<int32_t>(row)) + column * texture->BytesPerPixel();
  }
};

// kLit: the darkness comes from the three interpolated 8.8 channels; else
// from the face.
template <int B, bool kLit>
struct TexturedShader {
  TexelFetch fetch;
  uint8_t darkness[4];
  void Pixel(uint8_t* px, int32_t* depth, const int32_t* ints, const float* floats) const {
    int32_t d = TruncInt(floats[0]);
    // Depths in the buffer start at 0 and only rise, so a pixel that passes has d of at least 1
    // and the division in Texel cannot meet zero.
    if (!(*depth < d)) return;
    const uint8_t* texel = fetch.Texel(floats[0], floats[1], floats[2]);
    for (int k = 0; k < B; ++k) {
      int32_t dark = kLit ? (k < 3 ? HighByte(ints[k]) : 0) : darkness[k];
      px[k] = Clamp(texel[k] - dark);
    }
    *depth = d;
  }
};

template <int NI, int NF>
Corner<NI, NF> CornerAt(const ScreenVertex& v) {
  Corner<NI, NF> c{};
  c.x = v.x;
  c.y = v.y;
  return c;
}

// The 8.8 value of a vertex colour, ClampTable[x] x 240 + 2048.
float EightEight(int32_t clamp_index) { return static_cast<float>(Clamp(clamp_index) * 240 + 2048); }

template <int NI, int NF, class Shader>
void Run(const RasterTarget& t, Corner<NI, NF> c[3], Shader& shader) {
  TriangleRaster<NI, NF, Shader> raster(t, shader);
  raster.Draw(c);
}

// Turns the run-time pixel size into a template argument. `setup` gets a fresh, unfilled shader
// and must set every field its Pixel reads; a size outside 1..4 draws nothing.
template <template <int, bool> class ShaderT, bool kFlag, class Setup>
void ForDepth(int32_t bytes, Setup&& setup) {
  switch (bytes) {
    case 1: { ShaderT<1, kFlag> s; setup(s); break; }
    case 2: { ShaderT<2, kFlag> s; setup(s); break; }
    case 3: { ShaderT<3, kFlag> s; setup(s); break; }
    case 4: { ShaderT<4, kFlag> s; setup(s); break; }
    default: break;
  }
}

template <template <int, bool> class ShaderT, class Setup>
void ForDepthAndFlag(int32_t bytes, bool flag, Setup&& setup) {
  if (flag) {
    ForDepth<ShaderT, true>(bytes, setup);
  } else {
    ForDepth<ShaderT, false>(bytes, setup);
  }
}

}  // namespace

void RasterFlat(const RasterTarget& t, const ScreenVertex* const v[3], const Polygon& p, bool additive) {
  Corner<1, 0> c[3];
  for (int k = 0; k < 3; ++k) {
    c[k] = CornerAt<1, 0>(*v[k]);
    c[k].ints[0] = v[k]->inverse_depth;
  }
  ForDepthAndFlag<FlatShader>(t.bytes_per_pixel, additive, [&](auto& shader) {
    // Light 255 keeps the colour and light 0 gives black; colour 200 with light 155 gives 100.
    for (int k = 0; k < 3; ++k) shader.colour[k] = Clamp(ColourByte(p.colour, k) + p.light[k] - 255);
    shader.colour[3] = 255;
    Run(t, c, shader);
  });
}

void RasterGouraud(const RasterTarget& t, const ScreenVertex* const v[3], const Polygon& p, bool additive) {
  Corner<4, 0> c[3];
  for (int k = 0; k < 3; ++k) {
    c[k] = CornerAt<4, 0>(*v[k]);
    c[k].ints[0] = v[k]->inverse_depth;
    // A lit value of 100 is stored as 100 x 240 + 2048 = 26048, whose high byte is 101. The range
    // 2048..63248 leaves room at both ends before HighByte would wrap.
    for (int ch = 0; ch < 3; ++ch) c[k].ints[1 + ch] = EightEight(ColourByte(p.colour, ch) + v[k]->light[ch] - 255);
  }
  ForDepthAndFlag<GouraudShader>(t.bytes_per_pixel, additive, [&](auto& shader) { Run(t, c, shader); });
}

template <int NI>
static void TexturedCorners(const ScreenVertex* const v[3], const Polygon& p, Corner<NI, 3> c[3]) {
  for (int k = 0; k < 3; ++k) {
    c[k] = CornerAt<NI, 3>(*v[k]);
    float q = v[k]->inverse_depth;
    c[k].floats[0] = q;
    // Through uint32_t a negative coordinate gains 2^32, a whole number of texture repeats: -32768
    // becomes 4294934528, whose low 16 bits are 32768.
    c[k].floats[1] = static_cast<float>(static_cast<uint32_t>(p.uv[2 * k])) * q;
    c[k].floats[2] = static_cast<float>(static_cast<uint32_t>(p.uv[2 * k + 1])) * q;
  }
}

void RasterTextured(const RasterTarget& t, const ScreenVertex* const v[3], const Polygon& p, const Plane& texture) {
  Corner<0, 3> c[3];
  TexturedCorners<0>(v, p, c);
  ForDepth<TexturedShader, false>(t.bytes_per_pixel, [&](auto& shader) {
    shader.fetch.texture = &texture;
    // The amount each texel channel loses: light 155 and colour 50 give 50, while a sum of 255 or
    // more gives 0 and leaves the texel unchanged.
    for (int k = 0; k < 3; ++k) shader.darkness[k] = Clamp(255 - p.light[k] - ColourByte(p.colour, k));
    shader.darkness[3] = 0;
    Run(t, c, shader);
  });
}

void RasterTexturedLit(const RasterTarget& t, const ScreenVertex* const v[3], const Polygon& p,
                       const Plane& texture) {
  Corner<3, 3> c[3];
  TexturedCorners<3>(v, p, c);
  for (int k = 0; k < 3; ++k) {
    for (int ch = 0; ch < 3; ++ch) c[k].ints[ch] = EightEight(255 - ColourByte(p.colour, ch) - v[k]->light[ch]);
  }
  // `darkness` stays unset because the kLit pixel code reads only the interpolated channels.
  ForDepth<TexturedShader, true>(t.bytes_per_pixel, [&](auto& shader) {
    shader.fetch.texture = &texture;
    Run(t, c, shader);
  });
}

}  // namespace qelm::p3d
