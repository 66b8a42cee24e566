// The 32 font slots that text is drawn with: each holds the descriptor that
// scripts set and get, and the face made from it (lazily, at the first draw
// after the descriptor changed). Each script thread has a current slot.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/plane.h"
#include "platform/font_face.h"
#include "vm/script_memory.h"

namespace qelm {

inline constexpr int kFontSlotCount = 32;
inline constexpr uint32_t kFontFaceBytes = 32;

// The 44-byte font descriptor of script memory (little-endian).
struct FontDesc {
  char face[kFontFaceBytes];  // Shift-JIS, zero-terminated within the 32 bytes
  int32_t height;             // pixels
  int32_t escapement;         // tenths of a degree, counter-clockwise
  int32_t flags;              // FontFlag bits
};
static_assert(sizeof(FontDesc) == 44);
inline constexpr uint32_t kFontDescBytes = sizeof(FontDesc);

enum FontFlag : int32_t {
  kFontBold = 0x01,
  kFontItalic = 0x02,
  kFontUnderline = 0x04,
  kFontStrikeout = 0x08,
  kFontAntiAliased = 0x10,
};

// Copy the 44 bytes into or out of slot's current descriptor; 0 for a slot
// outside 0..31 or an address that cannot be read or written, else 1.
int SetFontDesc(int32_t slot, ScriptAddr desc);
int GetFontDesc(int32_t slot, ScriptAddr desc);
// The slot's current descriptor (tests and the text drawer); null for a bad slot.
const FontDesc* SlotFontDesc(int32_t slot);

// Makes the slot's face from its descriptor unless the face exists and was
// made from an equal descriptor. An anti-aliased descriptor's face is eight
// times its height. 1, or 0 for a bad slot or a face that cannot be made.
int RealizeFont(int32_t slot);
// The realised face of the slot (after RealizeFont succeeded).
FontFace* SlotFace(int32_t slot);

// The box {left, top, right, bottom} of a string drawn with the realised
// face of `slot`, relative to the drawing origin, turned by the slot's
// escapement; also the unturned extent (cx widened for italic faces).
struct TextExtent {
  int32_t cx = 0, cy = 0;
};
int MeasureText(int32_t slot, std::u32string_view text, PlaneRect& box, TextExtent& extent);

// Releases every slot's face and the text scratch plane; 1.
int FreeFonts();
// FreeFonts, then every slot gets face "ＭＳ ゴシック", height 16,
// escapement 0, flags 0; 1.
int InitFonts();

// The current font of a script thread (thread -1: callers on no script
// thread); font_use keeps the low byte.
void UseFont(int thread, uint32_t slot);
uint32_t CurrentFont(int thread);
// A thread begun by thd_begin starts with font 0.
void ResetThreadFont(int thread);

}  // namespace qelm
