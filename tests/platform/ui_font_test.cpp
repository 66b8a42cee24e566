// The interface font of the menu bar and the debug window, with SDL_ttf
// opened on first use.
#include <gtest/gtest.h>

#include "platform/ui_font.h"

namespace qelm {
namespace {

TEST(UiFontTest, MeasuresAndDrawsTextAndIsMissingWithoutItsLibrary) {
  UiFontUseLibrary("libqelm-missing-library.so.0");
  EXPECT_EQ(UiFont::Open(12), nullptr);
  UiFontUseLibrary(kSdlTtfLibrary);
  const auto font = UiFont::Open(12);
  ASSERT_NE(font, nullptr);
  EXPECT_GE(font->Height(), 12);
  int narrow = 0, wide = 0;
  ASSERT_TRUE(font->Width("i", narrow));
  ASSERT_TRUE(font->Width("閉じる(X)", wide));
  EXPECT_GT(narrow, 0);
  EXPECT_GT(wide, narrow * 3);
  SDL_Surface* text = font->Render("閉じる(X)", SDL_Color{0, 0, 0, 255});
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->w, wide);
  SDL_FreeSurface(text);
}

}  // namespace
}  // namespace qelm
