// Colour values, the screen and script palettes, nearest-colour matching,
// the inverse colour map and packed HSV.
#pragma once

#include <cstdint>

namespace qelm {

// 0x00RRGGBB, or bit 24 set with a ScreenPalette index in the low byte.
using ColorValue = uint32_t;
inline constexpr uint32_t kPaletteColorBit = 1u << 24;

// The 256 entries (0x00RRGGBB) that 8-bit pages are shown with and that
// palette-index colours resolve through.
extern uint32_t ScreenPalette[256];
// The 256 words that scripts edit; reaches the screen through pal_change.
extern uint32_t ScriptPalette[256];

// The process-wide color_mapping switch (setsystem / getsystem).
bool ColorMappingOn();
void SetColorMapping(int32_t value);
int32_t ColorMappingValue();

uint32_t ColorToRgb(ColorValue c);
uint32_t ColorToIndex(ColorValue c);
// The pixel a colour becomes on a plane of bpp bits (8, 16, 24 or 32).
uint32_t PixelValueOf(ColorValue c, int32_t bpp);
inline uint32_t RgbToRgb555(uint32_t rgb) {
  return ((rgb >> 19) & 31) << 10 | ((rgb >> 11) & 31) << 5 | ((rgb >> 3) & 31);
}

// The entry of `palette` (256 words 0x00RRGGBB) nearest to (r, g, b).
uint32_t NearestPaletteIndex(const uint32_t* palette, uint32_t r, uint32_t g, uint32_t b);
void BuildColorDistanceTables();
// Entry k & 127 of each table holds weight x k x k for k = -63..63.
const int32_t* ColorDistanceTable(int channel);  // 0 red, 1 green, 2 blue
// Floods map (32768 bytes) from palette (256 words); 1, or 0 for a null one.
int BuildInverseColorMap(uint8_t* map, const uint32_t* palette);

uint32_t RgbToHsv(uint32_t rgb);
uint32_t HsvToRgb(uint32_t hsv);

// The 3-3-2 colour cube of index i as 0x00RRGGBB.
uint32_t ColorCubeEntry(uint32_t i);
// Run set-up: the screen palette gets the cube, the script palette a copy.
void ResetPalettes();
// Copies the script palette to the screen; repaints an 8-bit view page. 1.
int ApplyScriptPalette();
int LoadScriptPalette(uint32_t plane, uint32_t first_script, uint32_t first_table, int32_t count);
// A copy of the screen palette for the presenter (window thread, no builtin lock).
void CopyScreenPalette(uint32_t out[256]);

}  // namespace qelm
