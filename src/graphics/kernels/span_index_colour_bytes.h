// Whole runs onto destinations whose pixels are not colour bytes (RGB555
// words, RGB555A8, P8A8, palette indices), for rows that read the
// destination only as a colour (and an alpha byte) and write it only
// through that colour: the destination pixels are widened a chunk at a
// time to colour bytes as the per-pixel rows read them, drawn by a
// colour-byte span, and put back as the rows store a colour (RGB555 by
// truncation with bit 15 clear, an index through the InverseColorMap).
// Pixels that a row leaves as they are keep their bytes: widening and
// putting back would lose bit 15 or move an index to its colour's entry.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/color.h"
#include "graphics/kernels/pixel_access.h"
#include "graphics/kernels/span_simd.h"
#include "graphics/lookup_tables.h"

namespace qelm::kernels {

// Pixels a chunked run widens at once.
constexpr int32_t kColourBytesChunk = 64;
// Bytes past a chunk's last pixel that the spans may read (and write back
// as they were).
constexpr int32_t kColourBytesSlack = 64;

// The destination forms: the pixel's bytes, its colour as the rows read
// it and, where there is one, its alpha byte.
enum class DstForm : uint8_t { kRgb555, kRgb555A8, kP8A8, kIndex };

template <DstForm F>
inline constexpr int kDstFormBytes = F == DstForm::kIndex ? 1 : F == DstForm::kRgb555A8 ? 3 : 2;

// The colour bytes of a destination pixel, its alpha byte (if any) as the
// fourth byte.
template <DstForm F>
inline uint32_t WidenedPixel(const uint8_t* p, const uint32_t* palette) {
  if constexpr (F == DstForm::kRgb555) return Rgb555ToRgbTable[Load16(p) & 0x7FFF];
  else if constexpr (F == DstForm::kRgb555A8) return Rgb555ToRgbTable[Load16(p) & 0x7FFF] | uint32_t{p[2]} << 24;
  else if constexpr (F == DstForm::kP8A8) return (palette[p[0]] & 0xFFFFFF) | uint32_t{p[1]} << 24;
  else return palette[p[0]] & 0xFFFFFF;
}

// Stores colour rgb into the pixel's colour part, its alpha byte kept.
template <DstForm F>
inline void StoreWidened(uint8_t* p, uint32_t rgb) {
  if constexpr (F == DstForm::kRgb555 || F == DstForm::kRgb555A8) Store16(p, RgbToRgb555(rgb & 0xFFFFFF));
  else p[0] = InverseColorMap[Rgb555KeyOf(rgb & 0xFFFFFF)];
}

// The colours of k indices laid out as pixels of B bytes (3: BGR24, 4:
// BGRX32 with the table's fourth byte) at out, which has room for one
// more pixel's four bytes.
template <int B>
inline void LayOutColours(uint8_t* out, const uint8_t* s, int32_t k, const uint32_t* palette) {
  for (int32_t i = 0; i < k; ++i) std::memcpy(out + B * i, &palette[s[i]], 4);
}

// The keep test of rows that write every pixel.
struct KeepsNone {
  bool operator()(int32_t) const { return false; }
};

// k destination pixels of form F widened to B-byte colour pixels.
template <DstForm F, int B>
inline void WidenPixels(uint8_t* colours, const uint8_t* d, int32_t k, const uint32_t* palette) {
  constexpr int D = kDstFormBytes<F>;
  int32_t i = 0;
#if defined(__SSE2__)
  if constexpr (F == DstForm::kRgb555 && B == 4) {
    for (; i + 8 <= k; i += 8) {
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2 * i));
      const __m128i bg = _mm_or_si128(Channel555(w, 0), _mm_slli_epi16(Channel555(w, 5), 8));
      const __m128i r = Channel555(w, 10);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(colours + 4 * i), _mm_unpacklo_epi16(bg, r));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(colours + 4 * i + 16), _mm_unpackhi_epi16(bg, r));
    }
  }
#endif
  for (; i < k; ++i) {
    const uint32_t v = WidenedPixel<F>(d + D * i, palette);
    std::memcpy(colours + B * i, &v, 4);
  }
}

// The RGB555 key (the top five bits of each channel) of k BGRX32 colours.
inline void Rgb555KeysOf(uint16_t* keys, const uint8_t* colours, int32_t k) {
  int32_t i = 0;
#if defined(__SSE2__)
  auto key = [](__m128i p) {
    const __m128i r = _mm_and_si128(_mm_srli_epi32(p, 9), _mm_set1_epi32(0x7C00));
    const __m128i g = _mm_and_si128(_mm_srli_epi32(p, 6), _mm_set1_epi32(0x3E0));
    const __m128i b = _mm_and_si128(_mm_srli_epi32(p, 3), _mm_set1_epi32(0x1F));
    return _mm_or_si128(_mm_or_si128(r, g), b);
  };
  for (; i + 8 <= k; i += 8) {
    const __m128i lo = key(_mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + 4 * i)));
    const __m128i hi = key(_mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + 4 * i + 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + i), _mm_packs_epi32(lo, hi));
  }
#endif
  for (; i < k; ++i) keys[i] = static_cast<uint16_t>(RgbToRgb555(Load32(colours + 4 * i) & 0xFFFFFF));
}

// k B-byte colour pixels put back into destination pixels of form F,
// except where keeps(pixel) (counted from 0).
template <DstForm F, int B, class Keeps>
inline void PutBackPixels(uint8_t* d, const uint8_t* colours, int32_t k, Keeps keeps) {
  constexpr int D = kDstFormBytes<F>;
  if constexpr (B == 4) {
    uint16_t keys[kColourBytesChunk];
    Rgb555KeysOf(keys, colours, k);
    if constexpr (F == DstForm::kRgb555 && std::is_same_v<Keeps, KeepsNone>) {
      std::memcpy(d, keys, size_t(2 * k));
    } else {
      // The kept pixels of a mask or an alpha channel rarely follow a
      // pattern: they are selected, not branched on.
      alignas(16) uint8_t keep[kColourBytesChunk + 8];
      for (int32_t i = 0; i < k; ++i) keep[i] = keeps(i) ? 0xFF : 0;
      int32_t i = 0;
#if defined(__SSE2__)
      if constexpr (F == DstForm::kRgb555) {
        for (; i + 8 <= k; i += 8) {
          const __m128i kept = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(keep + i)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(keep + i)));
          __m128i* p = reinterpret_cast<__m128i*>(d + 2 * i);
          const __m128i put = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + i));
          _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(kept, _mm_loadu_si128(p)), _mm_andnot_si128(kept, put)));
        }
      }
#endif
      for (; i < k; ++i) {
        uint8_t* p = d + D * i;
        if constexpr (F == DstForm::kRgb555 || F == DstForm::kRgb555A8) Store16(p, keep[i] ? Load16(p) : keys[i]);
        else p[0] = keep[i] ? p[0] : InverseColorMap[keys[i]];
      }
    }
  } else {
    for (int32_t i = 0; i < k; ++i)
      if (!keeps(i)) StoreWidened<F>(d + D * i, Load24(colours + 3 * i));
  }
}

// n destination pixels of form F widened a chunk at a time to B-byte
// colour pixels, drawn by draw(first pixel, colours, pixels), and put back
// except where keeps(pixel) (asked after the chunk is drawn, before it is
// put back).
template <DstForm F, int B, class Draw, class Keeps>
inline void ThroughColourBytes(uint8_t* d, int32_t n, const uint32_t* dst_palette, Draw draw, Keeps keeps) {
  constexpr int D = kDstFormBytes<F>;
  alignas(64) uint8_t colours[kColourBytesChunk * B + kColourBytesSlack];
  for (int32_t j = 0; j < n; j += kColourBytesChunk) {
    const int32_t k = std::min(kColourBytesChunk, n - j);
    uint8_t* dj = d + D * j;
    WidenPixels<F, B>(colours, dj, k, dst_palette);
    draw(j, colours, k);
    if constexpr (std::is_same_v<Keeps, KeepsNone>) PutBackPixels<F, B>(dj, colours, k, keeps);
    else PutBackPixels<F, B>(dj, colours, k, [&](int32_t i) { return keeps(j + i); });
  }
}

}  // namespace qelm::kernels
