/*
 * Turns the chosen page into what the window shows. RenderViewPage takes the view page, one copy
 * of the palette and the geometry, then fills a 32-bit client buffer either one-to-one, with
 * scrolling, or stretched. UpdateScreen goes the other way, turning a page rectangle into the
 * client rectangle handed to the present hook. The window itself is reached only through the
 * hooks, which the shape and drag functions need before they act. InitGraphics creates page 0, the
 * first view and active page.
 */
#include "graphics/pages.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/config.h"
#include "core/error_box.h"
#include "graphics/color.h"
#include "graphics/plane_table.h"

namespace qelm {

std::atomic<int32_t> ViewPage{0};
std::atomic<int32_t> ActivePage{0};
ScrollPoint ScrollOrigin;
// The initial -1 fails the range test in IsDragPixel, so no pixel drags until SetDragColor names a
// plane.
std::atomic<int32_t> DragPlane{-1};
std::atomic<uint32_t> DragColor{0};

namespace {

std::mutex geometry_lock;
ScreenGeometry geometry;
WindowHooks hooks;

// Rectangles that do not meet give right below left, so callers test the result with Empty: spans
// 0..10 and 20..30 give left 20, right 10.
PlaneRect Intersect(const PlaneRect& a, const PlaneRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}
bool Empty(const PlaneRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// One page pixel as 0x00RRGGBB for showing.
uint32_t ShownPixel(const Plane& p, const uint32_t* screen_palette, int32_t x, int32_t y) {
  const uint8_t* s = RawPixelAddress(&p, x, y);
  switch (p.bpp) {
    case 8: return screen_palette[*s] & 0xFFFFFF;
    case 16:
    case 1:
    case 4: return GetPlanePixel(&p, x, y);
    default: return uint32_t{s[2]} << 16 | uint32_t{s[1]} << 8 | s[0];
  }
}

// The pitch counts bytes and may exceed the row's pixels, hence the step through a byte pointer.
uint32_t* OutRow(uint32_t* out, size_t pitch_bytes, int32_t y) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + pitch_bytes * size_t(y));
}

void FillBlack(uint32_t* out, int32_t w, int32_t h, size_t pitch_bytes) {
  for (int32_t y = 0; y < h; ++y) std::fill_n(OutRow(out, pitch_bytes, y), w, 0u);
}

void RenderOneToOne(const Plane& page, const uint32_t* pal, const ScreenGeometry& g,
                    uint32_t* out, int32_t cw, int32_t ch, size_t pitch_bytes) {
  int32_t ox = ScrollOrigin.x.load(), oy = ScrollOrigin.y.load();
  int32_t lw = LogicalWidth(), lh = LogicalHeight();
  for (int32_t cy = 0; cy < ch; ++cy) {
    uint32_t* row = OutRow(out, pitch_bytes, cy);
    int64_t py = int64_t{cy} + oy + g.offset_y;
    // Scrolling leaves a blank strip even where the page has pixels to show. With a logical width
    // of 640, an x origin of 10 blanks columns 630..639 and -10 blanks columns 0..9; rows work
    // alike. Negating in 64 bits keeps INT32_MIN from overflowing.
    bool row_black = (oy > 0 && cy >= lh - oy && cy < lh) || (oy < 0 && cy < -int64_t{oy});
    for (int32_t cx = 0; cx < cw; ++cx) {
      int64_t px = int64_t{cx} + ox + g.offset_x;
      bool black = row_black || (ox > 0 && cx >= lw - ox && cx < lw) ||
                   (ox < 0 && cx < -int64_t{ox}) || px < 0 || py < 0 || px >= page.width ||
                   py >= page.height;
      // The bounds tests in black come first, so the casts lose nothing and ShownPixel gets only
      // coordinates inside the page.
      row[cx] = black ? 0 : ShownPixel(page, pal, static_cast<int32_t>(px), static_cast<int32_t>(py));
    }
  }
}

// The logical screen (0, 0, Width, Height) of the page, black outside it.
std::vector<uint32_t> LogicalScreen(const Plane& page, const uint32_t* pal) {
  int32_t lw = LogicalWidth(), lh = LogicalHeight();
  std::vector<uint32_t> screen(size_t(lw) * size_t(lh), 0);
  for (int32_t y = 0; y < std::min(lh, page.height); ++y)
    for (int32_t x = 0; x < std::min(lw, page.width); ++x)
      screen[size_t(y) * size_t(lw) + size_t(x)] = ShownPixel(page, pal, x, y);
  return screen;
}

uint32_t Lerp(uint32_t a, uint32_t b, uint32_t f) {  // f in 0..256
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    uint32_t ca = (a >> shift) & 255, cb = (b >> shift) & 255;
    // The weights add up to 256 and 128 rounds to nearest. A channel peaks at (255 * 256 + 128) >>
    // 8 = 255, so it cannot carry into the next one, and f = 0 gives a back exactly.
    out |= ((ca * (256 - f) + cb * f + 128) >> 8) << shift;
  }
  return out;
}

// Bilinear stretch of the logical screen over the client, sampling at pixel
// centres.
void RenderStretched(const Plane& page, const uint32_t* pal, uint32_t* out, int32_t cw,
                     int32_t ch, size_t pitch_bytes) {
  int32_t lw = LogicalWidth(), lh = LogicalHeight();
  if (lw <= 0 || lh <= 0) return FillBlack(out, cw, ch, pitch_bytes);
  std::vector<uint32_t> screen = LogicalScreen(page, pal);
  // Samples beyond an edge repeat the edge pixel, which the half-pixel shift below relies on.
  auto at = [&](int64_t x, int64_t y) {
    x = std::clamp<int64_t>(x, 0, lw - 1);
    y = std::clamp<int64_t>(y, 0, lh - 1);
    return screen[size_t(y) * size_t(lw) + size_t(x)];
  };
  for (int32_t cy = 0; cy < ch; ++cy) {
    uint32_t* row = OutRow(out, pitch_bytes, cy);
    // Source position in 1/256 pixel: (cy + 0.5) * lh / ch - 0.5. Doubling a 240-row screen to 480
    // gives -64 for row 0, so y0 is -1 and fy 192; both rows clamp to row 0.
    int64_t sy = ((2 * int64_t{cy} + 1) * lh * 256) / (2 * int64_t{ch}) - 128;
    int64_t y0 = sy >> 8;
    uint32_t fy = static_cast<uint32_t>(sy & 255);
    for (int32_t cx = 0; cx < cw; ++cx) {
      int64_t sx = ((2 * int64_t{cx} + 1) * lw * 256) / (2 * int64_t{cw}) - 128;
      int64_t x0 = sx >> 8;
      uint32_t fx = static_cast<uint32_t>(sx & 255);
      uint32_t top = Lerp(at(x0, y0), at(x0 + 1, y0), fx);
      uint32_t bottom = Lerp(at(x0, y0 + 1), at(x0 + 1, y0 + 1), fx);
      row[cx] = Lerp(top, bottom, fy);
    }
  }
}

// The key is a palette index: 8-bit pages compare it directly, deeper ones compare the colour it
// has in the palette now.
uint32_t ShapeKey(const Plane& p, uint32_t key) {
  uint32_t rgb = ScreenPalette[key & 255] & 0xFFFFFF;
  switch (p.bpp) {
    case 8: return key;
    case 16: return RgbToRgb555(rgb);
    default: return rgb;
  }
}

}  // namespace

void SetScreenGeometry(const ScreenGeometry& g) {
  std::lock_guard<std::mutex> guard(geometry_lock);
  geometry = g;
}

ScreenGeometry GetScreenGeometry() {
  std::lock_guard<std::mutex> guard(geometry_lock);
  ScreenGeometry g = geometry;
  // Until a client size is set, the logical size stands in, so UpdateScreen does no scaling.
  if (g.client_width <= 0 || g.client_height <= 0) {
    g.client_width = LogicalWidth();
    g.client_height = LogicalHeight();
  }
  return g;
}

int32_t LogicalWidth() { return Config().width; }
int32_t LogicalHeight() { return Config().height; }

void SetGraphicsWindowHooks(const WindowHooks& h) { hooks = h; }
bool HaveMainWindow() { return hooks.present != nullptr; }
void RequestRepaint() {
  if (hooks.repaint) hooks.repaint();
}

void RenderViewPage(uint32_t* out, int32_t cw, int32_t ch, size_t pitch_bytes) {
  PlaneRef page = SnapshotPlane(static_cast<uint32_t>(ViewPage.load()));
  if (!page || cw <= 0 || ch <= 0) return FillBlack(out, std::max(cw, 0), std::max(ch, 0), pitch_bytes);
  uint32_t pal[256];
  CopyScreenPalette(pal);
  ScreenGeometry g = GetScreenGeometry();
  // Full screen is never stretched, whatever the client size. The scroll origin and the offsets
  // count only on this path.
  if (g.full_screen || (cw == LogicalWidth() && ch == LogicalHeight())) {
    RenderOneToOne(*page, pal, g, out, cw, ch, pitch_bytes);
  } else {
    RenderStretched(*page, pal, out, cw, ch, pitch_bytes);
  }
}

int SetViewPage(uint32_t n) {
  if (n >= kPlaneCount) {
    ErrorBox(1, "SetViewPage : パラメータが範囲外です。");
    return 0;
  }
  if (!GetPlane(n)) return 0;
  ViewPage = static_cast<int32_t>(n);
  return 1;
}

int SetActivePage(uint32_t n) {
  if (n >= kPlaneCount) {
    ErrorBox(1, "SetActivePage : パラメータが範囲外です。");
    return 0;
  }
  if (!GetPlane(n)) return 0;
  ActivePage = static_cast<int32_t>(n);
  return 1;
}

int SetOrigin(int32_t x, int32_t y) {
  ScrollOrigin.x = x;
  ScrollOrigin.y = y;
  return 1;
}

int UpdateScreen(const PlaneRect* rect) {
  ScreenGeometry g = GetScreenGeometry();
  int32_t lw = LogicalWidth(), lh = LogicalHeight();
  PlaneRect r{};
  if (rect) {
    auto shift = [](int32_t v, int32_t by) {
      return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} - by, INT32_MIN, INT32_MAX));
    };
    // Undoes the offset that RenderOneToOne adds, in 64 bits and clamped, so extreme rectangles do
    // not wrap.
    r = {shift(rect->left, g.offset_x), shift(rect->top, g.offset_y),
         shift(rect->right, g.offset_x), shift(rect->bottom, g.offset_y)};
    r = Intersect(r, {0, 0, lw, lh});
    if (Empty(r)) return 0;
    if (g.client_width != lw || g.client_height != lh) {
      auto scale = [](int32_t v, int32_t client, int32_t logical) {
        return static_cast<int32_t>(int64_t{client} * v / logical);
      };
      // Rounds outward to cover partly touched pixels: at 640 to 800, columns 1..2 become 1..3. A
      // right edge of 640 gives 801, which the next Intersect trims. The earlier Empty test also
      // rules out a zero divisor.
      r = {scale(r.left, g.client_width, lw), scale(r.top, g.client_height, lh),
           scale(r.right, g.client_width, lw) + 1, scale(r.bottom, g.client_height, lh) + 1};
      r = Intersect(r, {0, 0, g.client_width, g.client_height});
      if (Empty(r)) return 0;
    }
  }
  // The rectangle is a local, so the hook may use the pointer only during the call; null stands
  // for the whole window.
  if (hooks.present) hooks.present(rect ? &r : nullptr);
  return 1;
}

int PixelEquals(const uint8_t* p, uint32_t value, int32_t bytes) {
  switch (bytes) {
    case 1: return p[0] == (value & 255);
    case 2: return (uint32_t{p[0]} | uint32_t{p[1]} << 8) == (value & 0xFFFF);
    case 3:
    case 4: return (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16) == (value & 0xFFFFFF);
    default: return 0;
  }
}

int SetWindowShape(uint32_t n, uint32_t key) {
  if (!HaveMainWindow()) return 0;
  Plane* p = GetPlane(n);
  if (!p) {
    if (hooks.set_shape) hooks.set_shape(nullptr, 0);
    return 1;
  }
  // A plane without area leaves the present shape as it is.
  if (p->width == 0 || p->height == 0) return 1;
  uint32_t k = ShapeKey(*p, key);
  int32_t bytes = p->bpp / 8;
  std::vector<ClientRect> rects;
  for (int32_t y = 0; y < p->height; ++y) {
    int32_t x = 0;
    // Each run of pixels unlike the key becomes a rectangle one row high. With K for the key, the
    // row K K A A K A gives columns 2..4 and 5..6, right edges excluded.
    while (x < p->width) {
      auto differs = [&](int32_t px) { return !PixelEquals(RawPixelAddress(p, px, y), k, bytes); };
      while (x < p->width && !differs(x)) ++x;
      int32_t x0 = x;
      while (x < p->width && differs(x)) ++x;
      if (x > x0) rects.push_back({x0, y, x, y + 1});
    }
  }
  if (hooks.set_shape) hooks.set_shape(rects.data(), rects.size());
  return 1;
}

int SetDragColor(int32_t n, uint32_t index) {
  if (!HaveMainWindow()) return 0;
  DragPlane = n;
  // The colour is fixed here, so later palette changes do not alter it; an index above 255 changes
  // the plane but keeps the previous colour.
  if (index <= 255) DragColor = ScreenPalette[index] & 0xFFFFFF;
  return 1;
}

int IsDragPixel(int32_t x, int32_t y) {
  int32_t n = DragPlane.load();
  // As unsigned, a negative number becomes huge, so one comparison rejects both ends; the
  // coordinates below use the same trick.
  if (static_cast<uint32_t>(n) >= kPlaneCount) return 0;
  PlaneRef p = SnapshotPlane(static_cast<uint32_t>(n));
  if (!p || static_cast<uint32_t>(x) >= static_cast<uint32_t>(p->width) ||
      static_cast<uint32_t>(y) >= static_cast<uint32_t>(p->height)) {
    return 0;
  }
  return GetPlanePixel(p.get(), x, y) == DragColor.load() ? 1 : 0;
}

int InitGraphics() {
  ExitGraphics();
  ResetPalettes();
  ViewPage = 0;
  ActivePage = 0;
  if (!CreatePlane(0, LogicalWidth(), LogicalHeight(), Config().depth)) return 0;
  Plane* page = GetPlane(0);
  uint32_t black = PixelValueOf(0, page->bpp);
  // One byte per pixel lets memset write the palette index for black.
  if (page->bpp == 8) std::memset(page->pixels, static_cast<int>(black), page->ImageBytes());
  SetOrigin(0, 0);
  return 1;
}

int ExitGraphics() {
  DestroyAllPlanes();
  return 1;
}

}  // namespace qelm
