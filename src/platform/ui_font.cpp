/*
 * Opens a font through a table of SDL_ttf functions bound on first use, then measures and draws
 * UTF-8 text with it. Open pairs the table with the font, and every later call on that font goes
 * through the pair.
 */
#include "platform/ui_font.h"

#include <SDL_ttf.h>

#include "platform/shared_library.h"

namespace qelm {

namespace {

constexpr const char* kFaces[] = {
    "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf",
    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

// SDL_ttf's functions, looked up when the first font is opened.
#define QELM_TTF_FUNCTIONS(X) \
  X(TTF_Init)                 \
  X(TTF_OpenFont)             \
  X(TTF_CloseFont)            \
  X(TTF_FontHeight)           \
  X(TTF_SizeUTF8)             \
  X(TTF_RenderUTF8_Blended)

QELM_LIBRARY_TABLE(TtfLibrary, QELM_TTF_FUNCTIONS);

// Initialised once for the life of the process.
bool StartTtf(const TtfLibrary& table) { return table.TTF_Init() == 0; }
LazyLibrary<TtfLibrary> g_library(kSdlTtfLibrary, StartTtf);

}  // namespace

struct UiFont::Parts {
  // Points into g_library, whose table is overwritten only by a successful bind, so a failed later
  // search leaves it usable.
  const TtfLibrary* lib = nullptr;
  TTF_Font* font = nullptr;
};

std::unique_ptr<UiFont> UiFont::Open(int points) {
  const TtfLibrary* lib = g_library.Get();
  // The failure is kept, so later calls return null too until UiFontUseLibrary resets the search.
  if (!lib) return nullptr;
  for (const char* path : kFaces)
    if (TTF_Font* font = lib->TTF_OpenFont(path, points))
      return std::unique_ptr<UiFont>(new UiFont(std::make_unique<Parts>(Parts{lib, font})));
  return nullptr;
}

UiFont::UiFont(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

// The body runs before parts_ is destroyed, so the table and font are still reachable; Open never
// builds a UiFont with a null font.
UiFont::~UiFont() { parts_->lib->TTF_CloseFont(parts_->font); }

int UiFont::Height() const { return parts_->lib->TTF_FontHeight(parts_->font); }

bool UiFont::Width(const std::string& utf8, int& width) const {
  int height = 0;
  return parts_->lib->TTF_SizeUTF8(parts_->font, utf8.c_str(), &width, &height) == 0;
}

SDL_Surface* UiFont::Render(const std::string& utf8, SDL_Color colour) const {
  return parts_->lib->TTF_RenderUTF8_Blended(parts_->font, utf8.c_str(), colour);
}

void UiFontUseLibrary(const char* name) { g_library.UseName(name); }

}  // namespace qelm
