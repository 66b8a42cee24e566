// The face of the runtime's own user interface (the drawn menu bar and the
// debug output window): the first installed of a few faces, Japanese first,
// rendered with SDL_ttf. SDL_ttf is opened when the first such font is.
// Texts are UTF-8.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

namespace qelm {

inline constexpr const char* kSdlTtfLibrary = "libSDL2_ttf-2.0.so.0";

class UiFont {
 public:
  // The face at `points`; null when SDL_ttf or no face can be opened.
  static std::unique_ptr<UiFont> Open(int points);
  ~UiFont();
  UiFont(const UiFont&) = delete;
  UiFont& operator=(const UiFont&) = delete;

  // Height of a line in pixels.
  int Height() const;
  // Width of the text in pixels; false when it cannot be measured.
  bool Width(const std::string& utf8, int& width) const;
  // The text drawn anti-aliased in `colour` on a transparent surface, which
  // the caller frees; null when it cannot be drawn.
  SDL_Surface* Render(const std::string& utf8, SDL_Color colour) const;

  struct Parts;  // the library's font

 private:
  explicit UiFont(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

// SDL_ttf is looked for again under `name` when the next font is opened
// (tests name one that does not exist); fonts opened before keep working.
void UiFontUseLibrary(const char* name);

}  // namespace qelm
