// The input devices behind getkey, getjoy and getmouse. With "Input" the
// keyboard and the mouse are opened as devices at start-up, and up to four
// joysticks at the first joystick read (keyboard bytes by scan code, the mouse as relative motion,
// joysticks scaled to -1000..1000 with a dead zone of half of each axis);
// without it the keyboard bytes are virtual-key codes with toggle states,
// the mouse gives its held buttons only and the joysticks are read with a
// calibration of their axis ranges. Every read runs on the window thread.
#pragma once

#include <cstdint>

#include "vm/script_memory.h"

namespace qelm {

inline constexpr int kMaxJoysticks = 4;
inline constexpr uint32_t kKeyStateBytes = 256;
inline constexpr uint32_t kJoyRecordBytes = 12;    // x, y, buttons
inline constexpr uint32_t kMouseRecordBytes = 16;  // dx, dy, dz, buttons

// Start-up with "Input": opens the keyboard and mouse (a failure is reported
// at level 1 and leaves both without a device); the joysticks are taken at
// the first joystick read. 1 when it got that far.
int InitDirectInput();
// Shutdown with "Input": closes every device. Returns 1.
int ReleaseDirectInput();
// Start-up without "Input": follows the keyboard and mouse for the window's
// state and calibrates the attached joysticks (at most 4); 0 without any.
int JoystickAxisCalibration();
// Start-up without "Input": follows the keyboard and mouse now and leaves
// JoystickAxisCalibration to the first joystick read.
void StartWin32Input();
// Shutdown without "Input": closes the joysticks and the keyboard state.
void ReleaseJoysticks();
// On every activation of the main window: the devices are taken again.
void AcquireInputDevices();

// The readers with "Input" (0 for a missing device or a null output).
uint32_t ReadKeyboardState(ScriptAddr buffer, uint32_t size);
uint32_t ReadMouseState(ScriptAddr record);
uint32_t ReadJoystickState(int32_t index, ScriptAddr record);
// The readers without it.
uint32_t ReadKeyboardWin32(ScriptAddr buffer);
uint32_t ReadMouseButtons(ScriptAddr record);
uint32_t ReadJoystickWinmm(int32_t index, ScriptAddr record);

// Joystick axis scaling: a raw axis value of -32768..32767 as a device
// axis of -1000..1000 with a dead zone of half the axis, and the calibrated
// form (an axis position v of a range min..max).
int32_t DeviceAxisValue(int32_t raw);
int32_t CalibratedAxisValue(uint32_t v, uint32_t min, uint32_t max);

// Serves WM_HOST_GETKEY, WM_HOST_GETJOY and WM_HOST_GETMOUSE through the
// gateway, by the "Input" setting.
void InstallInputServers();

}  // namespace qelm
