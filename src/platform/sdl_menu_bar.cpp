#include "platform/sdl_menu_bar.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <mutex>

namespace qelm {

namespace {
constexpr int kPointSize = 12;
constexpr const char* kFaces[] = {
    "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf",
    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

std::mutex g_lock;
TTF_Font* g_font = nullptr;
bool g_tried = false;

TTF_Font* Font() {
  if (g_tried) return g_font;
  g_tried = true;
  if (TTF_WasInit() || TTF_Init() == 0)
    for (const char* path : kFaces)
      if ((g_font = TTF_OpenFont(path, kPointSize)) != nullptr) break;
  return g_font;
}
}  // namespace

int MenuTextHeight() {
  std::lock_guard<std::mutex> guard(g_lock);
  TTF_Font* f = Font();
  return f ? std::max(TTF_FontHeight(f), 12) : 14;
}

int MenuTextWidth(const std::string& utf8) {
  std::lock_guard<std::mutex> guard(g_lock);
  int w = 0, h = 0;
  if (TTF_Font* f = Font(); f && !utf8.empty() && TTF_SizeUTF8(f, utf8.c_str(), &w, &h) == 0) return w;
  return static_cast<int>(utf8.size()) * 7;
}

void DrawMenuText(uint32_t* frame, int width, int height, size_t pitch, int x, int y, const std::string& utf8,
                  uint32_t rgb) {
  std::lock_guard<std::mutex> guard(g_lock);
  TTF_Font* f = Font();
  if (!f || utf8.empty() || !frame) return;
  const SDL_Color colour{static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb), 255};
  SDL_Surface* glyphs = TTF_RenderUTF8_Blended(f, utf8.c_str(), colour);
  if (!glyphs) return;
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
