// The input builtins: the device reads through the gateway, the window's
// mouse record, the cursor and the typed characters.
#include <algorithm>
#include <cstdint>

#include "host/gateway.h"
#include "host/main_window.h"
#include "host/window_input.h"
#include "host/window_requests.h"
#include "media/input_devices.h"
#include "media/input_pointer.h"
#include "platform/sdl_input.h"
#include "vm/builtin_families.h"
#include "vm/builtins.h"
#include "vm/thread.h"
#include "vm/vm.h"

namespace qelm {

namespace {
// A device read that fails leaves the script's record zeroed.
uint32_t ReadOrZero(const char* builtin, const BuiltinArgs& a, ScriptAddr record, uint32_t bytes) {
  // Any non-zero answer counts as success and becomes 1; the record is then left as it stands.
  if (SendGatewayRequest(FindBuiltin(builtin), a) != 0) return 1;
  if (record) {
    // The zero block is as large as the key state, so `bytes` must not exceed kKeyStateBytes.
    uint8_t zero[kKeyStateBytes] = {};
    Mem().WriteRaw(record, zero, bytes);
  }
  return 0;
}

uint32_t GetKey(const BuiltinArgs& a) { return ReadOrZero("getkey", a, a.U(0), kKeyStateBytes); }
// Argument 0 is the joystick index, so the record is argument 1.
uint32_t GetJoy(const BuiltinArgs& a) { return ReadOrZero("getjoy", a, a.U(1), kJoyRecordBytes); }
uint32_t GetMouse(const BuiltinArgs& a) { return ReadOrZero("getmouse", a, a.U(0), kMouseRecordBytes); }

// The thread slot of the calling context.
int CallerSlot() {
  // A negative value means no script thread is running. The slot then comes from the current
  // context, or is 0 when there is no context or its thread is out of range.
  const int running = CurrentScriptThread();
  if (running >= 0) return running;
  const VmContext* c = ContextAt(CurrentContext());
  return c && c->thread >= 0 && c->thread < kThreadCount ? c->thread : 0;
}

uint32_t GetPointBuiltin(const BuiltinArgs& a) {
  GetPoint(CallerSlot(), a.U(0));
  return 1;
}

// 1: the arrow loaded at start-up; 0: the other client-area cursor, which
// hides the pointer over the client area.
uint32_t CurSet(const BuiltinArgs& a) {
  const uint32_t which = a.U(0);
  // The value is unsigned, so a script's -1 is refused here too, without a call to the window
  // thread.
  if (which > 1) return 0;
  CallOnWindowThread([which] {
    SetClientCursorVisible(which == 1);
    return 1u;
  });
  return 1;
}

uint32_t CurClip(const BuiltinArgs& a) {
  PointerRect r{};
  // A zero address or a failed read leaves `given` false, and ConfinePointer then gets null.
  const bool given = a.U(0) && Mem().ReadRaw(a.U(0), &r, sizeof r);
  CallOnWindowThread([given, r] {
    int cw, ch;
    GetClientSize(cw, ch);
    // Cuts the rectangle to the client area: in a 640 by 480 client, (-10, 20, 700, 300) becomes
    // (0, 20, 640, 300). The test for an empty result has to follow, as a rectangle wholly outside
    // turns empty only now.
    const PointerRect clipped{r.left > 0 ? r.left : 0, r.top > 0 ? r.top : 0, r.right < cw ? r.right : cw,
                              r.bottom < ch ? r.bottom : ch};
    const bool empty = clipped.right <= clipped.left || clipped.bottom <= clipped.top;
    const int top = ClientAreaTop();
    // Scripts count from the top of the client area, the pointer calls from the top of the window,
    // so only the vertical values shift.
    const PointerRect in_window{clipped.left, clipped.top + top, clipped.right, clipped.bottom + top};
    ConfinePointer(given && !empty ? &in_window : nullptr);
    return 1u;
  });
  return 1;
}

uint32_t CurSetPos(const BuiltinArgs& a) {
  const int x = a.I(0), y = a.I(1);
  CallOnWindowThread([x, y] {
    // Added in 64 bits and capped, because a y near INT32_MAX plus the client top would overflow
    // an int.
    const int64_t window_y = int64_t{y} + ClientAreaTop();
    WarpPointer(x, static_cast<int>(std::min<int64_t>(window_y, INT32_MAX)));
    return 1u;
  });
  return 1;
}

uint32_t KeyInit(const BuiltinArgs&) {
  EmptyTypedChars();
  return 1;
}

uint32_t KeyGet(const BuiltinArgs&) {
  uint8_t c;
  if (!PopTypedChar(c)) return 0;
  // The character is sign-extended as a signed char: 0x41 stays 0x41, but 0x82 returns 0xFFFFFF82.
  // A typed byte of 0 looks the same as an empty queue.
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
}
}  // namespace

void InstallInputBuiltins() {
  SetBuiltinHandler(FindBuiltin("getkey"), GetKey);
  SetBuiltinHandler(FindBuiltin("getjoy"), GetJoy);
  SetBuiltinHandler(FindBuiltin("getmouse"), GetMouse);
  SetBuiltinHandler(FindBuiltin("getpoint"), GetPointBuiltin);
  SetBuiltinHandler(FindBuiltin("cur_set"), CurSet);
  SetBuiltinHandler(FindBuiltin("cur_clip"), CurClip);
  SetBuiltinHandler(FindBuiltin("cur_setpos"), CurSetPos);
  SetBuiltinHandler(FindBuiltin("key_init"), KeyInit);
  SetBuiltinHandler(FindBuiltin("key_get"), KeyGet);
  InstallInputServers();
}

}  // namespace qelm
