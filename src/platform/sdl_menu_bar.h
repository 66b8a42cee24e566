// Text for the drawn menu bar: one face (Japanese first) measured and drawn
// with SDL_ttf into frames of 0x00RRGGBB pixels. Texts are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qelm {

// Height of one line of menu text in pixels.
int MenuTextHeight();
// Width of the text in pixels (an estimate when no face could be opened).
int MenuTextWidth(const std::string& utf8);
// Draws the text with its top-left corner at (x, y), clipped to the frame.
void DrawMenuText(uint32_t* frame, int width, int height, size_t pitch, int x, int y, const std::string& utf8,
                  uint32_t rgb);

}  // namespace qelm
