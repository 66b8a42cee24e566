// The unscaled copy blit behind gcopy and the rectangle fill behind gfill.
// gcopy sends the common pairs of blend mode and depths to fast routines
// written for exactly that case and every other case to ScaledBlit with two
// rectangles of equal size.
#pragma once

#include <cstdint>

#include "graphics/blend.h"
#include "graphics/plane.h"

namespace qelm {

// Raster operation of the plain copy (the only one the pixel code knows).
inline constexpr uint32_t kRasterSourceCopy = 0x00CC0020;
// The "no key" value of the constant-alpha and tint routines.
inline constexpr uint32_t kNoKey = 0xFFFFFFFFu;

// The front end of gcopy: destination n at (x, y), source n with its
// rectangle (null: the whole plane) and blend record (null: plain copy).
int CopyBlit(uint32_t dst_n, int32_t x, int32_t y, uint32_t src_n, const PlaneRect* src_rect,
             const BlendParam* blend);
// The same on planes given directly (the sprite drawer's 1:1 copies); mask is
// the source's attached plane or null.
int CopyPlaneBlit(Plane* dst, int32_t x, int32_t y, Plane* src, Plane* mask, const PlaneRect* src_rect,
                  const BlendParam* blend);
// Whether gcopy takes a fast routine for the mode (0..35) and byte widths.
bool CopyBlitIsFast(int mode, bool has_mask, int src_bytes, int dst_bytes);

int FillPlaneRect(uint32_t n, const PlaneRect* rect, uint32_t color);
int FillRectPixels(Plane* plane, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t value);
void StorePixel(uint8_t* pixel, const void* value, int bytes);

// The rectangle that the fast routines draw: the destination rectangle
// clipped to the destination's clip, the matching source rectangle clipped to
// (0, 0, src_limit_w, src_limit_h), the destination start moved by what the
// source clip cut.
struct CopyBlock {
  int32_t dx, dy, sx, sy, width, height;
};
bool ClipCopyBlock(const Plane* dst, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t width,
                   int32_t height, int32_t src_limit_w, int32_t src_limit_h, CopyBlock& out);

// Plain copy and colour keys (keys in the source's or destination's format).
int PlainCopyBlit(Plane* dst, int32_t x, int32_t y, int32_t width, int32_t height, Plane* src,
                  int32_t sx, int32_t sy, uint32_t rop);
int SrcKeyBlit(Plane* dst, int32_t x, int32_t y, int32_t width, int32_t height, Plane* src,
               int32_t sx, int32_t sy, uint32_t key);
int DstKeyBlit(Plane* dst, int32_t x, int32_t y, int32_t width, int32_t height, Plane* src,
               int32_t sx, int32_t sy, uint32_t key);
// The copy and fill of the depths the pixel code does not draw (1 and 4
// bits), through colours and the planes' colour tables.
int GdiPlaneBlt(Plane* dst, int32_t x, int32_t y, int32_t width, int32_t height, Plane* src,
                int32_t sx, int32_t sy, uint32_t rop);
int GdiPlaneFill(Plane* plane, const PlaneRect& rect, uint32_t rgb);

// Constant alpha, tint and arithmetic.
int ConstAlphaBlit(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t width,
                   int32_t height, uint32_t alpha, uint32_t key);
int TintBlit(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t width,
             int32_t height, uint32_t alpha, uint32_t color, uint32_t key);
int ArithBlit(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t width,
              int32_t height, int op, uint32_t alpha);

// Per-pixel alpha (kind 1 source, 2 destination, 3 both), mask alpha,
// alpha window and threshold.
int PixelAlphaBlit(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t width,
                   int32_t height, int kind, uint32_t alpha);
int MaskAlphaBlit(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t width,
                  int32_t height, Plane* mask, uint32_t alpha);
int AlphaWindowBlit(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t width,
                    int32_t height, uint32_t alpha, uint32_t amount);
int MaskAlphaWindowBlit(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy,
                        int32_t width, int32_t height, Plane* mask, uint32_t alpha, uint32_t amount);
int ThresholdBlit(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy, int32_t width,
                  int32_t height, uint32_t alpha, uint32_t amount);
int MaskThresholdBlit(Plane* dst, int32_t x, int32_t y, Plane* src, int32_t sx, int32_t sy,
                      int32_t width, int32_t height, Plane* mask, uint32_t alpha, uint32_t amount);

}  // namespace qelm
