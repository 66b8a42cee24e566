// Keyboard, mouse and joysticks on SDL2 for the input builtins. An event
// watch follows every key, button, motion and wheel event that reaches SDL's
// queue (from the platform or pushed), so the state below is the state the
// events describe. Joysticks are read through SDL's joystick API.
#pragma once

#include <cstdint>

namespace qelm {

// Starts and stops following the events (stopping also ends SDL's joystick
// subsystem when OpenJoysticks started it). False when SDL's video is not
// running, so there is no keyboard or mouse.
bool StartInputTracking();
void StopInputTracking();
bool InputTracking();

// The main window has the keyboard focus (as its focus events said).
bool MainWindowFocused();

// The 256 key bytes, bit 7 set while a key is down: by the keyboard's scan
// codes (set 1; extended keys 0x80 + code), or by the titles' platform's
// virtual-key codes, with bit 0 the key's toggle state (flipped on each
// press) and the mouse buttons and the generic Shift, Ctrl and Alt included.
void ReadScanCodeKeys(uint8_t out[256]);
void ReadVirtualKeys(uint8_t out[256]);

// Mouse buttons held: bit 0 left, 1 right, 2 middle, 3 the fourth button.
uint32_t MouseButtonsDown();
// Relative motion and wheel (120 per notch) summed since the previous take.
void TakeMouseMotion(int32_t& dx, int32_t& dy, int32_t& dz);
// The pointer's last position in the main window's client area.
void PointerPosition(int& x, int& y);

// Joysticks: opens up to `max` attached ones in SDL's order; returns how
// many are open (0 while the events are not followed). The first call starts
// SDL's joystick subsystem, which scans the devices; call it on the window
// thread.
int OpenJoysticks(int max);
void CloseJoysticks();
int OpenJoystickCount();
// Polls joystick i: x and y axes (-32768..32767) and button bits (bit n:
// button n). False for a joystick that is not open or gone.
bool ReadJoystick(int i, int32_t& x, int32_t& y, uint32_t& buttons);

// The client-area cursor: the arrow, or none (hidden over the client area).
void SetClientCursorVisible(bool visible);
bool ClientCursorVisible();
// Confines the pointer to a client rectangle (right and bottom exclusive)
// or, with nullptr, releases it.
struct PointerRect {
  int32_t left, top, right, bottom;
};
void ConfinePointer(const PointerRect* rect);
void WarpPointer(int x, int y);

}  // namespace qelm
