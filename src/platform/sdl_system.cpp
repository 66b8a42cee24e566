/*
 * Answers questions about the desktop and shows script-defined message boxes through SDL,
 * borrowing the main window by the id that sdl_window.cpp hands out. Nothing is kept between
 * calls. GetDesktopMode only looks at a video subsystem that is already running and does not start
 * one.
 */
#include "platform/sdl_system.h"

#include <SDL.h>

#include <cstdio>

#include "platform/message_box.h"
#include "platform/sdl_window.h"

namespace qelm {

namespace {
// Without a main window the id is 0, SDL finds no window and display 0 is used; a failed lookup
// (negative index) also falls back to 0.
int DisplayOfMainWindow() {
  SDL_Window* main = SDL_GetWindowFromID(MainWindowSdlId());
  const int index = main ? SDL_GetWindowDisplayIndex(main) : 0;
  return index < 0 ? 0 : index;
}

// Bits per pixel as the desktop's device reports them: 32 for every 4-byte
// format, 16 for both 15 and 16-bit formats, the index width for palettes.
int DeviceBitsPerPixel(Uint32 format) {
  if (SDL_ISPIXELFORMAT_INDEXED(format)) return static_cast<int>(SDL_BITSPERPIXEL(format));
  return static_cast<int>(SDL_BYTESPERPIXEL(format)) * 8;
}

// SDL has no question icon, so kQuestion shares the information one; kNone gives no icon flag.
Uint32 IconFlags(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::kError: return SDL_MESSAGEBOX_ERROR;
    case BoxIcon::kWarning: return SDL_MESSAGEBOX_WARNING;
    case BoxIcon::kQuestion:
    case BoxIcon::kInformation: return SDL_MESSAGEBOX_INFORMATION;
    case BoxIcon::kNone: break;
  }
  return 0;
}
}  // namespace

bool GetDesktopMode(int& width, int& height, int& bits_per_pixel) {
  width = height = bits_per_pixel = 0;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(DisplayOfMainWindow(), &mode) != 0) return false;
  width = mode.w;
  height = mode.h;
  bits_per_pixel = DeviceBitsPerPixel(mode.format);
  return true;
}

int ShowButtonBox(const std::string& caption, const std::string& text, BoxIcon icon,
                  const std::vector<BoxButton>& buttons, size_t default_button, int escape_id) {
  if (buttons.empty()) return -1;
  if (default_button >= buttons.size()) default_button = 0;
  if (!HaveDisplay()) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return buttons[default_button].id;
  }
  std::vector<SDL_MessageBoxButtonData> data;
  for (size_t i = 0; i < buttons.size(); ++i) {
    Uint32 flags = 0;
    if (i == default_button) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    // An `escape_id` that matches no button leaves Escape unbound here.
    if (buttons[i].id == escape_id) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    // The labels are borrowed from `buttons`, which outlives the modal call below.
    data.push_back({flags, buttons[i].id, buttons[i].label.c_str()});
  }
  SDL_MessageBoxData box{IconFlags(icon), SDL_GetWindowFromID(MainWindowSdlId()), caption.c_str(), text.c_str(),
                         static_cast<int>(data.size()), data.data(), nullptr};
  int pressed = -1;
  if (SDL_ShowMessageBox(&box, &pressed) != 0) return -1;
  // A negative result means the box was closed without a button, which counts as Escape.
  return pressed < 0 ? escape_id : pressed;
}

}  // namespace qelm
