// Per-depth reading and writing of pixels as the kernels see them, and the
// conversions between the plain layouts (P8, RGB555, BGR24, BGRX32).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "graphics/color.h"
#include "graphics/lookup_tables.h"

namespace qelm::kernels {

inline uint32_t Load16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
inline uint32_t Load24(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16; }
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Store24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The colour (0x00RRGGBB) of a plain source pixel of B bytes.
template <int B>
inline uint32_t ReadRgb(const uint8_t* s, const uint32_t* palette) {
  if constexpr (B == 1) return palette[s[0]] & 0xFFFFFF;
  else if constexpr (B == 2) return Rgb555ToRgbTable[Load16(s) & 0x7FFF];
  else return Load24(s);
}

// Stores a colour into a plain destination pixel of B bytes (an 8-bit one
// through the InverseColorMap; a 32-bit one keeps its fourth byte).
template <int B>
inline void WriteRgb(uint8_t* d, uint32_t rgb) {
  if constexpr (B == 1) d[0] = InverseColorMap[Rgb555KeyOf(rgb)];
  else if constexpr (B == 2) Store16(d, RgbToRgb555(rgb));
  else Store24(d, rgb);
}

// The per-call translation of an 8-bit source's palette into destination
// form: indices for an 8-bit destination (identity unless color_mapping is
// on), RGB555 words for 16 bits, colours for 24 and 32 bits.
template <int D>
struct PaletteTranslation {
  uint32_t to_dst[256];
  explicit PaletteTranslation(const uint32_t* src_palette) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t rgb = src_palette ? src_palette[i] & 0xFFFFFF : 0;
      if constexpr (D == 1) to_dst[i] = ColorMappingOn() ? InverseColorMap[Rgb555KeyOf(rgb)] : i;
      else if constexpr (D == 2) to_dst[i] = RgbToRgb555(rgb);
      else to_dst[i] = rgb;
    }
  }
};
struct NoTranslation {
  explicit NoTranslation(const uint32_t*) {}
};
template <int S, int D>
using TranslationFor = std::conditional_t<S == 1, PaletteTranslation<D>, NoTranslation>;

// The row-0 conversion of a source pixel into the destination, as the key
// rows write it: a 16-bit source's bit 15 is cleared, a 32-bit
// destination's fourth byte is kept.
template <int S, int D, class T>
inline void WriteConverted(const T& t, uint8_t* d, const uint8_t* s) {
  if constexpr (S == 1) {
    uint32_t v = t.to_dst[s[0]];
    if constexpr (D == 1) d[0] = static_cast<uint8_t>(v);
    else if constexpr (D == 2) Store16(d, v);
    else Store24(d, v);
  } else if constexpr (S == 2) {
    uint32_t w = Load16(s) & 0x7FFF;
    if constexpr (D == 1) d[0] = InverseColorMap[w];
    else if constexpr (D == 2) Store16(d, w);
    else Store24(d, Rgb555ToRgbTable[w]);
  } else {
    WriteRgb<D>(d, Load24(s));
  }
}

// A colour key in the form of pixels of B bytes.
template <int B>
inline uint32_t KeyInFormat(ColorValue key) {
  if constexpr (B == 1) return ColorToIndex(key) & 255;
  else if constexpr (B == 2) return RgbToRgb555(ColorToRgb(key));
  else return ColorToRgb(key);
}

// Source pixels are compared without bit 15 or the fourth byte.
template <int B>
inline bool SourceEqualsKey(const uint8_t* s, uint32_t key) {
  if constexpr (B == 1) return s[0] == key;
  else if constexpr (B == 2) return (Load16(s) & 0x7FFF) == key;
  else return Load24(s) == key;
}
// A 16-bit destination is compared as its whole word.
template <int B>
inline bool DestinationEqualsKey(const uint8_t* d, uint32_t key) {
  if constexpr (B == 2) return Load16(d) == key;
  else return SourceEqualsKey<B>(d, key);
}

}  // namespace qelm::kernels
