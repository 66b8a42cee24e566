/*
 * Reads keyboard, mouse and joystick state into script records, in one of two forms that the
 * servers choose by Config().input at each call. The device form needs InitDirectInput first and a
 * focused window; the other form checks neither. Both put off opening joysticks until the first
 * joystick read. Set-up, release and reads share g_devices, and a read returns 1 only when its
 * record was written.
 */
#include "media/input_devices.h"

#include <atomic>

#include "core/config.h"
#include "core/error_box.h"
#include "core/window_input.h"
#include "platform/sdl_input.h"
#include "vm/gateway.h"

namespace qelm {

namespace {
// The joystick axes of the calibrated form are read as 0..65535.
constexpr uint32_t kAxisMin = 0, kAxisMax = 65535;

struct Devices {
  std::atomic<bool> keyboard{false}, mouse{false};
  std::atomic<bool> acquired{false};
  int joysticks = 0;           // devices taken with "Input"
  int calibrated = 0;          // joysticks calibrated without it
  // The joysticks' set-up waits for the first joystick read: SDL's scan of
  // the devices (udev and HID enumeration) takes about a millisecond, which
  // a title that never reads a joystick should not pay at start or exit.
  enum class Waiting { kNothing, kDevices, kCalibration } waiting = Waiting::kNothing;
};
Devices g_devices;

void TakeWaitingJoysticks() {
  const Devices::Waiting waiting = g_devices.waiting;
  // Cleared before the set-up runs, so the scan happens once even when it finds no joystick; later
  // reads do not repeat it.
  g_devices.waiting = Devices::Waiting::kNothing;
  if (waiting == Devices::Waiting::kDevices) g_devices.joysticks = OpenJoysticks(kMaxJoysticks);
  if (waiting == Devices::Waiting::kCalibration) JoystickAxisCalibration();
}

// A foreground device is lost while the window is inactive: a lost device is
// taken again once, and the read is repeated once.
bool DeviceReady() {
  // The answer comes down to whether the window has focus, and `acquired` remembers the last one.
  // After a release it is therefore the keyboard and mouse flags and the joystick count that
  // refuse reads.
  if (g_devices.acquired && MainWindowFocused()) return true;
  g_devices.acquired = MainWindowFocused();
  return g_devices.acquired;
}

// Moves a signed 16-bit axis to 0..65535: -32768 becomes 0, 0 becomes 32768 and 32767 becomes
// 65535.
uint32_t UnsignedAxis(int32_t raw) { return static_cast<uint32_t>(raw + 32768); }

uint32_t ServeGetKey(uint32_t buffer, uint32_t size) {
  // Only the device form checks the size; the other writes kKeyStateBytes whatever size was
  // passed.
  return Config().input ? ReadKeyboardState(buffer, size) : ReadKeyboardWin32(buffer);
}
uint32_t ServeGetJoy(uint32_t index, uint32_t record) {
  const int32_t i = static_cast<int32_t>(index);
  return Config().input ? ReadJoystickState(i, record) : ReadJoystickWinmm(i, record);
}
uint32_t ServeGetMouse(uint32_t, uint32_t record) {
  return Config().input ? ReadMouseState(record) : ReadMouseButtons(record);
}
}  // namespace

int InitDirectInput() {
  // Clears any earlier set-up first, so a failed start leaves no device marked as present.
  ReleaseDirectInput();
  if (!StartInputTracking()) {
    ErrorBox(1, "DirectInput::CreateDevice に失敗しました。");
    return 0;
  }
  g_devices.keyboard = g_devices.mouse = true;
  g_devices.acquired = true;
  g_devices.waiting = Devices::Waiting::kDevices;
  return 1;
}

int ReleaseDirectInput() {
  g_devices.keyboard = g_devices.mouse = false;
  g_devices.acquired = false;
  g_devices.joysticks = 0;
  g_devices.waiting = Devices::Waiting::kNothing;
  StopInputTracking();
  return 1;
}

// Also run by TakeWaitingJoysticks for a set-up that was put off. Returns 1 when at least one
// joystick was opened.
int JoystickAxisCalibration() {
  StartInputTracking();
  g_devices.calibrated = OpenJoysticks(kMaxJoysticks);
  return g_devices.calibrated ? 1 : 0;
}

void StartWin32Input() {
  StartInputTracking();
  g_devices.waiting = Devices::Waiting::kCalibration;
}

void ReleaseJoysticks() {
  g_devices.calibrated = 0;
  g_devices.waiting = Devices::Waiting::kNothing;
  StopInputTracking();
}

void AcquireInputDevices() { g_devices.acquired = g_devices.keyboard || g_devices.mouse; }

uint32_t ReadKeyboardState(ScriptAddr buffer, uint32_t size) {
  if (!g_devices.keyboard || !buffer || size != kKeyStateBytes || !DeviceReady()) return 0;
  uint8_t keys[kKeyStateBytes];
  ReadScanCodeKeys(keys);
  return Mem().WriteRaw(buffer, keys, sizeof keys) ? 1 : 0;
}

uint32_t ReadMouseState(ScriptAddr record) {
  if (!g_devices.mouse || !record || !DeviceReady()) return 0;
  int32_t words[4];
  // Motion is taken only after the checks above, so a refused read does not touch it. It fills
  // words 0 to 2, and the buttons go into word 3.
  TakeMouseMotion(words[0], words[1], words[2]);
  words[3] = static_cast<int32_t>(MouseButtonsDown());
  return Mem().WriteRaw(record, words, sizeof words) ? 1 : 0;
}

uint32_t ReadJoystickState(int32_t index, ScriptAddr record) {
  // Must come before the index check: the joystick count is 0 until the waiting set-up has run,
  // and the first read would be refused.
  TakeWaitingJoysticks();
  if (!record || index < 0 || index >= g_devices.joysticks || !DeviceReady()) return 0;
  int32_t x, y;
  uint32_t buttons;
  if (!ReadJoystick(index, x, y, buttons)) return 0;
  const int32_t words[3] = {DeviceAxisValue(x), DeviceAxisValue(y), static_cast<int32_t>(buttons)};
  return Mem().WriteRaw(record, words, sizeof words) ? 1 : 0;
}

uint32_t ReadKeyboardWin32(ScriptAddr buffer) {
  if (!buffer) return 0;
  uint8_t keys[kKeyStateBytes];
  ReadVirtualKeys(keys);
  return Mem().WriteRaw(buffer, keys, sizeof keys) ? 1 : 0;
}

uint32_t ReadMouseButtons(ScriptAddr record) {
  if (!record) return 0;
  // Keeps the four-word layout of ReadMouseState, but with no motion and only the lowest three
  // button bits.
  const uint32_t words[4] = {0, 0, 0, MouseButtonsDown() & 7};
  return Mem().WriteRaw(record, words, sizeof words) ? 1 : 0;
}

uint32_t ReadJoystickWinmm(int32_t index, ScriptAddr record) {
  TakeWaitingJoysticks();
  if (!record || index < 0 || index >= g_devices.calibrated) return 0;
  int32_t x, y;
  uint32_t buttons;
  if (!ReadJoystick(index, x, y, buttons)) return 0;
  const int32_t words[3] = {CalibratedAxisValue(UnsignedAxis(x), kAxisMin, kAxisMax),
                            CalibratedAxisValue(UnsignedAxis(y), kAxisMin, kAxisMax), static_cast<int32_t>(buttons)};
  return Mem().WriteRaw(record, words, sizeof words) ? 1 : 0;
}

int32_t DeviceAxisValue(int32_t raw) {
  // The negative side is one step longer, so each side is scaled by its own end and both reach
  // exactly 1000.
  const int64_t end = raw < 0 ? 32768 : 32767;
  const int64_t magnitude = raw < 0 ? -static_cast<int64_t>(raw) : raw;
  const int64_t dead = end / 2;
  // The inner half of the travel reads as 0 and the outer half is spread over 0..1000: 16383 gives
  // 0, 24575 gives 500 and -32768 gives -1000.
  if (magnitude <= dead) return 0;
  const int64_t v = (magnitude - dead) * 1000 / (end - dead);
  return static_cast<int32_t>(raw < 0 ? -v : v);
}

int32_t CalibratedAxisValue(uint32_t v, uint32_t min, uint32_t max) {
  // For 0..65535, half and centre are 32767 and d is 16383. Values from 16384 to 49150 then give
  // 0, while 0 gives -1000 and 65535 gives 1000, both after truncation.
  const uint32_t half = max - min < 2 ? 1 : (max - min) / 2;
  const int64_t centre = static_cast<int64_t>(min) + half;
  const int64_t d = half / 2;
  if (d == 0) return 0;  // a range below 4 has no quarter range
  const int64_t value = v;
  if (value < centre - d) return static_cast<int32_t>((value + d - centre) * 1000 / d);
  if (value > centre + d) return static_cast<int32_t>((value - centre - d) * 1000 / d);
  return 0;
}

// Registering once covers both input forms, because each server looks at the configuration when it
// is called.
void InstallInputServers() {
  SetGatewayServer(kWmUser + 180, ServeGetKey);
  SetGatewayServer(kWmUser + 181, ServeGetJoy);
  SetGatewayServer(kWmUser + 182, ServeGetMouse);
}

}  // namespace qelm
