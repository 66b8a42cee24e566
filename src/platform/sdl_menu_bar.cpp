/*
 * Measures and draws menu text with one shared font, which is opened on first use under a lock
 * that covers each public call. A failed open is remembered and not tried again; sizes are then
 * estimated and drawing does nothing.
 */
#include "platform/sdl_menu_bar.h"

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/ui_font.h"

namespace qelm {

namespace {
constexpr int kPointSize = 12;

std::mutex g_lock;
std::unique_ptr<UiFont> g_font;
bool g_tried = false;

// Opened when the menu bar first measures or draws text.
const UiFont* Font() {
  if (!g_tried) {
    g_tried = true;
    g_font = UiFont::Open(kPointSize);
  }
  return g_font.get();
}
}  // namespace

int MenuTextHeight() {
  std::lock_guard<std::mutex> guard(g_lock);
  const UiFont* f = Font();
  // The height is at least 12 with a font, and 14 without one.
  return f ? std::max(f->Height(), 12) : 14;
}

int MenuTextWidth(const std::string& utf8) {
  std::lock_guard<std::mutex> guard(g_lock);
  int w = 0;
  if (const UiFont* f = Font(); f && !utf8.empty() && f->Width(utf8, w)) return w;
  // The estimate counts 7 pixels per byte, not per character: "File" gives 28, and a three-byte
  // kana gives 21.
  return static_cast<int>(utf8.size()) * 7;
}

void DrawMenuText(uint32_t* frame, int width, int height, size_t pitch, int x, int y, const std::string& utf8,
                  uint32_t rgb) {
  std::lock_guard<std::mutex> guard(g_lock);
  const UiFont* f = Font();
  if (!f || utf8.empty() || !frame) return;
  const SDL_Color colour{static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb), 255};
  SDL_Surface* glyphs = f->Render(utf8, colour);
  if (!glyphs) return;
  // The surface wraps the caller's pixels without copying, so the blit clips and writes straight
  // into `frame`, and freeing the surface leaves them alone.
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormatFrom(frame, width, height, 32, static_cast<int>(pitch),
                                                           SDL_PIXELFORMAT_RGB888);
  if (target) {
    SDL_Rect at{x, y, glyphs->w, glyphs->h};
    SDL_BlitSurface(glyphs, nullptr, target, &at);
    SDL_FreeSurface(target);
  }
  SDL_FreeSurface(glyphs);
}

}  // namespace qelm
