/*
 * Keeps the keyboard, mouse and focus state that SDL's events describe, and answers polls from it.
 * Watch runs as an event is added to SDL's queue, on the thread that adds it, and hands keys to
 * OnKey and buttons to OnButton; the key readers translate the stored state through kKeyCodes. The
 * state is held in atomics because events and polls may come from different threads.
 * StartInputTracking must come first: before it no event is followed and OpenJoysticks opens
 * nothing. Joysticks bypass the events and are polled when they are read.
 */
#include "platform/sdl_input.h"

#include <SDL.h>

#include <array>
#include <atomic>
#include <vector>

#include "platform/sdl_window.h"

namespace qelm {

namespace {
// The key codes of one key: the keyboard's scan code (set 1, extended keys
// 0x80 + code) and the titles' platform's virtual-key code. Keys whose
// meaning follows the layout take their place on the US layout; the
// Japanese keys have their own codes.
struct KeyCodes {
  SDL_Scancode key;
  uint8_t scan;
  uint8_t virtual_key;
};
// Two keys may share a code: BACKSLASH and NONUSHASH both give 0x2B and 0xDC. A virtual key of 0
// marks a key that has none, as with KP_EQUALS.
constexpr KeyCodes kKeyCodes[] = {
    {SDL_SCANCODE_A, 0x1E, 'A'}, {SDL_SCANCODE_B, 0x30, 'B'}, {SDL_SCANCODE_C, 0x2E, 'C'},
    {SDL_SCANCODE_D, 0x20, 'D'}, {SDL_SCANCODE_E, 0x12, 'E'}, {SDL_SCANCODE_F, 0x21, 'F'},
    {SDL_SCANCODE_G, 0x22, 'G'}, {SDL_SCANCODE_H, 0x23, 'H'}, {SDL_SCANCODE_I, 0x17, 'I'},
    {SDL_SCANCODE_J, 0x24, 'J'}, {SDL_SCANCODE_K, 0x25, 'K'}, {SDL_SCANCODE_L, 0x26, 'L'},
    {SDL_SCANCODE_M, 0x32, 'M'}, {SDL_SCANCODE_N, 0x31, 'N'}, {SDL_SCANCODE_O, 0x18, 'O'},
    {SDL_SCANCODE_P, 0x19, 'P'}, {SDL_SCANCODE_Q, 0x10, 'Q'}, {SDL_SCANCODE_R, 0x13, 'R'},
    {SDL_SCANCODE_S, 0x1F, 'S'}, {SDL_SCANCODE_T, 0x14, 'T'}, {SDL_SCANCODE_U, 0x16, 'U'},
    {SDL_SCANCODE_V, 0x2F, 'V'}, {SDL_SCANCODE_W, 0x11, 'W'}, {SDL_SCANCODE_X, 0x2D, 'X'},
    {SDL_SCANCODE_Y, 0x15, 'Y'}, {SDL_SCANCODE_Z, 0x2C, 'Z'},
    {SDL_SCANCODE_1, 0x02, '1'}, {SDL_SCANCODE_2, 0x03, '2'}, {SDL_SCANCODE_3, 0x04, '3'},
    {SDL_SCANCODE_4, 0x05, '4'}, {SDL_SCANCODE_5, 0x06, '5'}, {SDL_SCANCODE_6, 0x07, '6'},
    {SDL_SCANCODE_7, 0x08, '7'}, {SDL_SCANCODE_8, 0x09, '8'}, {SDL_SCANCODE_9, 0x0A, '9'},
    {SDL_SCANCODE_0, 0x0B, '0'},
    {SDL_SCANCODE_RETURN, 0x1C, 0x0D}, {SDL_SCANCODE_ESCAPE, 0x01, 0x1B}, {SDL_SCANCODE_BACKSPACE, 0x0E, 0x08},
    {SDL_SCANCODE_TAB, 0x0F, 0x09}, {SDL_SCANCODE_SPACE, 0x39, 0x20},
    {SDL_SCANCODE_MINUS, 0x0C, 0xBD}, {SDL_SCANCODE_EQUALS, 0x0D, 0xBB}, {SDL_SCANCODE_LEFTBRACKET, 0x1A, 0xDB},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, 0xDD}, {SDL_SCANCODE_BACKSLASH, 0x2B, 0xDC},
    {SDL_SCANCODE_NONUSHASH, 0x2B, 0xDC}, {SDL_SCANCODE_SEMICOLON, 0x27, 0xBA},
    {SDL_SCANCODE_APOSTROPHE, 0x28, 0xDE}, {SDL_SCANCODE_GRAVE, 0x29, 0xC0}, {SDL_SCANCODE_COMMA, 0x33, 0xBC},
    {SDL_SCANCODE_PERIOD, 0x34, 0xBE}, {SDL_SCANCODE_SLASH, 0x35, 0xBF}, {SDL_SCANCODE_CAPSLOCK, 0x3A, 0x14},
    {SDL_SCANCODE_F1, 0x3B, 0x70}, {SDL_SCANCODE_F2, 0x3C, 0x71}, {SDL_SCANCODE_F3, 0x3D, 0x72},
    {SDL_SCANCODE_F4, 0x3E, 0x73}, {SDL_SCANCODE_F5, 0x3F, 0x74}, {SDL_SCANCODE_F6, 0x40, 0x75},
    {SDL_SCANCODE_F7, 0x41, 0x76}, {SDL_SCANCODE_F8, 0x42, 0x77}, {SDL_SCANCODE_F9, 0x43, 0x78},
    {SDL_SCANCODE_F10, 0x44, 0x79}, {SDL_SCANCODE_F11, 0x57, 0x7A}, {SDL_SCANCODE_F12, 0x58, 0x7B},
    {SDL_SCANCODE_F13, 0x64, 0x7C}, {SDL_SCANCODE_F14, 0x65, 0x7D}, {SDL_SCANCODE_F15, 0x66, 0x7E},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7, 0x2C}, {SDL_SCANCODE_SCROLLLOCK, 0x46, 0x91}, {SDL_SCANCODE_PAUSE, 0xC5, 0x13},
    {SDL_SCANCODE_INSERT, 0xD2, 0x2D}, {SDL_SCANCODE_HOME, 0xC7, 0x24}, {SDL_SCANCODE_PAGEUP, 0xC9, 0x21},
    {SDL_SCANCODE_DELETE, 0xD3, 0x2E}, {SDL_SCANCODE_END, 0xCF, 0x23}, {SDL_SCANCODE_PAGEDOWN, 0xD1, 0x22},
    {SDL_SCANCODE_RIGHT, 0xCD, 0x27}, {SDL_SCANCODE_LEFT, 0xCB, 0x25}, {SDL_SCANCODE_DOWN, 0xD0, 0x28},
    {SDL_SCANCODE_UP, 0xC8, 0x26},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, 0x90}, {SDL_SCANCODE_KP_DIVIDE, 0xB5, 0x6F},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, 0x6A}, {SDL_SCANCODE_KP_MINUS, 0x4A, 0x6D}, {SDL_SCANCODE_KP_PLUS, 0x4E, 0x6B},
    {SDL_SCANCODE_KP_ENTER, 0x9C, 0x0D}, {SDL_SCANCODE_KP_1, 0x4F, 0x61}, {SDL_SCANCODE_KP_2, 0x50, 0x62},
    {SDL_SCANCODE_KP_3, 0x51, 0x63}, {SDL_SCANCODE_KP_4, 0x4B, 0x64}, {SDL_SCANCODE_KP_5, 0x4C, 0x65},
    {SDL_SCANCODE_KP_6, 0x4D, 0x66}, {SDL_SCANCODE_KP_7, 0x47, 0x67}, {SDL_SCANCODE_KP_8, 0x48, 0x68},
    {SDL_SCANCODE_KP_9, 0x49, 0x69}, {SDL_SCANCODE_KP_0, 0x52, 0x60}, {SDL_SCANCODE_KP_PERIOD, 0x53, 0x6E},
    {SDL_SCANCODE_KP_COMMA, 0xB3, 0x6C}, {SDL_SCANCODE_KP_EQUALS, 0x8D, 0},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, 0xE2}, {SDL_SCANCODE_APPLICATION, 0xDD, 0x5D},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73, 0xE2},  // ろ (\ _)
    {SDL_SCANCODE_INTERNATIONAL2, 0x70, 0x15},  // カタカナ/ひらがな
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D, 0xDC},  // ￥
    {SDL_SCANCODE_INTERNATIONAL4, 0x79, 0x1C},  // 変換
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B, 0x1D},  // 無変換
    {SDL_SCANCODE_LCTRL, 0x1D, 0xA2}, {SDL_SCANCODE_LSHIFT, 0x2A, 0xA0}, {SDL_SCANCODE_LALT, 0x38, 0xA4},
    {SDL_SCANCODE_LGUI, 0xDB, 0x5B}, {SDL_SCANCODE_RCTRL, 0x9D, 0xA3}, {SDL_SCANCODE_RSHIFT, 0x36, 0xA1},
    {SDL_SCANCODE_RALT, 0xB8, 0xA5}, {SDL_SCANCODE_RGUI, 0xDC, 0x5C},
    {SDL_SCANCODE_MUTE, 0xA0, 0xAD}, {SDL_SCANCODE_VOLUMEDOWN, 0xAE, 0xAE}, {SDL_SCANCODE_VOLUMEUP, 0xB0, 0xAF},
};

// Virtual keys that stand for a pair of keys, and those of the mouse buttons.
constexpr uint8_t kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12;
// The index is the bit number ButtonBit returns, so both must keep the same order: bit 2, the
// middle button, gives 0x04.
constexpr uint8_t kVkMouse[] = {0x01, 0x02, 0x04, 0x05, 0x06};  // left, right, middle, fourth, fifth
constexpr uint8_t kVkCapital = 0x14, kVkNumLock = 0x90, kVkScroll = 0x91;

struct InputState {
  std::atomic<bool> tracking{false};
  bool joystick_subsystem = false;  // started by OpenJoysticks
  std::atomic<bool> focused{true};
  // Indexed by SDL's scan code, not by the codes handed out, so that releasing one of two keys
  // that share a code leaves the other one held.
  std::array<std::atomic<uint8_t>, SDL_NUM_SCANCODES> down{};
  // Indexed by virtual-key code; bit 0 is the toggle state.
  std::array<std::atomic<uint8_t>, 256> toggled{};
  std::atomic<uint32_t> buttons{0};  // bits 0..4: left, right, middle, fourth, fifth
  std::atomic<int32_t> dx{0}, dy{0}, dz{0};
  std::atomic<int32_t> x{0}, y{0};
  std::atomic<bool> cursor_visible{true};
};
InputState g_input;
// No lock guards this list, so the joystick functions must not run at the same time on different
// threads.
std::vector<SDL_Joystick*> g_joysticks;

const KeyCodes* CodesOf(SDL_Scancode key) {
  for (const KeyCodes& k : kKeyCodes)
    if (k.key == key) return &k;
  return nullptr;
}

int ButtonBit(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
  }
}

// The test for 0 keeps an event that belongs to no window from matching when there is no main
// window id either.
bool FromMainWindow(Uint32 window_id) { return window_id != 0 && window_id == MainWindowSdlId(); }

// Records a press or release and flips the key's toggle state on a real press. Keys missing from
// kKeyCodes are still recorded as down, but have no toggle state.
void OnKey(const SDL_KeyboardEvent& k) {
  SDL_Scancode code = k.keysym.scancode;
  // An event may carry only a key symbol, for instance a pushed one; its scan code is then looked
  // up from the current layout.
  if (code == SDL_SCANCODE_UNKNOWN) code = SDL_GetScancodeFromKey(k.keysym.sym);
  // The code indexes `down`, so anything outside the array has to be dropped here.
  if (code <= SDL_SCANCODE_UNKNOWN || code >= SDL_NUM_SCANCODES) return;
  const bool down = k.type == SDL_KEYDOWN;
  // The exchange gives the earlier state along with storing the new one. A held key sends repeated
  // SDL_KEYDOWN events, and without the earlier state each repeat would flip the toggle again.
  const bool was_down = g_input.down[code].exchange(down ? 1 : 0) != 0;
  if (down && !was_down)
    if (const KeyCodes* c = CodesOf(code)) g_input.toggled[c->virtual_key].fetch_xor(1);
}

// Buttons are followed in whichever window they occur, so a release outside the main window still
// clears its bit. The pointer position is taken only from the main window, since other windows
// have their own coordinates.
void OnButton(const SDL_MouseButtonEvent& b) {
  const int bit = ButtonBit(b.button);
  if (bit < 0) return;
  if (b.type == SDL_MOUSEBUTTONDOWN)
    g_input.buttons.fetch_or(1u << bit);
  else
    g_input.buttons.fetch_and(~(1u << bit));
  if (FromMainWindow(b.windowID)) {
    g_input.x = b.x;
    g_input.y = b.y;
  }
}

int Watch(void*, SDL_Event* e) {
  switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: OnKey(e->key); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: OnButton(e->button); break;
    case SDL_MOUSEMOTION:
      // Relative motion is summed for all windows, unlike the position below, which has a meaning
      // only in the main window's client area.
      g_input.dx.fetch_add(e->motion.xrel);
      g_input.dy.fetch_add(e->motion.yrel);
      if (FromMainWindow(e->motion.windowID)) {
        g_input.x = e->motion.x;
        g_input.y = e->motion.y;
      }
      break;
    case SDL_MOUSEWHEEL: {
      // A flipped wheel reports its values with the opposite sign. Turning it back makes a flipped
      // y of -1 count as +1 notch, which adds 120 to dz.
      const int32_t notches = e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e->wheel.y : e->wheel.y;
      g_input.dz.fetch_add(notches * 120);
      break;
    }
    case SDL_WINDOWEVENT:
      if (!FromMainWindow(e->window.windowID)) break;
      if (e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) g_input.focused = true;
      if (e->window.event == SDL_WINDOWEVENT_FOCUS_LOST) g_input.focused = false;
      break;
    default: break;
  }
  // SDL ignores what an event watch returns, so this does not filter the event.
  return 1;
}

// Takes the lock keys' starting state from SDL, because presses only flip the bit: with Caps Lock
// already on, starting from 0 would report it reversed from then on.
void InitLockToggles() {
  const SDL_Keymod mod = SDL_GetModState();
  g_input.toggled[kVkCapital] = (mod & KMOD_CAPS) ? 1 : 0;
  g_input.toggled[kVkNumLock] = (mod & KMOD_NUM) ? 1 : 0;
  g_input.toggled[kVkScroll] = (mod & KMOD_SCROLL) ? 1 : 0;
}

bool Down(SDL_Scancode key) { return g_input.down[key].load() != 0; }
}  // namespace

// A second call while tracking changes nothing. Otherwise the state is reset before the watch is
// added, so that no event recorded by the watch is wiped by the reset. Keys already held at this
// point count as up until an event for them arrives.
bool StartInputTracking() {
  if (g_input.tracking) return true;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  for (auto& d : g_input.down) d = 0;
  for (auto& t : g_input.toggled) t = 0;
  // Must follow the clearing of `toggled`, which would erase these bits.
  InitLockToggles();
  g_input.buttons = 0;
  g_input.dx = g_input.dy = g_input.dz = 0;
  g_input.focused = true;
  SDL_AddEventWatch(Watch, nullptr);
  g_input.tracking = true;
  return true;
}

void StopInputTracking() {
  if (!g_input.tracking) return;
  SDL_DelEventWatch(Watch, nullptr);
  // The joysticks are closed while their subsystem is still running; the subsystem is ended only
  // if OpenJoysticks started it.
  CloseJoysticks();
  if (g_input.joystick_subsystem) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  g_input.joystick_subsystem = false;
  g_input.tracking = false;
}

bool InputTracking() { return g_input.tracking; }
bool MainWindowFocused() { return g_input.focused; }

// Walks the key table instead of the events, so a byte is set when at least one of the keys
// sharing that scan code is down.
void ReadScanCodeKeys(uint8_t out[256]) {
  for (int i = 0; i < 256; ++i) out[i] = 0;
  for (const KeyCodes& k : kKeyCodes)
    if (Down(k.key)) out[k.scan] = 0x80;
}

// Each byte starts as the toggle bit and the down bit is added with OR, so both survive: Caps Lock
// held while on gives 0x81.
void ReadVirtualKeys(uint8_t out[256]) {
  for (int i = 0; i < 256; ++i) out[i] = g_input.toggled[static_cast<size_t>(i)].load() & 1;
  for (const KeyCodes& k : kKeyCodes)
    if (k.virtual_key && Down(k.key)) out[k.virtual_key] |= 0x80;
  // The table lists just the left and right keys, so the generic codes are derived here from
  // either side.
  if (Down(SDL_SCANCODE_LSHIFT) || Down(SDL_SCANCODE_RSHIFT)) out[kVkShift] |= 0x80;
  if (Down(SDL_SCANCODE_LCTRL) || Down(SDL_SCANCODE_RCTRL)) out[kVkControl] |= 0x80;
  if (Down(SDL_SCANCODE_LALT) || Down(SDL_SCANCODE_RALT)) out[kVkMenu] |= 0x80;
  const uint32_t held = g_input.buttons.load();
  for (size_t i = 0; i < sizeof kVkMouse; ++i)
    if (held & (1u << i)) out[kVkMouse[i]] |= 0x80;
}

// The mask drops bit 4, the fifth button, which is reported only through ReadVirtualKeys.
uint32_t MouseButtonsDown() { return g_input.buttons.load() & 0xF; }

// Each exchange reads and clears in one step, so motion arriving meanwhile is kept for the next
// take. The three values are taken one by one and need not stem from the same event.
void TakeMouseMotion(int32_t& dx, int32_t& dy, int32_t& dz) {
  dx = g_input.dx.exchange(0);
  dy = g_input.dy.exchange(0);
  dz = g_input.dz.exchange(0);
}

void PointerPosition(int& x, int& y) {
  x = g_input.x.load();
  y = g_input.y.load();
}

// Closes what was open and starts over, so joysticks attached since the last call are found and
// earlier indices no longer hold. A `max` of 0 or less opens none.
int OpenJoysticks(int max) {
  CloseJoysticks();
  if (!g_input.tracking) return 0;
  if (!g_input.joystick_subsystem) {
    // Joysticks are read whatever window has the focus; the device form of
    // the readers refuses them itself while the main window is inactive.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return 0;  // no joysticks
    g_input.joystick_subsystem = true;
  }
  const int attached = SDL_NumJoysticks();
  // A device that fails to open is skipped without using up an index: if the second of three
  // fails, joystick 1 is the third device.
  for (int i = 0; i < attached && static_cast<int>(g_joysticks.size()) < max; ++i)
    if (SDL_Joystick* j = SDL_JoystickOpen(i)) g_joysticks.push_back(j);
  return static_cast<int>(g_joysticks.size());
}

void CloseJoysticks() {
  for (SDL_Joystick* j : g_joysticks) SDL_JoystickClose(j);
  g_joysticks.clear();
}

int OpenJoystickCount() { return static_cast<int>(g_joysticks.size()); }

// The outputs are zeroed first, so a caller that ignores a false result reads a centred stick with
// no buttons.
bool ReadJoystick(int i, int32_t& x, int32_t& y, uint32_t& buttons) {
  x = y = 0;
  buttons = 0;
  if (i < 0 || i >= OpenJoystickCount()) return false;
  SDL_Joystick* j = g_joysticks[static_cast<size_t>(i)];
  // Refreshes SDL's joystick state first; the attachment check and the values below depend on it.
  SDL_JoystickUpdate();
  if (!SDL_JoystickGetAttached(j)) return false;
  x = SDL_JoystickNumAxes(j) > 0 ? SDL_JoystickGetAxis(j, 0) : 0;
  y = SDL_JoystickNumAxes(j) > 1 ? SDL_JoystickGetAxis(j, 1) : 0;
  // The result has 32 bits, and shifting 1u by 32 or more would be undefined, so later buttons are
  // left out.
  const int count = SDL_JoystickNumButtons(j) < 32 ? SDL_JoystickNumButtons(j) : 32;
  for (int b = 0; b < count; ++b)
    if (SDL_JoystickGetButton(j, b)) buttons |= 1u << b;
  return true;
}

// The flag is stored for ClientCursorVisible. Showing also restores the default arrow, in case
// another cursor was set.
void SetClientCursorVisible(bool visible) {
  g_input.cursor_visible = visible;
  if (visible) SDL_SetCursor(SDL_GetDefaultCursor());
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

bool ClientCursorVisible() { return g_input.cursor_visible; }

void ConfinePointer(const PointerRect* rect) {
  SDL_Window* main = SDL_GetWindowFromID(MainWindowSdlId());
  if (!main) return;
  if (!rect) {
    SDL_SetWindowMouseRect(main, nullptr);
    return;
  }
  // SDL wants a width and height. As right and bottom are exclusive, plain differences do: left 10
  // and right 110 give a width of 100.
  const SDL_Rect r{rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top};
  SDL_SetWindowMouseRect(main, &r);
}

// The pointer is where it was put at once, whether or not the platform
// reports the move as motion.
void WarpPointer(int x, int y) {
  SDL_Window* main = SDL_GetWindowFromID(MainWindowSdlId());
  if (!main) return;
  SDL_WarpMouseInWindow(main, x, y);
  g_input.x = x;
  g_input.y = y;
}

}  // namespace qelm
