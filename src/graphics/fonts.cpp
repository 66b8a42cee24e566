/*
 * Keeps, for each slot, the descriptor that scripts edit and the face opened from it, and
 * remembers which slot each script thread uses. Setting a descriptor only copies bytes;
 * RealizeFont opens a face when the bytes differ from those the present face came from.
 * MeasureText works from the realised face and its own descriptor copy, so an edit has no effect
 * on measuring until RealizeFont runs again.
 */
#include "graphics/fonts.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "graphics/text_draw.h"
#include "platform/text_encoding.h"
#include "vm/thread.h"

namespace qelm {

namespace {

struct FontSlot {
  std::unique_ptr<FontFace> face;
  FontDesc desc{};
  FontDesc made_from{};  // the descriptor `face` was made from
};

FontSlot g_slots[kFontSlotCount];
// One current font per script thread, and one for callers on no thread.
uint8_t g_current_font[kThreadCount + 1] = {};

FontSlot* Slot(int32_t slot) { return slot >= 0 && slot < kFontSlotCount ? &g_slots[slot] : nullptr; }

// Any number outside the thread range, -1 included, shares the extra last entry, so the index
// stays within g_current_font.
size_t ThreadIndex(int thread) {
  return thread >= 0 && thread < kThreadCount ? static_cast<size_t>(thread) : kThreadCount;
}

// The face name up to its terminator, cut to 31 bytes when it has none.
std::string_view FaceName(const FontDesc& d) {
  return std::string_view(d.face, strnlen(d.face, kFontFaceBytes - 1));
}

FontSpec SpecOf(const FontDesc& d) {
  FontSpec spec;
  spec.family = SjisToUtf8(FaceName(d));
  // Widened to 64 bits because the factor of eight could overflow: 300,000,000 becomes
  // 2,400,000,000, past the int32 range.
  int64_t height = d.height;
  if (d.flags & kFontAntiAliased) height *= 8;
  if (std::abs(height) > kMaxFontPixelHeight) height = int64_t{kMaxFontPixelHeight} + 1;  // refused
  spec.height = static_cast<int32_t>(height);
  spec.bold = d.flags & kFontBold;
  spec.italic = d.flags & kFontItalic;
  return spec;
}

int32_t Trunc(double v) {
  // Casting an out-of-range double is undefined, so such values saturate; NaN fails both
  // comparisons and gives INT32_MIN.
  if (!(v > -2147483648.0 && v < 2147483648.0)) return v > 0 ? INT32_MAX : INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

int SetFontDesc(int32_t slot, ScriptAddr desc) {
  FontSlot* s = Slot(slot);
  if (!s || desc == 0) return 0;
  FontDesc d;
  // Read into a local first, so that a failed read leaves the slot's descriptor as it was.
  if (!Mem().ReadRaw(desc, &d, kFontDescBytes)) return 0;
  s->desc = d;
  return 1;
}

int GetFontDesc(int32_t slot, ScriptAddr desc) {
  FontSlot* s = Slot(slot);
  if (!s || desc == 0) return 0;
  return Mem().WriteRaw(desc, &s->desc, kFontDescBytes) ? 1 : 0;
}

const FontDesc* SlotFontDesc(int32_t slot) {
  FontSlot* s = Slot(slot);
  return s ? &s->desc : nullptr;
}

int RealizeFont(int32_t slot) {
  FontSlot* s = Slot(slot);
  if (!s) return 0;
  // All 44 bytes count, so a difference after the name's terminator also reopens the face.
  if (s->face && std::memcmp(&s->desc, &s->made_from, kFontDescBytes) == 0) return 1;
  // The old face goes first: if opening fails the slot has none, and the next call tries again.
  s->face.reset();
  s->face = FontFace::Open(SpecOf(s->desc));
  if (!s->face) return 0;
  s->made_from = s->desc;
  return 1;
}

FontFace* SlotFace(int32_t slot) {
  FontSlot* s = Slot(slot);
  return s ? s->face.get() : nullptr;
}

int MeasureText(int32_t slot, std::u32string_view text, PlaneRect& box, TextExtent& extent) {
  FontSlot* s = Slot(slot);
  if (!s || !s->face) return 0;
  int64_t cx = s->face->Advance(text);
  const int64_t cy = s->face->Metrics().cell_height;
  // Slant allowance for italics: a cell height of 16 adds 16 / 4 + 1 = 5.
  if (s->made_from.flags & kFontItalic) cx += cy / 4 + 1;
  extent.cx = static_cast<int32_t>(std::min<int64_t>(cx, INT32_MAX));
  extent.cy = static_cast<int32_t>(cy);
  const int32_t e = s->made_from.escapement;
  const double angle = e * 3.14159265358979323846 / 1800.0;
  const double sn = std::sin(angle), cs = std::cos(angle);
  const double x = extent.cx, y = extent.cy;
  if (e == 0) {
    box = {0, 0, extent.cx, extent.cy};
  } else if (e == 2700) {
    box = {-extent.cy, 0, 0, extent.cx};
  } else if (e > 0 && e < 900) {
    // Extent 100 by 16 at 450 (45 degrees) gives {0, -70, 11 + 70 = 81, 11}; each term is
    // truncated separately.
    box = {0, Trunc(-x * sn), Trunc(y * sn) + Trunc(x * cs), Trunc(y * cs)};
  } else if (e >= 900 && e < 1800) {
    box = {Trunc(x * cs), Trunc(y * cs) - Trunc(x * sn), Trunc(y * sn), 0};
  } else if (e >= 1800 && e <= 2699) {
    box = {Trunc(y * sn) + Trunc(x * cs), Trunc(y * cs), 0, Trunc(-x * sn)};
  } else {
    box = {Trunc(y * sn), 0, Trunc(x * cs), Trunc(y * cs) - Trunc(x * sn)};
  }
  return 1;
}

int FreeFonts() {
  // Descriptors stay, so RealizeFont can open the faces again.
  for (FontSlot& s : g_slots) s.face.reset();
  FreeTextScratch();
  return 1;
}

// "ＭＳ ゴシック" in Shift-JIS, written out so that the run's set-up needs no
// text converter.
constexpr char kDefaultFace[] = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";

int InitFonts() {
  FreeFonts();
  FontDesc d{};
  std::strncpy(d.face, kDefaultFace, kFontFaceBytes - 1);
  d.height = 16;
  for (FontSlot& s : g_slots) {
    s.desc = d;
    s.made_from = FontDesc{};
  }
  return 1;
}

void UseFont(int thread, uint32_t slot) { g_current_font[ThreadIndex(thread)] = static_cast<uint8_t>(slot); }
uint32_t CurrentFont(int thread) { return g_current_font[ThreadIndex(thread)]; }
void ResetThreadFont(int thread) { UseFont(thread, 0); }

}  // namespace qelm
