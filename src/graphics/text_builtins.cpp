// The font and text builtins: font_list, font_use, font_set, font_get,
// gtext and gtextf.
#include <algorithm>
#include <string>

#include "graphics/fonts.h"
#include "graphics/graphics_families.h"
#include "graphics/plane_table.h"
#include "graphics/text_draw.h"
#include "library/slot_format.h"
#include "platform/font_face.h"
#include "platform/sjis.h"
#include "platform/text_encoding.h"
#include "vm/builtins.h"
#include "vm/thread.h"
#include "vm/vm.h"

namespace qelm {

namespace {

// GText and GTextF both pass this as the limit when they fetch their string from script memory.
constexpr uint32_t kMaxTextBytes = 65536;  // a gtext string or gtextf format, terminator included
constexpr size_t kMaxFormattedBytes = 1023;

// The caller's thread: the script thread running the builtin, or the
// thread its context names.
int CallerThread() {
  if (CurrentScriptThread() >= 0) return CurrentScriptThread();
  const VmContext* c = ContextAt(CurrentContext());
  return c ? c->thread : -1;
}

// A name cut to at most 31 bytes, never through a double-byte character.
std::string FontListName(const std::string& utf8) {
  const std::string sjis = Utf8ToSjis(utf8);
  size_t end = 0;
  while (end < sjis.size()) {
    const size_t step = SjisIsLead(static_cast<uint8_t>(sjis[end])) ? 2 : 1;
    // One byte is held back for the terminator. With 30 bytes taken, a double-byte character would
    // reach 32 and is left out whole, while a single-byte one still fits.
    if (end + step > kFontFaceBytes - 1) break;
    end += step;
  }
  // A lead byte at the very end of the name counts as two bytes and puts end one past the size,
  // hence the min.
  return sjis.substr(0, std::min(end, sjis.size()));
}

uint32_t FontList(const BuiltinArgs& a) {
  const int32_t max = a.I(1);
  uint32_t written = 0;
  for (const std::string& family : ListJapaneseFixedPitchFamilies()) {
    // Both sides are compared as signed 64-bit values, so a zero or negative max lists nothing
    // instead of becoming a huge limit.
    if (int64_t{written} >= max) break;
    char entry[kFontFaceBytes] = {};
    const std::string name = FontListName(family);
    std::copy(name.begin(), name.end(), entry);
    // Entries lie at a fixed stride, each padded with zeros. A failed write ends the list and is
    // not counted, so the result is the number of complete entries.
    if (!Mem().WriteRaw(a.U(0) + kFontFaceBytes * written, entry, kFontFaceBytes)) break;
    ++written;
  }
  return written;
}

uint32_t FontUse(const BuiltinArgs& a) {
  UseFont(CallerThread(), a.U(0));
  return 1;
}

uint32_t FontSet(const BuiltinArgs& a) { return static_cast<uint32_t>(SetFontDesc(a.I(0), a.U(1))); }
uint32_t FontGet(const BuiltinArgs& a) { return static_cast<uint32_t>(GetFontDesc(a.I(0), a.U(1))); }

// Shared tail of gtext and gtextf: arguments 0 to 3 are plane, x, y and colour. Argument 4 is the
// string or format, which the callers resolve first.
uint32_t DrawText(const BuiltinArgs& a, std::string_view text) {
  return static_cast<uint32_t>(DrawPlaneText(GetPlane(a.U(0)), a.I(1), a.I(2), text,
                                             static_cast<int32_t>(CurrentFont(CallerThread())), a.U(3)));
}

uint32_t GText(const BuiltinArgs& a) {
  uint32_t length = 0;
  const char* text = Mem().String(a.U(4), kMaxTextBytes, &length);
  return text ? DrawText(a, std::string_view(text, length)) : 0;
}

uint32_t GTextF(const BuiltinArgs& a) {
  const char* format = Mem().String(a.U(4), kMaxTextBytes);
  if (!format) return 0;
  // The values for the format start at argument 5, right behind the format itself.
  return DrawText(a, FormatSlots(format, a, 5, kMaxFormattedBytes));
}

}  // namespace

void InstallTextBuiltins() {
  static constexpr struct {
    const char* name;
    BuiltinHandler handler;
  } kHandlers[] = {
      {"font_list", FontList}, {"font_use", FontUse}, {"font_set", FontSet},
      {"font_get", FontGet},   {"gtext", GText},      {"gtextf", GTextF},
  };
  for (const auto& h : kHandlers) SetBuiltinHandler(FindBuiltin(h.name), h.handler);
  SetThreadBeginHook(ResetThreadFont);
  InitFonts();
}

}  // namespace qelm
