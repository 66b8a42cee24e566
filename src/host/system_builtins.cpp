// The system builtins: clock counters, local time, frames per second,
// programs and documents, system variables, message boxes and the caption.
#include <sys/time.h>

#include <ctime>
#include <string>
#include <vector>

#include "core/window_requests.h"
#include "host/host_families.h"
#include "host/script_clock.h"
#include "host/system_programs.h"
#include "host/system_variables.h"
#include "platform/sdl_system.h"
#include "platform/sdl_window.h"
#include "platform/text_encoding.h"
#include "vm/builtins.h"

namespace qelm {

namespace {
// The limit handed to the memory reader for each text or name that a script passes.
constexpr uint32_t kMaxText = 65536;

// A text argument: 0 reads as empty; false for a text that cannot be read.
bool TextArg(uint32_t addr, std::string& out) {
  out.clear();
  if (!addr) return true;
  const char* s = Mem().String(addr, kMaxText);
  if (!s) return false;
  out = s;
  return true;
}

uint32_t GetCount(const BuiltinArgs& a) { return static_cast<uint32_t>(GetClockCounter(a.I(0))); }
uint32_t SetCount(const BuiltinArgs& a) { return static_cast<uint32_t>(SetClockCounter(a.I(0), a.I(1))); }

// Eight unsigned 16-bit fields: year, month, day of the week (0 Sunday),
// day, hour, minute, second, milliseconds.
uint32_t GetTime(const BuiltinArgs& a) {
  timeval now{};
  gettimeofday(&now, nullptr);
  // Seconds and milliseconds come from the same reading, so they cannot disagree around the turn
  // of a second.
  const time_t seconds = now.tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1. Microseconds are
  // cut, not rounded: 999999 gives 999.
  const uint16_t fields[8] = {static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
                              static_cast<uint16_t>(local.tm_wday),        static_cast<uint16_t>(local.tm_mday),
                              static_cast<uint16_t>(local.tm_hour),        static_cast<uint16_t>(local.tm_min),
                              static_cast<uint16_t>(local.tm_sec),         static_cast<uint16_t>(now.tv_usec / 1000)};
  return Mem().WriteRaw(a.U(0), fields, sizeof fields) ? 1 : 0;
}

uint32_t Fps(const BuiltinArgs&) { return CountFrames(); }

uint32_t Shell(const BuiltinArgs& a) {
  std::string verb, file, params;
  // The verb and the parameters may be 0 and then read as empty, but the file must have an
  // address. One unreadable text stops the call before anything is opened.
  if (!TextArg(a.U(0), verb) || !a.U(1) || !TextArg(a.U(1), file) || !TextArg(a.U(2), params)) return 0;
  return ShellOpen(verb, file, params) ? 1 : 0;
}

uint32_t Exec(const BuiltinArgs& a) {
  std::string line;
  if (!a.U(0) || !TextArg(a.U(0), line)) return 0;
  return ExecCommandLine(line) ? 1 : 0;
}

uint32_t GetSystem(const BuiltinArgs& a) {
  // Both an address of 0 and an unreadable name reach the lookup as null.
  const char* name = a.U(0) ? Mem().String(a.U(0), kMaxText) : nullptr;
  return GetSystemVariable(FindSystemVariable(name));
}

uint32_t SetSystem(const BuiltinArgs& a) {
  const char* name = a.U(0) ? Mem().String(a.U(0), kMaxText) : nullptr;
  return SetSystemVariable(FindSystemVariable(name), a.I(1));
}

// Message boxes take the platform's type flags: the buttons in the low four
// bits, the icon in the next four, the default button in bits 8-9; they
// answer the id of the button pressed.
enum BoxId { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7,
             kIdTryAgain = 10, kIdContinue = 11 };

struct BoxLayout {
  std::vector<BoxButton> buttons;
  int escape_id = -1;  // what Escape and closing the box answer (-1: nothing)
};

// Fills in the buttons in display order and the answer for Escape. Type 0x124, for instance, has 4
// in its low bits and gives yes and no with no Escape answer; its 0x20 selects the question icon
// and bits 8-9 give default button 1.
bool LayoutOf(uint32_t type, BoxLayout& out) {
  const BoxButton ok{"OK", kIdOk}, cancel{"キャンセル", kIdCancel}, abort{"中止", kIdAbort},
      retry{"再試行", kIdRetry}, ignore{"無視", kIdIgnore}, yes{"はい", kIdYes}, no{"いいえ", kIdNo},
      again{"再実行", kIdTryAgain}, cont{"続行", kIdContinue};
  switch (type & 0xF) {
    case 0: out = {{ok}, kIdOk}; return true;
    case 1: out = {{ok, cancel}, kIdCancel}; return true;
    case 2: out = {{abort, retry, ignore}, -1}; return true;
    case 3: out = {{yes, no, cancel}, kIdCancel}; return true;
    case 4: out = {{yes, no}, -1}; return true;
    case 5: out = {{retry, cancel}, kIdCancel}; return true;
    case 6: out = {{cancel, again, cont}, kIdCancel}; return true;
    // Values 7 to 15 have no layout, and MBox then answers 0 without showing a box.
    default: return false;
  }
}

BoxIcon IconOf(uint32_t type) {
  switch (type & 0xF0) {
    case 0x10: return BoxIcon::kError;
    case 0x20: return BoxIcon::kQuestion;
    case 0x30: return BoxIcon::kWarning;
    case 0x40: return BoxIcon::kInformation;
    default: return BoxIcon::kNone;
  }
}

uint32_t MBox(const BuiltinArgs& a) {
  const uint32_t type = a.U(0);
  BoxLayout layout;
  std::string caption, text;
  // Everything is checked and read here, before the window thread is involved, so a bad argument
  // never opens a box.
  if (!LayoutOf(type, layout) || !TextArg(a.U(1), caption) || !TextArg(a.U(2), text)) return 0;
  // Only a caption address of 0 brings in the fixed word; an empty text at a real address stays an
  // empty caption. The fixed word is UTF-8 already and skips the conversion.
  const std::string caption_utf8 = a.U(1) ? SjisToUtf8(caption) : "エラー";
  const std::string text_utf8 = SjisToUtf8(text);
  const size_t default_button = (type >> 8) & 3;
  // The call hands back the box's answer, so the script thread waits for it and the locals
  // captured by reference stay alive meanwhile.
  const int id = static_cast<int>(CallOnWindowThread([&] {
    return static_cast<uint32_t>(
        ShowButtonBox(caption_utf8, text_utf8, IconOf(type), layout.buttons, default_button, layout.escape_id));
  }));
  // An answer of -1, as from Escape in a yes/no box, reaches the script as 0, which is no button's
  // id.
  return id > 0 ? static_cast<uint32_t>(id) : 0;
}

uint32_t Caption(const BuiltinArgs& a) {
  std::string text;
  // An address of 0 reads as empty text, so it clears the title instead of failing.
  if (!TextArg(a.U(0), text)) return 0;
  const std::string utf8 = SjisToUtf8(text);
  return CallOnWindowThread([&] {
    // Tested on the window thread, in the same call as the title change, so the answer tells
    // whether there was a window to change.
    if (!MainWindowOpen()) return 0u;
    SetMainWindowTitle(utf8);
    return 1u;
  });
}
}  // namespace

// Handlers are bound by the builtin's name, so each string here must match the name in the builtin
// table exactly.
void InstallSystemBuiltins() {
  SetBuiltinHandler(FindBuiltin("getcount"), GetCount);
  SetBuiltinHandler(FindBuiltin("setcount"), SetCount);
  SetBuiltinHandler(FindBuiltin("gettime"), GetTime);
  SetBuiltinHandler(FindBuiltin("fps"), Fps);
  SetBuiltinHandler(FindBuiltin("shell"), Shell);
  SetBuiltinHandler(FindBuiltin("exec"), Exec);
  SetBuiltinHandler(FindBuiltin("getsystem"), GetSystem);
  SetBuiltinHandler(FindBuiltin("setsystem"), SetSystem);
  SetBuiltinHandler(FindBuiltin("mbox"), MBox);
  SetBuiltinHandler(FindBuiltin("caption"), Caption);
}

}  // namespace qelm
